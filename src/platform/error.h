#pragma once

#include <stdexcept>
#include <string>

namespace trelvik {

// The one exception type of the program; what() is the readable "{error}" of a log line.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace trelvik
