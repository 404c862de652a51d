#pragma once

#include <string>

namespace trelvik::platform {

// A short desktop notification ("toast") from the program. Throws trelvik::Error when the desktop's
// notification service cannot be reached or refuses; never waits more than about two seconds.
void show_desktop_notification(const std::string& app_name, const std::string& title, const std::string& message,
                               const std::string& icon_path);

}  // namespace trelvik::platform
