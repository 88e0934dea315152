#pragma once
// Registry files as regedit reads and writes them ("Windows Registry Editor
// Version 5.00": UTF-16LE with a byte-order mark and CRLF line ends).
//
// Reading takes a file exactly as regedit takes it (docs/registry-files.md
// lists the rules): UTF-16LE with its byte-order mark, or else ANSI
// (Windows-1252), whichever header it bears; the header on the first line;
// lines that regedit passes over (an unknown data type, a bad hex byte, a
// "[" followed by a blank, ...) passed over too, with the same effect on the
// key that is open. A file that regedit would not read, or would read only
// in part (a NUL character, no header, UTF-8 or UTF-16 without its mark,
// keys deeper than the registry allows, a file cut short) is refused with a
// RegFileError naming the line.
//
// The registry read holds its texts as Windows holds them
// (MemoryRegistry::TextForm::Unicode): key and value names in UTF-8, strings
// in UTF-16LE. Only keys below HKEY_LOCAL_MACHINE (also written HKLM) are
// read into it; sections of other roots are kept in the file as they stand.
//
// Writing a new file gives a version 5 file: "name"="text" for a REG_SZ
// value that ends in its only NUL and holds no line break, dword:xxxxxxxx for
// a 4-byte REG_DWORD, hex:.. for REG_BINARY, hex(N):.. for everything else,
// wrapped with "\" as regedit wraps. Rewriting a file that was read
// (RegFileDocument::Rewrite) changes only the lines of values that changed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/Error.h"
#include "store/backends/MemoryRegistry.h"
#include "store/RegistryBackend.h"

namespace quorvane {

namespace regfile {
struct Sites;
}

// The deepest key path the registry holds (in levels below the root).
inline constexpr std::size_t kMaxRegKeyDepth = 512;
// The largest .reg file read: reading keeps memory within a few times the
// file's size (bench/RegFileBench.cpp measures it), so this keeps a read
// within a few GB.
inline constexpr std::uint64_t kMaxRegFileBytes = std::uint64_t{256} << 20;

// Bad input, with the line it stands on (1-based): "line 7: ...".
class RegFileError : public Error {
public:
    RegFileError(int line, const std::string& what);
    // The same error, its message prefixed (e.g. with the file name).
    RegFileError(const std::string& prefix, const RegFileError& error);
    int Line() const { return line_; }

private:
    int line_;
};

struct RegOperation {
    enum class Kind {
        CreateKey,    // [HKEY_LOCAL_MACHINE\path]
        DeleteKey,    // [-HKEY_LOCAL_MACHINE\path], with its subkeys
        SetValue,     // "name"=data, @=data for the default value (name "")
        DeleteValue,  // "name"=-
    };
    Kind kind = Kind::CreateKey;
    std::string keyPath;  // below HKEY_LOCAL_MACHINE, no leading backslash
    NamedValue value;     // SetValue: the value; DeleteValue: its name
    int line = 0;         // where it stands in the file; 0 when not read from one
    friend bool operator==(const RegOperation&, const RegOperation&) = default;
};

// A line that regedit passes over, and why.
struct RegFileNote {
    int line = 0;
    std::string what;
    friend bool operator==(const RegFileNote&, const RegFileNote&) = default;
};

// How the data of hex(1), hex(2) and hex(7) values is taken: as regedit
// takes it (a text without a terminating NUL gets one), or exactly as the
// file writes it (what a backup made of values as stored needs).
enum class HexTexts { AsRegedit, AsWritten };

// The operations of a file, in file order, read strictly: besides the files
// that are refused anyway, a line that regedit would pass over, a key outside
// HKEY_LOCAL_MACHINE and a value outside a key raise RegFileError.
std::vector<RegOperation> ParseRegFile(std::string_view fileBytes, HexTexts texts = HexTexts::AsRegedit);

// Carries out the operations in order: keys are created (with their
// parents) and deleted, values set and deleted.
void ApplyRegOperations(const std::vector<RegOperation>& operations, MemoryRegistry& registry);

// A registry file read as regedit reads it, its bytes kept, so that it can be
// written again with only the changed values' lines changed.
class RegFileDocument {
public:
    // Raises RegFileError for a file that regedit would not read.
    explicit RegFileDocument(std::string fileBytes);
    RegFileDocument(RegFileDocument&&) noexcept;
    RegFileDocument& operator=(RegFileDocument&&) noexcept;
    ~RegFileDocument();

    // What the file describes below HKEY_LOCAL_MACHINE.
    MemoryRegistry& Registry() { return registry_; }
    const MemoryRegistry& Registry() const { return registry_; }
    // The lines passed over, in file order.
    const std::vector<RegFileNote>& Notes() const { return notes_; }

    // The file's bytes with the differences of `registry` from what was read
    // written in: each changed value's lines replaced in the file's encoding,
    // line ends and wrapping, a removed value's lines taken out, a new value
    // added after the last line of its key's section (a new key gets a section
    // at the end, a removed key a "[-key]" line). Every other byte stays as
    // read. Raises RegFileError when a changed text has no form in an ANSI file.
    std::string Rewrite(const MemoryRegistry& registry) const;

private:
    std::string bytes_;
    MemoryRegistry registry_;
    std::vector<RegFileNote> notes_;
    std::unique_ptr<regfile::Sites> sites_;  // where the values read stand
};

// A fresh registry holding what the file describes (as RegFileDocument reads it).
MemoryRegistry RegistryFromRegFile(std::string_view fileBytes);

// The operations that recreate the key `path` (as the registry holds names)
// with its values and, when `withSubkeys`, its subkeys; nothing for a missing
// key. A registry that holds ANSI texts has them converted.
std::vector<RegOperation> ExportKey(const MemoryRegistry& registry, std::string_view path, bool withSubkeys = true);

// The operations that set the given values of one key; the path and values
// as a key gives them (win32::IsAnsiGivenType).
std::vector<RegOperation> ExportValues(std::string_view keyPath, const std::vector<NamedValue>& values);
// The same for values as the registry holds them (texts in UTF-16LE,
// RegistryKey::QueryStoredData); the path in ANSI.
std::vector<RegOperation> ExportStoredValues(std::string_view keyPath, const std::vector<NamedValue>& values);

// The file text (header, key sections, CRLF line ends) in UTF-8, and the
// file's bytes: that text in UTF-16LE with its byte-order mark.
std::string FormatRegText(const std::vector<RegOperation>& operations);
std::string FormatRegFile(const std::vector<RegOperation>& operations);

// Whole files; raise FileError (FileAccess.h) naming the file when it cannot
// be read (only regular files up to kMaxRegFileBytes are) or written,
// RegFileError ("FILE: line N: ...") on bad input.
MemoryRegistry LoadRegFile(const std::filesystem::path& file);
RegFileDocument LoadRegFileDocument(const std::filesystem::path& file);
// The same for bytes already read from `file`.
MemoryRegistry RegistryFromRegFile(std::string_view fileBytes, const std::filesystem::path& file);
RegFileDocument RegFileDocumentOf(std::string fileBytes, const std::filesystem::path& file);
// Runs `read`, the reading of the `size` bytes read from `file`, its errors
// then naming the file: RegFileError "FILE: line N: ...", FileError for a
// file too large or for memory running out.
void ReadRegFileNamed(std::uint64_t size, const std::filesystem::path& file, const std::function<void()>& read);
void SaveRegFile(const std::filesystem::path& file, const std::vector<RegOperation>& operations);

}  // namespace quorvane
