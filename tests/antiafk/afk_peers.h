#pragma once

// Windows of other programs for the Anti-AFK sender to type into, each writing what it received
// (peers/peer_report.h) to a file: on Linux a Tk text box, GTK's entry and text view and an SDL2
// window; on Windows an edit control.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace trelvik::test {

struct AfkPeer {
    std::string name;
    std::vector<std::string> command;
};

std::vector<AfkPeer> afk_peers();

// The peer runs until the object goes, its standard output in `report`.
std::unique_ptr<ChildProcess> start_afk_peer(const AfkPeer& peer, const std::filesystem::path& report);

// Another program in the way of this one's next claim on the clipboard, until the object goes: on
// X11 it took the clipboard after the last event this program has seen, on Windows it holds the
// clipboard open. `folder` takes its files.
class ClipboardBlocker {
public:
    virtual ~ClipboardBlocker() = default;
};
std::unique_ptr<ClipboardBlocker> block_clipboard(const std::filesystem::path& folder);

}  // namespace trelvik::test
