#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>

namespace trelvik::platform {

// Counts the changes the desktop's Secret Service announces on the session bus: an item created,
// changed or deleted in any collection, a collection created, changed (locked, unlocked) or
// deleted, and the service itself started, ended or replaced. Only signals from the service's own
// bus name count.
class SecretServiceWatch final : public QObject {
    Q_OBJECT

public:
    // Listens from the keychain thread on; nothing where no session bus answers.
    static SecretServiceWatch* start();

    std::uint64_t changes() const { return changes_.load(); }

public slots:
    // Also for a change this process made: counted at once, not only when the service announces it.
    void note_change() { ++changes_; }

private:
    SecretServiceWatch() = default;

    std::atomic<std::uint64_t> changes_{0};
};

}  // namespace trelvik::platform
