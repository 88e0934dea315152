/*
 * Walks the bins of a hive image once, records each used cell with its size, and answers from that
 * index whether a key's value list, value records and data can be followed. Each offset read from
 * a record is looked up as a cell before its contents are read. KeyFault drives the check, with
 * ValueCells for the list and DataOf for the data. Once a key's values have been replaced,
 * Rewritten must be called, because the image keeps the old bytes: the replaced cells then stop
 * counting as cells, and KeyFault no longer judges that key.
 */
#include "store/backends/HiveCells.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace quorvane {
namespace {

// Offsets stored in records count from the first bin, so this is added to each one: a stored 0x20
// is the cell at 0x1020 of the file.
constexpr std::size_t kFirstBin = 0x1000;
constexpr std::size_t kBinHeader = 0x20;
// Record layouts: offsets inside a cell, after its four-byte size.
constexpr std::size_t kKeyRecord = 0x4C;  // nk: fixed part
constexpr std::size_t kKeyValueCount = 0x24;
constexpr std::size_t kKeyValueList = 0x28;
constexpr std::size_t kValueRecord = 0x14;  // vk: fixed part, the name follows
constexpr std::size_t kValueNameLength = 0x02;
constexpr std::size_t kValueDataLength = 0x04;
constexpr std::size_t kValueDataOffset = 0x08;
constexpr std::size_t kValueFlags = 0x10;
constexpr std::size_t kBigDataRecord = 0x08;  // db: id, segment count, segment list
constexpr std::uint32_t kInlineData = 0x80000000;

}  // namespace

// A bad bin ends the walk, while a bad cell ends only its own bin; what was recorded before either
// is kept. An image shorter than the base block yields no cells, so every key in it is reported as
// damaged.
HiveCells::HiveCells(std::vector<std::uint8_t> image) : image_(std::move(image)) {
    const std::size_t size = image_.size();
    if (size < kFirstBin) return;
    const std::size_t end = static_cast<std::size_t>(U32(0x28)) + kFirstBin;
    std::size_t binSize = 0;
    for (std::size_t bin = kFirstBin; bin < size && bin < end; bin += binSize) {
        if (bin + kBinHeader > size || std::memcmp(image_.data() + bin, "hbin", 4) != 0) break;
        binSize = U32(bin + 8);
        // A size of zero would keep the loop on the same bin for ever. The last test is written as
        // a subtraction so that it cannot wrap.
        if (binSize <= kBinHeader || (binSize & 0xFFF) != 0 || binSize > size - bin) break;
        std::size_t length = 0;
        for (std::size_t cell = bin + kBinHeader; cell < bin + binSize; cell += length) {
            if (cell + 4 > size) break;
            const auto raw = static_cast<std::int32_t>(U32(cell));
            // INT32_MIN has no positive counterpart in 32 bits, so negating it below would
            // overflow.
            if (raw == INT32_MIN) break;
            length = static_cast<std::size_t>(raw < 0 ? -raw : raw);
            // Every recorded cell therefore has at least 8 bytes, which the subtractions in DataOf
            // rely on.
            if (length <= 4 || (length & 3) != 0) break;
            // A negative size marks a used cell: -104 is a used cell of 104 bytes, 104 a free one
            // that is only stepped over. A recorded cell lies wholly inside the image.
            if (raw < 0 && length <= bin + binSize - cell) cells_.emplace(cell, length);
        }
    }
}

// An image too short for the field gives 0, which callers take as a format before 1.4.
std::uint32_t HiveCells::MinorVersion() const { return image_.size() >= 0x1C ? U32(0x18) : 0; }

// Does no range check: the caller must know that all four bytes are in the image. The top byte is
// widened before its shift, since 0x80 << 24 does not fit an int.
std::uint32_t HiveCells::U32(std::size_t at) const {
    return image_[at] | (image_[at + 1] << 8) | (image_[at + 2] << 16) |
           (static_cast<std::uint32_t>(image_[at + 3]) << 24);
}
std::uint16_t HiveCells::U16(std::size_t at) const {
    return static_cast<std::uint16_t>(image_[at] | (image_[at + 1] << 8));
}

bool HiveCells::IsCell(std::size_t offset) const { return cells_.count(offset) != 0 && freed_.count(offset) == 0; }

// The size includes the cell's own 4-byte size field. As 0 stands for no cell, one comparison
// tests both existence and room.
std::size_t HiveCells::CellSize(std::size_t offset) const {
    if (!IsCell(offset)) return 0;
    return cells_.at(offset);
}

bool HiveCells::HasId(std::size_t cell, const char id[2]) const {
    return CellSize(cell) >= 6 && image_[cell + 4] == static_cast<std::uint8_t>(id[0]) &&
           image_[cell + 5] == static_cast<std::uint8_t>(id[1]);
}

std::string HiveCells::ValueCells(std::size_t node, std::size_t& list, std::vector<std::size_t>& values) const {
    list = 0;
    values.clear();
    if (!HasId(node, "nk") || CellSize(node) < 4 + kKeyRecord) return "its key record is damaged";
    const std::size_t count = U32(node + 4 + kKeyValueCount);
    // With no values the list offset is not looked at, and `list` stays 0 to say there is none.
    if (count == 0) return {};
    list = static_cast<std::size_t>(U32(node + 4 + kKeyValueList)) + kFirstBin;
    // The count is compared with the room in the cell, so a wild count cannot drive the loop
    // below: a 16-byte cell has room for (16 - 4) / 4 = 3 entries, and a count of 4 is refused.
    // The entries themselves are left for the caller to check.
    if (CellSize(list) < 4 || (CellSize(list) - 4) / 4 < count) {
        return "its list of " + std::to_string(count) + " values is not a cell of the hive that holds them";
    }
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(static_cast<std::size_t>(U32(list + 4 + 4 * i)) + kFirstBin);
    return {};
}

// `vk` must already be known as a whole value record, since its fields are read here unchecked.
std::string HiveCells::DataOf(std::size_t vk, StoredData& data) const {
    data = StoredData{};
    const std::uint32_t raw = U32(vk + 4 + kValueDataLength);
    data.inlineData = (raw & kInlineData) != 0;
    // The top bit is the inline flag, the rest the length: 0x80000004 is 4 bytes kept in the
    // record itself, and `cell` then stays 0.
    data.length = raw & ~kInlineData;
    if (data.inlineData) {
        if (data.length > 4)
            return "it claims " + std::to_string(data.length) + " bytes held in its record, which holds 4";
        return {};
    }
    data.cell = static_cast<std::size_t>(U32(vk + 4 + kValueDataOffset)) + kFirstBin;
    const std::size_t cellSize = CellSize(data.cell);
    if (cellSize == 0) return "its data is not in a cell of the hive";
    // Too large to be read at all: the caller says so, nothing is followed.
    if (data.length <= cellSize - 4 || data.length > kLargestValue) return {};
    // The "db" id is looked at only when the length does not fit the cell, so ordinary data that
    // happens to begin with those letters is not taken for a big-data record.
    if (!HasId(data.cell, "db") || cellSize < 4 + kBigDataRecord) {
        return "its " + std::to_string(data.length) + " bytes run past the end of its data cell";
    }
    const std::size_t count = U16(data.cell + 4 + 2);
    const std::size_t list = static_cast<std::size_t>(U32(data.cell + 4 + 4)) + kFirstBin;
    if (CellSize(list) < 4 || (CellSize(list) - 4) / 4 < count) {
        return "its list of " + std::to_string(count) + " big-data segments is not a cell of the hive that holds them";
    }
    std::size_t held = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t segment = static_cast<std::size_t>(U32(list + 4 + 4 * i)) + kFirstBin;
        if (!IsCell(segment)) return "its big-data segment " + std::to_string(i + 1) + " is not a cell of the hive";
        // Besides the size field, 4 more bytes of each segment cell are not counted as data: a
        // cell of 16,352 bytes counts for 16,344. A value of 20,000 bytes thus needs a second
        // segment cell of at least 3,664.
        held += CellSize(segment) - 8;
        data.segments.push_back(segment);
    }
    if (held < data.length) {
        return "its big-data segments hold " + std::to_string(held) + " of its " + std::to_string(data.length) +
               " bytes";
    }
    return {};
}

namespace {

// A value's name for a message: printable ASCII as it stands, every other
// character (stored one byte each, or a UTF-16 unit) as \uXXXX.
std::string NameOf(const std::vector<std::uint8_t>& image, std::size_t vk, std::size_t length, bool bytes) {
    std::string name;
    const std::size_t first = vk + 4 + kValueRecord;
    const std::size_t width = bytes ? 1 : 2;
    // An odd last byte of a two-byte name is dropped, and the name is cut at the end of the image.
    for (std::size_t i = 0; i + width <= length && first + i + width <= image.size(); i += width) {
        const unsigned unit = image[first + i] | (bytes ? 0u : static_cast<unsigned>(image[first + i + 1]) << 8);
        if (unit >= 0x20 && unit < 0x7F) {
            name.push_back(static_cast<char>(unit));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", unit);
            name += escaped;
        }
    }
    return name;
}

}  // namespace

std::string HiveCells::KeyFault(std::size_t node, bool withData, bool forRewrite) const {
    // The image still shows the values from before the rewrite, so checking them would report
    // freed cells as damage.
    if (WasRewritten(node)) return {};
    std::size_t list = 0;
    std::vector<std::size_t> values;
    if (std::string fault = ValueCells(node, list, values); !fault.empty()) return fault;
    // Each cell hivex frees when it replaces the values, once only.
    std::unordered_set<std::size_t> freed{node};
    if (list != 0) freed.insert(list);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t vk = values[i];
        const std::string which = "value " + std::to_string(i + 1) + " of " + std::to_string(values.size());
        if (!HasId(vk, "vk") || CellSize(vk) < 4 + kValueRecord) return which + " is not a value record of the hive";
        const std::size_t nameLength = U16(vk + 4 + kValueNameLength);
        if (CellSize(vk) - 4 - kValueRecord < nameLength) return which + " has a name longer than its record";
        // The set spans all values, so a record that served as an earlier value's data cell is
        // caught here too, not only a repeated list entry.
        if (forRewrite && !freed.insert(vk).second) return which + " is listed twice or shares its record";
        if (!withData && !forRewrite) continue;
        StoredData data;
        const std::string named =
            "value '" + NameOf(image_, vk, nameLength, (U16(vk + 4 + kValueFlags) & 1) != 0) + "'";
        if (std::string fault = DataOf(vk, data); !fault.empty()) return named + ": " + fault;
        // Inline values own no cell and are left out; their `cell` is 0, so a second one would
        // otherwise look like a duplicate.
        if (forRewrite && !data.inlineData && !freed.insert(data.cell).second) {
            return named + ": its data cell is also another record of the key";
        }
    }
    return {};
}

std::string HiveCells::ValueName(std::size_t vk) const {
    // Also the answer for a cell hivex made after the image was read, as the index does not know
    // it.
    if (!HasId(vk, "vk") || CellSize(vk) < 4 + kValueRecord) return "?";
    const std::size_t nameLength =
        std::min<std::size_t>(U16(vk + 4 + kValueNameLength), CellSize(vk) - 4 - kValueRecord);
    return NameOf(image_, vk, nameLength, (U16(vk + 4 + kValueFlags) & 1) != 0);
}

void HiveCells::Rewritten(std::size_t node) {
    if (WasRewritten(node)) return;
    std::size_t list = 0;
    std::vector<std::size_t> values;
    // The list must be read before it is marked freed, or it would no longer count as a cell.
    ValueCells(node, list, values);
    if (list != 0) freed_.insert(list);
    // Called only once KeyFault found the key sound: every cell named here is one.
    std::vector<std::size_t> data;
    for (const std::size_t vk : values) {
        StoredData stored;
        DataOf(vk, stored);
        if (!stored.inlineData) data.push_back(stored.cell);
    }
    freed_.insert(values.begin(), values.end());
    // For big data this marks the "db" record alone, not its segment list or segments. Another
    // key, not itself rewritten, that names a cell freed here is from now on reported as damaged,
    // so hivex is not led to free that cell twice.
    freed_.insert(data.begin(), data.end());
    rewritten_.insert(node);
}

}  // namespace quorvane
