/*
 * Names a directory by a clock reading and a process-wide counter, and deletes it with its content
 * on destruction.
 */
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <system_error>

namespace quorvane::test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = std::filesystem::temp_directory_path() /
                ("quorvane-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::error_code error;
        // Gives false when the name is taken, and the next attempt uses a higher count.
        if (std::filesystem::create_directory(path_, error)) return;
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken the owner's rights away; without them the removal could fail.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace quorvane::test
