#pragma once

// The one thread on which the credential store's calls run. QtKeychain's jobs and libsecret's
// asynchronous calls answer through the event loop of the thread that started them; the store's
// callers (the UI thread, the telemetry thread) wait for an answer with a bound instead, so that a hung
// keyring costs them that bound and nothing more.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trelvik::platform::keychain {

using Clock = std::chrono::steady_clock;

struct Answer {
    enum class Status { done, not_found, denied, failed, timed_out };
    Status status = Status::failed;
    std::string secret;  // what a read found
    std::string error;   // the library's text for a failure
};

// Carries one answer from the keychain thread to the caller waiting for it. An answer given after the
// caller stopped waiting is dropped.
class Handover {
public:
    void give(Answer answer);
    std::optional<Answer> wait_until(Clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<Answer> answer_;
    bool closed_ = false;
};

// One asynchronous call: `start` runs on the keychain thread and hands its answer over; when the answer
// is late, `give_up` runs there after it, to end the call early where the library allows.
struct Call {
    std::function<void(const std::shared_ptr<Handover>&)> start;
    std::function<void()> give_up;
};

// Runs the call and waits for its answer until `deadline`; a call that has not answered by then is
// answered as timed out. Throws trelvik::Error when no call can run: Qt delivers no events to any
// thread of a process without a Qt application object.
Answer run(Call call, Clock::time_point deadline);

// Runs `task` on the keychain thread and waits for it; not to be called from that thread. Objects
// made there belong to its event loop, which delivers their events and signals.
void run_there(const std::function<void()>& task);

}  // namespace trelvik::platform::keychain
