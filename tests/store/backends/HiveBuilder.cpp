/*
 * Turns a MemoryRegistry into a registry hive file and back by means of hivex. Since hivex can
 * only open a hive that exists, WriteHive first has WriteEmptyHive lay out a minimal one byte by
 * byte, then copies the keys in, commits, and passes the file's image with the nodes it visited to
 * StoreLargeValuesAsBigData. ReadHive walks the keys the other way. ValueCell and KeyCell find a
 * record in a hive's raw bytes, where Read32 and Write32 get at its fields, and SystemRegistry
 * gives a small registry to start from.
 */
#include "tests/store/backends/HiveBuilder.h"

#include <hivex.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/RegistryPath.h"
#include "store/backends/HiveBigData.h"
#include "store/AnsiText.h"
#include "store/Utf8Text.h"

namespace quorvane::test {
namespace {

constexpr std::size_t kBaseBlock = 0x1000;
constexpr std::size_t kBinSize = 0x1000;
constexpr std::uint32_t kRootCell = 0x20;  // offsets count from the first bin
// Directly behind the root key's cell: 0x20 + 0x58 = 0x78. A longer root name that needs a bigger
// cell would move it.
constexpr std::uint32_t kSecurityCell = 0x78;
// Stands in an offset field for a list or cell that does not exist.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Hive integers are little-endian, so 0x8004 is stored as 04 80. These helpers do not check the
// index; the image must have its full size before they are used.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutText(std::vector<std::uint8_t>& b, std::size_t at, std::string_view text) {
    std::memcpy(b.data() + at, text.data(), text.size());
}
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is cast before the shift, as it would overflow an int from 0x80 on.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Closing drops changes that were not committed, so Commit has to run while the pointer is still
// held.
struct HiveCloser {
    void operator()(hive_h* h) const { hivex_close(h); }
};
using HivePtr = std::unique_ptr<hive_h, HiveCloser>;

HivePtr OpenForWriting(const std::filesystem::path& file) {
    HivePtr hive(hivex_open(file.c_str(), HIVEX_OPEN_WRITE));
    if (!hive) throw std::runtime_error("hivex_open " + file.string() + ": " + std::strerror(errno));
    return hive;
}

hive_node_h ChildOrNew(hive_h* hive, hive_node_h parent, const std::string& name) {
    hive_node_h child = hivex_node_get_child(hive, parent, name.c_str());
    if (child == 0) child = hivex_node_add_child(hive, parent, name.c_str());
    if (child == 0) throw std::runtime_error("hivex_node_add_child " + name + ": " + std::strerror(errno));
    return child;
}

// Copies one key and then, by recursion, its subkeys. The node must exist already, which is how
// the caller can map the source path SYSTEM to the hive's root without making a key of that name.
// Each visited node is added to `nodes`.
void CopyKey(const MemoryRegistry& source, const std::string& path, hive_h* hive, hive_node_h node,
             std::vector<std::size_t>& nodes) {
    nodes.push_back(node);
    std::vector<NamedValue> values = source.ValuesOf(path);
    std::vector<std::string> names;
    std::vector<std::vector<std::uint8_t>> datas;
    // A registry that holds Unicode holds it as the hive does.
    const bool ansi = source.Form() == MemoryRegistry::TextForm::Ansi;
    for (const NamedValue& v : values) {
        names.push_back(ansi ? Utf8FromAnsi(v.name) : v.name);
        const std::string_view raw(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
        // Only the types that the registry holds as ANSI text are converted; other data goes in
        // byte for byte.
        const std::string utf16 = ansi && win32::IsAnsiGivenType(v.type) ? Utf16LeFromAnsi(raw) : std::string(raw);
        datas.emplace_back(utf16.begin(), utf16.end());
    }
    // These entries point into names and datas. They are built in a second loop because a vector
    // that still grows would move its elements and leave the pointers dangling.
    std::vector<hive_set_value> set;
    for (std::size_t i = 0; i < values.size(); ++i) {
        set.push_back({names[i].data(), static_cast<hive_type>(values[i].type), datas[i].size(),
                       reinterpret_cast<char*>(datas[i].data())});
    }
    // hivex replaces the whole value list of a node at each call, so all values go in together. A
    // key without values needs no call.
    if (!set.empty() && hivex_node_set_values(hive, node, set.size(), set.data(), 0) != 0) {
        throw std::runtime_error("hivex_node_set_values " + path + ": " + std::strerror(errno));
    }
    for (const std::string& child : source.SubkeysOf(path)) {
        CopyKey(source, path + "\\" + child, hive, ChildOrNew(hive, node, ansi ? Utf8FromAnsi(child) : child), nodes);
    }
}

// hivex hands out arrays and strings made with malloc, which the caller must release with free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

void ReadKey(hive_h* hive, hive_node_h node, const std::string& path, MemoryRegistry& into) {
    // Created before any value is read, so that a key without values is kept too.
    into.CreateKey(path);
    std::unique_ptr<hive_value_h, FreeDeleter> values(hivex_node_values(hive, node));
    if (!values) throw std::runtime_error("hivex_node_values " + path + ": " + std::strerror(errno));
    // The array ends in a zero handle. A key without values gives an array with just that, while
    // null means failure.
    for (const hive_value_h* v = values.get(); *v != 0; ++v) {
        std::unique_ptr<char, FreeDeleter> key(hivex_value_key(hive, *v));
        hive_type type{};
        std::size_t length = 0;
        std::unique_ptr<char, FreeDeleter> data(hivex_value_value(hive, *v, &type, &length));
        if (!key || !data) throw std::runtime_error("hivex cannot read a value of " + path);
        const auto* first = reinterpret_cast<const std::uint8_t*>(data.get());
        into.SetValue(path, key.get(), static_cast<std::uint32_t>(type),
                      std::vector<std::uint8_t>(first, first + length));
    }
    std::unique_ptr<hive_node_h, FreeDeleter> children(hivex_node_children(hive, node));
    if (!children) throw std::runtime_error("hivex_node_children " + path + ": " + std::strerror(errno));
    for (const hive_node_h* c = children.get(); *c != 0; ++c) {
        std::unique_ptr<char, FreeDeleter> name(hivex_node_name(hive, *c));
        if (!name) throw std::runtime_error("hivex cannot read a key name below " + path);
        ReadKey(hive, *c, path + "\\" + name.get(), into);
    }
}

void Commit(hive_h* hive) {
    // A null file name writes back to the file the handle was opened from.
    if (hivex_commit(hive, nullptr, 0) != 0)
        throw std::runtime_error(std::string("hivex_commit: ") + std::strerror(errno));
}

}  // namespace

void WriteEmptyHive(const std::filesystem::path& file, int minorVersion) {
    std::vector<std::uint8_t> b(kBaseBlock + kBinSize, 0);
    // Base block.
    PutText(b, 0x00, "regf");
    Put32(b, 0x04, 1);  // sequence numbers, equal: the hive was written whole
    Put32(b, 0x08, 1);
    Put32(b, 0x14, 1);  // format version 1.minorVersion
    Put32(b, 0x18, static_cast<std::uint32_t>(minorVersion));
    Put32(b, 0x1C, 0);  // primary file
    Put32(b, 0x20, 1);  // direct memory load
    Put32(b, 0x24, kRootCell);
    Put32(b, 0x28, kBinSize);  // size of the bins
    Put32(b, 0x2C, 1);
    const std::string_view name = "SYSTEM";
    // The name field is UTF-16LE; the high bytes are zero already from the vector's fill.
    for (std::size_t i = 0; i < name.size(); ++i) b[0x30 + 2 * i] = static_cast<std::uint8_t>(name[i]);
    std::uint32_t sum = 0;
    // The checksum is the XOR of the 127 integers before 0x1FC, so each field of the base block
    // must be set above this loop.
    for (std::size_t at = 0; at < 0x1FC; at += 4) sum ^= Get32(b, at);
    Put32(b, 0x1FC, sum);

    // One bin holding the root key, its security cell and free space.
    const std::size_t bin = kBaseBlock;
    PutText(b, bin, "hbin");
    Put32(b, bin + 0x04, 0);
    Put32(b, bin + 0x08, kBinSize);

    const std::size_t nk = bin + kRootCell;  // cell: size, then the key record
    const std::string_view rootName = "ROOT";
    const std::uint32_t nkSize = 0x58;  // 4 + 0x4C + name, rounded to 8
    // A negative size marks a cell in use: 0x58 is stored as FFFFFFA8. The name's 4 letters give 4
    // + 0x4C + 4 = 0x54, rounded up to 0x58.
    Put32(b, nk, static_cast<std::uint32_t>(-static_cast<std::int32_t>(nkSize)));
    PutText(b, nk + 0x04, "nk");
    Put16(b, nk + 0x06, 0x2C);   // hive entry, no delete, ASCII name
    Put32(b, nk + 0x14, kNone);  // parent: none for the root
    Put32(b, nk + 0x20, kNone);  // subkey lists
    Put32(b, nk + 0x24, kNone);
    Put32(b, nk + 0x2C, kNone);  // value list
    Put32(b, nk + 0x30, kSecurityCell);
    Put32(b, nk + 0x34, kNone);  // class name
    Put16(b, nk + 0x4C, static_cast<std::uint16_t>(rootName.size()));
    PutText(b, nk + 0x50, rootName);

    const std::size_t sk = bin + kSecurityCell;
    const std::uint32_t skSize = 0x30;  // 4 + 0x14 + a 20-byte descriptor, rounded to 8
    Put32(b, sk, static_cast<std::uint32_t>(-static_cast<std::int32_t>(skSize)));
    PutText(b, sk + 0x04, "sk");
    Put32(b, sk + 0x08, kSecurityCell);  // the only cell of the list links to itself
    Put32(b, sk + 0x0C, kSecurityCell);
    Put32(b, sk + 0x10, 1);   // one key uses it
    Put32(b, sk + 0x14, 20);  // self-relative descriptor, revision 1, no DACL: no restriction
    b[sk + 0x18] = 1;
    // Control flags of the descriptor: 0x8000 for self-relative and 0x0004 for a DACL being
    // present. The DACL's offset stays zero, which makes it a null DACL.
    Put16(b, sk + 0x1A, 0x8004);

    const std::size_t rest = sk + skSize;
    // A positive size marks a free cell. The cells must fill the bin without a gap, so it takes
    // all that is left: 0x1000 - 0xA8 = 0xF58 bytes.
    Put32(b, rest, static_cast<std::uint32_t>(bin + kBinSize - rest));  // free

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteHive(const MemoryRegistry& source, const std::filesystem::path& file, int minorVersion) {
    WriteEmptyHive(file, minorVersion);
    std::vector<std::size_t> nodes;
    {
        // The inner block closes the hivex handle before the file is read back and written again
        // below.
        HivePtr hive = OpenForWriting(file);
        CopyKey(source, "SYSTEM", hive.get(), hivex_root(hive.get()), nodes);
        Commit(hive.get());
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Changes the image in place and gives an empty string on success, otherwise the reason.
    if (const std::string fault = StoreLargeValuesAsBigData(image, nodes); !fault.empty()) {
        throw std::runtime_error("big data in " + file.string() + ": " + fault);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void AddHiveKey(const std::filesystem::path& file, std::string_view path) {
    HivePtr hive = OpenForWriting(file);
    hive_node_h node = hivex_root(hive.get());
    // The path counts from the hive's root. Parts that exist are reused and missing ones are
    // created, so adding a key twice changes nothing.
    for (std::string_view part : SplitRegistryPath(path)) node = ChildOrNew(hive.get(), node, Utf8FromAnsi(part));
    Commit(hive.get());
}

MemoryRegistry ReadHive(const std::filesystem::path& file) {
    HivePtr hive(hivex_open(file.c_str(), 0));
    if (!hive) throw std::runtime_error("hivex_open " + file.string() + ": " + std::strerror(errno));
    // hivex gives names in UTF-8 and value data as stored, so the registry has to hold Unicode and
    // not ANSI text.
    MemoryRegistry registry(MemoryRegistry::TextForm::Unicode);
    ReadKey(hive.get(), hivex_root(hive.get()), "SYSTEM", registry);
    return registry;
}

std::uint32_t Read32(const std::string& bytes, std::size_t at) {
    // Each char is made unsigned first, because a signed one such as A8 would spread its sign over
    // the higher bytes. An offset past the end raises through at().
    return static_cast<std::uint8_t>(bytes.at(at)) | (static_cast<std::uint8_t>(bytes.at(at + 1)) << 8) |
           (static_cast<std::uint8_t>(bytes.at(at + 2)) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(at + 3))) << 24);
}

void Write32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}

namespace {

// The used cell whose record has `id` and holds `name` at `nameAt` (from the cell).
std::size_t CellNamed(const std::string& hive, std::string_view id, std::string_view name, std::size_t nameAt) {
    // The name may also occur in data or in another kind of record, so the search goes on until
    // the id fits. The length is not compared: a longer name that starts with `name` matches as
    // well, and the first hit in the file wins.
    for (std::size_t at = hive.find(name); at != std::string::npos; at = hive.find(name, at + 1)) {
        // A used cell: its size is negative. A freed one keeps its old record.
        if (at >= nameAt && hive.compare(at - nameAt + 4, 2, id) == 0 &&
            (Read32(hive, at - nameAt) & 0x80000000) != 0) {
            return at - nameAt;
        }
    }
    throw std::runtime_error("no " + std::string(id) + " record named " + std::string(name) + " in the hive");
}

}  // namespace

// Name offsets count from the cell, so they include its 4-byte size: 4 + 0x14 for a value record
// and 4 + 0x4C for a key record.
std::size_t ValueCell(const std::string& hive, std::string_view name) { return CellNamed(hive, "vk", name, 0x18); }
std::size_t KeyCell(const std::string& hive, std::string_view name) { return CellNamed(hive, "nk", name, 0x50); }

// Select names control set 1 as current and default, and the adapters go below kClassKey001. The
// second control set has a class key without adapters, and with `adapters` at 0 both are empty.
MemoryRegistry SystemRegistry(int adapters) {
    MemoryRegistry registry;
    registry.SetDword("SYSTEM\\Select", "Current", 1);
    registry.SetDword("SYSTEM\\Select", "Default", 1);
    registry.CreateKey("SYSTEM\\ControlSet002\\Control\\Class");
    registry.CreateKey(std::string(kClassKey001));
    for (int n = 0; n < adapters; ++n) {
        char key[16];
        // Keys are numbered from 0 in four digits, so n = 3 gives the key 0003 with the
        // description Adapter 3.
        std::snprintf(key, sizeof key, "%04d", n);
        registry.SetString(std::string(kClassKey001) + "\\" + key, "DriverDesc", "Adapter " + std::to_string(n));
    }
    return registry;
}

}  // namespace quorvane::test
