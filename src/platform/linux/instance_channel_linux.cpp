#include "platform/instance_channel.h"

#include <QStandardPaths>
#include <QString>

#include <sys/socket.h>

namespace trelvik::platform {

std::optional<InstancePlace> instance_place(const std::string& program) {
    // XDG_RUNTIME_DIR, or Qt's own stand-in when unset; Qt gives nothing for a folder that is not
    // the user's own, so no other user can put a socket or lock file there.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return std::nullopt;
    const std::filesystem::path folder = runtime.toStdString();
    return InstancePlace{folder / (program + ".lock"), (folder / (program + ".socket")).string()};
}

std::optional<std::int64_t> channel_peer_process(std::intptr_t descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.pid <= 0)
        return std::nullopt;
    return peer.pid;
}

void allow_focus_for(std::int64_t) {}

}  // namespace trelvik::platform
