#include "json_feed.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace trelvik::gamesim {

namespace {

using nlohmann::json;

constexpr std::array<std::pair<const char*, double TelemetrySample::*>, 7> kNumbers{{
    {"scale", &TelemetrySample::scale},
    {"speed", &TelemetrySample::speed},
    {"plannedDistanceKm", &TelemetrySample::plannedDistanceKm},
    {"routeDistance", &TelemetrySample::routeDistance},
    {"routeTime", &TelemetrySample::routeTime},
    {"coordinateX", &TelemetrySample::coordinateX},
    {"coordinateY", &TelemetrySample::coordinateY},
}};

constexpr std::array<std::pair<const char*, std::string TelemetrySample::*>, 3> kTexts{{
    {"citySrc", &TelemetrySample::citySrc},
    {"cityDst", &TelemetrySample::cityDst},
    {"cargo", &TelemetrySample::cargo},
}};

std::string wrong_type(const char* field, const char* expected) {
    return std::string("Feld \"") + field + "\" muss " + expected + " sein";
}

}  // namespace

std::optional<std::string> apply_json_line(const std::string& line, FeedState& state) {
    const json object = json::parse(line, nullptr, false);
    if (object.is_discarded()) return "kein gültiges JSON";
    if (!object.is_object()) return "kein JSON-Objekt";

    // Check every field before changing anything, so that a bad line leaves no trace.
    TelemetrySample next = state.sample;
    bool paused = state.paused;
    if (auto it = object.find("paused"); it != object.end()) {
        if (!it->is_boolean()) return wrong_type("paused", "true oder false");
        paused = it->get<bool>();
    }
    if (auto it = object.find("onJob"); it != object.end()) {
        if (!it->is_boolean()) return wrong_type("onJob", "true oder false");
        next.onJob = it->get<bool>();
        // A job that ends (delivered or cancelled) takes its texts and planned distance with it at
        // once, in every revision; fields the same line names are set after.
        if (state.sample.onJob && !next.onJob) {
            next.plannedDistanceKm = 0;
            for (const auto& [name, field] : kTexts)
                (next.*field).clear();
        }
    }
    if (auto it = object.find("game"); it != object.end()) {
        if (!it->is_number_integer()) return wrong_type("game", "eine ganze Zahl");
        next.game = it->is_number_unsigned()
                        ? static_cast<long long>(std::min<std::uint64_t>(
                              it->get<std::uint64_t>(), std::numeric_limits<long long>::max()))
                        : it->get<long long>();
    }
    for (const auto& [name, field] : kNumbers) {
        if (auto it = object.find(name); it != object.end()) {
            if (!it->is_number()) return wrong_type(name, "eine Zahl");
            next.*field = it->get<double>();
        }
    }
    for (const auto& [name, field] : kTexts) {
        if (auto it = object.find(name); it != object.end()) {
            if (!it->is_string()) return wrong_type(name, "ein Text");
            next.*field = it->get<std::string>();
        }
    }
    state.sample = std::move(next);
    state.paused = paused;
    return std::nullopt;
}

}  // namespace trelvik::gamesim
