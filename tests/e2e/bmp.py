"""Reading and writing the Windows bitmap files the end-to-end tests use (24 and 32 bits per pixel)."""
import struct


def write_bmp24(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b); rows stored bottom-up."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - width * 3)
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def read_bmp(path):
    """Returns (width, height, bits, pixels) with pixels[y][x] = (r, g, b), y from the top."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:2] == b"BM", path
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    bottom_up = height > 0
    height = abs(height)
    bpp = bits // 8
    stride = (width * bpp + 3) & ~3
    pixels = []
    for y in range(height):
        row_start = offset + (height - 1 - y if bottom_up else y) * stride
        row = []
        for x in range(width):
            b, g, r = data[row_start + x * bpp: row_start + x * bpp + 3]
            row.append((r, g, b))
        pixels.append(row)
    return width, height, bits, pixels
