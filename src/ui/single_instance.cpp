#include "ui/single_instance.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <future>

#include "core/app_paths.h"
#include "core/ui_dispatch.h"

namespace trelvik {

namespace {

// One request, one answer, each a line.
constexpr char kShowRequest[] = "zeigen\n";
constexpr char kQuitRequest[] = "beenden\n";
constexpr char kOkAnswer[] = "ok\n";
// A quit asked for while the program is still starting, maybe with a folder chooser or a message
// box open: the user has to finish that first.
constexpr char kStartingAnswer[] = "startet\n";
constexpr qint64 kMaxLine = 64;
// A peer that connects and says nothing is not waited for longer.
constexpr int kIdlePeerMs = 5000;

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

// Runs on the server's thread; the window is shown on the UI thread. Once the window exists the
// answer waits for it to be shown, so a copy whose window hangs does not answer: the later start
// then says so instead of ending as if the window had come.
void serve(QLocalServer* server, QLocalSocket* peer,
           const std::shared_ptr<SingleInstance::Handler>& handler) {
    QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    QTimer::singleShot(kIdlePeerMs, peer, [peer] {
        peer->abort();
        peer->deleteLater();
    });
    QObject::connect(peer, &QLocalSocket::readyRead, peer, [server, peer, handler] {
        if (!peer->canReadLine()) {
            if (peer->bytesAvailable() > kMaxLine) peer->abort();
            return;
        }
        const QByteArray request = peer->readLine(kMaxLine + 1);
        // Looked at on this thread only, where the peer lives and dies.
        const QPointer<QLocalSocket> guarded(peer);
        if (request == kQuitRequest) {
            if (!handler->ready) {
                // Left to the asker to close: a pipe that this side closes loses what the asker
                // has not read yet, and the installer looks for its answer only now and then.
                peer->write(kStartingAnswer);
                peer->flush();
                return;
            }
            // Answered first: the asker waits for the process to end, which may come before a
            // later answer is out.
            peer->write(kOkAnswer);
            peer->flush();
            if (!handler->quit_posted.exchange(true)) post_to_ui([handler] { handler->quit(); });
            return;
        }
        if (request != kShowRequest) {
            peer->disconnectFromServer();
            return;
        }
        const auto answer = [guarded] {
            if (!guarded) return;
            guarded->write(kOkAnswer);
            guarded->disconnectFromServer();
        };
        if (!handler->ready) {
            answer();
            return;
        }
        post_to_ui([server, handler, answer] {
            handler->show();
            // Back on the server's thread, where the peer lives.
            QTimer::singleShot(0, server, answer);
        });
    });
}

}  // namespace

SingleInstance::SingleInstance(std::optional<platform::InstancePlace> place) : place_(std::move(place)) {
    if (place_) channel_ = QString::fromStdString(place_->channel_name);
}

SingleInstance::~SingleInstance() {
    if (thread_) {
        thread_->quit();
        thread_->wait();
    }
}

SingleInstance::Start SingleInstance::start(std::chrono::milliseconds bound) {
    if (!place_) {
        problem_ = "kein privater Laufzeitordner";
        return Start::running;
    }
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(path_to_utf8(place_->lock_file)));
    // Only an owner that has died leaves a stale lock, however long a copy runs.
    lock_->setStaleLockTime(0);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (lock_->tryLock(0)) {
            listen();
            return Start::running;
        }
        if (lock_->error() != QLockFile::LockFailedError) {
            problem_ = "Sperrdatei " + shown_path(place_->lock_file) + " nicht anlegbar";
            return Start::running;
        }
        // Qt takes a lock naming a running process of this program for a live one, this process
        // too: an earlier process that had this ID left it. The removal fails while a holder still
        // has the file open, so a live lock stays.
        qint64 owner = 0;
        if (lock_->getLockInfo(&owner, nullptr, nullptr) && owner == QCoreApplication::applicationPid() &&
            lock_->removeStaleLockFile())
            continue;
        if (ask_running_copy(deadline)) return Start::handed_over;
        const int left = remaining_ms(deadline);
        if (left == 0) return Start::not_answering;
        QThread::msleep(static_cast<unsigned long>(std::min(left, 50)));
    }
}

bool SingleInstance::ask_running_copy(std::chrono::steady_clock::time_point deadline) {
    qint64 owner = 0;
    if (!lock_->getLockInfo(&owner, nullptr, nullptr)) return false;
    QLocalSocket socket;
    socket.connectToServer(channel_);
    if (!socket.waitForConnected(remaining_ms(deadline))) return false;
    // Pipe names are open to every user on Windows: only the lock's owner is asked.
    if (platform::channel_peer_process(socket.socketDescriptor()) != owner) return false;
    platform::allow_focus_for(owner);
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(remaining_ms(deadline))) return false;
    while (!socket.canReadLine() && socket.bytesAvailable() <= kMaxLine) {
        if (!socket.waitForReadyRead(remaining_ms(deadline))) return false;
    }
    return socket.readLine(kMaxLine + 1) == kOkAnswer;
}

void SingleInstance::listen() {
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName("Kanal");
    server_ = new QLocalServer;
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, server_, &QObject::deleteLater);

    // The server listens on its own thread, from its first turn there; this thread waits for that.
    std::promise<bool> listening;
    QObject::connect(
        thread_.get(), &QThread::started, server_,
        [&] {
            // The lock is ours, so a socket left at the name is a dead copy's.
            QLocalServer::removeServer(channel_);
            const bool listens = server_->listen(channel_);
            QObject::connect(server_, &QLocalServer::newConnection, server_,
                             [server = server_, handler = handler_] {
                                 while (QLocalSocket* peer = server->nextPendingConnection())
                                     serve(server, peer, handler);
                             });
            listening.set_value(listens);
        },
        Qt::SingleShotConnection);
    thread_->start();
    if (!listening.get_future().get()) problem_ = "Kanal " + place_->channel_name + " nicht verfügbar";
}

void SingleInstance::on_requests(std::function<void()> show, std::function<void()> quit) {
    handler_->show = std::move(show);
    handler_->quit = std::move(quit);
    handler_->ready = true;
}

void SingleInstance::release() {
    if (!lock_ || !lock_->isLocked()) return;
    // The socket's name goes while the lock still keeps every later start from listening there;
    // the channel itself stays open until the process ends.
    QLocalServer::removeServer(channel_);
    lock_->unlock();
}

}  // namespace trelvik
