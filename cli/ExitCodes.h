#pragma once
// The tool's exit codes, and the one table that gives the exit code of each
// kind of error (model/Error.h).
#include <exception>

#include "model/Error.h"

namespace quorvane::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitRegistry = 1;  // the registry, a hive or a file could not be read or written
inline constexpr int kExitUsage = 2;     // bad usage or bad input: nothing was written

struct ExitCodeOfKind {
    ErrorKind kind;
    int exitCode;
};

inline constexpr ExitCodeOfKind kExitCodes[] = {
    {ErrorKind::System, kExitRegistry},
    {ErrorKind::BadInput, kExitUsage},
};

// The exit code of an error of `kind`, from the table.
constexpr int ExitCodeFor(ErrorKind kind) {
    for (const ExitCodeOfKind& entry : kExitCodes) {
        if (entry.kind == kind) return entry.exitCode;
    }
    return kExitRegistry;
}

// The kind of error that ends the tool with `exitCode`, from the same table;
// an exit code it does not hold counts as a failure of the system.
constexpr ErrorKind ErrorKindFor(int exitCode) {
    for (const ExitCodeOfKind& entry : kExitCodes) {
        if (entry.exitCode == exitCode) return entry.kind;
    }
    return ErrorKind::System;
}

// The exit code for any error a command raises: its kind's (an Error), or
// kExitRegistry for any other exception (e.g. running out of memory).
int ExitCodeOf(const std::exception& error);

}  // namespace quorvane::cli
