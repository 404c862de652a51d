#pragma once

#include <string>

namespace trelvik::platform {

// A short desktop notification ("toast") from the program through the desktop's notification service.
// Returns false where the system has no such service for programs with a notification-area icon
// (Windows shows the toast as the balloon of the program's own icon, and the caller shows it there).
// Throws trelvik::Error when the service cannot be reached or refuses; never waits more than about two
// seconds.
bool show_desktop_notification(const std::string& app_name, const std::string& title, const std::string& message,
                               const std::string& icon_path);

}  // namespace trelvik::platform
