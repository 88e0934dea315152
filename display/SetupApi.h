#pragma once
// SetupAPI, loaded when first needed (the program does not pay for it at
// start-up), and the owner of a device information set.
#include <windows.h>
#include <setupapi.h>

#include "model/UniqueHandle.h"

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
    decltype(&SetupDiEnumDeviceInterfaces) enumDeviceInterfaces = nullptr;
    decltype(&SetupDiGetDeviceInterfaceDetailA) getDeviceInterfaceDetail = nullptr;
    decltype(&SetupDiOpenDevRegKey) openDevRegKey = nullptr;
};

// The functions, loaded once; raises Error when setupapi.dll or one of the
// required functions is missing.
const SetupApi& LoadSetupApi();

struct DeviceInfoListTraits {
    using Handle = HDEVINFO;
    static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Handle set) noexcept {
        if (set != nullptr) LoadSetupApi().destroyDeviceInfoList(set);
    }
};
// Owner of a device information set.
using DeviceInfoList = UniqueHandle<DeviceInfoListTraits>;

// A device's registry key (SetupDiOpenDevRegKey), which INVALID_HANDLE_VALUE
// leaves empty.
struct DeviceKeyTraits {
    using Handle = HKEY;
    static Handle Invalid() noexcept { return static_cast<HKEY>(INVALID_HANDLE_VALUE); }
    static void Close(Handle key) noexcept { RegCloseKey(key); }
};
using DeviceKey = UniqueHandle<DeviceKeyTraits>;

}  // namespace quorvane
