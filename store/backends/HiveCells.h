#pragma once
// The cells of a hive file as they were read, for checking what hivex is
// about to follow or free. hivex trusts many offsets it reads from a key's
// records and stops the process when it frees a cell twice or one that is no
// cell; before a key's values are read or replaced, its value list, value
// records, data cells and big-data segment lists are checked here.
//
// Offsets are those of hivex's handles: from the start of the file (the
// first bin starts at 0x1000). Cells are counted as hivex counts them when it
// opens a file: the used blocks of the bins within the size the base block
// gives; a cell that runs past the end of its bin is not counted. hivex adds
// its new cells only after those bins, and changes the old ones only in key
// records and in the size field of each cell it frees: what this copy holds
// stays true for every cell of a key that has not been rewritten.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvane {

// The data of one value as stored: inline in its record, in one cell, or as
// big-data segments.
struct StoredData {
    std::size_t length = 0;
    bool inlineData = false;
    std::size_t cell = 0;  // the data cell (a big-data record when `segments` is not empty)
    std::vector<std::size_t> segments;
};

class HiveCells {
public:
    // Values above this size are not read by hivex.
    static constexpr std::size_t kLargestValue = 1000000;
    // Nor written above this one: hivex allocates no cell of more than
    // 1,000,000 bytes, and a value's data cell holds its 4-byte size too.
    static constexpr std::size_t kLargestWrittenValue = kLargestValue - 4;
    // Hives of format 1.4 and later hold larger data only as big-data records.
    static constexpr std::size_t kLargestCellData = 16344;

    HiveCells() = default;
    explicit HiveCells(std::vector<std::uint8_t> image);

    // The base block's minor format version (3 for 1.3, 5 for 1.5).
    std::uint32_t MinorVersion() const;

    // Why the values of key `node` cannot be followed, or "" when they can:
    // the value list and each value record are cells of the hive, and the
    // data of each value (all of them with `withData`; else none) is whole.
    // With `forRewrite`, also that no cell hivex frees on replacing the
    // values is named twice.
    std::string KeyFault(std::size_t node, bool withData, bool forRewrite) const;

    // The data of the value record `vk`, or the fault that stops reading it.
    std::string DataOf(std::size_t vk, StoredData& data) const;

    // The name of the value record `vk` for messages: printable ASCII as it
    // stands, every other character (and any lone surrogate) as \uXXXX.
    std::string ValueName(std::size_t vk) const;

    // The key's values were replaced by hivex: the cells it freed are no
    // cells any more, and from now on the key holds only cells hivex made.
    void Rewritten(std::size_t node);
    bool WasRewritten(std::size_t node) const { return rewritten_.count(node) != 0; }
    std::vector<std::size_t> RewrittenKeys() const { return {rewritten_.begin(), rewritten_.end()}; }

private:
    bool IsCell(std::size_t offset) const;
    std::size_t CellSize(std::size_t offset) const;  // 0 when no cell
    std::uint32_t U32(std::size_t at) const;
    std::uint16_t U16(std::size_t at) const;
    bool HasId(std::size_t cell, const char id[2]) const;
    // The cells the key's value list names (the list first), or a fault.
    std::string ValueCells(std::size_t node, std::size_t& list, std::vector<std::size_t>& values) const;

    std::vector<std::uint8_t> image_;
    std::unordered_map<std::size_t, std::size_t> cells_;  // used cell -> its size
    std::unordered_set<std::size_t> freed_;
    std::unordered_set<std::size_t> rewritten_;
};

}  // namespace quorvane
