#pragma once
// The live Windows registry below HKEY_LOCAL_MACHINE, through advapi32's
// ANSI functions. Windows builds only.
#include "store/RegistryBackend.h"

namespace quorvane {

class Win32Registry : public RegistryBackend {
public:
    long OpenKey(std::string_view path, std::uint32_t access, std::unique_ptr<RegistryKey>& key) override;
};

}  // namespace quorvane
