#pragma once
// Registry files as regedit reads and writes them ("Windows Registry Editor
// Version 5.00": UTF-16LE with a byte-order mark and CRLF line ends).
//
// Reading also takes UTF-8 (with or without a byte-order mark), plain ANSI
// (Windows-1252) and REGEDIT4 files. Texts in the registry are ANSI, as the
// ANSI registry functions give them; see AnsiText.h for the conversion.
// Strings in a version 5 file ("..." and hex(1), hex(2), hex(7)) are
// Unicode and become ANSI; in a REGEDIT4 file hex(N) bytes are taken as they
// stand. Only keys below HKEY_LOCAL_MACHINE (also written HKLM) are accepted.
//
// Writing gives a version 5 file: "name"="text" for a REG_SZ value that ends
// in its only NUL and holds no line break, dword:xxxxxxxx for a 4-byte
// REG_DWORD, hex:.. for REG_BINARY, hex(N):.. for everything else (REG_SZ,
// REG_EXPAND_SZ and REG_MULTI_SZ in UTF-16LE, as regedit writes them), lines
// wrapped with "\" after 80 columns.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/Error.h"
#include "store/backends/MemoryRegistry.h"
#include "store/RegistryBackend.h"

namespace quorvane {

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

// The operations of a file, in file order. Raises RegFileError on bad input.
std::vector<RegOperation> ParseRegFile(std::string_view fileBytes);

// Carries out the operations in order: keys are created (with their
// parents) and deleted, values set and deleted.
void ApplyRegOperations(const std::vector<RegOperation>& operations, MemoryRegistry& registry);

// A fresh registry holding what the file describes.
MemoryRegistry RegistryFromRegFile(std::string_view fileBytes);

// The operations that recreate the key `path` with its values and, when
// `withSubkeys`, its subkeys; nothing for a missing key.
std::vector<RegOperation> ExportKey(const MemoryRegistry& registry, std::string_view path, bool withSubkeys = true);

// The operations that set the given values of one key.
std::vector<RegOperation> ExportValues(std::string_view keyPath, const std::vector<NamedValue>& values);

// The file text (header, key sections, CRLF line ends) as ANSI, and the
// file's bytes: that text in UTF-16LE with its byte-order mark.
std::string FormatRegText(const std::vector<RegOperation>& operations);
std::string FormatRegFile(const std::vector<RegOperation>& operations);

// Whole files; raise FileError (FileAccess.h) naming the file when it cannot
// be read (only regular files up to kMaxInputFileBytes are) or written,
// RegFileError ("FILE: line N: ...") on bad input.
MemoryRegistry LoadRegFile(const std::filesystem::path& file);
// The same for bytes already read from `file`.
MemoryRegistry RegistryFromRegFile(std::string_view fileBytes, const std::filesystem::path& file);
void SaveRegFile(const std::filesystem::path& file, const std::vector<RegOperation>& operations);

}  // namespace quorvane
