#include "platform/system.h"

#include "platform/error.h"
#include "platform/error_reason.h"
#include "platform/linux/unique_fd.h"

#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace trelvik::platform {

std::filesystem::path home_folder() {
    // HOME first, as every Linux desktop program does; the password database only when unset.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

std::vector<std::filesystem::path> usual_steam_folders(const std::filesystem::path& home) {
    // The first is the link Steam keeps to wherever it lives, the second where Debian's and
    // Valve's own packages put it.
    return {home / ".steam" / "steam", home / ".local" / "share" / "Steam"};
}

std::filesystem::path executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

std::string os_description() {
    utsname names{};
    if (uname(&names) != 0) return "Linux";
    return std::string(names.sysname) + " " + names.release;
}

void enable_dpi_awareness() {}

void release_unused_memory() {
#ifdef __GLIBC__
    // glibc keeps freed pages of every thread's arena; the start-up's passing work leaves many.
    malloc_trim(0);
#endif
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // One open and an fstat of the open file: a lookup by path plus a stream cost twice as much.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    const int fd = file.get();
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw Error("nicht lesbar: " + errno_reason(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw Error("nicht lesbar: " + errno_reason(errno));
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    std::string text;
    char chunk[16 * 1024];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Error("nicht lesbar: " + errno_reason(errno));
        if (got == 0) return text;
        text.append(chunk, static_cast<std::size_t>(got));
        if (text.size() > max_bytes) throw Error("Datei zu groß");
    }
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return ec;
}

void sync_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace trelvik::platform
