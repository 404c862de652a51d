#include "afk_peers.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <chrono>
#include <stdexcept>

#include "support/eventually.h"
#include "support/x11_desktop.h"

namespace trelvik::test {
namespace {

class ClipboardTaker final : public ClipboardBlocker {
public:
    ClipboardTaker() {
        if (!other_program_.open()) throw std::runtime_error("no X display");
        // Qt claims the clipboard with the time of the last event it has seen, once it has one: its
        // very first claim asks the server for the time instead.
        QGuiApplication::clipboard()->setText("vorher");
        QCoreApplication::processEvents();
        const Time seen = other_program_.server_time();
        if (!eventually([&] { return other_program_.server_time() > seen; }, std::chrono::seconds(2)) ||
            !other_program_.take_clipboard())
            throw std::runtime_error("the other program did not get the clipboard");
    }

private:
    Desktop other_program_;
};

}  // namespace

std::vector<AfkPeer> afk_peers() {
    // Debian's Python, which has Tk and GTK's bindings, whatever python3 comes first on the path.
    const std::string python = "/usr/bin/python3";
    const std::string scripts = TRELVIK_AFK_PEER_SCRIPTS;
    return {{"Tk text box", {python, scripts + "/tk_peer.py"}},
            {"GTK entry", {python, scripts + "/gtk_peer.py", "entry"}},
            {"GTK text view", {python, scripts + "/gtk_peer.py", "textview"}},
            {"SDL2 window", {TRELVIK_AFK_SDL_PEER}}};
}

std::unique_ptr<ChildProcess> start_afk_peer(const AfkPeer& peer, const std::filesystem::path& report) {
    // No accessibility bus in the test session; SDL and GTK on the test display.
    return std::make_unique<ChildProcess>(
        peer.command, std::vector<std::string>{"NO_AT_BRIDGE=1", "GDK_BACKEND=x11", "SDL_VIDEODRIVER=x11"},
        "", report.string());
}

std::unique_ptr<ClipboardBlocker> block_clipboard(const std::filesystem::path&) {
    return std::make_unique<ClipboardTaker>();
}

}  // namespace trelvik::test
