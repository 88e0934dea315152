#pragma once
// Values of more than 16,344 bytes in hives of format 1.4 and later: Windows
// holds them only as big-data records (a "db" record naming a list of
// segments of at most 16,344 bytes each), while hivex writes every value it
// sets as one data cell. After hivex has written a hive, the values of the
// keys it rewrote are put back into the big-data form here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// `image` is a whole hive file as hivex wrote it, and `keys` the offsets of
// key records (hivex's node handles) whose values hivex wrote. Each of their
// values held in one cell of more than 16,344 bytes gets its data as a
// big-data record with its segments in a bin added at the end of the hive;
// the cell it leaves is marked free, and the base block's size and checksum
// follow. Nothing changes in a hive of format 1.3 or earlier. Returns why
// the hive cannot be put right (a record met is not as hivex writes it; then
// `image` is unchanged), or "".
std::string StoreLargeValuesAsBigData(std::vector<std::uint8_t>& image, const std::vector<std::size_t>& keys);

}  // namespace quorvane
