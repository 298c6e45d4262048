#include "decode/kinds/heic_grid.h"

#include <algorithm>
#include <array>

#include "base/byte_reader.h"
#include "decode/kinds/heif_boxes.h"
#include <optional>
#include <span>

namespace tessary::decode {
namespace {

using heif_boxes::Box;
using heif_boxes::Boxes;
using heif_boxes::four;

using heif_boxes::number;

// The boxes of the file's meta box the readers below look at (one not there has end 0), and its primary item.
struct MetaBoxes {
  std::optional<std::uint64_t> primary;  // pitm's item
  Box iinf{}, iloc{}, idat{}, iref{}, ipco{}, ipma{};
};

MetaBoxes meta_boxes(const ByteReader& b) {
  MetaBoxes m;
  Box box, meta{};
  for (Boxes top(b, 0, b.size()); top.next(box);) {
    if (box.type == four("meta")) {
      meta = box;
      break;
    }
  }
  if (meta.end == 0 || !b.has(meta.data, 4)) return m;
  for (Boxes children(b, meta.data + 4, meta.end); children.next(box);) {
    if (box.type == four("pitm") && b.has(box.data, 6)) {
      std::uint64_t at = box.data + 4, id = 0;
      if (number(b, at, box.end, b.u8(box.data) == 0 ? 2 : 4, id)) m.primary = id;
    } else if (box.type == four("iinf")) {
      m.iinf = box;
    } else if (box.type == four("iloc")) {
      m.iloc = box;
    } else if (box.type == four("idat")) {
      m.idat = box;
    } else if (box.type == four("iref")) {
      m.iref = box;
    } else if (box.type == four("iprp")) {
      for (Boxes props(b, box.data, box.end); props.next(box);) {
        if (box.type == four("ipco")) m.ipco = box;
        if (box.type == four("ipma")) m.ipma = box;
      }
    }
  }
  return m;
}

// An item's type and hidden flag, from its infe entry (versions 2 and 3 carry the type).
struct ItemEntry {
  std::uint64_t id;
  std::uint32_t type;
  std::uint64_t flags_at;  // the flags' last byte
};

// The items of an iinf box (at least 6 bytes of it in the file), in the order listed.
std::vector<ItemEntry> item_entries(const ByteReader& b, const Box& iinf) {
  std::vector<ItemEntry> entries;
  Box box;
  for (Boxes list(b, iinf.data + (b.u8(iinf.data) == 0 ? 6 : 8), iinf.end); list.next(box);) {
    if (box.type != four("infe") || !b.has(box.data, 12)) continue;
    const unsigned version = b.u8(box.data);
    if (version < 2) continue;
    std::uint64_t at = box.data + 4, id = 0, skip = 0, type = 0;
    if (!number(b, at, box.end, version == 2 ? 2 : 4, id) || !number(b, at, box.end, 2, skip) ||
        !number(b, at, box.end, 4, type)) {
      continue;
    }
    entries.push_back({id, static_cast<std::uint32_t>(type), box.data + 3});
  }
  return entries;
}

// The first entry of the item, or null.
const ItemEntry* entry_in(const std::vector<ItemEntry>& entries, std::uint64_t id) {
  for (const ItemEntry& e : entries)
    if (e.id == id) return &e;
  return nullptr;
}

// The item's data when it lies in one extent of the file (iloc construction method 0) or of idat (1).
std::optional<std::span<const std::uint8_t>> item_data(const ByteReader& b, const Box& iloc, const Box& idat,
                                                        std::uint64_t item) {
  std::uint64_t at = iloc.data;
  if (!b.has(at, 8)) return std::nullopt;
  const unsigned version = b.u8(at);
  const unsigned sizes = b.u16(at + 4);
  const unsigned offset_size = sizes >> 12, length_size = (sizes >> 8) & 15, base_size = (sizes >> 4) & 15;
  const unsigned index_size = version == 1 || version == 2 ? sizes & 15 : 0;
  at += 6;
  std::uint64_t count = 0;
  if (!number(b, at, iloc.end, version < 2 ? 2 : 4, count)) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t id = 0, method = 0, skip = 0, base = 0, extents = 0;
    if (!number(b, at, iloc.end, version < 2 ? 2 : 4, id)) return std::nullopt;
    if ((version == 1 || version == 2) && !number(b, at, iloc.end, 2, method)) return std::nullopt;
    if (!number(b, at, iloc.end, 2, skip) || !number(b, at, iloc.end, base_size, base) ||
        !number(b, at, iloc.end, 2, extents)) {
      return std::nullopt;
    }
    std::uint64_t offset = 0, length = 0;
    for (std::uint64_t e = 0; e < extents; ++e) {
      std::uint64_t index = 0, o = 0, l = 0;
      if (!number(b, at, iloc.end, index_size, index) || !number(b, at, iloc.end, offset_size, o) ||
          !number(b, at, iloc.end, length_size, l)) {
        return std::nullopt;
      }
      if (e == 0) offset = o, length = l;
    }
    if (id != item) continue;
    if (extents != 1 || (method & 15) > 1) return std::nullopt;
    const std::uint64_t from = (method & 15) == 1 ? idat.data : 0, to = (method & 15) == 1 ? idat.end : b.size();
    if ((method & 15) == 1 && idat.end == 0) return std::nullopt;
    const std::uint64_t start = from + base + offset;
    if (start < from || start > to || length > to - start) return std::nullopt;
    return b.bytes().subspan(static_cast<size_t>(start), static_cast<size_t>(length));
  }
  return std::nullopt;
}

// Calls visit(item, property index from 1) for each association ipma lists, in order, until visit returns false;
// false when ipma cannot be read (at least 8 bytes of it in the file).
template <class Visit>
bool each_association(const ByteReader& b, const Box& ipma, Visit visit) {
  const unsigned version = b.u8(ipma.data);
  const bool wide_index = (b.u8(ipma.data + 3) & 1) != 0;
  std::uint64_t at = ipma.data + 4, count = 0;
  if (!number(b, at, ipma.end, 4, count)) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t id = 0;
    if (!number(b, at, ipma.end, version < 1 ? 2 : 4, id) || at >= ipma.end) return false;
    const unsigned associations = b.u8(at++);
    for (unsigned k = 0; k < associations; ++k) {
      std::uint64_t index = 0;
      if (wide_index) {
        if (!number(b, at, ipma.end, 2, index)) return false;
        index &= 0x7FFF;
      } else {
        if (at >= ipma.end) return false;
        index = b.u8(at++) & 0x7F;
      }
      if (!visit(id, index)) return true;
    }
  }
  return true;
}

// The item's irot and imir properties in the order of its ipma entry (indexes from 1 into ipco), and whether it
// has a clap; false when ipma cannot be read.
bool item_transforms(const ByteReader& b, const Box& ipma, const Box& ipco, std::uint64_t item,
                     std::vector<HeicTransform>& transforms, bool& cropped) {
  if (ipma.end == 0 || ipco.end == 0 || !b.has(ipma.data, 8)) return true;
  return each_association(b, ipma, [&](std::uint64_t id, std::uint64_t index) {
    if (id != item || index == 0) return true;
    Box box;
    std::uint64_t n = 0;
    for (Boxes props(b, ipco.data, ipco.end); props.next(box);) {
      if (++n != index) continue;
      if (box.type == four("irot") && b.has(box.data, 1) && box.data < box.end)
        transforms.push_back({HeicTransform::Rotate, static_cast<int>(b.u8(box.data) & 3)});
      if (box.type == four("imir") && b.has(box.data, 1) && box.data < box.end)
        transforms.push_back({HeicTransform::Mirror, static_cast<int>(b.u8(box.data) & 1)});
      if (box.type == four("clap")) cropped = true;
      break;
    }
    return true;
  });
}

// Whether any of the items has an irot, imir or clap property (true when ipma or ipco cannot be read): one pass
// over ipma, the property types looked up by index.
bool any_transformed(const ByteReader& b, const Box& ipma, const Box& ipco, std::vector<std::uint32_t> items) {
  if (ipma.end == 0 || ipco.end == 0) return false;
  if (!b.has(ipma.data, 8)) return true;
  std::sort(items.begin(), items.end());
  std::vector<bool> transform;  // by property index from 1
  transform.push_back(false);
  Box box;
  for (Boxes props(b, ipco.data, ipco.end); props.next(box);)
    transform.push_back(box.type == four("irot") || box.type == four("imir") || box.type == four("clap"));
  bool found = false;
  const bool read = each_association(b, ipma, [&](std::uint64_t id, std::uint64_t index) {
    found = index < transform.size() && transform[index] &&
            std::binary_search(items.begin(), items.end(), static_cast<std::uint32_t>(id));
    return !found;
  });
  return !read || found;
}

struct Matrix {
  int a, b, c, d;  // (x, y) -> (a x + b y, c x + d y), y pointing down
  Matrix then(const Matrix& next) const {
    return {next.a * a + next.b * c, next.a * b + next.b * d, next.c * a + next.d * c, next.c * b + next.d * d};
  }
  bool operator==(const Matrix&) const = default;
};

}  // namespace

int orientation_of(std::span<const HeicTransform> transforms) {
  // EXIF orientations 1 to 8 as what they do to the picture's axes.
  static constexpr std::array<Matrix, 8> kOrientations = {{
      {1, 0, 0, 1},    // 1 as it is
      {-1, 0, 0, 1},   // 2 mirrored left-right
      {-1, 0, 0, -1},  // 3 turned 180 degrees
      {1, 0, 0, -1},   // 4 mirrored top-bottom
      {0, 1, 1, 0},    // 5 transposed
      {0, -1, 1, 0},   // 6 turned clockwise
      {0, -1, -1, 0},  // 7 transversed
      {0, 1, -1, 0},   // 8 turned anticlockwise
  }};
  Matrix m{1, 0, 0, 1};
  for (const HeicTransform& t : transforms) {
    if (t.kind == HeicTransform::Mirror) {
      m = m.then(t.value == 1 ? Matrix{-1, 0, 0, 1} : Matrix{1, 0, 0, -1});
    } else {
      for (int i = 0; i < (t.value & 3); ++i) m = m.then(Matrix{0, 1, -1, 0});
    }
  }
  for (size_t i = 0; i < kOrientations.size(); ++i)
    if (kOrientations[i] == m) return static_cast<int>(i) + 1;
  return 1;
}

std::optional<HeicGrid> primary_grid(std::span<const std::uint8_t> file) {
  const ByteReader b(file, ByteReader::Order::BigEndian);
  const MetaBoxes m = meta_boxes(b);
  if (!m.primary || m.iinf.end == 0 || m.iloc.end == 0 || m.iref.end == 0 || !b.has(m.iinf.data, 6) ||
      !b.has(m.iref.data, 4)) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t>& primary = m.primary;
  const Box &iloc = m.iloc, &idat = m.idat, &iref = m.iref, &ipco = m.ipco, &ipma = m.ipma;
  Box box;
  const std::vector<ItemEntry> entries = item_entries(b, m.iinf);
  const auto entry_of = [&](std::uint64_t id) { return entry_in(entries, id); };
  const ItemEntry* grid_entry = entry_of(*primary);
  if (grid_entry == nullptr || grid_entry->type != four("grid")) return std::nullopt;

  HeicGrid grid;
  // The grid's tiles: its dimg references (16-bit item ids in iref version 0, 32-bit in 1).
  const unsigned id_bytes = b.u8(iref.data) == 0 ? 2 : 4;
  bool found = false;
  for (Boxes refs(b, iref.data + 4, iref.end); refs.next(box);) {
    std::uint64_t at = box.data, from = 0, count = 0;
    if (box.type != four("dimg") || !number(b, at, box.end, id_bytes, from) || from != *primary) continue;
    if (found || !number(b, at, box.end, 2, count)) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t id = 0;
      if (!number(b, at, box.end, id_bytes, id)) return std::nullopt;
      grid.tiles.push_back(static_cast<std::uint32_t>(id));
    }
    found = true;
  }

  // The grid's data: version, flags (bit 0: 32-bit sizes), rows - 1, columns - 1, the output width and height.
  const std::optional<std::span<const std::uint8_t>> data = item_data(b, iloc, idat, *primary);
  if (!data || data->size() < 8) return std::nullopt;
  const ByteReader g(*data, ByteReader::Order::BigEndian);
  const bool wide = (g.u8(1) & 1) != 0;
  if (g.u8(0) != 0 || (wide && !g.has(0, 12))) return std::nullopt;
  grid.rows = g.u8(2) + 1;
  grid.columns = g.u8(3) + 1;
  grid.width = wide ? g.u32(4) : g.u16(4);
  grid.height = wide ? g.u32(8) : g.u16(6);
  if (grid.tiles.size() != static_cast<size_t>(grid.rows) * grid.columns) return std::nullopt;

  for (const ItemEntry& e : entries) {
    for (const std::uint32_t type : {four("hvc1"), four("av01"), four("grid"), four("iden"), four("iovl"), four("jpeg")})
      if (e.type == type) ++grid.image_items;
  }
  for (const std::uint32_t tile : grid.tiles) {
    const ItemEntry* e = entry_of(tile);
    if (e == nullptr || (e->type != four("hvc1") && e->type != four("av01"))) return std::nullopt;
    if ((b.u8(e->flags_at) & 1) != 0 &&
        std::find(grid.hidden_flags.begin(), grid.hidden_flags.end(), e->flags_at) == grid.hidden_flags.end()) {
      grid.hidden_flags.push_back(e->flags_at);
    }
  }

  // The grid's properties in the order of its ipma entry (indexes from 1 into ipco).
  std::vector<HeicTransform> transforms;
  if (!item_transforms(b, ipma, ipco, *primary, transforms, grid.cropped)) return std::nullopt;
  grid.orientation = orientation_of(transforms);
  grid.plain_tiles = !any_transformed(b, ipma, ipco, grid.tiles);
  return grid;
}

std::uint64_t largest_derived_canvas(std::span<const std::uint8_t> file) {
  const ByteReader b(file, ByteReader::Order::BigEndian);
  const MetaBoxes m = meta_boxes(b);
  if (m.iinf.end == 0 || m.iloc.end == 0 || !b.has(m.iinf.data, 6)) return 0;
  std::uint64_t largest = 0;
  for (const ItemEntry& entry : item_entries(b, m.iinf)) {
    const std::uint32_t type = entry.type;
    if (type != four("grid") && type != four("iovl")) continue;
    const std::optional<std::span<const std::uint8_t>> data = item_data(b, m.iloc, m.idat, entry.id);
    if (!data) continue;
    // grid: version, flags (bit 0: 32-bit sizes), rows - 1, columns - 1, then the width and height; iovl: version,
    // flags (the same bit), four 16-bit fill values, then the canvas's width and height.
    const ByteReader d(*data, ByteReader::Order::BigEndian);
    const std::uint64_t from = type == four("grid") ? 4 : 10;
    if (!d.has(0, 2)) continue;
    const bool wide = (d.u8(1) & 1) != 0;
    if (!d.has(from, wide ? 8 : 4)) continue;
    const std::uint64_t width = wide ? d.u32(from) : d.u16(from);
    const std::uint64_t height = wide ? d.u32(from + 4) : d.u16(from + 2);
    largest = std::max(largest, width * height);
  }
  return largest;
}

std::optional<CodedPrimary> coded_primary(std::span<const std::uint8_t> file) {
  const ByteReader b(file, ByteReader::Order::BigEndian);
  const MetaBoxes m = meta_boxes(b);
  if (!m.primary || m.iinf.end == 0 || !b.has(m.iinf.data, 6)) return std::nullopt;
  const std::vector<ItemEntry> entries = item_entries(b, m.iinf);
  const ItemEntry* entry = entry_in(entries, *m.primary);
  if (entry == nullptr || (entry->type != four("hvc1") && entry->type != four("av01"))) return std::nullopt;
  CodedPrimary item;
  std::vector<HeicTransform> transforms;
  if (!item_transforms(b, m.ipma, m.ipco, *m.primary, transforms, item.cropped)) return std::nullopt;
  item.orientation = orientation_of(transforms);
  return item;
}

}  // namespace tessary::decode
