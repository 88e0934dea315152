#pragma once
// A registry file read key by key, for files of any size: the whole file is
// read and checked once, exactly as RegFileDocument reads it (the same
// refusals, the same lines passed over), but of its keys only where their
// lines stand is kept; a key's values are read from its lines when the key is
// first opened. Time and memory then grow with the file only by the reading
// itself and by a few dozen bytes per key line.
//
// Its keys answer as those of RegFileDocument's registry do (texts held as
// Windows holds them, MemoryRegistry::TextForm::Unicode, and given in ANSI;
// subkeys in the order they were made). Like every RegistryBackend it opens
// keys and neither makes nor deletes them. Rewrite gives the file with the
// changes made through its keys written in, as RegFileDocument::Rewrite
// writes them: every key not opened, and every other byte, as read.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/FileAccess.h"
#include "store/backends/MemoryRegistry.h"
#include "store/backends/RegFile.h"
#include "store/RegistryBackend.h"

namespace quorvane {

class RegFileRegistry : public RegistryBackend {
public:
    // Raises RegFileError for a file that regedit would not read. A large
    // file is read in parts beside one another, one for each processor
    // (parts of 8 MiB or more); `parts` sets their number (1: one pass).
    // Either way the reading is the same.
    explicit RegFileRegistry(FileBytes fileBytes, std::size_t parts = 0);
    ~RegFileRegistry() override;
    RegFileRegistry(const RegFileRegistry&) = delete;
    RegFileRegistry& operator=(const RegFileRegistry&) = delete;

    RegistryResult<std::unique_ptr<RegistryKey>> OpenKey(std::string_view path, std::uint32_t access) override;

    // The lines passed over, in file order.
    const std::vector<RegFileNote>& Notes() const { return notes_; }

    // The file rewritten, as the pieces to write one after the other: spans
    // of the file read and the new lines. Valid while the registry lives and
    // is not changed. Raises RegFileError when a changed text has no form in
    // an ANSI file.
    class Rewritten {
    public:
        const std::vector<std::string_view>& Pieces() const { return pieces_; }
        std::string Joined() const;

    private:
        friend class RegFileRegistry;
        std::shared_ptr<const void> edits_;  // the new lines the pieces show
        std::vector<std::string_view> pieces_;
    };
    Rewritten Rewrite() const;
    // The file's bytes as read, which the pieces of a rewrite point into.
    std::string_view Bytes() const { return bytes_.View(); }

    // The names of the subkeys of a key (its folded path), as held, in the
    // order they were made.
    std::vector<std::string> SubkeysOf(std::string_view folded) const;

    class Index;  // where each key's lines stand

private:
    // Reads the file in `count` parts beside one another, exactly as one
    // pass would; false, with nothing read, where it cannot.
    bool ReadInParts(std::size_t count);
    // Reads the values of the key (a folded path that exists) once.
    void Load(const std::string& folded);
    // The key's path in the letter case the registry holds it: each name as
    // the key line that made it writes it.
    std::string HeldPath(std::string_view folded) const;
    // Component `depth` of the path that the key line at `begin`, line
    // `number`, names, as written.
    std::string NameAt(std::size_t begin, int number, std::size_t depth) const;

    FileBytes bytes_;
    std::vector<RegFileNote> notes_;
    std::unique_ptr<Index> index_;
    std::unique_ptr<regfile::Sites> sites_;      // of the keys read
    MemoryRegistry read_;                        // the keys read, with their parents
    std::set<std::string, std::less<>> loaded_;  // folded paths of the keys read
};

// The registry of bytes read from `file`; its errors name the file
// (RegFileError "FILE: line N: ...", FileError when memory runs out).
std::unique_ptr<RegFileRegistry> RegFileRegistryOf(FileBytes fileBytes, const std::filesystem::path& file);

}  // namespace quorvane
