#pragma once
// SetupAPI, loaded when first needed (the program does not pay for it at
// start-up), and the owner of a device information set.
#include <windows.h>
#include <setupapi.h>

#include <utility>

namespace quorvane {

struct SetupApi {
    decltype(&SetupDiGetClassDevsA) getClassDevs = nullptr;
    decltype(&SetupDiEnumDeviceInfo) enumDeviceInfo = nullptr;
    decltype(&SetupDiGetDeviceRegistryPropertyA) getDeviceRegistryProperty = nullptr;
    decltype(&SetupDiGetDeviceInstanceIdA) getDeviceInstanceId = nullptr;
    decltype(&SetupDiSetClassInstallParamsA) setClassInstallParams = nullptr;
    decltype(&SetupDiCallClassInstaller) callClassInstaller = nullptr;
    decltype(&SetupDiGetDeviceInstallParamsA) getDeviceInstallParams = nullptr;
    decltype(&SetupDiDestroyDeviceInfoList) destroyDeviceInfoList = nullptr;
    decltype(&SetupDiGetDevicePropertyW) getDeviceProperty = nullptr;  // null before Vista
};

// The functions, loaded once; raises Error when setupapi.dll or one of the
// required functions is missing.
const SetupApi& LoadSetupApi();

// Move-only owner of an HDEVINFO.
class DeviceInfoList {
public:
    DeviceInfoList() = default;
    explicit DeviceInfoList(HDEVINFO set) : set_(set) {}
    DeviceInfoList(DeviceInfoList&& other) noexcept : set_(std::exchange(other.set_, INVALID_HANDLE_VALUE)) {}
    DeviceInfoList& operator=(DeviceInfoList&& other) noexcept {
        if (this != &other) {
            Reset();
            set_ = std::exchange(other.set_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    DeviceInfoList(const DeviceInfoList&) = delete;
    DeviceInfoList& operator=(const DeviceInfoList&) = delete;
    ~DeviceInfoList() { Reset(); }

    HDEVINFO Get() const { return set_; }
    explicit operator bool() const { return set_ != INVALID_HANDLE_VALUE && set_ != nullptr; }
    void Reset() {
        if (*this) LoadSetupApi().destroyDeviceInfoList(set_);
        set_ = INVALID_HANDLE_VALUE;
    }

private:
    HDEVINFO set_ = INVALID_HANDLE_VALUE;
};

}  // namespace quorvane
