#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/prompts.h"

namespace trelvik::bench {

using Clock = std::chrono::steady_clock;

// Answers nothing and shows nothing, so that no dialog blocks a measurement.
class SilentPrompts final : public Prompts {
public:
    std::optional<std::string> choose_folder(const std::string&, const std::filesystem::path&) override {
        return std::nullopt;
    }
    std::optional<std::string> choose_save_file(const std::string&, const std::string&, const std::string&,
                                                const std::string&) override {
        return std::nullopt;
    }
    void show_error(const std::string&, const std::string&) override {}
    void show_info(const std::string&, const std::string&) override {}
};

// A fresh folder under the system's temporary folder, removed again with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Summary {
    std::size_t count = 0;
    double median_us = 0;
    double p99_us = 0;
    double min_us = 0;
    double max_us = 0;
};

// Nearest-rank percentiles of durations in nanoseconds.
Summary summarise(std::vector<std::int64_t> samples_ns);

// One line of figures in a fixed format that scripts/bench.sh picks up: "FIGURE <key> <value> <unit>".
void print_figure(const std::string& key, double value, const std::string& unit);
void print_summary(const std::string& key, const Summary& summary);

inline std::int64_t elapsed_ns(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
}

}  // namespace trelvik::bench
