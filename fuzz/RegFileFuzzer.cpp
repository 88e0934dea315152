// Arbitrary bytes through the .reg reader: no crash, no sanitizer report,
// every failure a RegFileError naming a line; a file that reads is rewritten
// unchanged byte for byte when nothing changed, and with one value set reads
// back as the registry that was written; a fresh file written from it reads
// back to the same registry; read key by key it gives the same keys and
// rewrites unchanged, read in parts as in one pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "store/AnsiText.h"
#include "store/backends/HeldName.h"
#include "store/backends/RegFile.h"
#include "store/backends/RegFileRegistry.h"

using namespace quorvane;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// The fault that reading the file key by key in `parts` parts finds; none
// for a file that reads.
std::optional<std::string> FaultOf(std::string_view bytes, std::size_t parts) {
    try {
        RegFileRegistry registry{std::string(bytes), parts};
    } catch (const RegFileError& error) {
        return error.what();
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<RegFileDocument> document;
    try {
        document.emplace(std::string(bytes));
    } catch (const RegFileError& error) {
        Check(error.Line() >= 1);
        // Read in parts, the same fault at the same line.
        Check(FaultOf(bytes, 3) == FaultOf(bytes, 1));
        return 0;
    }
    MemoryRegistry& registry = document->Registry();
    Check(document->Rewrite(registry) == bytes);

    // Read key by key, in one pass and in parts: the same lines passed over,
    // the same keys below the root, and nothing changed by reading.
    for (const std::size_t parts : {1, 3}) {
        RegFileRegistry byKey{std::string(bytes), parts};
        Check(byKey.Notes() == document->Notes());
        for (const std::string& path : registry.SubkeysOf("")) {
            Check(byKey.SubkeysOf(FoldHeldName(path)) == registry.SubkeysOf(path));
            const std::string ansi = AnsiFromUtf8Text(path);
            if (Utf8FromAnsi(ansi) == path) Check(byKey.OpenKey(ansi, win32::kKeyRead).Code() == win32::kSuccess);
        }
        Check(byKey.Rewrite().Joined() == bytes);
    }

    const std::string text = FormatRegFile(ExportKey(registry, ""));
    const MemoryRegistry copy = RegistryFromRegFile(text);  // must not raise
    Check(FormatRegFile(ExportKey(copy, "")) == text);

    // One value set in the last key read: the rewrite reads back as the registry.
    std::string lastKey;
    registry.VisitKeys([&](const std::string& path, const std::vector<const NamedValue*>&) { lastKey = path; });
    registry.SetValue(lastKey, "DALNonStandardModesBCD1", win32::kRegBinary, std::vector<std::uint8_t>(64, 0x19));
    std::string rewritten;
    try {
        rewritten = document->Rewrite(registry);
    } catch (const RegFileError&) {
        return 0;  // a text an ANSI file cannot hold
    }
    const MemoryRegistry again = RegistryFromRegFile(rewritten);
    Check(FormatRegText(ExportKey(again, "")) == FormatRegText(ExportKey(registry, "")));
    return 0;
}
