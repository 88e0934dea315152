// make-test-hive FILE [ADAPTERS [LARGE-VALUE-BYTES]]: writes a SYSTEM hive
// with ADAPTERS (default 3) display adapters "Adapter 0", "Adapter 1", ...
// for scripts that run quorvane-cli on a hive (scripts/concurrency-loop.sh)
// and for fuzzing seeds. With LARGE-VALUE-BYTES, the hive is of format 1.5
// and the first adapter also holds a REG_BINARY value "LargeBlob" of that
// many bytes (as big-data segments when above 16,344 bytes).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tests/store/backends/HiveBuilder.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: make-test-hive FILE [ADAPTERS [LARGE-VALUE-BYTES]]\n");
        return 2;
    }
    try {
        quorvane::MemoryRegistry registry = quorvane::test::SystemRegistry(argc >= 3 ? std::atoi(argv[2]) : 3);
        const long large = argc == 4 ? std::atol(argv[3]) : 0;
        if (large > 0) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(large));
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
            registry.SetValue(std::string(quorvane::test::kClassKey001) + "\\0000", "LargeBlob", 3, bytes);
        }
        quorvane::test::WriteHive(registry, argv[1], large > 0 ? 5 : 3);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-test-hive: %s\n", error.what());
        return 1;
    }
    return 0;
}
