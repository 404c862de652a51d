#include "afk_peers.h"

#include <chrono>
#include <stdexcept>

#include "platform/system.h"
#include "support/eventually.h"
#include "support/test_home.h"

namespace trelvik::test {
namespace {

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string edit_peer() {
    return utf8(platform::executable_path().parent_path() / TRELVIK_AFK_EDIT_PEER);
}

// The edit peer's other use: it opens the clipboard, as a program that reads or writes it does for
// a moment, and keeps it open.
class ClipboardHolder final : public ClipboardBlocker {
public:
    explicit ClipboardHolder(const std::filesystem::path& folder)
        : report_(folder / "clipboard-holder.txt"),
          process_({edit_peer(), "--hold-clipboard"}, "", utf8(report_)) {
        if (!eventually(
                [&] { return std::filesystem::exists(report_) && read_file(report_).starts_with("bereit"); },
                std::chrono::seconds(30)))
            throw std::runtime_error("the other program did not open the clipboard");
    }

private:
    std::filesystem::path report_;
    ChildProcess process_;
};

}  // namespace

std::vector<AfkPeer> afk_peers() {
    return {{"Win32 edit control", {edit_peer()}}};
}

std::unique_ptr<ChildProcess> start_afk_peer(const AfkPeer& peer, const std::filesystem::path& report) {
    return std::make_unique<ChildProcess>(peer.command, "", utf8(report));
}

std::unique_ptr<ClipboardBlocker> block_clipboard(const std::filesystem::path& folder) {
    return std::make_unique<ClipboardHolder>(folder);
}

}  // namespace trelvik::test
