#pragma once
// The live Windows registry below HKEY_LOCAL_MACHINE, through advapi32:
// names in ANSI, REG_SZ and REG_EXPAND_SZ data through the ANSI functions,
// every other type's data as stored (win32::IsAnsiGivenType). Windows builds
// only.
#include "store/RegistryBackend.h"

namespace quorvane {

class Win32Registry : public RegistryBackend {
public:
    RegistryResult<std::unique_ptr<RegistryKey>> OpenKey(std::string_view path, std::uint32_t access) override;
    // A key protected AdministratorsOnly is made owned by Administrators,
    // changed only by them and SYSTEM, read by users.
    RegistryResult<std::unique_ptr<RegistryKey>> CreateKey(std::string_view path, std::uint32_t access,
                                                           KeyProtection protection) override;
    RegistryResult<> DeleteKeyTree(std::string_view path) override;
};

}  // namespace quorvane
