#include "store/CustomModes.h"

#include <algorithm>
#include <array>
#include <span>

#include "store/DeviceList.h"
#include "store/ModeRun.h"
#include "store/RegistryAccess.h"

namespace quorvane {

namespace {

// The bytes of a value that loading files records from: a value whose size or
// data could not be queried (it went after the existence check) holds no
// record, and the load goes on with the next number; of a value that changed
// between the two queries only what both agree on is used.
std::size_t ReadCountsAsEmptyWhenFailed(std::optional<std::size_t> size, std::optional<std::size_t> read) {
    if (!size || !read) return 0;
    return std::min(*read, *size);
}

}  // namespace

LoadResult LoadState::Load(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists) {
    stoppedOn_ = std::string("the load did not finish");
    try {
        const LoadResult result = LoadCustomModes(backend, deviceKey, lists);
        stoppedOn_.reset();
        return result;
    } catch (const std::exception& error) {
        stoppedOn_ = std::string(error.what());
        throw;
    }
}

LoadResult LoadCustomModes(RegistryBackend& backend, const std::optional<std::string>& deviceKey, AspectLists& lists) {
    lists.ClearAll();
    LoadResult result;
    RegistryAccess registry(backend, ReadAccess);
    if (!deviceKey || !registry.OpenRegistryKey(AdapterKeyPath(*deviceKey))) return result;
    result.adapterOpened = true;
    std::array<std::uint8_t, kModeValueCapacity> buffer{};
    WalkModeRun(RunStart::AtOne, [&](const std::string& name) {
        if (!registry.RegistryValueExists(name)) return false;
        const std::optional<std::size_t> size = registry.RegistryValueSize(name);
        const std::optional<std::size_t> read = registry.ReadRegistryBinary(name, buffer.data(), buffer.size());
        const std::size_t usable = ReadCountsAsEmptyWhenFailed(size, read);
        FileValueRecords(std::span<const std::uint8_t>(buffer.data(), usable), lists);
        ++result.valuesRead;
        return true;
    });
    return result;
}

}  // namespace quorvane
