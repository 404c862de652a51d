#include "devportal/portal_store.h"

#include <sqlite3.h>

#include <array>
#include <stdexcept>

namespace trelvik::devportal {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS members (
    uid      INTEGER PRIMARY KEY,
    steam_id TEXT NOT NULL UNIQUE,
    api_key  TEXT NOT NULL UNIQUE,
    rank     TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS trucks (
    id     INTEGER PRIMARY KEY AUTOINCREMENT,
    uid    INTEGER NOT NULL REFERENCES members(uid),
    record TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS jobs (
    task_id   INTEGER PRIMARY KEY AUTOINCREMENT,
    uid       INTEGER NOT NULL REFERENCES members(uid),
    steam_id  TEXT NOT NULL,
    received  TEXT NOT NULL,
    game      TEXT NOT NULL,
    city      TEXT NOT NULL,
    dest_city TEXT NOT NULL,
    cargo     TEXT NOT NULL,
    distance  TEXT NOT NULL,
    time      TEXT NOT NULL,
    kmh       TEXT NOT NULL,
    coord_x   TEXT NOT NULL,
    coord_y   TEXT NOT NULL
);
)sql";

// The task's members in the order of the jobs table's columns from game on, which is also the
// order of a job record.
constexpr std::array<const char*, 9> kTaskKeys = {"game", "city", "destCity", "cargo", "distance",
                                                  "time", "kmh",  "coordX",   "coordY"};

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error("SQLite: " + what + ": " + sqlite3_errmsg(db));
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text) {
        if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK)
            fail(db_, "bind");
        return *this;
    }
    Statement& bind(int index, long long value) {
        if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
        return *this;
    }

    // True while there is a row to read.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, "step");
    }

    long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : "";
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, "exec");
}

// Rolls back unless committed, so a throw half-way leaves the file as it was.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) { exec(db_, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        exec(db_, "COMMIT");
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

// Someone editing the file by hand may write a bare word where JSON text belongs; read it as a string
// rather than failing every request that touches the row.
Json from_db(const std::string& text) {
    Json value = Json::parse(text, nullptr, false);
    return value.is_discarded() ? Json(text) : value;
}

Member member_from_row(const Statement& row) {
    return Member{row.text(1), row.text(2), from_db(row.text(3)), row.integer(0)};
}

bool member_exists(sqlite3* db, long long uid) {
    Statement query(db, "SELECT 1 FROM members WHERE uid = ?1");
    return query.bind(1, uid).step();
}

bool steam_id_taken(sqlite3* db, const std::string& steam_id) {
    Statement query(db, "SELECT 1 FROM members WHERE steam_id = ?1");
    return query.bind(1, steam_id).step();
}

void insert_truck(sqlite3* db, long long uid, const Json& record) {
    Statement insert(db, "INSERT INTO trucks (uid, record) VALUES (?1, ?2)");
    insert.bind(1, uid).bind(2, record.dump()).step();
}

}  // namespace

Store::Store(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("SQLite: cannot open " + path + ": " + message);
    }
    try {
        // A developer may have the file open in sqlite3 at the same time.
        sqlite3_busy_timeout(db_, 5000);
        exec(db_, "PRAGMA foreign_keys = ON");
        exec(db_, kSchema);
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

Store::~Store() {
    sqlite3_close(db_);
}

bool Store::seed(const Member& member, const std::vector<Json>& trucks) {
    std::lock_guard lock(mutex_);
    // The write lock is taken before the check, so two portals starting on one new file seed once.
    Transaction transaction(db_);
    Statement any(db_, "SELECT 1 FROM members LIMIT 1");
    if (any.step()) return false;
    Statement insert(db_, "INSERT INTO members (uid, steam_id, api_key, rank) VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, member.uid)
        .bind(2, member.steam_id)
        .bind(3, member.api_key)
        .bind(4, member.rank.dump())
        .step();
    for (const Json& truck : trucks)
        insert_truck(db_, member.uid, truck);
    transaction.commit();
    return true;
}

Member Store::add_member(const std::string& steam_id, const Json& rank, const std::string& api_key) {
    const std::string rank_text =
        rank.dump();  // throws on text that is not UTF-8, before anything is written
    std::lock_guard lock(mutex_);
    if (steam_id_taken(db_, steam_id))
        throw std::invalid_argument("steam_id is already a member: " + steam_id);
    Statement insert(db_, "INSERT INTO members (steam_id, api_key, rank) VALUES (?1, ?2, ?3)");
    insert.bind(1, steam_id).bind(2, api_key).bind(3, rank_text).step();
    return Member{steam_id, api_key, rank, sqlite3_last_insert_rowid(db_)};
}

std::vector<Member> Store::members() const {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT uid, steam_id, api_key, rank FROM members ORDER BY uid");
    std::vector<Member> out;
    while (query.step())
        out.push_back(member_from_row(query));
    return out;
}

std::optional<Member> Store::find_member(const std::string& steam_id) const {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT uid, steam_id, api_key, rank FROM members WHERE steam_id = ?1");
    if (!query.bind(1, steam_id).step()) return std::nullopt;
    return member_from_row(query);
}

void Store::add_truck(long long uid, const Json& record) {
    std::lock_guard lock(mutex_);
    if (!member_exists(db_, uid)) throw std::invalid_argument("no member with uID " + std::to_string(uid));
    insert_truck(db_, uid, record);
}

std::vector<Json> Store::trucks(long long uid) const {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT record FROM trucks WHERE uid = ?1 ORDER BY id");
    query.bind(1, uid);
    std::vector<Json> out;
    while (query.step())
        out.push_back(from_db(query.text(0)));
    return out;
}

long long Store::add_job(long long uid, const Json& steam_id, const std::string& received, const Json& task) {
    std::lock_guard lock(mutex_);
    Statement insert(
        db_,
        "INSERT INTO jobs (uid, steam_id, received, game, city, dest_city, cargo, distance, time, "
        "kmh, coord_x, coord_y) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    insert.bind(1, uid).bind(2, steam_id.dump()).bind(3, received);
    int index = 4;
    for (const char* key : kTaskKeys)
        insert.bind(index++, task.at(key).dump());
    insert.step();
    return sqlite3_last_insert_rowid(db_);
}

long long Store::job_count() const {
    std::lock_guard lock(mutex_);
    Statement query(db_, "SELECT COUNT(*) FROM jobs");
    query.step();
    return query.integer(0);
}

std::optional<Json> Store::job(long long task_id) const {
    std::lock_guard lock(mutex_);
    Statement query(
        db_,
        "SELECT task_id, uid, steam_id, received, game, city, dest_city, cargo, distance, time, kmh, "
        "coord_x, coord_y FROM jobs WHERE task_id = ?1");
    if (!query.bind(1, task_id).step()) return std::nullopt;
    Json record = {{"taskID", query.integer(0)},
                   {"uID", query.integer(1)},
                   {"steam_id", from_db(query.text(2))},
                   {"received", query.text(3)}};
    int column = 4;
    for (const char* key : kTaskKeys)
        record[key] = from_db(query.text(column++));
    return record;
}

}  // namespace trelvik::devportal
