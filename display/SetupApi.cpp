/*
 * Looks up SetupAPI's functions by name in setupapi.dll and hands out one shared table of them.
 * The first call to LoadSetupApi runs LoadFunctions, which loads the library and gives each name
 * with its table slot to Load; later calls return the same table. When the library or a required
 * function is missing, Error leaves the table unbuilt, so the next call tries again.
 */
#include "display/SetupApi.h"

#include <string>

#include "model/Error.h"
#include "store/SystemLibrary.h"

namespace quorvane {
namespace {

// The slot's type decides the cast, so the compiler cannot notice a name paired with the wrong
// slot. An absent optional function leaves its slot null, which callers must test.
template <class Function>
void Load(HMODULE module, const char* name, Function& function, bool required) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (function == nullptr && required) throw Error(std::string("setupapi.dll lacks ") + name);
}

SetupApi LoadFunctions() {
    // From the system folder only, never from the program's or the current folder.
    HMODULE module = LoadSystemLibrary("setupapi.dll");
    if (module == nullptr) throw Error("setupapi.dll cannot be loaded (error " + std::to_string(GetLastError()) + ")");
    SetupApi api;
    Load(module, "SetupDiGetClassDevsA", api.getClassDevs, true);
    Load(module, "SetupDiEnumDeviceInfo", api.enumDeviceInfo, true);
    Load(module, "SetupDiGetDeviceRegistryPropertyA", api.getDeviceRegistryProperty, true);
    Load(module, "SetupDiGetDeviceInstanceIdA", api.getDeviceInstanceId, true);
    Load(module, "SetupDiSetClassInstallParamsA", api.setClassInstallParams, true);
    Load(module, "SetupDiCallClassInstaller", api.callClassInstaller, true);
    Load(module, "SetupDiGetDeviceInstallParamsA", api.getDeviceInstallParams, true);
    Load(module, "SetupDiDestroyDeviceInfoList", api.destroyDeviceInfoList, true);
    Load(module, "SetupDiGetDevicePropertyW", api.getDeviceProperty, false);
    Load(module, "SetupDiEnumDeviceInterfaces", api.enumDeviceInterfaces, true);
    Load(module, "SetupDiGetDeviceInterfaceDetailA", api.getDeviceInterfaceDetail, true);
    Load(module, "SetupDiOpenDevRegKey", api.openDevRegKey, true);
    return api;  // the module stays loaded for the rest of the process
}

}  // namespace

const SetupApi& LoadSetupApi() {
    static const SetupApi api = LoadFunctions();
    return api;
}

}  // namespace quorvane
