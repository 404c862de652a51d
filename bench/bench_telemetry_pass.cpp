// bench_telemetry_pass [--passes N]: one pass of the telemetry manager (TelemetryManager::run_pass)
// on a shared-memory block of our own: mapping, copying and decoding the block and publishing the
// fields. The block's job has no destination, so no upload happens.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "bench_support.h"
#include "core/app_paths.h"
#include "support/telemetry_block.h"
#include "support/telemetry_sample.h"
#include "telemetry/game_telemetry_reader.h"
#include "telemetry/telemetry_manager.h"

namespace {

using namespace trelvik;
using bench::Clock;

}  // namespace

int main(int argc, char** argv) {
    int passes = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc) {
            passes = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_telemetry_pass [--passes N]\n");
            return 2;
        }
    }

    bench::TempFolder home("trelvik-bench-pass");
    RunContext context(home.path());
    setup_app_folders(context);
    std::optional<test::TelemetryBlock> block;
    try {
        block.emplace();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // No destination: the pass ends before the upload.
    block->write(test::job_sample(1, ""));

    TelemetryManager::Seams seams;
    seams.source = std::make_unique<GameTelemetryReader>(block->name());
    seams.now = [] { return std::chrono::steady_clock::now(); };
    seams.uniform = [](double low, double) { return low; };
    TelemetryManager manager(context, false, std::move(seams));

    auto run = [&](int count) {
        std::vector<std::int64_t> samples;
        samples.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            auto start = Clock::now();
            auto wait = manager.run_pass();
            auto end = Clock::now();
            if (wait.count() <= 0) std::abort();  // keeps the call from being dropped
            samples.push_back(bench::elapsed_ns(start, end));
        }
        return bench::summarise(std::move(samples));
    };
    run(std::min(passes, 200));  // warm-up, and the one "verbunden" log line
    if (const auto state = manager.snapshot(); !state->running || state->game != "ETS2") {
        std::fprintf(stderr, "the pass did not read the block\n");
        return 1;
    }
    std::printf("telemetry pass (map, copy, decode, publish; no upload), %d passes\n", passes);
    bench::print_summary("telemetry_pass", run(passes));
    return 0;
}
