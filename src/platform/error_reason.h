#pragma once

#include <string>
#include <system_error>

namespace trelvik::platform {

// The German reason of a failed system call, for the "{error}" of a log line or a message box. The
// system's own texts are English (glibc in the C locale, mingw's C runtime) or in the system's
// language (Windows' own), so none of them goes into a text. A code without a German text keeps its
// number. On Windows, system error codes count as the errno values the C++ runtime maps them to.
std::string error_reason(const std::error_code& code);

// The same for an errno value.
std::string errno_reason(int code);

}  // namespace trelvik::platform
