// Where values stand in a registry file, and the rewrite of only the lines
// of the values that changed.
#include "store/backends/RegFileSites.h"

#include <algorithm>
#include <set>

#include "store/AnsiText.h"
#include "store/backends/HeldName.h"
#include "store/backends/RegFile.h"
#include "store/backends/RegFileSyntax.h"
#include "store/backends/RegFileWriter.h"
#include "store/backends/RegValueLines.h"

namespace quorvane::regfile {

namespace {

// A 64-bit FNV-1a hash over the four bytes of the type, low byte first, and then the data, with
// the size mixed in at the end. SetValue keeps it for each value read, so that EditsFor can tell a
// changed value without a copy of the old data.
std::uint64_t Digest(std::uint32_t type, const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<std::uint8_t>(type >> shift));
    for (std::uint8_t byte : bytes) mix(byte);
    return hash ^ bytes.size();
}

// The texts of a rewrite in the file's encoding.
std::string Encoded(const std::string& utf8, const Layout& layout, const std::string& what) {
    if (layout.utf16) return Utf16LeFromUtf8(utf8);
    std::string ansi;
    // The text must also come back the same from ANSI, so that a character replaced by a similar
    // one counts as a failure and is not written.
    if (!AnsiFromUtf8(utf8, ansi) || Utf8FromAnsi(ansi) != utf8) {
        throw RegFileError(0, what +
                                  " has characters that the file's ANSI encoding cannot hold; save the file "
                                  "as UTF-16LE (\"Unicode\") first");
    }
    return ansi;
}

}  // namespace

KeySites& Sites::Of(const std::string& path) {
    // Spellings that fold alike share one entry, and the entry keeps the path as first given.
    auto [it, added] = keys.try_emplace(FoldHeldName(path));
    if (added) it->second.path = path;
    return it->second;
}

void SiteEvents::Key(const Line& line, const std::string& path) {
    handle_ = registry_.CreateKeyHandle(path);
    KeySites& key = sites_.Of(path);
    // New values go after the key line until a value line moves this place down; a later section
    // of the same key moves it into that section.
    key.insertAt = line.end;
    current_ = &key;
}

void SiteEvents::DeleteKey(const Line&, const std::string& path) {
    registry_.DeleteKey(path);
    const std::string folded = FoldHeldName(path);
    sites_.keys.erase(folded);
    // The subkeys are the range from "\" up to "]", the next character in ASCII: deleting "a"
    // drops "a\b" but keeps "a b" and "a]".
    sites_.keys.erase(sites_.keys.lower_bound(folded + "\\"), sites_.keys.lower_bound(folded + "]"));
    current_ = nullptr;
}

void SiteEvents::OtherRoot(const Line&, std::string_view) { current_ = nullptr; }

void SiteEvents::SetValue(const Line& first, const Line& last, const std::string&, NamedValue value) {
    // A value must follow a Key call: after DeleteKey or OtherRoot there is no current key, and
    // neither this method nor DeleteValue checks for one.
    KeySites& key = *current_;
    key.values[FoldHeldName(value.name)] =
        Site{first.begin, last.end, Digest(value.type, value.bytes), last.number != first.number};
    key.insertAt = last.end;
    registry_.SetValue(handle_, value.name, value.type, value.bytes);
}

void SiteEvents::DeleteValue(const Line& line, const std::string&, const std::string& name) {
    current_->values.erase(FoldHeldName(name));
    // A value made later under this name has no site and is inserted here, after the line that
    // deletes it; placed before that line, it would be deleted again on reading.
    current_->insertAt = line.end;
    registry_.DeleteValue(handle_, name);
}

void SiteEvents::Ignored(const Line& line, const std::string& why) {
    // The list may be null, as when a key's sections are read a second time and the first reading
    // has already noted these lines.
    if (notes_) notes_->push_back({line.number, why});
}

// An edit replaces the bytes from begin to end: equal ends insert, and empty bytes remove. An
// empty `only` admits every key.
std::vector<Edit> EditsFor(std::string_view bytes, const Sites& read, const MemoryRegistry& registry,
                           const std::function<bool(std::string_view folded)>& only) {
    const Layout& layout = read.layout;
    std::vector<Edit> edits;
    // New values are wrapped unless the file has a long hex line and no continued one.
    const ValueStyle newStyle{layout.lineEnd, layout.lineEnd, !(layout.sawLongHexLine && !layout.sawContinuation)};
    const auto valueBytes = [&](const NamedValue& value, const ValueStyle& style) {
        std::string text;
        AppendValue(text, value, style, !layout.utf16);
        return Encoded(text, layout, "the value " + ValueNameText(value.name));
    };

    std::string appended;  // sections added at the end, in UTF-8
    registry.VisitKeys([&](const std::string& path, const std::vector<const NamedValue*>& values) {
        const std::string folded = FoldHeldName(path);
        // Parents created along with an opened key have no sites, and without this test they would
        // be written as new sections.
        if (only && !only(folded)) return;
        const auto found = read.keys.find(folded);
        const KeySites* sites = found == read.keys.end() ? nullptr : &found->second;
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
            // An unchanged value gets no edit, so its lines stay byte for byte.
            if (site->digest == Digest(value->type, value->bytes)) continue;
            // Data of the type and size it had keeps its own lines, so that a
            // value that comes back to its bytes comes back to its lines.
            const std::string_view lines(bytes.data() + site->begin, site->end - site->begin);
            if (const auto relaid = RelaidHexValue(layout.utf16 ? Utf8FromUtf16Le(lines) : std::string(lines),
                                                   value->type, value->bytes)) {
                edits.push_back({site->begin, site->end, layout.utf16 ? Utf16LeFromUtf8(*relaid) : *relaid});
                continue;
            }
            // The replaced value keeps the line end of its last line.
            const std::string end = LineBreakBefore(bytes, layout.utf16, site->end);
            // A last line without a line break stays without one, while breaks inside the value
            // then use the file's usual line end.
            const ValueStyle style{end.empty() ? std::string_view(layout.lineEnd) : std::string_view(end), end,
                                   site->wrapped};
            edits.push_back({site->begin, site->end, valueBytes(*value, style)});
        }
        // Fewer matches than sites means that some values read are gone; only then are the names
        // gathered to find them.
        if (sites && matched != sites->values.size()) {
            std::set<std::string, std::less<>> present;
            for (const NamedValue* value : values) present.insert(FoldHeldName(value->name));
            for (const auto& [name, site] : sites->values) {
                if (!present.count(name)) edits.push_back({site.begin, site.end, {}});
            }
        }
        if (path.empty() && !sites && added.empty()) return;
        // A key known only as a parent has no section to insert into, so its new values get a
        // section at the end.
        if (sites && sites->insertAt != std::string::npos) {
            if (!added.empty()) {
                // After a last line that has no line break, one comes first.
                if (LineBreakBefore(bytes, layout.utf16, sites->insertAt).empty()) added = layout.lineEnd + added;
                edits.push_back({sites->insertAt, sites->insertAt, Encoded(added, layout, "a new value")});
            }
            return;
        }
        // A key without sites is new and gets a section even when it has no values.
        if (!added.empty() || !sites) {
            appended += layout.lineEnd + "[" + std::string(kLocalMachine) + (path.empty() ? "" : "\\" + path) + "]" +
                        layout.lineEnd + added;
        }
    });
    // Keys read and gone now: one "[-key]" line for the topmost of each.
    std::string deleted;
    std::string lastDeleted;
    for (const auto& [folded, sites] : read.keys) {
        // The backslash test keeps "ab" from passing for a subkey of "a".
        if (!lastDeleted.empty() && folded.size() > lastDeleted.size() &&
            folded.compare(0, lastDeleted.size(), lastDeleted) == 0 && folded[lastDeleted.size()] == '\\') {
            continue;
        }
        if (registry.KeyExists(sites.path)) continue;
        deleted += layout.lineEnd + "[-" + std::string(kLocalMachine) + "\\" + sites.path + "]" + layout.lineEnd;
        lastDeleted = folded;
    }
    if (!deleted.empty() || !appended.empty()) {
        std::string tail = (layout.endsWithLineBreak ? "" : layout.lineEnd) + deleted + appended;
        edits.push_back({bytes.size(), bytes.size(), Encoded(tail, layout, "a new key")});
    }
    // EditedPieces needs rising offsets. The sort must be stable: values added to the last section
    // and the new sections can both stand at the end of the file, and the values must come first
    // or they would fall under another key.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    return edits;
}

// The pieces point into `bytes` and `edits`, so both must outlive them. With 100 bytes and one
// edit from 40 to 60, they are bytes 0 to 40, the new text and bytes 60 to 100.
std::vector<std::string_view> EditedPieces(std::string_view bytes, const std::vector<Edit>& edits) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    for (const Edit& edit : edits) {
        if (edit.begin > at) pieces.push_back(bytes.substr(at, edit.begin - at));
        if (!edit.bytes.empty()) pieces.push_back(edit.bytes);
        at = std::max(at, edit.end);
    }
    if (at < bytes.size()) pieces.push_back(bytes.substr(at));
    return pieces;
}

std::string Joined(const std::vector<std::string_view>& pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (std::string_view piece : pieces) out += piece;
    return out;
}

}  // namespace quorvane::regfile
