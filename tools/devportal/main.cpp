// trelvik-devportal: the reference portal as a program, for development and demos.

#include <pthread.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "devportal/portal_server.h"

namespace {

constexpr const char* kUsage =
    "Usage: trelvik-devportal [--port N] [--db PATH] [--latest-version V] [--tls-cert FILE --tls-key FILE]\n"
    "                         [--quiet]\n"
    "  --port N             port on 127.0.0.1 (default 8765, 0 = any free port)\n"
    "  --db PATH            SQLite file, created and seeded when missing (default devportal.sqlite)\n"
    "  --latest-version V   version the update check announces (default: the program's own)\n"
    "  --tls-cert FILE      serve HTTPS with this PEM certificate (it must name 127.0.0.1)\n"
    "  --tls-key FILE       the certificate's PEM private key\n"
    "  --quiet              no line per request\n";

bool parse_port(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(text);
    return port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace trelvik::devportal;
    Options options;
    options.db_path = "devportal.sqlite";
    options.log_requests = true;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--quiet") {
            options.log_requests = false;
        } else if (arg == "--port" && has_value) {
            if (!parse_port(argv[++i], options.port)) {
                std::cerr << "trelvik-devportal: not a port: " << argv[i] << "\n";
                return 2;
            }
        } else if (arg == "--db" && has_value) {
            options.db_path = argv[++i];
        } else if (arg == "--latest-version" && has_value) {
            options.latest_version = argv[++i];
        } else if (arg == "--tls-cert" && has_value) {
            options.tls_cert = argv[++i];
        } else if (arg == "--tls-key" && has_value) {
            options.tls_key = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "trelvik-devportal: unknown or incomplete option: " << arg << "\n" << kUsage;
            return 2;
        }
    }

    if (options.tls_cert.empty() != options.tls_key.empty()) {
        std::cerr << "trelvik-devportal: --tls-cert and --tls-key go together\n" << kUsage;
        return 2;
    }

    // Blocked before the server's threads exist, so they inherit the mask and only sigwait sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        PortalServer server(options);
        server.start();
        std::cout << "Trelvik reference portal on " << server.base_url() << "\n"
                  << "Database: " << options.db_path << "\n";
        const std::vector<Member> members = server.members();
        if (!members.empty()) {
            const Member& demo = members.front();
            // Only a hint of the key: the full key stays in the database.
            std::cout << "Demo member: Steam ID " << demo.steam_id << ", uID " << demo.uid << ", rank "
                      << demo.rank.dump() << ", API key " << demo.api_key.substr(0, 4) << "…\n";
        }
        std::cout << "Latest version: " << options.latest_version << "\nCtrl+C stops." << std::endl;

        int signal = 0;
        sigwait(&stop_signals, &signal);
        std::cout << "Stopping." << std::endl;
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "trelvik-devportal: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
