// trelvik-gamesim: publishes the telemetry block as the game's plugin does, so that the program can
// be developed, shown and tested without the game.

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

#include "drive.h"
#include "json_feed.h"
#include "platform/shared_memory.h"
#include "telemetry/telemetry_layout.h"

namespace {

using namespace trelvik;

volatile std::sig_atomic_t g_stop = 0;

void request_stop(int) {
    g_stop = 1;
}

void install_signal_handlers() {
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
#ifdef SIGPIPE
    // A reader of our output that went away is no reason to die without removing the block.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

// The published block, written as a plugin of the given layout revision does: its clocks move on
// every frame (the paused simulation clock stands while the game is paused). Leaving it marks the
// game closed and removes the name, as the plugin does.
class Block {
public:
    Block(const std::string& name, std::uint32_t revision)
        : block_(platform::create_shared_memory(name, TELEMETRY_BLOCK_SIZE)), revision_(revision) {}
    ~Block() { encode_game_closed(block_->bytes()); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    void write(const TelemetrySample& sample) {
        encode_telemetry_block(sample, block_->bytes(), revision_);
        tick();
    }

    // One rendered frame.
    void tick() {
        const auto now = Clock::now();
        const auto step = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - last_frame_).count());
        last_frame_ = now;
        clock_.render_time += step;
        clock_.simulation_time += step;
        if (!clock_.paused) clock_.paused_simulation_time += step;
        encode_plugin_clock(clock_, block_->bytes());
    }

    void set_paused(bool paused) { clock_.paused = paused; }

private:
    using Clock = std::chrono::steady_clock;

    std::unique_ptr<platform::SharedMemoryBlock> block_;
    std::uint32_t revision_;
    PluginClock clock_;
    // The clocks start above 0: a plugin's first frame has already been counted when it publishes.
    Clock::time_point last_frame_ = Clock::now() - std::chrono::milliseconds(16);
};

// Standard input read by a thread of its own, so that the main thread can notice a stop request
// while no input comes. The thread is left blocked in its read at the end.
class InputChunks {
public:
    InputChunks() {
        std::thread([this] {
            // Line by line: a read of a whole buffer would wait for more than a line.
            char buffer[4096];
            while (std::fgets(buffer, sizeof buffer, stdin)) {
                std::lock_guard lock(mutex_);
                chunks_.emplace_back(buffer);
                arrived_.notify_all();
            }
            std::lock_guard lock(mutex_);
            ended_ = true;
            arrived_.notify_all();
        }).detach();
    }

    // The next chunk; an empty text at the end of the input, nothing when `wait` passed without.
    std::optional<std::string> next(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, wait, [this] { return !chunks_.empty() || ended_; });
        if (!chunks_.empty()) {
            std::string chunk = std::move(chunks_.front());
            chunks_.pop_front();
            return chunk;
        }
        if (ended_) return std::string();
        return std::nullopt;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::string> chunks_;
    bool ended_ = false;
};

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// One JSON object per line; each line is published at once and answered with "ok". Meanwhile the
// game renders on.
void run_json_feed(Block& block) {
    constexpr std::size_t kMaxLine = 64 * 1024;
    gamesim::FeedState state;
    block.write(state.sample);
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
        if (auto error = gamesim::apply_json_line(line, state)) {
            std::fprintf(stderr, "Zeile %ld übersprungen: %s\n", line_number, error->c_str());
            return;
        }
        block.set_paused(state.paused);
        block.write(state.sample);
        say("ok");
    };

    // Never destroyed: its thread may still be reading when the program ends.
    static InputChunks* const input = new InputChunks;
    while (!g_stop) {
        const std::optional<std::string> chunk = input->next(std::chrono::milliseconds(100));
        block.tick();
        if (!chunk) continue;
        if (chunk->empty()) {
            if (!pending.empty() || overlong) handle_line(pending);
            return;
        }
        pending += *chunk;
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

// Holds a block open as a second telemetry tool does, so that it outlives a game that dies.
int run_hold(const std::string& name) {
    const auto view = platform::open_shared_memory(name, TELEMETRY_BLOCK_SIZE);
    if (!view) {
        std::fprintf(stderr, "trelvik-gamesim: kein Block \"%s\" zum Offenhalten\n", name.c_str());
        return 1;
    }
    say("Block offen");
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

void usage(std::FILE* out) {
    std::fputs(
        "Aufruf: trelvik-gamesim [--name NAME] [--revision N] [--drive [--speedup F]] | [--name NAME] "
        "--hold\n"
        "Stellt den Telemetrie-Block des Spiels bereit (Standard-Name wie beim Spiel).\n"
        "  ohne --drive  liest JSON-Zeilen von stdin, schreibt jede sofort und antwortet \"ok\"\n"
        "                (Felder wie im Block, dazu \"paused\": true/false)\n"
        "  --drive       fährt Aufträge zwischen Hamburg und Frankfurt am Main, bis Strg+C\n"
        "  --speedup F   fährt F-mal so schnell (zum Vorführen)\n"
        "  --revision N  schreibt das Layout der Plugin-Revision N (Standard 12)\n"
        "  --hold        hält den Block eines laufenden Spiels offen, wie ein zweites\n"
        "                Telemetrie-Werkzeug, bis Strg+C\n",
        out);
}

// A whole number from first to last, or nothing.
std::optional<unsigned long> parse_whole(const std::string& text, unsigned long first, unsigned long last) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10)
        return std::nullopt;
    const unsigned long value = std::stoul(text);
    if (value < first || value > last) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = platform::telemetry_block_name();
    bool drive = false;
    bool hold = false;
    std::uint32_t revision = TELEMETRY_LAYOUT_REVISION;
    double speedup = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--name" && i + 1 < argc) {
            name = argv[++i];
        } else if (arg == "--drive") {
            drive = true;
        } else if (arg == "--hold") {
            hold = true;
        } else if (arg == "--revision" && i + 1 < argc) {
            const std::string value = argv[++i];
            const auto number = parse_whole(value, 0, 0xFFFFFFFFul);
            if (!number) {
                std::fprintf(stderr, "--revision braucht eine ganze Zahl ab 0, nicht \"%s\"\n",
                             value.c_str());
                return 2;
            }
            revision = static_cast<std::uint32_t>(*number);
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
    int code = 0;
    try {
        if (hold) {
            code = run_hold(name);
            std::fflush(stdout);
            std::_Exit(code);
        }
        Block block(name, revision);
        if (drive) {
            run_drive(block, speedup);
        } else {
            run_json_feed(block);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trelvik-gamesim: %s\n", e.what());
        code = 1;
    }
    // The input thread may sit in a read of stdin; a normal exit would wait for its stream's lock.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
