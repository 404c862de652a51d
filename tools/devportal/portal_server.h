#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/build_config.h"

namespace trelvik::devportal {

using Json = nlohmann::ordered_json;

struct Options {
    std::string db_path;  // SQLite file; created when missing
    int port = 8765;      // 0 = any free port (tests)
    std::string latest_version = build::VERSION;  // the program is up to date
    bool log_requests = false;  // one line per request on stdout: method, path, status, client (never bodies)
    // HTTPS with this certificate (PEM, may hold the chain) and its private key; plain HTTP when both
    // are empty. The program checks the certificate: it must name 127.0.0.1 and be trusted.
    std::string tls_cert{};
    std::string tls_key{};
};

struct Member {
    std::string steam_id;
    std::string api_key;
    Json rank;
    long long uid = 0;
};

// The project's reference portal: answers the program's portal endpoints on 127.0.0.1 from a SQLite
// file. All members are safe to call from any thread while it serves.
class PortalServer {
public:
    // Opens or creates the database; seeds a demo member with trucks when it has no member. Throws
    // std::runtime_error for a TLS certificate or key that cannot be used.
    explicit PortalServer(Options options);
    ~PortalServer();
    PortalServer(const PortalServer&) = delete;
    PortalServer& operator=(const PortalServer&) = delete;

    // Binds 127.0.0.1 and serves on a background thread; returns the port. Throws std::runtime_error
    // when the port cannot be bound. Ignores SIGPIPE for the whole process: a client that hangs up
    // must not end it.
    int start();
    void stop();
    std::string base_url() const;  // "http://127.0.0.1:<port>", with TLS "https://…"

    // A new member with a fresh random API key and the next uID. Throws std::invalid_argument for an
    // empty or already known steam_id.
    Member add_member(const std::string& steam_id, const Json& rank);
    std::vector<Member> members() const;

    // Picture URLs that start with "/" are answered as absolute URLs on this server. Throws
    // std::invalid_argument when uid is no member or the record is not an object.
    void add_truck(long long uid, const Json& truck_record);

    void set_latest_version(const std::string& version);

    long long job_count() const;
    // The stored job record: taskID, uID, steam_id, received and the task's members with the JSON types
    // they arrived with.
    std::optional<Json> job(long long task_id) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace trelvik::devportal
