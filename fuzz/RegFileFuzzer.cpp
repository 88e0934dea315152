// Arbitrary bytes through the .reg reader: no crash, no sanitizer report,
// every failure a RegFileError naming a line; a file that reads is written
// out and read back to the same registry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/backends/RegFile.h"

using namespace quorvane;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MemoryRegistry registry;
    try {
        registry = RegistryFromRegFile(bytes);
    } catch (const RegFileError& error) {
        Check(error.Line() >= 1);
        return 0;
    }
    const std::string text = FormatRegFile(ExportKey(registry, ""));
    const MemoryRegistry copy = RegistryFromRegFile(text);  // must not raise
    Check(FormatRegFile(ExportKey(copy, "")) == text);
    return 0;
}
