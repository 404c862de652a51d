#include "telemetry/telemetry_manager.h"

#include <random>

#include "core/logger.h"
#include "core/numfmt.h"
#include "portal/http_client.h"
#include "portal/telemetry_upload.h"
#include "telemetry/arrival_time.h"
#include "telemetry/dummy_mode.h"
#include "telemetry/game_telemetry_reader.h"

namespace trelvik {
namespace {

using namespace std::chrono_literals;

constexpr auto kPause = 1000ms;
constexpr auto kPauseAfterFailure = 2000ms;
constexpr auto kDisconnectAfter = 3s;
constexpr long long kDummyTotal = 1200;
constexpr double kDummyScale = 19;

TelemetryManager::Seams complete(const RunContext& run, TelemetryManager::Seams seams) {
    if (!seams.now) seams.now = [&run] { return run.steady_now(); };
    if (!seams.source)
        seams.source = std::make_unique<GameTelemetryReader>(GameTelemetryReader::default_name(), seams.now);
    if (!seams.uniform) {
        auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
        seams.uniform = [engine](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(*engine);
        };
    }
    return seams;
}

}  // namespace

TelemetryManager::TelemetryManager(const RunContext& run, bool use_dummy_value, Seams seams)
    : run_(run), seams_(complete(run, std::move(seams))) {
    use_dummy = use_dummy_value;
}

TelemetryManager::~TelemetryManager() {
    // The program never ends the loop (the process ends with it); tests destroy their managers.
    {
        std::lock_guard lock(thread_mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void TelemetryManager::start() {
    std::lock_guard lock(thread_mutex_);
    if (worker_.joinable()) return;
    // Said before the loop runs, so that none of its lines comes first.
    create_logger("[INFO] TelemetryManager gestartet");
    worker_ = std::thread([this] { loop(); });
}

void TelemetryManager::set_dummy(bool active) {
    use_dummy = active;
    create_logger(dummy_mode_line(active));
}

std::string TelemetryManager::calculate_eta(double ingame_routetime, double scale) {
    ArrivalTime t;
    if (!split_arrival_time(ingame_routetime, scale, t)) return ETA_UNKNOWN;
    if (t.zero_hours && t.zero_minutes) return "<60s";
    if (t.zero_hours) return t.minutes + "m";
    if (t.zero_minutes) return t.hours;
    return t.hours + "h," + t.minutes + "m";
}

void TelemetryManager::loop() {
    // One upload a second: one connection (and one TLS handshake) for all while the portal keeps it.
    const KeptConnections kept;
    for (;;) {
        auto wait = run_pass();
        std::unique_lock lock(thread_mutex_);
        if (wake_.wait_for(lock, wait, [this] { return stopping_; })) return;
    }
}

std::shared_ptr<const TelemetrySnapshot> TelemetryManager::snapshot() const {
    std::lock_guard lock(state_mutex_);
    return state_;
}

void TelemetryManager::publish(TelemetrySnapshot state) {
    auto next = std::make_shared<const TelemetrySnapshot>(std::move(state));
    std::lock_guard lock(state_mutex_);
    state_.swap(next);
    // The old snapshot goes when `next` does, outside the lock.
}

std::chrono::milliseconds TelemetryManager::run_pass() {
    std::string step = "Telemetrie lesen";
    try {
        std::optional<TelemetrySample> sample;
        std::uint32_t unsupported_revision = 0;
        if (!use_dummy) {
            // The reader is prepared afresh for every sample; its failures only mean "no sample".
            try {
                seams_.source->init();
                sample = seams_.source->get_data();
                unsupported_revision = seams_.source->unsupported_revision();
            } catch (const std::exception&) {
                sample.reset();
            }
        }
        if (use_dummy) {
            dummy_pass(step);
        } else {
            live_pass(sample, unsupported_revision, step);
        }
        return kPause;
    } catch (const std::exception& e) {
        create_logger(std::string("[FEHLER] Telemetrie Abfrage fehlerhaft: ") + e.what() +
                      "\nAblauf: TelemetryManager::run_pass > " + step);
        TelemetrySnapshot dropped = *snapshot();
        dropped.running = false;
        dropped.game = "--";
        dropped.speed = 0;
        publish(std::move(dropped));
        return kPauseAfterFailure;
    }
}

void TelemetryManager::live_pass(const std::optional<TelemetrySample>& sample,
                                 std::uint32_t unsupported_revision, std::string& step) {
    step = "Live-Daten übernehmen";
    const auto current = snapshot();
    if (!sample || sample->game <= 0) {
        if (current->running && (!last_valid_ || seams_.now() - *last_valid_ > kDisconnectAfter)) {
            create_logger("[INFO] Telemetrie getrennt ❌");
            // The reset leaves the last arrival text and the raw speeds as they were.
            TelemetrySnapshot idle;
            idle.eta = current->eta;
            idle.speedmph = current->speedmph;
            idle.speedkmh = current->speedkmh;
            idle.unsupported_revision = unsupported_revision;
            publish(std::move(idle));
        } else if (current->unsupported_revision != unsupported_revision) {
            TelemetrySnapshot next = *current;
            next.unsupported_revision = unsupported_revision;
            publish(std::move(next));
        }
        return;
    }

    TelemetrySnapshot next = *current;
    next.unsupported_revision = 0;
    next.game = sample->game == 1 ? "ETS2" : "ATS";
    if (!current->running) {
        next.running = true;
        create_logger("[INFO] Telemetrie verbunden ✅ (" + next.game + ")");
    }
    last_valid_ = seams_.now();

    next.scale = sample->scale;
    next.speedmph = sample->speed;
    next.speedkmh = sample->speed * 3.6;
    next.speed = round_to_whole(next.speedkmh);
    next.total_distance = sample->plannedDistanceKm;
    const double left_km = round2(sample->routeDistance / 1000);
    next.reaming_distance = next.total_distance - left_km;
    next.route_distance = left_km;
    next.route_time = sample->routeTime;
    step = "Ankunftszeit berechnen (calculate_eta)";
    next.eta = next.route_time > 0 ? Json(calculate_eta(next.route_time, next.scale)) : Json(0);
    next.onJob = sample->onJob ? "True" : "False";
    next.city = sample->citySrc;
    next.destCity = sample->cityDst;
    next.cargo = sample->cargo;
    next.coordX = sample->coordinateX;
    next.coordY = sample->coordinateY;
    publish(next);

    // Newer plugins keep a delivered job's texts and only clear onJob: that job is not driven any more.
    if (next.destCity.empty() || !sample->onJob) return;
    create_logger("[INFO] ####### Telemetrie Speicherung  ########");
    upload(next, step);
    create_logger("[INFO] ########################################");
}

void TelemetryManager::dummy_pass(std::string& step) {
    step = "Testdaten erzeugen";
    TelemetrySnapshot next = *snapshot();
    next.running = true;
    next.unsupported_revision = 0;
    next.game = "ETS2";
    next.scale = kDummyScale;
    next.speed = round_to_whole(seams_.uniform(0, 93));
    next.total_distance = static_cast<double>(kDummyTotal);
    next.route_distance = seams_.uniform(20, 1000);
    next.reaming_distance = kDummyTotal - next.route_distance;
    next.route_time = seams_.uniform(3600, 15000);
    next.eta = Json(calculate_eta(next.route_time, kDummyScale));
    next.onJob = "True";
    next.city = "Hamburg";
    next.destCity = "Frankfurt am Main";
    next.cargo = "Trelvik Teddybären";
    next.coordX = seams_.uniform(10, 90);
    next.coordY = seams_.uniform(90, 200);
    publish(next);

    create_logger("[DEBUG] ####### Telemetrie DEBUG Meldung #######");
    create_logger("[DEBUG] Spiel: " + next.game + " | kmh: " + std::to_string(next.speed) + " | Total KM: " +
                  std::to_string(kDummyTotal) + " | gefahrene KM: " + format_real(next.reaming_distance) +
                  " | zu fahrende KM: " + format_real(next.route_distance));
    create_logger("[DEBUG] Job: " + next.onJob + " | Start: " + next.city + " | Ziel: " + next.destCity +
                  " | Fracht: " + next.cargo + " | CoordX: " + format_real(next.coordX) +
                  " | CoordY: " + format_real(next.coordY));
    upload(next, step);
    create_logger("[DEBUG] ########################################");
}

void TelemetryManager::upload(const TelemetrySnapshot& state, std::string& step) {
    step = "Upload (save_telemetry)";
    save_telemetry(run_, state.game, state.speed, state.city, state.destCity, state.cargo,
                   state.route_distance, state.eta, state.coordX, state.coordY, seams_.upload_timeout);
}

}  // namespace trelvik
