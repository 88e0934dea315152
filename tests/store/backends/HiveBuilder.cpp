#include "tests/store/backends/HiveBuilder.h"

#include <hivex.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/RegistryPath.h"
#include "store/AnsiText.h"
#include "store/Utf8Text.h"

namespace quorvane::test {
namespace {

constexpr std::size_t kBaseBlock = 0x1000;
constexpr std::size_t kBinSize = 0x1000;
constexpr std::uint32_t kRootCell = 0x20;  // offsets count from the first bin
constexpr std::uint32_t kSecurityCell = 0x78;
constexpr std::uint32_t kNone = 0xFFFFFFFF;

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
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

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

void CopyKey(const MemoryRegistry& source, const std::string& path, hive_h* hive, hive_node_h node) {
    std::vector<NamedValue> values = source.ValuesOf(path);
    std::vector<std::string> names;
    std::vector<std::vector<std::uint8_t>> datas;
    for (const NamedValue& v : values) {
        names.push_back(Utf8FromAnsi(v.name));
        const bool text = v.type == win32::kRegSz || v.type == win32::kRegExpandSz || v.type == win32::kRegMultiSz;
        const std::string_view raw(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
        const std::string utf16 = text ? Utf16LeFromAnsi(raw) : std::string(raw);
        datas.emplace_back(utf16.begin(), utf16.end());
    }
    std::vector<hive_set_value> set;
    for (std::size_t i = 0; i < values.size(); ++i) {
        set.push_back({names[i].data(), static_cast<hive_type>(values[i].type), datas[i].size(),
                       reinterpret_cast<char*>(datas[i].data())});
    }
    if (!set.empty() && hivex_node_set_values(hive, node, set.size(), set.data(), 0) != 0) {
        throw std::runtime_error("hivex_node_set_values " + path + ": " + std::strerror(errno));
    }
    for (const std::string& child : source.SubkeysOf(path)) {
        CopyKey(source, path + "\\" + child, hive, ChildOrNew(hive, node, Utf8FromAnsi(child)));
    }
}

void Commit(hive_h* hive) {
    if (hivex_commit(hive, nullptr, 0) != 0) throw std::runtime_error(std::string("hivex_commit: ") + std::strerror(errno));
}

}  // namespace

void WriteEmptyHive(const std::filesystem::path& file) {
    std::vector<std::uint8_t> b(kBaseBlock + kBinSize, 0);
    // Base block.
    PutText(b, 0x00, "regf");
    Put32(b, 0x04, 1);  // sequence numbers, equal: the hive was written whole
    Put32(b, 0x08, 1);
    Put32(b, 0x14, 1);  // format version 1.3
    Put32(b, 0x18, 3);
    Put32(b, 0x1C, 0);  // primary file
    Put32(b, 0x20, 1);  // direct memory load
    Put32(b, 0x24, kRootCell);
    Put32(b, 0x28, kBinSize);  // size of the bins
    Put32(b, 0x2C, 1);
    const std::string_view name = "SYSTEM";
    for (std::size_t i = 0; i < name.size(); ++i) b[0x30 + 2 * i] = static_cast<std::uint8_t>(name[i]);
    std::uint32_t sum = 0;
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
    Put32(b, nk, static_cast<std::uint32_t>(-static_cast<std::int32_t>(nkSize)));
    PutText(b, nk + 0x04, "nk");
    Put16(b, nk + 0x06, 0x2C);  // hive entry, no delete, ASCII name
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
    Put16(b, sk + 0x1A, 0x8004);

    const std::size_t rest = sk + skSize;
    Put32(b, rest, static_cast<std::uint32_t>(bin + kBinSize - rest));  // free

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteHive(const MemoryRegistry& source, const std::filesystem::path& file) {
    WriteEmptyHive(file);
    HivePtr hive = OpenForWriting(file);
    CopyKey(source, "SYSTEM", hive.get(), hivex_root(hive.get()));
    Commit(hive.get());
}

void AddHiveKey(const std::filesystem::path& file, std::string_view path) {
    HivePtr hive = OpenForWriting(file);
    hive_node_h node = hivex_root(hive.get());
    for (std::string_view part : SplitRegistryPath(path)) node = ChildOrNew(hive.get(), node, Utf8FromAnsi(part));
    Commit(hive.get());
}

MemoryRegistry SystemRegistry(int adapters) {
    MemoryRegistry registry;
    registry.SetDword("SYSTEM\\Select", "Current", 1);
    registry.SetDword("SYSTEM\\Select", "Default", 1);
    registry.CreateKey("SYSTEM\\ControlSet002\\Control\\Class");
    registry.CreateKey(std::string(kClassKey001));
    for (int n = 0; n < adapters; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "%04d", n);
        registry.SetString(std::string(kClassKey001) + "\\" + key, "DriverDesc", "Adapter " + std::to_string(n));
    }
    return registry;
}

}  // namespace quorvane::test
