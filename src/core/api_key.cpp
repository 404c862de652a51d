#include "core/api_key.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/config.h"
#include "core/logger.h"
#include "core/run_context.h"
#include "platform/credentials.h"
#include "platform/error.h"

namespace trelvik {
namespace {

using Clock = std::chrono::steady_clock;
// A store that failed is left alone this long: a hung one costs its bound once a minute, not on
// every upload.
constexpr auto kRetryAfter = std::chrono::minutes(1);
// A read the store has announced no change since is used again for this long: the uploads do not
// ask the store every second.
constexpr auto kReadKeptFor = std::chrono::minutes(1);

// The run's copy of the key: the one last read from or written to the store, or given while the
// store was down. It keeps the uploads going through an outage.
struct KeyState {
    std::mutex mutex;
    bool outage = false;
    Clock::time_point retry_at{};
    std::optional<std::string> memory_key;
    // Given while the store was down; written as soon as it answers again.
    bool unsaved = false;
    // The last read that reached the store: the store's change count before it, and until when
    // its answer (memory_key) stands in for another read.
    std::optional<std::uint64_t> read_at_changes;
    Clock::time_point read_kept_until{};
};

KeyState& key_state() {
    static KeyState state;
    return state;
}

// The run's clock: tests drive it to decide when a failed store is asked again.
Clock::time_point now() {
    return RunContext::current().steady_now();
}

// The caller holds the mutex.
bool store_may_be_asked(KeyState& state) {
    return !state.outage || now() >= state.retry_at;
}

void note_failure(KeyState& state, const Error& error) {
    state.retry_at = now() + kRetryAfter;
    if (state.outage) return;
    state.outage = true;
    create_logger(std::string("[WARNUNG] Anmeldedatenspeicher nicht erreichbar: ") + error.what() +
                  " - der API-Key wird nur bis zum Beenden im Speicher gehalten");
}

void note_success(KeyState& state) {
    if (!state.outage) return;
    state.outage = false;
    create_logger("[INFO] Anmeldedatenspeicher wieder erreichbar");
}

struct StoreReading {
    bool reachable = false;
    std::optional<std::string> key;
};

// The caller holds the mutex. A key given during an outage is written first, so that the store
// and the run agree again.
StoreReading read_store(KeyState& state) {
    if (!store_may_be_asked(state)) return {};
    auto& store = platform::credential_store();
    const std::optional<std::uint64_t> changes = store.changes();
    if (changes && state.read_at_changes == changes && now() < state.read_kept_until)
        return {true, state.memory_key};
    state.read_at_changes.reset();
    try {
        if (state.unsaved && state.memory_key) {
            store.write(*state.memory_key);
            state.unsaved = false;
            note_success(state);
            return {true, state.memory_key};
        }
        auto key = store.read();
        note_success(state);
        state.memory_key = key;
        state.read_at_changes = changes;
        state.read_kept_until = now() + kReadKeptFor;
        return {true, key};
    } catch (const Error& e) {
        note_failure(state, e);
        return {};
    }
}

}  // namespace

std::string get_api_key() {
    {
        KeyState& state = key_state();
        std::lock_guard lock(state.mutex);
        StoreReading reading = read_store(state);
        if (reading.key) return *reading.key;
        if (!reading.reachable && state.memory_key) return *state.memory_key;
    }
    Json config = get_config();
    auto it = config.find("api_key");
    if (it != config.end() && it->is_string()) return it->get<std::string>();
    return "";
}

void set_api_key(const std::string& key) {
    KeyState& state = key_state();
    std::lock_guard lock(state.mutex);
    state.memory_key = key;
    state.unsaved = true;
    if (!store_may_be_asked(state)) return;
    try {
        platform::credential_store().write(key);
        state.unsaved = false;
        note_success(state);
    } catch (const Error& e) {
        note_failure(state, e);
    }
}

bool store_api_key_unless_held(const std::string& key) {
    KeyState& state = key_state();
    std::lock_guard lock(state.mutex);
    StoreReading reading = read_store(state);
    if (!reading.reachable) return false;
    if (reading.key) return true;
    try {
        platform::credential_store().write(key);
        state.memory_key = key;
        return true;
    } catch (const Error& e) {
        note_failure(state, e);
        return false;
    }
}

}  // namespace trelvik
