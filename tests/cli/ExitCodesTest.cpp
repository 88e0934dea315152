// The exit code of every error a command can end with, from the one table.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "cli/CliError.h"
#include "cli/ExitCodes.h"
#include "display/DisplayError.h"
#include "store/FileAccess.h"
#include "store/RegistryAccess.h"
#include "store/RunExport.h"
#include "store/backends/RegFile.h"
#include "store/files/SafeReplace.h"

namespace quorvane::cli {
namespace {

// Throws errors of many types and checks the exit code ExitCodeOf finds for each, then checks the
// table kExitCodes in both directions. Malformed files, an existing export target and bad input
// give kExitUsage; failures of files, the registry or the display give kExitRegistry, as do a
// plain Error and standard exceptions that are no Error. The type CliError alone does not settle
// the code: its ErrorKind decides.
TEST(ExitCodes_ExitCodeOf, GivesEachErrorTheCodeOfItsKind) {
    const struct {
        const char* what;
        std::function<void()> raise;
        int exitCode;
    } cases[] = {
        {"bad .reg file", [] { throw RegFileError(3, "bad hex data"); }, kExitUsage},
        {"bad .reg file named", [] { throw RegFileError("a.reg: ", RegFileError(3, "bad")); }, kExitUsage},
        {"bad run file", [] { throw RunFileError("run.reg: the file names no adapter key"); }, kExitUsage},
        {"target exists", [] { throw TargetExistsError("'a.reg' exists", "a.reg"); }, kExitUsage},
        {"usage", [] { throw CliError(ErrorKind::BadInput, "no such adapter"); }, kExitUsage},
        {"tool's registry failure", [] { throw CliError(ErrorKind::System, "cannot write"); }, kExitRegistry},
        {"file", [] { throw FileError("cannot open 'a.reg'", "a.reg", 2); }, kExitRegistry},
        {"registry", [] { throw RegistryError("Failed to set data for 'X'", 5, "X"); }, kExitRegistry},
        {"display", [] { throw DisplayError("cannot restart", 5, "adapter 0000"); }, kExitRegistry},
        {"plain error", [] { throw Error("failed"); }, kExitRegistry},
        {"not an Error", [] { throw std::bad_alloc(); }, kExitRegistry},
        {"standard error", [] { throw std::runtime_error("failed"); }, kExitRegistry},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            // Reached only if raise returned; without it a case that throws nothing would pass
            // unseen.
            ADD_FAILURE() << c.what << ": nothing raised";
        } catch (const std::exception& error) {
            // Catching by reference keeps the thrown type, so ExitCodeOf can still tell a
            // RunFileError from a plain Error.
            EXPECT_EQ(ExitCodeOf(error), c.exitCode) << c.what;
        }
    }
}

// The two lookups must undo each other for every entry, so two kinds cannot share a code:
// ErrorKindFor could give back just one of them.
TEST(ExitCodes_ErrorKindFor, GivesBackTheKindOfEachCodeInTheTable) {
    for (const ExitCodeOfKind& entry : kExitCodes) {
        EXPECT_EQ(ErrorKindFor(entry.exitCode), entry.kind) << entry.exitCode;
        EXPECT_EQ(ExitCodeFor(entry.kind), entry.exitCode) << entry.exitCode;
    }
}

}  // namespace
}  // namespace quorvane::cli
