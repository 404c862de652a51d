#include "telemetry/telemetry_manager.h"

#include <random>

#include "core/logger.h"
#include "core/numfmt.h"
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

TelemetryManager::Seams complete(TelemetryManager::Seams seams) {
    if (!seams.source) seams.source = std::make_unique<GameTelemetryReader>();
    if (!seams.now) seams.now = [] { return std::chrono::steady_clock::now(); };
    if (!seams.uniform) {
        auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
        seams.uniform = [engine](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(*engine);
        };
    }
    return seams;
}

}  // namespace

TelemetryManager::TelemetryManager(bool use_dummy) : TelemetryManager(use_dummy, Seams{}) {}

TelemetryManager::TelemetryManager(bool use_dummy_value, Seams seams) : seams_(complete(std::move(seams))) {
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
    for (;;) {
        auto wait = run_pass();
        std::unique_lock lock(thread_mutex_);
        if (wake_.wait_for(lock, wait, [this] { return stopping_; })) return;
    }
}

std::chrono::milliseconds TelemetryManager::run_pass() {
    std::string step = "Telemetrie lesen";
    try {
        std::optional<TelemetrySample> sample;
        if (!use_dummy) {
            // The reader is prepared afresh for every sample; its failures only mean "no sample".
            try {
                seams_.source->init();
                sample = seams_.source->get_data();
            } catch (const std::exception&) {
                sample.reset();
            }
        }
        if (use_dummy) {
            dummy_pass(step);
        } else {
            live_pass(sample, step);
        }
        return kPause;
    } catch (const std::exception& e) {
        create_logger(std::string("[FEHLER] Telemetrie Abfrage fehlerhaft: ") + e.what() +
                      "\nAblauf: TelemetryManager::run_pass > " + step);
        running = false;
        game.store("--");
        speed = 0;
        return kPauseAfterFailure;
    }
}

void TelemetryManager::live_pass(const std::optional<TelemetrySample>& sample, std::string& step) {
    step = "Live-Daten übernehmen";
    if (!sample || sample->game <= 0) {
        if (running && (!last_valid_ || seams_.now() - *last_valid_ > kDisconnectAfter)) {
            create_logger("[INFO] Telemetrie getrennt ❌");
            reset_after_disconnect();
        }
        return;
    }

    const std::string code = sample->game == 1 ? "ETS2" : "ATS";
    if (!running) {
        running = true;
        game.store(code);
        create_logger("[INFO] Telemetrie verbunden ✅ (" + code + ")");
    }
    last_valid_ = seams_.now();

    game.store(code);
    scale = sample->scale;
    speedmph = sample->speed;
    speedkmh = sample->speed * 3.6;
    speed = round_to_whole(speedkmh);
    total_distance = sample->plannedDistanceKm;
    const double left_km = round2(sample->routeDistance / 1000);
    reaming_distance = total_distance - left_km;
    route_distance = left_km;
    route_time = sample->routeTime;
    step = "Ankunftszeit berechnen (calculate_eta)";
    eta.store(route_time > 0 ? Json(calculate_eta(route_time, scale)) : Json(0));
    onJob.store(sample->onJob ? "True" : "False");
    city.store(sample->citySrc);
    destCity.store(sample->cityDst);
    cargo.store(sample->cargo);
    coordX = sample->coordinateX;
    coordY = sample->coordinateY;

    if (sample->cityDst.empty()) return;
    create_logger("[INFO] ####### Telemetrie Speicherung  ########");
    upload(step);
    create_logger("[INFO] ########################################");
}

void TelemetryManager::dummy_pass(std::string& step) {
    step = "Testdaten erzeugen";
    running = true;
    game.store("ETS2");
    scale = kDummyScale;
    speed = round_to_whole(seams_.uniform(0, 93));
    total_distance = static_cast<double>(kDummyTotal);
    route_distance = seams_.uniform(20, 1000);
    reaming_distance = kDummyTotal - route_distance;
    route_time = seams_.uniform(3600, 15000);
    eta.store(Json(calculate_eta(route_time, kDummyScale)));
    onJob.store("True");
    city.store("Hamburg");
    destCity.store("Frankfurt am Main");
    cargo.store("Trelvik Teddybären");
    coordX = seams_.uniform(10, 90);
    coordY = seams_.uniform(90, 200);

    create_logger("[DEBUG] ####### Telemetrie DEBUG Meldung #######");
    create_logger("[DEBUG] Spiel: " + game.load() + " | kmh: " + std::to_string(speed.load()) +
                  " | Total KM: " + std::to_string(kDummyTotal) + " | gefahrene KM: " +
                  format_real(reaming_distance) + " | zu fahrende KM: " + format_real(route_distance));
    create_logger("[DEBUG] Job: " + onJob.load() + " | Start: " + city.load() +
                  " | Ziel: " + destCity.load() + " | Fracht: " + cargo.load() +
                  " | CoordX: " + format_real(coordX) + " | CoordY: " + format_real(coordY));
    upload(step);
    create_logger("[DEBUG] ########################################");
}

void TelemetryManager::upload(std::string& step) {
    step = "Upload (save_telemetry)";
    save_telemetry(game.load(), speed, city.load(), destCity.load(), cargo.load(), route_distance, eta.load(),
                   coordX, coordY);
}

void TelemetryManager::reset_after_disconnect() {
    running = false;
    game.store("--");
    speed = 0;
    total_distance = 0;
    reaming_distance = 0;
    route_distance = 0;
    route_time = 0;
    scale = 0;
    onJob.store("0");
    city.store("");
    destCity.store("");
    cargo.store("");
    coordX = 0;
    coordY = 0;
}

}  // namespace trelvik
