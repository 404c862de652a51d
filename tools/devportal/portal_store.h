#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devportal/portal_server.h"

struct sqlite3;

namespace trelvik::devportal {

// The portal's SQLite file behind one connection and one lock. Every JSON value (rank, truck
// records, job fields) is kept as its JSON text, so it comes back with the type it went in with.
class Store {
public:
    explicit Store(const std::string& path);  // throws std::runtime_error
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Inserts the member as uID 1 with its trucks, in one write transaction, when there is no member
    // yet. Returns whether it did.
    bool seed(const Member& member, const std::vector<Json>& trucks);

    Member add_member(const std::string& steam_id, const Json& rank, const std::string& api_key);
    std::vector<Member> members() const;
    std::optional<Member> find_member(const std::string& steam_id) const;

    void add_truck(long long uid, const Json& record);
    std::vector<Json> trucks(long long uid) const;

    // Stores the task's members (already checked) and returns the new task ID.
    long long add_job(long long uid, const Json& steam_id, const std::string& received, const Json& task);
    long long job_count() const;
    std::optional<Json> job(long long task_id) const;

private:
    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace trelvik::devportal
