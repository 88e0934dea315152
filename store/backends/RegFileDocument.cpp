// The registry file kept as read, to be written again with only the changed
// values' lines changed.
#include <algorithm>
#include <new>
#include <set>

#include "store/AnsiText.h"
#include "store/FileAccess.h"
#include "store/backends/HeldName.h"
#include "store/backends/RegFile.h"
#include "store/backends/RegFileReader.h"
#include "store/backends/RegFileSyntax.h"
#include "store/backends/RegFileWriter.h"
#include "store/backends/RegValueLines.h"

namespace quorvane {

using namespace regfile;

namespace {

std::uint64_t Digest(std::uint32_t type, const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<std::uint8_t>(type >> shift));
    for (std::uint8_t byte : bytes) mix(byte);
    return hash ^ bytes.size();
}

}  // namespace

struct RegFileDocument::Site {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint64_t digest = 0;
    bool wrapped = false;
};

struct RegFileDocument::KeySites {
    std::string path;                     // as first written
    std::size_t insertAt = std::string::npos;  // past the last line of its last section; npos: none
    std::map<std::string, Site, std::less<>> values;  // by folded name
};

struct RegFileDocument::Style : Layout {};

namespace {

class DocumentEvents : public ReadEvents {
public:
    DocumentEvents(MemoryRegistry& registry, std::vector<RegFileNote>& notes,
                   std::map<std::string, RegFileDocument::KeySites, std::less<>>& keys)
        : registry_(registry), notes_(notes), keys_(keys) {}

    void Key(const Line& line, const std::string& path) override {
        handle_ = registry_.CreateKeyHandle(path);
        RegFileDocument::KeySites& key = Sites(path);
        key.insertAt = line.end;
        current_ = &key;
    }
    void DeleteKey(const Line&, const std::string& path) override {
        registry_.DeleteKey(path);
        const std::string folded = FoldHeldName(path);
        keys_.erase(folded);
        keys_.erase(keys_.lower_bound(folded + "\\"), keys_.lower_bound(folded + "]"));
        current_ = nullptr;
    }
    void OtherRoot(const Line&, std::string_view) override { current_ = nullptr; }
    void SetValue(const Line& first, const Line& last, const std::string&, NamedValue value) override {
        RegFileDocument::KeySites& key = *current_;
        key.values[FoldHeldName(value.name)] =
            RegFileDocument::Site{first.begin, last.end, Digest(value.type, value.bytes), last.number != first.number};
        key.insertAt = last.end;
        registry_.SetValue(handle_, value.name, value.type, value.bytes);
    }
    void DeleteValue(const Line& line, const std::string&, const std::string& name) override {
        current_->values.erase(FoldHeldName(name));
        current_->insertAt = line.end;
        registry_.DeleteValue(handle_, name);
    }
    void Ignored(const Line& line, const std::string& why) override { notes_.push_back({line.number, why}); }

    RegFileDocument::KeySites& Sites(const std::string& path) {
        auto [it, added] = keys_.try_emplace(FoldHeldName(path));
        if (added) it->second.path = path;
        return it->second;
    }

private:
    MemoryRegistry& registry_;
    std::vector<RegFileNote>& notes_;
    std::map<std::string, RegFileDocument::KeySites, std::less<>>& keys_;
    RegFileDocument::KeySites* current_ = nullptr;
    MemoryRegistry::KeyHandle handle_;
};

// The texts of a rewrite in the file's encoding.
std::string Encoded(const std::string& utf8, const Layout& layout, const std::string& what) {
    if (layout.utf16) return Utf16LeFromUtf8(utf8);
    std::string ansi;
    if (!AnsiFromUtf8(utf8, ansi) || Utf8FromAnsi(ansi) != utf8) {
        throw RegFileError(0, what + " has characters that the file's ANSI encoding cannot hold; save the file "
                                     "as UTF-16LE (\"Unicode\") first");
    }
    return ansi;
}

}  // namespace

RegFileDocument::RegFileDocument(std::string fileBytes)
    : bytes_(std::move(fileBytes)), registry_(MemoryRegistry::TextForm::Unicode), style_(std::make_unique<Style>()) {
    DocumentEvents events(registry_, notes_, keys_);
    static_cast<Layout&>(*style_) = ReadRegFile(bytes_, events);
    // Keys that exist only as parents of others have no section yet.
    registry_.VisitKeys([&](const std::string& path, const std::vector<const NamedValue*>&) {
        if (!path.empty()) events.Sites(path);
    });
}

RegFileDocument::RegFileDocument(RegFileDocument&&) noexcept = default;
RegFileDocument& RegFileDocument::operator=(RegFileDocument&&) noexcept = default;
RegFileDocument::~RegFileDocument() = default;

std::string RegFileDocument::Rewrite(const MemoryRegistry& registry) const {
    const Layout& layout = *style_;
    struct Edit {
        std::size_t begin;
        std::size_t end;
        std::string bytes;
    };
    std::vector<Edit> edits;
    const ValueStyle newStyle{layout.lineEnd, layout.lineEnd, !(layout.sawLongHexLine && !layout.sawContinuation)};
    const auto valueBytes = [&](const NamedValue& value, const ValueStyle& style) {
        std::string text;
        AppendValue(text, value, style, !layout.utf16);
        return Encoded(text, layout, "the value " + ValueNameText(value.name));
    };

    std::string appended;  // sections added at the end, in UTF-8
    registry.VisitKeys([&](const std::string& path, const std::vector<const NamedValue*>& values) {
        const auto found = keys_.find(FoldHeldName(path));
        const KeySites* sites = found == keys_.end() ? nullptr : &found->second;
        std::string added;
        std::size_t matched = 0;
        for (const NamedValue* value : values) {
            const Site* site = nullptr;
            if (sites) {
                const auto it = sites->values.find(FoldHeldName(value->name));
                if (it != sites->values.end()) site = &it->second;
            }
            if (!site) {
                AppendValue(added, *value, newStyle, !layout.utf16);
                continue;
            }
            ++matched;
            if (site->digest == Digest(value->type, value->bytes)) continue;
            // Data of the type and size it had keeps its own lines, so that a
            // value that comes back to its bytes comes back to its lines.
            const std::string_view lines(bytes_.data() + site->begin, site->end - site->begin);
            if (const auto relaid = RelaidHexValue(layout.utf16 ? Utf8FromUtf16Le(lines) : std::string(lines),
                                                   value->type, value->bytes)) {
                edits.push_back({site->begin, site->end, layout.utf16 ? Utf16LeFromUtf8(*relaid) : *relaid});
                continue;
            }
            // The replaced value keeps the line end of its last line.
            const std::string end = LineBreakBefore(bytes_, layout.utf16, site->end);
            const ValueStyle style{end.empty() ? std::string_view(layout.lineEnd) : std::string_view(end), end, site->wrapped};
            edits.push_back({site->begin, site->end, valueBytes(*value, style)});
        }
        if (sites && matched != sites->values.size()) {
            std::set<std::string, std::less<>> present;
            for (const NamedValue* value : values) present.insert(FoldHeldName(value->name));
            for (const auto& [folded, site] : sites->values) {
                if (!present.count(folded)) edits.push_back({site.begin, site.end, {}});
            }
        }
        if (path.empty() && !sites && added.empty()) return;
        if (sites && sites->insertAt != std::string::npos) {
            if (!added.empty()) {
                // After a last line that has no line break, one comes first.
                if (LineBreakBefore(bytes_, layout.utf16, sites->insertAt).empty()) added = layout.lineEnd + added;
                edits.push_back({sites->insertAt, sites->insertAt, Encoded(added, layout, "a new value")});
            }
            return;
        }
        if (!added.empty() || !sites) {
            appended += layout.lineEnd + "[" + std::string(kLocalMachine) + (path.empty() ? "" : "\\" + path) + "]" +
                        layout.lineEnd + added;
        }
    });
    // Keys read and gone now: one "[-key]" line for the topmost of each.
    std::string deleted;
    std::string lastDeleted;
    for (const auto& [folded, sites] : keys_) {
        if (!lastDeleted.empty() && folded.size() > lastDeleted.size() && folded.compare(0, lastDeleted.size(), lastDeleted) == 0 &&
            folded[lastDeleted.size()] == '\\') {
            continue;
        }
        if (registry.KeyExists(sites.path)) continue;
        deleted += layout.lineEnd + "[-" + std::string(kLocalMachine) + "\\" + sites.path + "]" + layout.lineEnd;
        lastDeleted = folded;
    }
    if (!deleted.empty() || !appended.empty()) {
        std::string tail = (layout.endsWithLineBreak ? "" : layout.lineEnd) + deleted + appended;
        edits.push_back({bytes_.size(), bytes_.size(), Encoded(tail, layout, "a new key")});
    }

    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string out;
    std::size_t size = bytes_.size();
    for (const Edit& edit : edits) size += edit.bytes.size();
    out.reserve(size);
    std::size_t at = 0;
    for (const Edit& edit : edits) {
        if (edit.begin > at) out.append(bytes_, at, edit.begin - at);
        out += edit.bytes;
        at = std::max(at, edit.end);
    }
    out.append(bytes_, at, std::string::npos);
    return out;
}

MemoryRegistry RegistryFromRegFile(std::string_view fileBytes) {
    RegFileDocument document{std::string(fileBytes)};
    return std::move(document.Registry());
}

MemoryRegistry LoadRegFile(const std::filesystem::path& file) { return std::move(LoadRegFileDocument(file).Registry()); }

RegFileDocument LoadRegFileDocument(const std::filesystem::path& file) {
    return RegFileDocumentOf(ReadRegularFile(file, kMaxRegFileBytes), file);
}

MemoryRegistry RegistryFromRegFile(std::string_view fileBytes, const std::filesystem::path& file) {
    return std::move(RegFileDocumentOf(std::string(fileBytes), file).Registry());
}

RegFileDocument RegFileDocumentOf(std::string fileBytes, const std::filesystem::path& file) {
    const std::size_t size = fileBytes.size();
    if (size > kMaxRegFileBytes) {
        throw FileError("cannot read " + QuotedPath(file) + ": it is " + std::to_string(size) + " bytes, more than the " +
                        std::to_string(kMaxRegFileBytes >> 20) + " MiB a registry file is read up to");
    }
    try {
        return RegFileDocument(std::move(fileBytes));
    } catch (const RegFileError& error) {
        throw RegFileError(file.string() + ": ", error);
    } catch (const std::bad_alloc&) {
        throw FileError("cannot read " + QuotedPath(file) + ": not enough memory for the registry it holds (" +
                        std::to_string(size) + " bytes of text)");
    }
}

}  // namespace quorvane
