// The .reg reader and writer:
//  - reading at growing file sizes, up to 16 MiB, to show that it grows
//    linearly with the file (one value over many lines joined with "\"; many
//    values set and deleted again);
//  - the peak memory of a read per byte of the file, for files of many short
//    lines (blank lines after the header; tiny values) and a regedit-like one;
//  - a save of a regedit export of HKLM (one value changed, the file rewritten
//    and flushed) against a plain copy of the file with a flush: the export
//    named by QUORVANE_REG_EXPORT (make one with `wine regedit /E FILE
//    HKEY_LOCAL_MACHINE`), or else a 5 MB file laid out as regedit lays one out.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "store/AnsiText.h"
#include "store/backends/RegFile.h"

namespace {

std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void* Counted(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    const std::size_t live = gLive += malloc_usable_size(block);
    for (std::size_t peak = gPeak; live > peak && !gPeak.compare_exchange_weak(peak, live);) {
    }
    return block;
}

void Uncounted(void* block) {
    if (!block) return;
    gLive -= malloc_usable_size(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { Uncounted(block); }

namespace quorvane {
namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;

const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvane]\r\n";

// A file of about `size` bytes (UTF-8) holding one hex: value wrapped as
// regedit wraps it: 25 bytes a line, "\" at the end of every line but the last.
std::string WrappedHexFile(std::int64_t size) {
    std::string text = kHeader + "\"Big\"=hex:";
    const std::string line = "19,20,10,80,00,00,00,60,19,20,10,80,00,00,00,60,19,20,10,80,00,00,00,60,\\\r\n  ";
    while (static_cast<std::int64_t>(text.size() + line.size()) < size) text += line;
    return text + "19\r\n";
}

// A file of about `size` bytes: values "V0", "V1", ... set, then deleted in
// the order they were set.
std::string SetThenDeleteFile(std::int64_t size) {
    std::string sets;
    std::string deletions;
    for (int n = 0; static_cast<std::int64_t>(sets.size() + deletions.size()) < size; ++n) {
        const std::string name = "\"V" + std::to_string(n) + "\"";
        sets += name + "=dword:00000001\r\n";
        deletions += name + "=-\r\n";
    }
    return kHeader + sets + deletions;
}

// About `size` bytes laid out as regedit exports a registry: UTF-16LE, keys
// four levels deep, each with a string, a dword and a wrapped binary value.
std::string RegeditLikeFile(std::int64_t size) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (int n = 0; static_cast<std::int64_t>(text.size()) * 2 < size; ++n) {
        text += "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\Example Service " + std::to_string(n) + "]\r\n";
        text += "\"DisplayName\"=\"Example Service " + std::to_string(n) + "\"\r\n\"Start\"=dword:00000003\r\n";
        text +=
            "\"Data\"=hex:19,20,10,80,00,00,00,60,19,20,10,80,00,00,00,60,19,20,10,80,00,00,00,60,\\\r\n"
            "  19,20,10,80,00,00,00,60,19,20,10,80,00,00,00,60,19,20,10,80,00,00,00,60\r\n\r\n";
    }
    text +=
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000]\r\n"
        "\"DriverDesc\"=\"Example Graphics 7800 Series\"\r\n\r\n";
    return "\xFF\xFE" + Utf16LeFromUtf8(text);
}

void BM_ParseWrappedHexValue(benchmark::State& state) {
    const std::string file = WrappedHexFile(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ParseRegFile(file).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseWrappedHexValue)
    ->RangeMultiplier(4)
    ->Range(64 * kKiB, 16 * kMiB)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_LoadSetThenDeleteValues(benchmark::State& state) {
    const std::string file = SetThenDeleteFile(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(RegistryFromRegFile(file).KeyExists("SOFTWARE"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadSetThenDeleteValues)
    ->RangeMultiplier(4)
    ->Range(64 * kKiB, 16 * kMiB)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_FormatLargeValue(benchmark::State& state) {
    const std::vector<RegOperation> operations =
        ExportValues("SOFTWARE\\Quorvane",
                     {{"Big", 3, std::vector<std::uint8_t>(static_cast<std::size_t>(state.range(0) / 3), 0x19)}});
    for (auto _ : state) benchmark::DoNotOptimize(FormatRegFile(operations).size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FormatLargeValue)
    ->RangeMultiplier(4)
    ->Range(64 * kKiB, 16 * kMiB)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Peak bytes allocated while a file is read (its bytes included), per byte of
// the file: the figure the input cap is set by.
void ReadMemory(benchmark::State& state, const std::string& file) {
    double ratio = 0;
    for (auto _ : state) {
        const std::size_t before = gLive;
        gPeak = before;
        {
            RegFileDocument document(file);
            benchmark::DoNotOptimize(document.Registry().KeyExists("SOFTWARE"));
        }
        ratio = static_cast<double>(gPeak - before) / static_cast<double>(file.size());
    }
    state.counters["peak_per_input_byte"] = ratio;
}

void BM_ReadMemoryBlankLines(benchmark::State& state) {
    ReadMemory(state, kHeader + std::string(static_cast<std::size_t>(16 * kMiB), '\n'));
}
BENCHMARK(BM_ReadMemoryBlankLines)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadMemoryTinyValues(benchmark::State& state) {
    std::string file = kHeader;
    for (int n = 0; file.size() < static_cast<std::size_t>(16 * kMiB); ++n)
        file += "\"" + std::to_string(n) + "\"=\"\"\n";
    ReadMemory(state, file);
}
BENCHMARK(BM_ReadMemoryTinyValues)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadMemoryRegeditLike(benchmark::State& state) { ReadMemory(state, RegeditLikeFile(16 * kMiB)); }
BENCHMARK(BM_ReadMemoryRegeditLike)->Unit(benchmark::kMillisecond)->Iterations(1);

void WriteAndFlush(const std::filesystem::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
        std::abort();
    }
    ::close(fd);
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One save of the export: read, one value changed, rewritten, flushed; against
// reading the file and writing it out again with a flush. Both in every
// iteration, so that a busy machine weighs on both alike.
void BM_RewriteAgainstCopy(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::filesystem::path source = dir / "quorvane-bench-export.reg";
    const std::filesystem::path target = dir / "quorvane-bench-target.reg";
    const char* exported = std::getenv("QUORVANE_REG_EXPORT");
    WriteAndFlush(source, exported ? ReadAll(exported) : RegeditLikeFile(5 * kMiB));
    const std::string adapter =
        "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000";
    using Clock = std::chrono::steady_clock;
    double copy = 0;
    double rewrite = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        WriteAndFlush(target, ReadAll(source));
        const Clock::time_point copied = Clock::now();
        RegFileDocument document(ReadAll(source));
        document.Registry().SetValue(adapter, "DALNonStandardModesBCD1", win32::kRegBinary,
                                     std::vector<std::uint8_t>(64, 0x19));
        WriteAndFlush(target, document.Rewrite(document.Registry()));
        const Clock::time_point rewritten = Clock::now();
        copy += std::chrono::duration<double, std::milli>(copied - start).count();
        rewrite += std::chrono::duration<double, std::milli>(rewritten - copied).count();
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(source));
    state.counters["copy_ms"] = copy / static_cast<double>(state.iterations());
    state.counters["rewrite_ms"] = rewrite / static_cast<double>(state.iterations());
    state.counters["rewrite_per_copy"] = rewrite / copy;
    std::filesystem::remove(source);
    std::filesystem::remove(target);
}
BENCHMARK(BM_RewriteAgainstCopy)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace quorvane
