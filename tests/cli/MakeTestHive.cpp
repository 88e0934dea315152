// make-test-hive FILE [ADAPTERS]: writes a SYSTEM hive with ADAPTERS (default
// 3) display adapters "Adapter 0", "Adapter 1", ... for scripts that run
// quorvane-cli on a hive (scripts/concurrency-loop.sh).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/store/backends/HiveBuilder.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make-test-hive FILE [ADAPTERS]\n");
        return 2;
    }
    try {
        quorvane::test::WriteHive(quorvane::test::SystemRegistry(argc == 3 ? std::atoi(argv[2]) : 3), argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-test-hive: %s\n", error.what());
        return 1;
    }
    return 0;
}
