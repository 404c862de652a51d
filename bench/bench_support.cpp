#include "bench_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>

namespace trelvik::bench {

TempFolder::TempFolder(const std::string& prefix) {
    // A name nobody else holds yet: create_directory is the check (also where mkdtemp is missing).
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / (prefix + "." + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("no temporary folder for " + prefix);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Summary summarise(std::vector<std::int64_t> samples_ns) {
    Summary s;
    if (samples_ns.empty()) return s;
    std::sort(samples_ns.begin(), samples_ns.end());
    auto rank = [&](double p) {
        auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(samples_ns.size())));
        return static_cast<double>(samples_ns[std::clamp<std::size_t>(index, 1, samples_ns.size()) - 1]) /
               1000.0;
    };
    s.count = samples_ns.size();
    s.median_us = rank(0.5);
    s.p99_us = rank(0.99);
    s.min_us = static_cast<double>(samples_ns.front()) / 1000.0;
    s.max_us = static_cast<double>(samples_ns.back()) / 1000.0;
    return s;
}

void print_figure(const std::string& key, double value, const std::string& unit) {
    std::printf("FIGURE %s %.3f %s\n", key.c_str(), value, unit.c_str());
    std::fflush(stdout);
}

void print_summary(const std::string& key, const Summary& summary) {
    std::printf("%-44s n=%-6zu median %10.1f us   p99 %10.1f us   min %10.1f us   max %10.1f us\n",
                key.c_str(), summary.count, summary.median_us, summary.p99_us, summary.min_us,
                summary.max_us);
    print_figure(key + ".median", summary.median_us, "us");
    print_figure(key + ".p99", summary.p99_us, "us");
    print_figure(key + ".max", summary.max_us, "us");
}

}  // namespace trelvik::bench
