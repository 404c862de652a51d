#include "platform/linux/secret_service_watch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QString>

#include "platform/linux/keychain_thread.h"

namespace trelvik::platform {

namespace {

// On the keychain thread: there the bus delivers the signals, through that thread's event loop.
bool connect_watch(QDBusConnection bus, SecretServiceWatch* watch) {
    const QString service = QStringLiteral("org.freedesktop.secrets");
    struct Signal {
        const char* interface;
        const char* name;
    };
    static constexpr Signal kSignals[] = {
        {"org.freedesktop.Secret.Collection", "ItemCreated"},
        {"org.freedesktop.Secret.Collection", "ItemChanged"},
        {"org.freedesktop.Secret.Collection", "ItemDeleted"},
        {"org.freedesktop.Secret.Service", "CollectionCreated"},
        {"org.freedesktop.Secret.Service", "CollectionChanged"},
        {"org.freedesktop.Secret.Service", "CollectionDeleted"},
    };
    for (const Signal& signal : kSignals) {
        // An empty path: the signal of every collection.
        if (!bus.connect(service, QString(), QString::fromLatin1(signal.interface),
                         QString::fromLatin1(signal.name), watch, SLOT(note_change())))
            return false;
    }
    auto* owner = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, watch);
    QObject::connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, watch, &SecretServiceWatch::note_change);
    return true;
}

}  // namespace

SecretServiceWatch* SecretServiceWatch::start() {
    if (!QCoreApplication::instance()) return nullptr;
    // A connection of its own: Qt serves the shared session connection from the UI thread's event
    // loop, this one from its own bus thread, whatever the UI thread is busy with.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("trelvik-secret-service-watch"));
    if (!bus.isConnected()) return nullptr;
    SecretServiceWatch* watch = nullptr;
    keychain::run_there([&] {
        // Never deleted where it listens: the store it serves lives to the end of the process.
        auto* made = new SecretServiceWatch;
        if (connect_watch(bus, made))
            watch = made;
        else
            delete made;
    });
    return watch;
}

}  // namespace trelvik::platform
