#pragma once
// Where the values read from a registry file stand in it, and the rewrite
// that changes only the lines of the values that changed: what the document
// (RegFileDocument, everything read at once) and the registry read key by key
// (RegFileRegistry) share.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/backends/MemoryRegistry.h"
#include "store/backends/RegFileReader.h"

namespace quorvane {

struct RegFileNote;

namespace regfile {

// A value's lines in the file, and a digest of the data read from them.
struct Site {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint64_t digest = 0;
    bool wrapped = false;
};

struct KeySites {
    std::string path;                                 // as first written
    std::size_t insertAt = std::string::npos;         // past the last line of its last section; npos: none
    std::map<std::string, Site, std::less<>> values;  // by folded name
};

// The file's layout and, by folded path, the keys read with their values' sites.
struct Sites {
    Layout layout;
    std::map<std::string, KeySites, std::less<>> keys;

    // The key's sites, made (with `path` as its name) when it has none yet.
    KeySites& Of(const std::string& path);
};

// Fills a registry and the sites with what the reader finds; the lines
// passed over go to `notes` (none kept when null).
class SiteEvents : public ReadEvents {
public:
    SiteEvents(MemoryRegistry& registry, Sites& sites, std::vector<RegFileNote>* notes)
        : registry_(registry), sites_(sites), notes_(notes) {}

    void Key(const Line& line, const std::string& path) override;
    void DeleteKey(const Line& line, const std::string& path) override;
    void OtherRoot(const Line& line, std::string_view name) override;
    void SetValue(const Line& first, const Line& last, const std::string& path, NamedValue value) override;
    void DeleteValue(const Line& line, const std::string& path, const std::string& name) override;
    void Ignored(const Line& line, const std::string& why) override;

private:
    MemoryRegistry& registry_;
    Sites& sites_;
    std::vector<RegFileNote>* notes_;
    KeySites* current_ = nullptr;
    MemoryRegistry::KeyHandle handle_;
};

// One change to the file: the bytes from `begin` to `end` replaced.
struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string bytes;
};

// The changes that write the differences of `registry` from what was read
// into the file (RegFileDocument::Rewrite tells how), in file order. With
// `only`, just the keys it accepts (by folded path) are compared; a key read
// and gone from `registry` is written as deleted. Raises RegFileError when a
// changed text has no form in an ANSI file.
std::vector<Edit> EditsFor(std::string_view bytes, const Sites& sites, const MemoryRegistry& registry,
                           const std::function<bool(std::string_view folded)>& only = {});

// The file with the edits made, as the pieces to write in order: spans of
// `bytes` and the edits' texts (views into both).
std::vector<std::string_view> EditedPieces(std::string_view bytes, const std::vector<Edit>& edits);
// The pieces as one text.
std::string Joined(const std::vector<std::string_view>& pieces);

}  // namespace regfile
}  // namespace quorvane
