#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/instance_channel.h"

class QLocalServer;
class QLockFile;
class QThread;

namespace trelvik {

// One running copy of the program per user. The copy that holds the user's lock file listens on
// the user's local channel; a later start asks it there to show its main window and ends. The
// Windows installer asks it there to quit before it replaces the program's files.
class SingleInstance {
public:
    enum class Start {
        running,        // this copy runs: it holds the lock (or, where there is none, runs unguarded)
        handed_over,    // the running copy answered and shows its window
        not_answering,  // a copy holds the lock but gave no answer in time
    };

    // Nothing as the place runs the program unguarded, as on a system without a private folder.
    explicit SingleInstance(std::optional<platform::InstancePlace> place);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock, or asks its holder to show itself, for at most `bound` in all: a copy that
    // is still starting may not listen yet. A copy that runs listens from here on.
    Start start(std::chrono::milliseconds bound);

    // `show` runs on the UI thread for every later start's request, which is answered once it has
    // run; `quit` runs there after a request to quit has been answered. Before they are set, a show
    // request is answered at once and nothing more, and a quit request is refused at once: nothing
    // is kept for later, when whoever asked has long stopped waiting. Set once, on the UI thread.
    void on_requests(std::function<void()> show, std::function<void()> quit);

    // Gives the lock (and on Linux the socket's name) up, for a quit that ends the process without
    // running destructors: a lock left behind names this process, whose ID the system may give the
    // next start. Only on the thread that called start().
    void release();

    // Why this copy runs unguarded or cannot be reached, for the log once it exists; empty when all is well.
    const std::string& problem() const { return problem_; }

    // What the channel's thread hands to the UI thread.
    struct Handler {
        std::function<void()> show;  // read on the UI thread only
        std::function<void()> quit;  // read on the UI thread only
        std::atomic<bool> ready{false};
        std::atomic<bool> quit_posted{false};
    };

private:
    bool ask_running_copy(std::chrono::steady_clock::time_point deadline);
    void listen();

    std::optional<platform::InstancePlace> place_;
    QString channel_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QThread> thread_;
    QLocalServer* server_ = nullptr;  // lives on thread_, deleted there
    std::shared_ptr<Handler> handler_ = std::make_shared<Handler>();
    std::string problem_;
};

}  // namespace trelvik
