// Damaged hives: a key whose records name cells that are none, or name one
// cell twice, is never handed to hivex for rewriting (hivex frees the old
// cells and stops the process on one it cannot free); the write is refused
// with a message that names the key and the fault, and nothing changes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "store/DeviceList.h"
#include "store/RegistryAccess.h"
#include "store/backends/HiveRegistry.h"
#include "tests/store/backends/HiveBuilder.h"
#include "tests/support/TempDir.h"

namespace quorvane {
namespace {

using test::KeyCell;
using test::Read32;
using test::ValueCell;
using test::Write32;

// Added to an offset read from a record to get its place in the file's bytes, and taken off a file
// offset before that is stored in a record. Mixing up the two forms misses the cell by 4,096
// bytes.
constexpr std::size_t kFirstBin = 0x1000;

// Binary mode keeps every byte as it is on disk, where text mode on Windows would change line
// ends. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the caller opens the hive.
void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Adapter 0001 holds, in this order: DriverDesc, Run1 (16 bytes), Other
// (12 bytes), Tiny (a DWORD, inside its record) and Blob (40,192 bytes, as
// big-data segments in this format-1.5 hive).
std::string AdapterHive(const std::filesystem::path& file) {
    MemoryRegistry registry = test::SystemRegistry(2);
    // Only this adapter gets the extra values, which leaves 0000 as the sound key the write test
    // goes back to.
    const std::string key = std::string(test::kClassKey001) + "\\0001";
    // More than four bytes, so the data needs a cell of its own; the cases that redirect or share
    // data cells depend on that, for Run1 and Other alike.
    registry.SetValue(key, "Run1", win32::kRegBinary, std::vector<std::uint8_t>(16, 0x11));
    registry.SetValue(key, "Other", win32::kRegBinary, std::vector<std::uint8_t>(12, 0x22));
    registry.SetDword(key, "Tiny", 7);
    // At 16,344 bytes a segment this takes three: two full ones and 7,504 bytes in the last.
    std::vector<std::uint8_t> blob(40192);
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 7);
    registry.SetValue(key, "Blob", win32::kRegBinary, blob);
    // Big-data records start with format 1.4. In the default 1.3 Blob would have no such record,
    // and the segment cases would overwrite something else.
    test::WriteHive(registry, file, 5);
    return ReadFile(file);
}

// Fields of the records, after each cell's four-byte size.
std::size_t ValueList(const std::string& hive) { return KeyCell(hive, "0001") + 0x2C; }
// The helpers here return places in the file, not the numbers stored there; a caller passes the
// result on to Read32 or Write32.
std::size_t Count(const std::string& hive) { return KeyCell(hive, "0001") + 0x28; }
std::size_t DataLength(const std::string& hive, const char* value) { return ValueCell(hive, value) + 0x08; }
std::size_t DataCell(const std::string& hive, const char* value) { return ValueCell(hive, value) + 0x0C; }
// `list` is the place of the field that names the list cell, not the list itself, and `i` counts
// from 0. With 0x200 stored in that field, entry 2 is at 0x200 + 0x1000 + 4 + 8 = 0x120C.
std::size_t Entry(const std::string& hive, std::size_t list, std::size_t i) {
    return Read32(hive, list) + kFirstBin + 4 + 4 * i;
}

// The big-data record of Blob: "db", the number of segments, the segment list.
void SetSegmentCount(std::string& h, std::uint32_t count) {
    const std::size_t db = Read32(h, DataCell(h, "Blob")) + kFirstBin;
    // One 32-bit write covers two 16-bit fields: the low half puts the signature back unchanged,
    // the high half takes the count. For 400 (0x190) the number written is 0x01906264.
    Write32(h, db + 4, ('d' | 'b' << 8) | count << 16);
}

// `damage` changes the finished file's bytes in place, and `fault` is the part of the error
// message that must name this damage.
struct DamageCase {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* fault;
};

// The positions and sizes in the faults follow from what AdapterHive writes, so a change there
// must be carried over here. List entries count from 0 in the code and from 1 in the messages:
// copying entry 1 over entry 2 makes "value 3 of 5" the repeat. In 0x80000010 the top bit marks
// data held in the record and the rest is the length, 16. Two segments hold 2 * 16,344 = 32,688
// bytes of Blob.
const DamageCase kCases[] = {
    {"AValueListedTwice",
     [](std::string& h) { Write32(h, Entry(h, ValueList(h), 2), Read32(h, Entry(h, ValueList(h), 1))); },
     "value 3 of 5 is listed twice or shares its record"},
    {"TwoValuesShareADataCell",
     [](std::string& h) { Write32(h, DataCell(h, "Other"), Read32(h, DataCell(h, "Run1"))); },
     "value 'Other': its data cell is also another record of the key"},
    {"DataCellIsItsOwnValueRecord",
     [](std::string& h) {
         // ValueCell gives a file offset, while the field holds one counted from the first bin.
         Write32(h, DataCell(h, "Run1"), static_cast<std::uint32_t>(ValueCell(h, "Run1") - kFirstBin));
     },
     "value 'Run1': its data cell is also another record of the key"},
    {"DataCellIsTheValueList", [](std::string& h) { Write32(h, DataCell(h, "Other"), Read32(h, ValueList(h))); },
     "value 'Other': its data cell is also another record of the key"},
    {"DataCellIsTheKey",
     [](std::string& h) {
         Write32(h, DataCell(h, "Other"), static_cast<std::uint32_t>(KeyCell(h, "0001") - kFirstBin));
     },
     "value 'Other': its data cell is also another record of the key"},
    {"DataOutsideTheHive", [](std::string& h) { Write32(h, DataCell(h, "Run1"), 0x7FFFFF00); },
     "value 'Run1': its data is not in a cell of the hive"},
    {"DataInsideACell", [](std::string& h) { Write32(h, DataCell(h, "Run1"), Read32(h, DataCell(h, "Run1")) + 8); },
     "value 'Run1': its data is not in a cell of the hive"},
    {"ValueListShorterThanItsCount", [](std::string& h) { Write32(h, Count(h), 40); },
     "its list of 40 values is not a cell of the hive that holds them"},
    {"ValueListEntryIntoNowhere", [](std::string& h) { Write32(h, Entry(h, ValueList(h), 0), 0x10); },
     "value 1 of 5 is not a value record of the hive"},
    {"InlineDataLongerThanTheRecord", [](std::string& h) { Write32(h, DataLength(h, "Tiny"), 0x80000010); },
     "value 'Tiny': it claims 16 bytes held in its record, which holds 4"},
    {"DataLongerThanItsCell", [](std::string& h) { Write32(h, DataLength(h, "Other"), 5000); },
     "value 'Other': its 5000 bytes run past the end of its data cell"},
    {"MoreSegmentsThanTheSegmentListHolds", [](std::string& h) { SetSegmentCount(h, 400); },
     "value 'Blob': its list of 400 big-data segments is not a cell of the hive that holds them"},
    {"ASegmentThatIsNoCell",
     [](std::string& h) {
         const std::size_t db = Read32(h, DataCell(h, "Blob")) + kFirstBin;
         // The segment list's offset is at +8 in the big-data cell, after the size, signature and
         // count. In the list, the first 4 skips the cell size and the second skips segment 1, so
         // segment 2 is the one redirected.
         Write32(h, Read32(h, db + 8) + kFirstBin + 4 + 4, 0x24);  // inside the root key
     },
     "value 'Blob': its big-data segment 2 is not a cell of the hive"},
    {"SegmentsShorterThanTheValue", [](std::string& h) { SetSegmentCount(h, 2); },
     "value 'Blob': its big-data segments hold 32688 of its 40192 bytes"},
};

TEST(HiveRegistry_Damaged, WritesToADamagedKeyAreRefused) {
    for (const DamageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::filesystem::path file = dir / "SYSTEM";
        std::string bytes = AdapterHive(file);
        c.damage(bytes);
        WriteFile(file, bytes);
        // Opening must succeed despite the damage, and so must opening the key below; the refusal
        // comes only with a write.
        HiveRegistry hive = HiveRegistry::Open(file, true);
        RegistryResult<std::unique_ptr<RegistryKey>> key = hive.OpenKey(AdapterKeyPath("0001"), FullAccess);
        ASSERT_EQ(key.Code(), win32::kSuccess);
        const std::vector<std::uint8_t> block(64, 0);
        // One write adds a value and the other removes one. In most cases neither touches the
        // damaged value, so the check has to cover the whole key.
        for (const auto& write : std::vector<std::function<RegistryResult<>()>>{
                 [&] { return (*key)->SetValue("DALNonStandardModesBCD1", win32::kRegBinary, block); },
                 [&] { return (*key)->DeleteValue("Run1"); }}) {
            // The try is inside the loop so that the second write is still made after the first
            // has thrown.
            try {
                (void)write();
                ADD_FAILURE() << "the write went through";
            } catch (const HiveError& error) {
                const std::string message = error.what();
                EXPECT_NE(message.find(c.fault), std::string::npos) << message;
                EXPECT_NE(message.find("0001 of the hive '" + file.string() + "' cannot be changed: it is damaged"),
                          std::string::npos)
                    << message;
            }
        }
        // Asked before the write to 0000 below, which is meant to succeed.
        EXPECT_FALSE(hive.Changed());
        // The other adapter's key is sound and still takes changes.
        RegistryResult<std::unique_ptr<RegistryKey>> other = hive.OpenKey(AdapterKeyPath("0000"), FullAccess);
        ASSERT_EQ(other.Code(), win32::kSuccess);
        EXPECT_EQ((*other)->SetValue("DALNonStandardModesBCD1", win32::kRegBinary, block).Code(), win32::kSuccess);
        hive.WriteTo(dir / "written");
        // The changes went to another file, so the opened one must still hold exactly the damaged
        // bytes.
        EXPECT_EQ(ReadFile(file), bytes);
    }
}

TEST(HiveRegistry_Damaged, ReadingAKeyWithBrokenRecordsFailsAsCorrupt) {
    const std::pair<const char*, std::function<void(std::string&)>> cases[] = {
        {"list entry into nowhere", [](std::string& h) { Write32(h, Entry(h, ValueList(h), 0), 0x10); }},
        {"value list too short", [](std::string& h) { Write32(h, Count(h), 40); }},
        {"segment list too short", [](std::string& h) { SetSegmentCount(h, 400); }},
    };
    // Reading reports the damage as a result code, unlike a write, which throws.
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        std::string bytes = AdapterHive(dir / "SYSTEM");
        damage(bytes);
        WriteFile(dir / "SYSTEM", bytes);
        HiveRegistry hive = HiveRegistry::Open(dir / "SYSTEM", false);
        RegistryResult<std::unique_ptr<RegistryKey>> key = hive.OpenKey(AdapterKeyPath("0001"), ReadAccess);
        ASSERT_EQ(key.Code(), win32::kSuccess);
        // Blob is asked for even where its own record is intact: in the first case only the entry
        // of DriverDesc is broken, yet the lookup must fail as corrupt rather than pass over that
        // entry.
        EXPECT_EQ((*key)->QueryValueInfo("Blob").Code(), 1015);  // ERROR_REGISTRY_CORRUPT
    }
}

}  // namespace
}  // namespace quorvane
