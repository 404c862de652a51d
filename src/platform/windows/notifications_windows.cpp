#include "platform/notifications.h"

#include <string>

namespace trelvik::platform {

// Windows shows a program's toast as the balloon of its notification-area icon: an icon of the toast's
// own would sit beside the program's for as long as the toast shows.
bool show_desktop_notification(const std::string&, const std::string&, const std::string&, const std::string&) {
    return false;
}

}  // namespace trelvik::platform
