#pragma once
// The one error type of the system: an operation that fails raises an Error
// carrying the message the user will see.
#include <stdexcept>
#include <string>

namespace quorvane {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quorvane
