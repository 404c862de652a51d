// trelvik-gamesim: publishes the telemetry block as the game's plugin does, so that the program can
// be developed, shown and tested without the game.

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

#include "drive.h"
#include "json_feed.h"
#include "telemetry/telemetry_layout.h"

namespace {

using namespace trelvik;

volatile std::sig_atomic_t g_stop = 0;

void request_stop(int) {
    g_stop = 1;
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal must wake poll() at once.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader of our output that went away is no reason to die without removing the block.
    std::signal(SIGPIPE, SIG_IGN);
}

// The published block. Leaving it marks the game closed and removes the name, as the plugin does.
class Block {
public:
    explicit Block(std::string name) : name_(std::move(name)) {
        fd_ = ::shm_open(name_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
        created_ = fd_ >= 0;
        // One left behind by a killed simulator is taken over.
        if (fd_ < 0 && errno == EEXIST) fd_ = ::shm_open(name_.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd_ < 0) fail("lässt sich nicht anlegen");
        if (::ftruncate(fd_, static_cast<off_t>(TELEMETRY_BLOCK_SIZE)) != 0)
            fail("lässt sich nicht vergrößern");
        void* address = ::mmap(nullptr, TELEMETRY_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (address == MAP_FAILED) fail("lässt sich nicht einblenden");
        address_ = static_cast<unsigned char*>(address);
        // A block left behind by a killed simulator must not show its old values.
        std::memset(address_, 0, TELEMETRY_BLOCK_SIZE);
    }
    ~Block() {
        if (address_) {
            encode_game_closed(bytes());
            ::munmap(address_, TELEMETRY_BLOCK_SIZE);
        }
        if (fd_ >= 0) {
            ::close(fd_);
            ::shm_unlink(name_.c_str());
        }
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    void write(const TelemetrySample& sample) { encode_telemetry_block(sample, bytes()); }

private:
    std::span<unsigned char> bytes() { return {address_, TELEMETRY_BLOCK_SIZE}; }

    [[noreturn]] void fail(const char* what) {
        const std::string reason = std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        if (created_) ::shm_unlink(name_.c_str());
        throw std::runtime_error("Shared Memory \"" + name_ + "\" " + what + ": " + reason);
    }

    std::string name_;
    int fd_ = -1;
    bool created_ = false;
    unsigned char* address_ = nullptr;
};

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// One JSON object per line; each line is published at once and answered with "ok".
void run_json_feed(Block& block) {
    constexpr std::size_t kMaxLine = 64 * 1024;
    TelemetrySample sample;
    block.write(sample);
    std::string pending;
    bool overlong = false;
    long line_number = 0;

    auto handle_line = [&](const std::string& line) {
        ++line_number;
        if (overlong) {
            std::fprintf(stderr, "Zeile %ld übersprungen: länger als %zu Bytes\n", line_number, kMaxLine);
            overlong = false;
            return;
        }
        if (line.find_first_not_of(" \t\r") == std::string::npos) return;
        if (auto error = gamesim::apply_json_line(line, sample)) {
            std::fprintf(stderr, "Zeile %ld übersprungen: %s\n", line_number, error->c_str());
            return;
        }
        block.write(sample);
        say("ok");
    };

    char buffer[4096];
    while (!g_stop) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, 200);
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("stdin: ") + std::strerror(errno));
        if (ready <= 0) continue;
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw std::runtime_error(std::string("stdin: ") + std::strerror(errno));
        }
        if (count == 0) {
            if (!pending.empty() || overlong) handle_line(pending);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            handle_line(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        if (pending.size() > kMaxLine) {
            overlong = true;
            pending.clear();
        }
    }
}

void run_drive(Block& block, double speedup) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kTick = std::chrono::milliseconds(100);
    constexpr auto kStatusEvery = std::chrono::seconds(10);

    gamesim::Drive drive(std::random_device{}());
    TelemetrySample previous;
    auto next_tick = Clock::now();
    auto next_status = next_tick;
    while (!g_stop) {
        const TelemetrySample& sample = drive.sample();
        block.write(sample);
        if (sample.onJob && !previous.onJob) {
            say("Neuer Auftrag: " + sample.cargo + " von " + sample.citySrc + " nach " + sample.cityDst);
        } else if (!sample.onJob && previous.onJob) {
            say("Angekommen in " + previous.cityDst + ", " + previous.cargo + " abgeliefert");
        }
        if (Clock::now() >= next_status) {
            say(drive.status());
            next_status += kStatusEvery;
        }
        previous = sample;
        next_tick += kTick;
        std::this_thread::sleep_until(next_tick);
        drive.advance(std::chrono::duration<double>(kTick).count() * speedup);
    }
}

void usage(std::FILE* out) {
    std::fputs(
        "Aufruf: trelvik-gamesim [--name NAME] [--drive [--speedup F]]\n"
        "Stellt den Telemetrie-Block des Spiels bereit (Standard-Name /SCSTelemetry).\n"
        "  ohne --drive  liest JSON-Zeilen von stdin, schreibt jede sofort und antwortet \"ok\"\n"
        "  --drive       fährt Aufträge zwischen Hamburg und Frankfurt am Main, bis Strg+C\n"
        "  --speedup F   fährt F-mal so schnell (zum Vorführen)\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = "/SCSTelemetry";
    bool drive = false;
    double speedup = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--name" && i + 1 < argc) {
            name = argv[++i];
        } else if (arg == "--drive") {
            drive = true;
        } else if (arg == "--speedup" && i + 1 < argc) {
            const std::string value = argv[++i];
            std::size_t used = 0;
            try {
                speedup = std::stod(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used != value.size() || !(speedup > 0 && speedup <= 1000)) {
                std::fprintf(stderr, "--speedup braucht eine Zahl über 0 und bis 1000, nicht \"%s\"\n",
                             value.c_str());
                return 2;
            }
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "Unbekanntes Argument \"%s\"\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }

    install_signal_handlers();
    try {
        Block block(name);
        if (drive) {
            run_drive(block, speedup);
        } else {
            run_json_feed(block);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trelvik-gamesim: %s\n", e.what());
        return 1;
    }
    return 0;
}
