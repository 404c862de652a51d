// bench_credential_read [--reads N]: what one read of the API key from the user's credential store
// costs (the Secret Service over D-Bus on Linux, the credential manager's CredReadW on Windows), and
// whether the store announces changes: where it does, an upload reads the key only after one.
// Writes a key of its own under the program's name first and removes it again at the end; run it in
// a session of its own (scripts/test-session.sh, or a Wine prefix of its own).
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "bench_support.h"
#include "platform/credentials.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int reads = 1000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reads") == 0 && i + 1 < argc) {
            reads = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_credential_read [--reads N]\n");
            return 2;
        }
    }
    using trelvik::bench::Clock;
    try {
        auto& store = trelvik::platform::credential_store();
        if (store.read()) {
            std::fprintf(stderr, "bench_credential_read: the store holds a key already; it stays untouched\n");
            return 3;
        }
        store.write("bench-key-0123456789abcdef");
        std::vector<std::int64_t> samples;
        samples.reserve(static_cast<std::size_t>(reads));
        for (int i = 0; i < reads; ++i) {
            const auto start = Clock::now();
            const auto key = store.read();
            samples.push_back(trelvik::bench::elapsed_ns(start, Clock::now()));
            if (!key) throw std::runtime_error("the key just written is not there");
        }
        store.remove();
        std::printf("credential store read, %d reads; the store %s changes\n", reads,
                    store.changes() ? "announces" : "does not announce");
        trelvik::bench::print_summary("credential_read", trelvik::bench::summarise(std::move(samples)));
        trelvik::bench::print_figure("credential_read.announces_changes", store.changes() ? 1 : 0, "bool");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_credential_read: %s\n", e.what());
        return 1;
    }
    return 0;
}
