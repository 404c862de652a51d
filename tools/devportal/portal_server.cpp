#include "devportal/portal_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "devportal/assets.h"
#include "devportal/portal_store.h"

namespace trelvik::devportal {
namespace {

constexpr std::size_t kMaxBody = 1024 * 1024;
constexpr std::size_t kMaxDrain = 8 * kMaxBody;
constexpr const char* kJson = "application/json";
constexpr const char* kHost = "127.0.0.1";
constexpr time_t kRequestWait = 20;  // seconds
constexpr std::size_t kWorkers = 64;

// Shuts the reading side of every connection this process accepted on port: a worker waiting for
// the connection's next request sees its end at once, while an answer being written still goes out.
void end_waits_for_requests(int port) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        const std::string name = entry.path().filename().string();
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t local_size = sizeof local;
        socklen_t peer_size = sizeof peer;
        // A listening socket has no peer; a client's own connection to the port has another local port.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
            continue;
        shutdown(fd, SHUT_RD);
    }
}

std::string random_api_key() {
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = device();
        for (int nibble = 0; nibble < 8; ++nibble, bits >>= 4)
            key += kHex[bits & 0xF];
    }
    return key;
}

// Compares every byte whatever the first difference, so the answer time says nothing about the key.
bool same_key(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// nlohmann copies nested values recursively, and ordered_json copies an object's members whenever the
// object grows, so a body nested a few hundred thousand levels deep would overflow the stack. No
// portal request nests more than a few levels.
bool nested_too_deep(std::string_view text) {
    constexpr int kMaxDepth = 64;
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The body as JSON, or a discarded value when it is not JSON or nested too deep to handle safely.
Json parse_body(const std::string& text) {
    if (nested_too_deep(text)) return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, false);
}

const Json* member_of(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The portal compares Steam IDs as text: a string as it is, a whole number in decimal.
std::optional<std::string> steam_id_text(const Json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
    return std::nullopt;
}

bool is_text(const Json* value) {
    return value && value->is_string();
}
bool is_number(const Json* value) {
    return value && value->is_number();
}

bool is_whole_number(const Json* value) {
    if (!is_number(value)) return false;
    if (value->is_number_integer()) return true;
    const double d = value->get<double>();
    return std::trunc(d) == d;
}

// The German reason the portal gives for a task it will not store, or none.
std::optional<std::string> refusal(const Json* task) {
    if (!task || !task->is_object()) return "Keine Auftragsdaten (task) übermittelt";
    const Json* game = member_of(*task, "game");
    if (!is_text(game) || (*game != "ETS2" && *game != "ATS"))
        return "Unbekanntes Spiel (game): erwartet ETS2 oder ATS";
    const Json* dest = member_of(*task, "destCity");
    if (!is_text(dest) || dest->get_ref<const std::string&>().empty()) return "Zielstadt (destCity) fehlt";
    if (!is_text(member_of(*task, "city"))) return "Startstadt (city) ist kein Text";
    if (!is_text(member_of(*task, "cargo"))) return "Fracht (cargo) ist kein Text";
    if (!is_number(member_of(*task, "distance"))) return "Entfernung (distance) ist keine Zahl";
    if (!is_number(member_of(*task, "coordX"))) return "Koordinate (coordX) ist keine Zahl";
    if (!is_number(member_of(*task, "coordY"))) return "Koordinate (coordY) ist keine Zahl";
    if (!is_whole_number(member_of(*task, "kmh"))) return "Geschwindigkeit (kmh) ist keine ganze Zahl";
    const Json* time = member_of(*task, "time");
    if (!is_text(time) && !(is_number(time) && time->get<double>() == 0))
        return "Zeitangabe (time) ist weder Text noch 0";
    return std::nullopt;
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding as PHP does it: '+' is a space, a broken %-escape stays as it is.
std::string form_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<std::string> form_field(std::string_view body, std::string_view name) {
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        if (form_decode(pair.substr(0, eq)) != name) continue;
        return eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    }
    return std::nullopt;
}

std::optional<long long> parse_integer(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// `lower` is in lower case.
bool starts_with_ci(std::string_view text, std::string_view lower) {
    if (text.size() < lower.size()) return false;
    for (std::size_t i = 0; i < lower.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) return false;
    return true;
}

bool equals_ci(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && starts_with_ci(text, lower);
}

enum class Body { read, too_large, too_large_unread, broken };

// Reads a request body of at most kMaxBody bytes, whether sent with a length, chunked, or not at all.
// A larger one is read on and dropped up to kMaxDrain, so the connection stays usable for the next
// request.
Body read_body(const httplib::Request& req, const httplib::ContentReader& reader, std::string& out) {
    if (req.has_header("Content-Length")) {
        const auto length = parse_integer(req.get_header_value("Content-Length"));
        if (!length || *length < 0) return Body::broken;
        if (static_cast<unsigned long long>(*length) > kMaxBody + kMaxDrain) return Body::too_large_unread;
    } else if (!equals_ci(req.get_header_value("Transfer-Encoding"), "chunked")) {
        // A request with neither a length nor chunks has no body; reading would wait for the client
        // to hang up.
        return Body::read;
    }
    std::size_t total = 0;
    const bool complete = reader([&](const char* data, std::size_t size) {
        total += size;
        if (total <= kMaxBody) out.append(data, size);
        return total <= kMaxBody + kMaxDrain;
    });
    if (total > kMaxBody) {
        out.clear();
        return complete ? Body::too_large : Body::too_large_unread;
    }
    return complete ? Body::read : Body::broken;
}

void answer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), kJson);
}

void answer_failed(httplib::Response& res, int status, const char* message) {
    answer(res, status, Json{{"status", "Failed"}, {"msg", message}});
}

void close_connection(const httplib::Request& req, httplib::Response& res) {
    // httplib says it itself when the client asked for it.
    if (req.get_header_value("Connection") != "close") res.set_header("Connection", "close");
}

// Whatever the body did, the answer for an unusable one; true when the handler can go on.
bool take_body(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
               std::string& body) {
    switch (read_body(req, reader, body)) {
        case Body::read:
            return true;
        case Body::too_large:
            answer_failed(res, 413, "Anfrage zu groß");
            return false;
        case Body::too_large_unread:
            // Part of the body is still on the wire; this connection cannot carry another request.
            close_connection(req, res);
            answer_failed(res, 413, "Anfrage zu groß");
            return false;
        case Body::broken:
            close_connection(req, res);
            answer_failed(res, 400, "Anfrage unvollständig");
            return false;
    }
    return false;
}

// Paths arrive URL-decoded and may hold control characters; the log gets them escaped.
std::string printable(const std::string& text) {
    if (text.empty()) return "-";
    std::string out;
    for (const unsigned char c : text) {
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

Json seed_truck(const char* name, const char* city, const char* picture, const char* plate) {
    return Json{{"name", name},
                {"city", city},
                {"bild", std::string("/Telemetry/images/") + picture},
                {"plate", std::string("/Telemetry/images/") + plate}};
}

// Plain HTTP, or HTTPS when a certificate and its key are given.
std::unique_ptr<httplib::Server> make_server(const Options& options) {
    if (options.tls_cert.empty() && options.tls_key.empty()) return std::make_unique<httplib::Server>();
    if (options.tls_cert.empty() || options.tls_key.empty())
        throw std::runtime_error("a TLS certificate needs its key, and a key its certificate");
    auto server = std::make_unique<httplib::SSLServer>(options.tls_cert.c_str(), options.tls_key.c_str());
    if (!server->is_valid())
        throw std::runtime_error("cannot use the TLS certificate " + options.tls_cert + " with the key " +
                                 options.tls_key);
    return server;
}

}  // namespace

struct PortalServer::Impl {
    explicit Impl(Options o)
        : options(std::move(o)),
          store(options.db_path),
          server(make_server(options)),
          http(*server),
          latest_version(options.latest_version) {}

    Options options;
    Store store;
    std::unique_ptr<httplib::Server> server;
    httplib::Server& http;
    std::thread thread;
    std::atomic<int> port{0};
    std::atomic<bool> listener_done{false};
    std::mutex lifecycle_mutex;
    mutable std::mutex version_mutex;
    std::string latest_version;
    std::mutex log_mutex;

    std::string base_url() const {
        return std::string(options.tls_cert.empty() ? "http://" : "https://") + kHost + ":" +
               std::to_string(port.load());
    }

    void routes();
    void auth(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
    void telemetry(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
    void trucks(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
};

void PortalServer::Impl::auth(const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
    std::string text;
    if (!take_body(req, res, reader, text)) return;
    const Json body = parse_body(text);
    const auto steam_id = steam_id_text(member_of(body, "steam_id"));
    const auto member = steam_id ? store.find_member(*steam_id) : std::nullopt;
    if (!member) {
        answer(res, 200, Json{{"status", "unknown"}, {"msg", "SteamID keinem Mitglied zugeordnet"}});
        return;
    }
    answer(
        res, 200,
        Json{{"status", "ok"}, {"api_key", member->api_key}, {"rank", member->rank}, {"uID", member->uid}});
}

void PortalServer::Impl::telemetry(const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
    std::string text;
    if (!take_body(req, res, reader, text)) return;
    const Json body = parse_body(text);
    if (body.is_discarded()) {
        answer_failed(res, 400, "Ungültiges JSON");
        return;
    }
    const Json* steam_id = member_of(body, "steam_id");
    const Json* key = member_of(body, "api_key");
    std::optional<Member> member;
    if (const auto id = steam_id_text(steam_id); id && key && key->is_string()) {
        member = store.find_member(*id);
        if (member && !same_key(member->api_key, key->get_ref<const std::string&>())) member.reset();
    }
    if (!member) {
        answer(res, 200, Json{{"status", "NOAUTH"}, {"steamID", steam_id ? *steam_id : Json()}});
        return;
    }
    const Json* task = member_of(body, "task");
    if (const auto reason = refusal(task)) {
        answer(res, 200, Json{{"status", "Failed"}, {"uID", member->uid}, {"msg", *reason}});
        return;
    }
    const long long task_id = store.add_job(member->uid, *steam_id, utc_now(), *task);
    answer(res, 200, Json{{"status", "OK"}, {"taskID", task_id}});
}

void PortalServer::Impl::trucks(const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) {
    std::string text;
    if (!take_body(req, res, reader, text)) return;
    Json list = Json::array();
    // Like PHP's $_POST: the field counts only in a form-encoded body.
    if (starts_with_ci(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded")) {
        const auto field = form_field(text, "uID");
        const auto uid = field ? parse_integer(*field) : std::nullopt;
        if (uid) {
            const std::string base = base_url();
            for (Json& truck : store.trucks(*uid)) {
                for (const char* picture : {"bild", "plate"}) {
                    auto it = truck.is_object() ? truck.find(picture) : truck.end();
                    if (it == truck.end() || !it->is_string()) continue;
                    const std::string& url = it->get_ref<const std::string&>();
                    if (url.starts_with('/') && !url.starts_with("//")) *it = base + url;
                }
                list.push_back(std::move(truck));
            }
        }
    }
    answer(res, 200, Json{{"trucks", std::move(list)}});
}

void PortalServer::Impl::routes() {
    using httplib::ContentReader;
    using httplib::Request;
    using httplib::Response;

    http.Post("/Telemetry/auth.php", [this](const Request& req, Response& res, const ContentReader& reader) {
        auth(req, res, reader);
    });
    http.Post("/Telemetry/telemetry.php",
              [this](const Request& req, Response& res, const ContentReader& reader) {
                  telemetry(req, res, reader);
              });
    http.Post("/Telemetry/trucks.php", [this](const Request& req, Response& res,
                                              const ContentReader& reader) { trucks(req, res, reader); });
    http.Get("/Telemetry/download/version.json", [this](const Request&, Response& res) {
        std::lock_guard lock(version_mutex);
        answer(res, 200, Json{{"latest_version", latest_version}});
    });
    const auto picture = [](const std::string& name, Response& res) {
        const auto bytes = find_asset(name);
        if (!bytes) {
            res.status = 404;
            return;
        }
        res.set_content(bytes->data(), bytes->size(), "image/png");
    };
    http.Get(R"(/Telemetry/images/([A-Za-z0-9_-]+\.png))",
             [picture](const Request& req, Response& res) { picture(req.matches[1].str(), res); });
    http.Get("/uploads/Logo/logohell.png",
             [picture](const Request&, Response& res) { picture("logohell.png", res); });

    // Other bodies are read under the same bound before the 404, so no path takes an unbounded one.
    const auto not_found = [](const Request& req, Response& res, const ContentReader& reader) {
        std::string ignored;
        if (take_body(req, res, reader, ignored)) res.status = 404;
    };
    http.Post(".*", not_found);
    http.Put(".*", not_found);
    http.Patch(".*", not_found);
    http.Delete(".*", not_found);
    http.set_payload_max_length(kMaxBody + kMaxDrain);

    http.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const char* message = res.status == 404   ? "Nicht gefunden"
                              : res.status == 413 ? "Anfrage zu groß"
                              : res.status < 500  ? "Ungültige Anfrage"
                                                  : "Interner Fehler";
        answer_failed(res, res.status, message);
        return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_exception_handler([](const Request& req, Response& res, std::exception_ptr error) {
        std::string what = "unknown exception";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        std::cerr << "devportal: " << printable(req.path) << " failed: " << what << std::endl;
        answer_failed(res, 500, "Interner Fehler");
    });
    if (options.log_requests) {
        http.set_logger([this](const Request& req, const Response& res) {
            // The client's address and port tell the connections apart.
            const std::string line = printable(req.method) + " " + printable(req.path) + " " +
                                     std::to_string(res.status) + " " + req.remote_addr + ":" +
                                     std::to_string(req.remote_port);
            std::lock_guard lock(log_mutex);
            std::cout << line << std::endl;
        });
    }
    // SO_REUSEADDR only: httplib's default SO_REUSEPORT would let a second portal share a busy port
    // instead of failing to start.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // httplib waits this long for every request of a connection, its first too. A company's web
    // server gives a client far more than a second or two to send it (nginx 60 s, Apache 20 s), and
    // a program under load may well take that; stop() does not wait for it (see stop()).
    http.set_keep_alive_timeout(kRequestWait);
    // Each open connection holds a worker while it waits: enough of them that waiting clients
    // never keep a new one out, as a web server's many workers would not.
    http.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // httplib closes a connection after five requests by default; a company portal keeps it for a
    // whole drive.
    http.set_keep_alive_max_count(100000);
}

PortalServer::PortalServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
    impl_->store.seed(Member{"76561199000000001", random_api_key(), "Fahrer", 1},
                      {seed_truck("Scania R 450", "Hamburg", "truck_scania.png", "plate_hamburg.png"),
                       seed_truck("Volvo FH16", "München", "truck_volvo.png", "plate_muenchen.png"),
                       seed_truck("MAN TGX", "Frankfurt am Main", "truck_man.png", "plate_frankfurt.png")});
    impl_->routes();
}

PortalServer::~PortalServer() {
    stop();
}

int PortalServer::start() {
    std::lock_guard lock(impl_->lifecycle_mutex);
    if (impl_->thread.joinable()) return impl_->port;
    std::signal(SIGPIPE, SIG_IGN);

    const int wanted = impl_->options.port;
    if (wanted < 0 || wanted > 65535)
        throw std::runtime_error("port out of range: " + std::to_string(wanted));
    const int port = wanted == 0 ? impl_->http.bind_to_any_port(kHost)
                                 : (impl_->http.bind_to_port(kHost, wanted) ? wanted : -1);
    if (port <= 0)
        throw std::runtime_error(std::string("cannot listen on ") + kHost + ":" + std::to_string(wanted));
    impl_->port = port;
    impl_->listener_done = false;
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->http.listen_after_bind();
        impl->listener_done = true;
    });
    // httplib's stop() does nothing until the listener runs; wait for it so start(); stop(); cannot hang.
    while (!impl_->http.is_running() && !impl_->listener_done)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!impl_->http.is_running() && impl_->listener_done) {
        impl_->thread.join();
        throw std::runtime_error("the portal stopped right after it started");
    }
    return port;
}

void PortalServer::stop() {
    std::lock_guard lock(impl_->lifecycle_mutex);
    if (!impl_->thread.joinable()) return;
    impl_->http.stop();
    // Nothing new is accepted now; the workers still waiting for a request end at once.
    end_waits_for_requests(impl_->port);
    impl_->thread.join();
}

std::string PortalServer::base_url() const {
    return impl_->base_url();
}

Member PortalServer::add_member(const std::string& steam_id, const Json& rank) {
    if (steam_id.empty()) throw std::invalid_argument("steam_id is empty");
    return impl_->store.add_member(steam_id, rank, random_api_key());
}

std::vector<Member> PortalServer::members() const {
    return impl_->store.members();
}

void PortalServer::add_truck(long long uid, const Json& truck_record) {
    if (!truck_record.is_object()) throw std::invalid_argument("a truck record is a JSON object");
    impl_->store.add_truck(uid, truck_record);
}

void PortalServer::set_latest_version(const std::string& version) {
    std::lock_guard lock(impl_->version_mutex);
    impl_->latest_version = version;
}

long long PortalServer::job_count() const {
    return impl_->store.job_count();
}

std::optional<Json> PortalServer::job(long long task_id) const {
    return impl_->store.job(task_id);
}

}  // namespace trelvik::devportal
