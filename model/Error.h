#pragma once
// The base of every error the system raises: an operation that fails raises
// an Error carrying the message the user will see. Each layer has its own
// error (RegistryError and FileError in store/, DisplayError in display/,
// CliError in cli/), which adds what that layer knows (a Win32 code, the
// name of the key, value, file or adapter); every error tells its kind, by
// which the tool picks its exit code (cli/ExitCodes.h).
#include <stdexcept>
#include <string>

namespace quorvane {

enum class ErrorKind {
    System,    // the registry, a hive, a file or a display driver could not be read or written
    BadInput,  // the user's input or a file's content is refused, or a file is not replaced: nothing was written
};

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, ErrorKind kind = ErrorKind::System)
        : std::runtime_error(message), kind_(kind) {}
    ErrorKind Kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

}  // namespace quorvane
