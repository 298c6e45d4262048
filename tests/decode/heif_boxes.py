"""HEIF files put together from the items of files heif-enc made: a picture turned or mirrored (irot, imir), a
grid of tiles, sizes that lie. Used by make_format_files.py and bench/heic_bench.sh."""
import struct


def be32(value):
    return struct.pack(">I", value)


def box(kind, body):
    return be32(8 + len(body)) + kind + body


def full_box(kind, version, flags, body):
    return box(kind, bytes([version]) + flags.to_bytes(3, "big") + body)


def children(data, at, end):
    """The boxes in data[at:end]: (type, contents' start, end)."""
    while at + 8 <= end:
        size, kind = struct.unpack_from(">I4s", data, at)
        yield kind, at + 8, at + size
        at += size


class HeifFile:
    """The items of a HEIF file: each with its type, its data and its properties (whole boxes), the references
    between them and the primary item; written back as one file (iloc version 1, every item's data in mdat but a
    grid's in idat; items of the same data share one copy), its ftyp box naming brand (heic, or avif for AV1 items)."""

    def __init__(self, path=None, brand=b"heic"):
        self.items, self.refs, self.primary, self.next_id, self.brand = {}, [], 0, 1, brand
        if path:
            self.read(open(path, "rb").read())

    def read(self, d):
        meta = next((s, e) for k, s, e in children(d, 0, len(d)) if k == b"meta")
        parts = {k: (s, e) for k, s, e in children(d, meta[0] + 4, meta[1])}
        self.primary = struct.unpack_from(">H", d, parts[b"pitm"][0] + 4)[0]
        s, e = parts[b"iinf"]
        for k, bs, be in children(d, s + 6, e):
            item_id, _, kind = struct.unpack_from(">HH4s", d, bs + 4)
            self.items[item_id] = {"type": kind, "props": [], "data": b"", "hidden": d[bs + 3] & 1}
        s, e = parts[b"iloc"]
        version, sizes = d[s], struct.unpack_from(">H", d, s + 4)[0]
        offset_size, length_size, base_size = sizes >> 12, (sizes >> 8) & 15, (sizes >> 4) & 15
        assert version in (0, 1) and sizes & 15 == 0 and {offset_size, length_size, base_size} <= {0, 4}

        def number(at, size):
            return (struct.unpack_from(">I", d, at)[0] if size else 0), at + size

        at, count = s + 8, struct.unpack_from(">H", d, s + 6)[0]
        idat = parts.get(b"idat", (0, 0))[0]
        for _ in range(count):
            item_id, at = struct.unpack_from(">H", d, at)[0], at + 2
            method = 0
            if version == 1:
                method, at = struct.unpack_from(">H", d, at)[0] & 15, at + 2
            base, at = number(at + 2, base_size)
            extents, at = struct.unpack_from(">H", d, at)[0], at + 2
            for _ in range(extents):
                offset, at = number(at, offset_size)
                length, at = number(at, length_size)
                start = base + offset + (idat if method == 1 else 0)
                self.items[item_id]["data"] += d[start:start + length]
        s, e = parts[b"iprp"]
        ipco = next((bs, be) for k, bs, be in children(d, s, e) if k == b"ipco")
        props = [d[bs - 8:be] for k, bs, be in children(d, *ipco)]
        ipma = next((bs, be) for k, bs, be in children(d, s, e) if k == b"ipma")
        wide = d[ipma[0] + 3] & 1
        at, count = ipma[0] + 8, struct.unpack_from(">I", d, ipma[0] + 4)[0]
        for _ in range(count):
            item_id, n = struct.unpack_from(">HB", d, at)
            at += 3
            for _ in range(n):
                index = (struct.unpack_from(">H", d, at)[0] & 0x7FFF) if wide else d[at] & 0x7F
                at += 2 if wide else 1
                self.items[item_id]["props"].append(props[index - 1])
        if b"iref" in parts:
            for k, bs, be in children(d, parts[b"iref"][0] + 4, parts[b"iref"][1]):
                source, n = struct.unpack_from(">HH", d, bs)
                self.refs.append((k, source, list(struct.unpack_from(">%dH" % n, d, bs + 4))))
        self.next_id = max(self.items) + 1

    def add(self, kind, data, props, hidden=True):
        item_id = self.next_id
        self.next_id += 1
        self.items[item_id] = {"type": kind, "props": props, "data": data, "hidden": hidden}
        return item_id

    def write(self, path):
        ids = sorted(self.items)
        props = []
        for i in ids:
            for p in self.items[i]["props"]:
                if p not in props:
                    props.append(p)
        ipma = b"".join(struct.pack(">HB", i, len(self.items[i]["props"])) +
                        b"".join(struct.pack(">H", 0x8000 * (p[4:8] in (b"hvcC", b"av1C", b"irot", b"imir")) + props.index(p) + 1)
                                 for p in self.items[i]["props"]) for i in ids)
        in_idat = [i for i in ids if self.items[i]["type"] == b"grid"]
        idat = b"".join(self.items[i]["data"] for i in in_idat)
        infe = b"".join(full_box(b"infe", 2, self.items[i]["hidden"], struct.pack(">HH4s", i, 0, self.items[i]["type"]) + b"\0") for i in ids)
        iref = b"".join(box(k, struct.pack(">HH", source, len(to)) + struct.pack(">%dH" % len(to), *to))
                        for k, source, to in self.refs)

        # Items of the same coded data share one copy of it in mdat.
        stored = []
        for i in ids:
            if i not in in_idat and self.items[i]["data"] not in stored:
                stored.append(self.items[i]["data"])

        def meta(mdat_data):
            at_idat, entries, at = 0, b"", {}
            for data in stored:
                at[data] = mdat_data
                mdat_data += len(data)
            for i in ids:
                data = self.items[i]["data"]
                if i in in_idat:
                    entries += struct.pack(">HHHHII", i, 1, 0, 1, at_idat, len(data))
                    at_idat += len(data)
                else:
                    entries += struct.pack(">HHHHII", i, 0, 0, 1, at[data], len(data))
            return full_box(b"meta", 0, 0,
                            full_box(b"hdlr", 0, 0, b"\0" * 4 + b"pict" + b"\0" * 13) +
                            full_box(b"pitm", 0, 0, struct.pack(">H", self.primary)) +
                            full_box(b"iinf", 0, 0, struct.pack(">H", len(ids)) + infe) +
                            full_box(b"iloc", 1, 0, struct.pack(">HH", 0x4400, len(ids)) + entries) +
                            (box(b"idat", idat) if idat else b"") +
                            box(b"iprp", box(b"ipco", b"".join(props)) + full_box(b"ipma", 0, 1, be32(len(ids)) + ipma)) +
                            (full_box(b"iref", 0, 0, iref) if iref else b""))

        ftyp = box(b"ftyp", self.brand + be32(0) + b"mif1" + self.brand)
        start = len(ftyp) + len(meta(0)) + 8
        mdat = b"".join(stored)
        with open(path, "wb") as f:
            f.write(ftyp + meta(start) + box(b"mdat", mdat))


def ispe(width, height):
    return full_box(b"ispe", 0, 0, struct.pack(">II", width, height))


def single_item(path, kind=b"hvc1"):
    """The one coded picture (an hvc1 item, or av01) of a file heif-enc (or avifenc) made, with its properties."""
    heif = HeifFile(path)
    tile = next(i for i, item in heif.items.items() if item["type"] == kind)
    return heif.items[tile]


def grid_file(tile_ids, rows, columns, width, height, heif):
    """heif with a grid of rows x columns of the tiles (item ids, in rows from the top) as its primary item, width x
    height pixels (the tiles' right and bottom edges cut off where they reach past it)."""
    grid = heif.add(b"grid", bytes([0, 0, rows - 1, columns - 1]) + struct.pack(">HH", width, height),
                    [ispe(width, height)], hidden=False)
    heif.refs.append((b"dimg", grid, tile_ids))
    heif.primary = grid
    return heif
