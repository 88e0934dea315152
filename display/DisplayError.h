#pragma once
// The display layer's error: an operation on an adapter's device that failed,
// with the message the user will see, the Win32 code behind it (0 where no
// Win32 call failed) and the adapter's name ("adapter 0001 (Example
// Graphics 7800 Series)").
#include <cstdint>
#include <string>
#include <string_view>

#include "model/Error.h"

namespace quorvane {

class DisplayError : public Error {
public:
    DisplayError(const std::string& message, std::uint32_t code, std::string_view adapter)
        : Error(message), code_(code), adapter_(adapter) {}
    std::uint32_t Code() const { return code_; }
    const std::string& Adapter() const { return adapter_; }

private:
    std::uint32_t code_;
    std::string adapter_;
};

}  // namespace quorvane
