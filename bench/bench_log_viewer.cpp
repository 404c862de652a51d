// bench_log_viewer [--refreshes N] [--size MIB]: the log window's refresh (LogWindow::update_log) on logs
// of 1, 10 and 50 MiB, with the file unchanged and after one appended line. A refresh that only looks
// for new bytes should cost the same whatever the log's size. TRELVIK_BENCH_TRACE=1 prints each refresh.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/app_paths.h"
#include "ui/log_viewer.h"

namespace {

using namespace trelvik;
using bench::Clock;

std::string log_line(long number) {
    static const char* const kMessages[] = {
        "[INFO] ####### Telemetrie Speicherung  ########",
        "[INFO] Gespeichert. Trucky AuftragsID: ",
        "[INFO] Telemetrie verbunden ✅ (ETS2)",
        "[WARNUNG] Upload fehlgeschlagen: Zeitüberschreitung nach 10 s, nächster Versuch folgt",
        "[INFO] ########################################",
    };
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[2024-05-%02ld %02ld:%02ld:%02ld] ", 1 + number / 86400 % 28,
                  number / 3600 % 24, number / 60 % 60, number % 60);
    return std::string(stamp) + kMessages[number % 5] + std::to_string(number) + "\n";
}

void write_log(const std::filesystem::path& file, std::size_t bytes, long& lines) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::string chunk;
    std::size_t written = 0;
    while (written < bytes) {
        chunk.clear();
        while (chunk.size() < 1 << 20 && written + chunk.size() < bytes)
            chunk += log_line(lines++);
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        written += chunk.size();
    }
}

void append_line(const std::filesystem::path& file, long& lines) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << log_line(lines++);
}

struct Timed {
    std::vector<std::int64_t> refresh;      // update_log() alone
    std::vector<std::int64_t> with_events;  // and the repaint and layout work it leaves to the event loop
};

// One refresh; the window's own timer is stopped so that only this loop refreshes.
void timed_refresh(QApplication& app, LogWindow& window, Timed& timed) {
    auto start = Clock::now();
    window.update_log();
    auto end = Clock::now();
    window.refresh_timer->stop();
    app.processEvents();
    auto settled = Clock::now();
    timed.refresh.push_back(bench::elapsed_ns(start, end));
    timed.with_events.push_back(bench::elapsed_ns(start, settled));
    if (std::getenv("TRELVIK_BENCH_TRACE")) {
        std::printf("  refresh %.1f us, with events %.1f us\n",
                    static_cast<double>(timed.refresh.back()) / 1e3,
                    static_cast<double>(timed.with_events.back()) / 1e3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int refreshes = 50;
    std::vector<int> sizes{1, 10, 50};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--refreshes") == 0 && i + 1 < argc) {
            refreshes = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            sizes = {std::max(1, std::atoi(argv[++i]))};
        } else {
            std::fprintf(stderr, "usage: bench_log_viewer [--refreshes N] [--size MIB]\n");
            return 2;
        }
    }

    bench::TempFolder home("trelvik-bench-log");
    RunContext context(home.path());
    setup_app_folders(context);
    bench::SilentPrompts prompts;
    QWidget main_window;

    std::printf("log window refresh, %d refreshes per case\n", refreshes);
    for (int mib : sizes) {
        // Named to sort after the run's own log, so that the window picks it as the newest.
        auto file = LOGS_FOLDER / ("log_zz_bench_" + std::to_string(mib) + "MiB.txt");
        long lines = 0;
        write_log(file, static_cast<std::size_t>(mib) << 20, lines);

        auto open_start = Clock::now();
        QWidget* shown = show_log_window(&main_window, prompts);
        auto open_end = Clock::now();
        auto* window = dynamic_cast<LogWindow*>(shown);
        if (!window || window->shown_file() != file) {
            std::fprintf(stderr, "the log window did not open %s\n", file.string().c_str());
            return 1;
        }
        window->refresh_timer->stop();
        for (int i = 0; i < 10; ++i)
            app.processEvents();
        const std::string key = "log_refresh." + std::to_string(mib) + "MiB";
        std::printf("%-44s %.1f ms\n", (key + " first load").c_str(),
                    static_cast<double>(bench::elapsed_ns(open_start, open_end)) / 1e6);
        bench::print_figure(key + ".first_load",
                            static_cast<double>(bench::elapsed_ns(open_start, open_end)) / 1e6, "ms");

        Timed unchanged, appended;
        for (int i = 0; i < refreshes; ++i)
            timed_refresh(app, *window, unchanged);
        for (int i = 0; i < refreshes; ++i) {
            append_line(file, lines);
            timed_refresh(app, *window, appended);
        }
        bench::print_summary(key + ".unchanged", bench::summarise(unchanged.refresh));
        bench::print_summary(key + ".unchanged.with_events", bench::summarise(unchanged.with_events));
        bench::print_summary(key + ".one_line_appended", bench::summarise(appended.refresh));
        bench::print_summary(key + ".one_line_appended.with_events", bench::summarise(appended.with_events));

        delete window;
        std::filesystem::remove(file);
    }
    return 0;
}
