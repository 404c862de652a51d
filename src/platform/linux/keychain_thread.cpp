#include "platform/linux/keychain_thread.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <future>
#include <utility>

#include "platform/error.h"

namespace trelvik::platform::keychain {
namespace {

class KeychainThread {
public:
    KeychainThread() {
        thread_.setObjectName("keychain");
        context_.moveToThread(&thread_);
        thread_.start();
    }

    void post(std::function<void()> task) {
        QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
    }

private:
    QThread thread_;
    QObject context_;
};

// Never ended: a call to a hung keyring may still be pending when the process ends, and its late
// answer needs the thread's event loop to be dropped safely.
KeychainThread& keychain_thread() {
    static auto* thread = new KeychainThread;
    return *thread;
}

}  // namespace

void Handover::give(Answer answer) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || answer_) return;
        answer_ = std::move(answer);
    }
    answered_.notify_all();
}

std::optional<Answer> Handover::wait_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    answered_.wait_until(lock, deadline, [this] { return answer_.has_value(); });
    closed_ = true;
    return std::exchange(answer_, std::nullopt);
}

Answer run(Call call, Clock::time_point deadline) {
    if (!QCoreApplication::instance())
        throw Error("Schlüsselbund nicht erreichbar: kein Qt-Anwendungsobjekt");
    auto handover = std::make_shared<Handover>();
    KeychainThread& thread = keychain_thread();
    thread.post([start = std::move(call.start), handover] { start(handover); });
    if (std::optional<Answer> answer = handover->wait_until(deadline)) return std::move(*answer);
    if (call.give_up) thread.post(std::move(call.give_up));
    return Answer{Answer::Status::timed_out, {}, {}};
}

void run_there(const std::function<void()>& task) {
    std::promise<void> done;
    keychain_thread().post([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

}  // namespace trelvik::platform::keychain
