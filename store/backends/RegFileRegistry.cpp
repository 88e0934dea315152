// A registry file read key by key: one reading of the whole file that keeps
// only its key lines, sorted by path, and each key's values read from its
// sections when it is first opened.
#include "store/backends/RegFileRegistry.h"

#include <algorithm>
#include <future>
#include <map>
#include <new>
#include <thread>

#include "store/AnsiText.h"
#include "store/FileAccess.h"
#include "store/HugePages.h"
#include "store/RegistryPath.h"
#include "store/backends/HeldName.h"
#include "store/backends/RegFileReader.h"
#include "store/backends/RegFileSites.h"

namespace quorvane {

using namespace regfile;

// The key lines of the file (a key opened or deleted below
// HKEY_LOCAL_MACHINE), sorted by folded path (ComparePaths) and, for one
// path, in file order. The registry that reading the file in order builds follows from
// them: a key exists when a line made it or one of its subkeys after the
// last line that deleted it or one of its parents; it was made by the first
// such line; its values are those of its sections after that deletion.
class RegFileRegistry::Index {
public:
    struct KeyLine {
        std::uint32_t path = 0, size = 0;  // the folded path in `paths_`
        std::uint32_t begin = 0, end = 0;  // the section: from the key line to the next key line
        std::int32_t number = 0;           // the key line's number
        std::uint32_t order = 0;           // the key line's place among them
        bool deletes = false;
    };
    using Lines = std::span<const KeyLine>;

    void Add(bool deletes, std::string_view path, const Line& line) {
        CloseSection(line.begin);
        KeyLine key;
        key.path = static_cast<std::uint32_t>(paths_.size());
        AppendFoldedHeldName(paths_, path);
        key.size = static_cast<std::uint32_t>(paths_.size() - key.path);
        key.begin = static_cast<std::uint32_t>(line.begin);
        key.end = key.begin;
        key.number = line.number;
        key.order = static_cast<std::uint32_t>(lines_.size());
        key.deletes = deletes;
        open_ = !deletes;
        lines_.push_back(key);
    }
    // A line that opens no key of HKEY_LOCAL_MACHINE ends the open section.
    void CloseSection(std::size_t at) {
        if (open_) lines_.back().end = static_cast<std::uint32_t>(at);
        open_ = false;
    }
    // Room for the key lines of a file of `fileSize` bytes, so that the
    // lists are seldom copied as they grow; room reserved and not used is
    // never touched and takes no memory.
    void Reserve(std::size_t fileSize) {
        lines_.reserve(fileSize / 64);
        paths_.reserve(fileSize / 2);
        PreferHugePages(lines_.data(), lines_.capacity() * sizeof(KeyLine));
        PreferHugePages(paths_.data(), paths_.capacity());
    }
    // Whether the first key line is the one at `at`.
    bool StartsAt(std::size_t at) const { return !lines_.empty() && lines_.front().begin == at; }
    // The key lines of the part of the file that follows, read and finished
    // on its own with its lines numbered from 1; `numbers` is the number of
    // its first line less 1.
    void Join(const Index& part, int numbers) {
        const auto paths = static_cast<std::uint32_t>(paths_.size());
        const auto order = static_cast<std::uint32_t>(lines_.size());
        paths_ += part.paths_;
        for (KeyLine key : part.lines_) {
            key.path += paths;
            key.number += numbers;
            key.order += order;
            lines_.push_back(key);
        }
    }
    // The last section ends at `end`, the end of the file or of the part
    // read; the lines are then put in order.
    void Finish(std::size_t end) {
        CloseSection(end);
        // The runs of key lines already in order, merged two by two until
        // one is left: an export's key lines are in order nearly all through.
        const auto before = [&](const KeyLine& a, const KeyLine& b) {
            const int compared = ComparePaths(PathOf(a), PathOf(b));
            return compared != 0 ? compared < 0 : a.order < b.order;
        };
        std::vector<std::size_t> runs{0};
        for (std::size_t i = 1; i < lines_.size(); ++i) {
            if (before(lines_[i], lines_[i - 1])) runs.push_back(i);
        }
        runs.push_back(lines_.size());
        while (runs.size() > 2) {
            std::vector<std::size_t> merged{0};
            for (std::size_t r = 0; r + 2 < runs.size(); r += 2) {
                std::inplace_merge(lines_.begin() + static_cast<std::ptrdiff_t>(runs[r]),
                                   lines_.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                                   lines_.begin() + static_cast<std::ptrdiff_t>(runs[r + 2]), before);
                merged.push_back(runs[r + 2]);
            }
            if (merged.back() != runs.back()) merged.push_back(runs.back());
            runs = std::move(merged);
        }
    }

    // The order of folded paths: byte by byte, the backslash before every
    // other character, so that a key's subkeys follow it right away ("a",
    // "a\b", "a b"), as in an export.
    static int ComparePaths(std::string_view a, std::string_view b) {
        const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        if (x == a.end()) return y == b.end() ? 0 : -1;
        if (y == b.end()) return 1;
        const auto rank = [](char c) { return c == '\\' ? -1 : static_cast<int>(static_cast<unsigned char>(c)); };
        return rank(*x) < rank(*y) ? -1 : 1;
    }

    std::string_view PathOf(const KeyLine& key) const { return std::string_view(paths_).substr(key.path, key.size); }

    // The lines of exactly this path.
    Lines Same(std::string_view folded) const {
        const auto [first, last] = std::equal_range(lines_.begin(), lines_.end(), folded, Compare{this});
        return Lines(first, last);
    }
    // The lines of the keys below it.
    Lines Below(std::string_view folded) const {
        if (folded.empty())
            return Lines(std::upper_bound(lines_.begin(), lines_.end(), folded, Compare{this}), lines_.end());
        const std::string prefix = std::string(folded) + "\\";
        const auto first = std::lower_bound(lines_.begin(), lines_.end(), prefix, Compare{this});
        const auto last = std::partition_point(
            first, lines_.end(), [&](const KeyLine& key) { return PathOf(key).substr(0, prefix.size()) == prefix; });
        return Lines(first, last);
    }

    // The place of the last line that deleted the key or one of its parents; -1 for none.
    long long LastDeletion(std::string_view folded) const {
        long long last = -1;
        for (std::size_t cut = 0; cut != std::string_view::npos;) {
            cut = folded.find('\\', cut == 0 ? 0 : cut + 1);
            for (const KeyLine& key : Same(folded.substr(0, cut))) {
                if (key.deletes) last = std::max<long long>(last, key.order);
            }
        }
        return last;
    }

    // The line that made the key as it is now; null when it does not exist.
    const KeyLine* Maker(std::string_view folded) const {
        const long long deleted = LastDeletion(folded);
        const KeyLine* maker = nullptr;
        const auto consider = [&](Lines lines) {
            for (const KeyLine& key : lines) {
                if (!key.deletes && key.order > deleted && (!maker || key.order < maker->order)) maker = &key;
            }
        };
        consider(Same(folded));
        consider(Below(folded));
        return maker;
    }

    bool Exists(std::string_view folded) const { return folded.empty() || Maker(folded) != nullptr; }

    // The key's sections since it was last made, in file order.
    std::vector<const KeyLine*> Sections(std::string_view folded) const {
        const long long deleted = LastDeletion(folded);
        std::vector<const KeyLine*> sections;
        for (const KeyLine& key : Same(folded)) {
            if (!key.deletes && key.order > deleted) sections.push_back(&key);
        }
        return sections;
    }

    // The line that made each direct subkey, in the order they were made.
    std::vector<const KeyLine*> SubkeyMakers(std::string_view folded) const {
        const long long deleted = LastDeletion(folded);
        const std::size_t skip = folded.empty() ? 0 : folded.size() + 1;
        struct Subkey {
            long long deleted = -1;
            const KeyLine* maker = nullptr;
        };
        std::map<std::string_view, Subkey, std::less<>> subkeys;
        const Lines below = Below(folded);
        const auto nameOf = [&](const KeyLine& key) {
            const std::string_view path = PathOf(key).substr(skip);
            return path.substr(0, path.find('\\'));
        };
        for (const KeyLine& key : below) {
            const std::string_view name = nameOf(key);
            Subkey& subkey = subkeys[name];
            if (key.deletes && name.size() == key.size - skip)
                subkey.deleted = std::max<long long>(subkey.deleted, key.order);
        }
        for (const KeyLine& key : below) {
            if (key.deletes) continue;
            Subkey& subkey = subkeys.find(nameOf(key))->second;
            if (key.order > std::max(deleted, subkey.deleted) && (!subkey.maker || key.order < subkey.maker->order)) {
                subkey.maker = &key;
            }
        }
        std::vector<const KeyLine*> makers;
        for (const auto& [name, subkey] : subkeys) {
            if (subkey.maker) makers.push_back(subkey.maker);
        }
        std::sort(makers.begin(), makers.end(), [](const KeyLine* a, const KeyLine* b) { return a->order < b->order; });
        return makers;
    }

private:
    struct Compare {
        const Index* index;
        bool operator()(const KeyLine& key, std::string_view path) const {
            return ComparePaths(index->PathOf(key), path) < 0;
        }
        bool operator()(std::string_view path, const KeyLine& key) const {
            return ComparePaths(path, index->PathOf(key)) < 0;
        }
    };

    std::vector<KeyLine> lines_;
    std::string paths_;
    bool open_ = false;
};

namespace {

// The first reading: every check, the key lines kept, the values passed by.
class IndexEvents : public ReadEvents {
public:
    IndexEvents(RegFileRegistry::Index& index, std::vector<RegFileNote>& notes) : index_(index), notes_(notes) {}
    void Key(const Line& line, const std::string& path) override { index_.Add(false, path, line); }
    void DeleteKey(const Line& line, const std::string& path) override { index_.Add(true, path, line); }
    void OtherRoot(const Line& line, std::string_view) override { index_.CloseSection(line.begin); }
    void SetValue(const Line&, const Line&, const std::string&, NamedValue) override {}
    void DeleteValue(const Line&, const std::string&, const std::string&) override {}
    void Ignored(const Line& line, const std::string& why) override { notes_.push_back({line.number, why}); }
    bool TakesData() const override { return false; }

private:
    RegFileRegistry::Index& index_;
    std::vector<RegFileNote>& notes_;
};

// The path a key line names, as written.
class PathEvents : public ReadEvents {
public:
    void Key(const Line&, const std::string& keyPath) override { path = keyPath; }
    void DeleteKey(const Line&, const std::string& keyPath) override { path = keyPath; }
    void OtherRoot(const Line&, std::string_view) override {}
    void SetValue(const Line&, const Line&, const std::string&, NamedValue) override {}
    void DeleteValue(const Line&, const std::string&, const std::string&) override {}
    void Ignored(const Line&, const std::string&) override {}
    bool TakesData() const override { return false; }
    std::string path;
};

// The folded form of a path as the store gives it, empty components dropped.
std::string FoldedPath(std::string_view path) {
    std::string folded;
    for (std::string_view part : SplitRegistryPath(path)) {
        if (!folded.empty()) folded.push_back('\\');
        AppendFoldedHeldName(folded, part);
    }
    return folded;
}

// A key of the file: its values as the registry read holds them, its
// subkeys from the key lines, listed when asked.
class FileKey : public ForwardingKey {
public:
    FileKey(std::unique_ptr<RegistryKey> key, const RegFileRegistry& registry, std::string folded, std::uint32_t rights,
            std::string path)
        : ForwardingKey(std::move(key)),
          registry_(registry),
          folded_(std::move(folded)),
          rights_(rights),
          path_(std::move(path)) {}

    RegistryResult<std::vector<std::string>> SubkeyNames() override {
        if ((rights_ & win32::kKeyEnumerateSubKeys) == 0) return RegistryRefusal(win32::kAccessDenied, path_);
        std::vector<std::string> names = registry_.SubkeysOf(folded_);
        for (std::string& name : names) name = AnsiFromUtf8Text(name);
        return names;
    }

private:
    const RegFileRegistry& registry_;
    std::string folded_;
    std::uint32_t rights_;
    std::string path_;
};

}  // namespace

RegFileRegistry::RegFileRegistry(FileBytes fileBytes, std::size_t parts)
    : bytes_(std::move(fileBytes)),
      index_(std::make_unique<Index>()),
      sites_(std::make_unique<Sites>()),
      read_(MemoryRegistry::TextForm::Unicode) {
    // Parts of 8 MiB or more, one for each processor.
    constexpr std::size_t kPartBytes = std::size_t{8} << 20;
    if (parts == 0) parts = std::min<std::size_t>(std::thread::hardware_concurrency(), Bytes().size() / kPartBytes);
    if (parts < 2 || !ReadInParts(parts)) {
        index_->Reserve(Bytes().size());
        IndexEvents events(*index_, notes_);
        sites_->layout = ReadRegFile(Bytes(), events);
    }
    index_->Finish(Bytes().size());
}

bool RegFileRegistry::ReadInParts(std::size_t count) {
    const PartStarts cuts = PartStartsOf(Bytes(), count);
    if (cuts.starts.empty()) return false;
    struct Part {
        Index index;
        std::vector<RegFileNote> notes;
        LinesRead read;
        bool startsAtCut = true;
    };
    std::vector<Part> parts(cuts.starts.size() + 1);
    const auto endOf = [&](std::size_t k) { return k < cuts.starts.size() ? cuts.starts[k] : Bytes().size(); };
    const auto readPart = [&](std::size_t k) {
        Part& part = parts[k];
        IndexEvents events(part.index, part.notes);
        if (k == 0) {
            part.index.Reserve(Bytes().size());
            part.read = ReadRegFileHead(Bytes(), events, endOf(0));
        } else {
            part.index.Reserve(endOf(k) - cuts.starts[k - 1]);
            part.read = ReadRegFileLines(Bytes(), cuts.layout, cuts.starts[k - 1], endOf(k), 1, events);
            part.startsAtCut = part.index.StartsAt(cuts.starts[k - 1]);
        }
        part.index.Finish(endOf(k));
    };
    try {
        std::vector<std::future<void>> others;
        for (std::size_t k = 1; k < parts.size(); ++k) others.push_back(std::async(std::launch::async, readPart, k));
        readPart(0);
        for (std::future<void>& other : others) other.get();
    } catch (const std::exception&) {
        return false;  // read again in one pass, which gives the first fault in the file
    }
    // Each part must begin where the one before stopped, with a line that
    // opens or deletes a key: the reading then goes on there as it would in
    // one pass.
    for (std::size_t k = 1; k < parts.size(); ++k) {
        if (parts[k - 1].read.next != cuts.starts[k - 1] || !parts[k].startsAtCut) return false;
    }
    Layout layout = parts[0].read.layout;
    int next = parts[0].read.nextNumber;
    *index_ = std::move(parts[0].index);
    notes_ = std::move(parts[0].notes);
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const Part& part = parts[k];
        const int numbers = next - 1;
        index_->Join(part.index, numbers);
        for (RegFileNote note : part.notes) {
            note.line += numbers;
            notes_.push_back(std::move(note));
        }
        layout.sawContinuation = layout.sawContinuation || part.read.layout.sawContinuation;
        layout.sawLongHexLine = layout.sawLongHexLine || part.read.layout.sawLongHexLine;
        layout.endsWithLineBreak = part.read.layout.endsWithLineBreak;
        next = part.read.nextNumber + numbers;
    }
    sites_->layout = layout;
    return true;
}

RegFileRegistry::~RegFileRegistry() = default;

RegistryResult<std::unique_ptr<RegistryKey>> RegFileRegistry::OpenKey(std::string_view path, std::uint32_t access) {
    if (!path.empty() && path.front() == '\\') return RegistryRefusal(win32::kBadPathname, path);
    const std::string folded = FoldedPath(Utf8FromAnsi(path));
    if (!index_->Exists(folded)) return RegistryRefusal(win32::kFileNotFound, path);
    Load(folded);
    RegistryResult<std::unique_ptr<RegistryKey>> key = read_.OpenKey(path, access);
    if (!key) return key;
    const std::uint32_t rights = access & ~(win32::kKeyWow64_64Key | win32::kKeyWow64_32Key);
    return std::unique_ptr<RegistryKey>(
        std::make_unique<FileKey>(std::move(*key), *this, folded, rights, std::string(path)));
}

std::string RegFileRegistry::NameAt(std::size_t begin, int number, std::size_t depth) const {
    PathEvents named;
    ReadRegFileLines(Bytes(), sites_->layout, begin, begin + 1, number, named);
    return std::string(SplitRegistryPath(named.path)[depth]);
}

std::vector<std::string> RegFileRegistry::SubkeysOf(std::string_view folded) const {
    const std::size_t depth = SplitRegistryPath(folded).size();
    std::vector<std::string> names;
    for (const Index::KeyLine* maker : index_->SubkeyMakers(folded))
        names.push_back(NameAt(maker->begin, maker->number, depth));
    return names;
}

std::string RegFileRegistry::HeldPath(std::string_view folded) const {
    std::string held;
    std::size_t depth = 0;
    for (std::size_t cut = 0; cut != std::string_view::npos; ++depth) {
        cut = folded.find('\\', cut == 0 ? 0 : cut + 1);
        if (!held.empty()) held.push_back('\\');
        const Index::KeyLine* maker = index_->Maker(folded.substr(0, cut));
        held += NameAt(maker->begin, maker->number, depth);
    }
    return held;
}

void RegFileRegistry::Load(const std::string& folded) {
    if (loaded_.count(folded) != 0) return;
    const std::string held = folded.empty() ? std::string() : HeldPath(folded);
    read_.CreateKeyHandle(held);
    SiteEvents events(read_, *sites_, nullptr);
    for (const Index::KeyLine* section : index_->Sections(folded)) {
        ReadRegFileLines(Bytes(), sites_->layout, section->begin, section->end, section->number, events);
    }
    if (!held.empty()) sites_->Of(held);  // a key that exists only as a parent
    loaded_.insert(folded);
}

RegFileRegistry::Rewritten RegFileRegistry::Rewrite() const {
    auto edits = std::make_shared<std::vector<Edit>>(
        EditsFor(Bytes(), *sites_, read_, [&](std::string_view folded) { return loaded_.count(folded) != 0; }));
    Rewritten rewritten;
    rewritten.pieces_ = EditedPieces(Bytes(), *edits);
    rewritten.edits_ = std::move(edits);
    return rewritten;
}

std::string RegFileRegistry::Rewritten::Joined() const { return regfile::Joined(pieces_); }

std::unique_ptr<RegFileRegistry> RegFileRegistryOf(FileBytes fileBytes, const std::filesystem::path& file) {
    std::unique_ptr<RegFileRegistry> registry;
    ReadRegFileNamed(fileBytes.View().size(), file,
                     [&] { registry = std::make_unique<RegFileRegistry>(std::move(fileBytes)); });
    return registry;
}

}  // namespace quorvane
