// bench_telemetry_pass [--passes N]: one pass of the telemetry manager (TelemetryManager::run_pass)
// on a shared-memory block of our own: mapping, copying and decoding the block and publishing the
// fields. The block's job has no destination, so no upload happens.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/app_paths.h"
#include "telemetry/game_telemetry_reader.h"
#include "telemetry/telemetry_layout.h"
#include "telemetry/telemetry_manager.h"

namespace {

using namespace trelvik;
using bench::Clock;

// The block as the game's plugin publishes it, under a name no game or simulator uses.
class Block {
public:
    Block() : name_("/trelvik-bench-" + std::to_string(::getpid())) {
        fd_ = ::shm_open(name_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) fail("shm_open");
        if (::ftruncate(fd_, static_cast<off_t>(TELEMETRY_BLOCK_SIZE)) != 0) fail("ftruncate");
        void* address = ::mmap(nullptr, TELEMETRY_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (address == MAP_FAILED) fail("mmap");
        address_ = static_cast<unsigned char*>(address);
    }
    ~Block() {
        if (address_) ::munmap(address_, TELEMETRY_BLOCK_SIZE);
        if (fd_ >= 0) ::close(fd_);
        ::shm_unlink(name_.c_str());
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    const std::string& name() const { return name_; }
    std::span<unsigned char> bytes() { return {address_, TELEMETRY_BLOCK_SIZE}; }

private:
    [[noreturn]] void fail(const char* what) {
        std::fprintf(stderr, "%s %s: %s\n", what, name_.c_str(), std::strerror(errno));
        if (fd_ >= 0) ::shm_unlink(name_.c_str());
        std::exit(1);
    }

    std::string name_;
    int fd_ = -1;
    unsigned char* address_ = nullptr;
};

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
    setup_app_folders(home.path());
    Block block;
    TelemetrySample sample;
    sample.game = 1;
    sample.scale = 19;
    sample.speed = 23.6;
    sample.plannedDistanceKm = 490;
    sample.routeDistance = 245500;
    sample.routeTime = 11400;
    sample.onJob = true;
    sample.citySrc = "Hamburg";
    sample.cityDst = "";  // no destination: the pass ends before the upload
    sample.cargo = "Maschinenteile";
    sample.coordinateX = -31250.5;
    sample.coordinateY = 12044.25;
    encode_telemetry_block(sample, block.bytes());

    TelemetryManager::Seams seams;
    seams.source = std::make_unique<GameTelemetryReader>(block.name());
    seams.now = [] { return std::chrono::steady_clock::now(); };
    seams.uniform = [](double low, double) { return low; };
    TelemetryManager manager(false, std::move(seams));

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
    if (!manager.running || manager.game.load() != "ETS2") {
        std::fprintf(stderr, "the pass did not read the block\n");
        return 1;
    }
    std::printf("telemetry pass (map, copy, decode, publish; no upload), %d passes\n", passes);
    bench::print_summary("telemetry_pass", run(passes));
    return 0;
}
