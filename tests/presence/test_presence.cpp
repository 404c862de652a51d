#include "presence/presence.h"

#include "platform/error.h"
#include "platform/ipc_socket.h"
#include "support/test_home.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr const char* APP_ID = "123456789012345678";

std::string header(std::uint32_t opcode, std::uint32_t length) {
    std::string bytes;
    for (std::uint32_t value : {opcode, length}) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>(value >> shift));
    }
    return bytes;
}

std::string frame_bytes(std::uint32_t opcode, const std::string& payload) {
    return header(opcode, static_cast<std::uint32_t>(payload.size())) + payload;
}

std::string temp_folder() {
    // Short on purpose: socket paths must fit into sun_path.
    char pattern[] = "/tmp/trelvik-ipc-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    return pattern;
}

// Stands in for the Discord client on a real Unix socket. A thread accepts one connection, reads
// the handshake and greets (READY by default); after join() the test thread speaks for it.
class FakeDiscord {
public:
    using Greeting = std::function<void(FakeDiscord&)>;

    static void ready(FakeDiscord& peer) {
        peer.send(1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1,"user":{"id":"1"}},"nonce":null})");
    }

    explicit FakeDiscord(Greeting greet = ready) : folder_(temp_folder()), path_(folder_ + "/discord-ipc-0") {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_, 4) != 0) {
            throw std::runtime_error("fake Discord cannot listen");
        }
        thread_ = std::thread([this, greet] {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 5000) != 1) return;
            connection_ = ::accept(listener_, nullptr, nullptr);
            if (connection_ < 0) return;
            handshake_ = read_frame(5s);
            if (handshake_) greet(*this);
        });
    }

    ~FakeDiscord() {
        join();
        if (connection_ >= 0) ::close(connection_);
        ::close(listener_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    std::optional<IpcFrame> handshake() {
        join();
        return handshake_;
    }

    void send_raw(const std::string& bytes) {
        ASSERT_EQ(::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    void send(std::uint32_t opcode, const std::string& payload) { send_raw(frame_bytes(opcode, payload)); }
    // Our writes then fail with EPIPE while reads still see no end.
    void stop_receiving() { ::shutdown(connection_, SHUT_RD); }
    void hang_up() {
        ::close(connection_);
        connection_ = -1;
    }

    // nullopt when nothing whole arrives in time or the client closed.
    std::optional<IpcFrame> read_frame(std::chrono::milliseconds wait) {
        const auto deadline = Clock::now() + wait;
        std::string head, payload;
        if (!read_exact(head, 8, deadline)) return std::nullopt;
        auto u32 = [&head](int at) {
            std::uint32_t value = 0;
            for (int i = 3; i >= 0; --i)
                value = value << 8 | static_cast<unsigned char>(head[at + i]);
            return value;
        };
        if (u32(4) > (1u << 20) || !read_exact(payload, u32(4), deadline)) return std::nullopt;
        return IpcFrame{u32(0), payload};
    }

private:
    bool read_exact(std::string& out, std::size_t size, Clock::time_point deadline) {
        while (out.size() < size) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd entry{connection_, POLLIN, 0};
            if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) != 1) return false;
            char chunk[4096];
            ssize_t got = ::recv(connection_, chunk, std::min(sizeof(chunk), size - out.size()), 0);
            if (got <= 0) return false;
            out.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }

    std::string folder_, path_;
    int listener_ = -1;
    int connection_ = -1;
    std::optional<IpcFrame> handshake_;
    std::thread thread_;
};

PresenceTiming timing(std::chrono::milliseconds send_interval = 0ms, std::chrono::milliseconds ready = 2s) {
    return {ready, send_interval};
}

std::shared_ptr<PresenceClient> connect_to(FakeDiscord& peer, PresenceTiming t = timing()) {
    auto client = std::make_shared<PresenceClient>(APP_ID, std::vector{peer.path()}, t);
    client->connect();
    peer.join();
    return client;
}

void show(PresenceClient& client, const std::string& state, const std::string& details = "Hamburg → Berlin") {
    client.update(state, details, "logo-hell", "ets2", "Trelvik Spedition", std::nullopt);
}

// The activity of a SET_ACTIVITY frame, or nullopt when the next frame is none.
std::optional<json> next_activity(FakeDiscord& peer, std::chrono::milliseconds wait = 1s) {
    auto frame = peer.read_frame(wait);
    if (!frame) return std::nullopt;
    EXPECT_EQ(frame->opcode, 1u);
    auto command = json::parse(frame->payload);
    EXPECT_EQ(command["cmd"], "SET_ACTIVITY");
    return command["args"].value("activity", json(nullptr));
}

std::vector<unsigned char> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// --- Frames ---------------------------------------------------------------------------------------

TEST(FrameCodec, EncodesOpcodeAndLengthLittleEndian) {
    EXPECT_EQ(encode_frame(IpcOpcode::ping, "ab"), bytes_of(header(3, 2) + "ab"));
    EXPECT_EQ(encode_frame(IpcOpcode::frame, std::string(300, 'x')),
              bytes_of(header(1, 300) + std::string(300, 'x')));
    EXPECT_NO_THROW(encode_frame(IpcOpcode::frame, std::string(MAX_IPC_PAYLOAD, 'x')));
    EXPECT_THROW(encode_frame(IpcOpcode::frame, std::string(MAX_IPC_PAYLOAD + 1, 'x')), Error);
}

TEST(FrameCodec, DecoderCutsStreamsIntoFrames) {
    const std::string ready = frame_bytes(1, R"({"evt":"READY"})");
    const std::string ping = frame_bytes(3, "{}");
    const std::string largest = frame_bytes(1, std::string(MAX_IPC_PAYLOAD, 'x'));
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::size_t> reads;  // sizes of the reads; the rest comes in a last one
        std::vector<IpcFrame> frames;
        bool rejected = false;
    };
    const std::vector<Case> cases{
        {"whole frame", ready, {}, {{1, R"({"evt":"READY"})"}}},
        {"byte by byte", ready, std::vector<std::size_t>(ready.size() - 1, 1), {{1, R"({"evt":"READY"})"}}},
        {"split inside the header", ready, {5}, {{1, R"({"evt":"READY"})"}}},
        {"split inside the payload", ready, {12}, {{1, R"({"evt":"READY"})"}}},
        {"two frames in one read", ready + ping, {}, {{1, R"({"evt":"READY"})"}, {3, "{}"}}},
        {"second frame split", ready + ping, {ready.size() + 3}, {{1, R"({"evt":"READY"})"}, {3, "{}"}}},
        {"empty payload", frame_bytes(4, ""), {}, {{4, ""}}},
        {"unknown opcode passes through", frame_bytes(77, "{}"), {}, {{77, "{}"}}},
        {"largest allowed length", largest, {1000}, {{1, std::string(MAX_IPC_PAYLOAD, 'x')}}},
        {"length one over the bound", header(1, MAX_IPC_PAYLOAD + 1), {}, {}, true},
        {"length 0xFFFFFFFF", header(1, 0xFFFFFFFF) + "abc", {}, {}, true},
        {"oversize after a good frame", ping + header(1, 1u << 20), {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDecoder decoder;
        std::vector<IpcFrame> frames;
        std::size_t at = 0;
        auto feed = [&](std::size_t size) {
            auto chunk = bytes_of(c.stream.substr(at, size));
            at += chunk.size();
            for (auto& frame : decoder.feed(chunk))
                frames.push_back(std::move(frame));
        };
        try {
            for (std::size_t size : c.reads)
                feed(size);
            feed(std::string::npos);
        } catch (const Error&) {
            EXPECT_TRUE(c.rejected);
            EXPECT_THROW(decoder.feed(bytes_of(ping)), Error);
            continue;
        }
        EXPECT_FALSE(c.rejected);
        EXPECT_EQ(frames, c.frames);
    }
}

// --- Endpoints ------------------------------------------------------------------------------------

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(IpcEndpoints, FoldersInOrderWithFlatpakAndSnapSubfolders) {
    struct Case {
        const char *xdg, *tmpdir, *tmp, *temp;
        std::vector<std::string> folders;
    };
    const std::vector<Case> cases{
        {"/run/user/1000", "/var/tmp/", "", "/tmp", {"/run/user/1000", "/var/tmp", "/tmp"}},
        {nullptr, nullptr, "/data/tmp", nullptr, {"/data/tmp", "/tmp"}},
        {nullptr, nullptr, nullptr, nullptr, {"/tmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folders.front());
        ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg), tmpdir("TMPDIR", c.tmpdir), tmp("TMP", c.tmp),
            temp("TEMP", c.temp);
        std::vector<std::string> expected;
        for (const auto& folder : c.folders) {
            for (const char* sub : {"/", "/app/com.discordapp.Discord/", "/snap.discord/"}) {
                for (int n = 0; n < 10; ++n)
                    expected.push_back(folder + sub + "discord-ipc-" + std::to_string(n));
            }
        }
        EXPECT_EQ(platform::discord_ipc_candidates(), expected);
    }
}

TEST(IpcEndpoints, SkipsMissingAndStaleSocketsForTheFirstListener) {
    FakeDiscord peer;
    // A socket file whose owner died: it exists but refuses connections.
    const std::string stale = peer.folder() + "/stale";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, stale.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);

    auto connection = platform::connect_discord_ipc({peer.folder() + "/missing", stale, peer.path()});
    ASSERT_TRUE(connection);
    const auto hello = bytes_of(frame_bytes(0, "{}"));
    ASSERT_EQ(connection->write_some(hello, 100ms), hello.size());
    auto received = peer.handshake();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->payload, "{}");
}

// --- Connecting -----------------------------------------------------------------------------------

TEST(PresenceConnect, HandshakesAndWaitsForReady) {
    FakeDiscord peer;
    auto client = connect_to(peer);
    auto handshake = peer.handshake();
    ASSERT_TRUE(handshake);
    EXPECT_EQ(handshake->opcode, 0u);
    EXPECT_EQ(handshake->payload, R"({"v":1,"client_id":"123456789012345678"})");
}

TEST(PresenceConnect, ReportsWhyItFailed) {
    struct Case {
        const char* name;
        std::optional<FakeDiscord::Greeting> peer;  // nullopt: nobody listens
        std::string message;                        // part of the error text
        std::chrono::milliseconds at_least{0};
    };
    const std::vector<Case> cases{
        {"no Discord running", std::nullopt, "Kein Discord-Client gefunden"},
        {"invalid client id",
         [](FakeDiscord& p) { p.send(2, R"({"code":4000,"message":"Invalid Client ID"})"); },
         "Invalid Client ID (Code 4000)"},
        {"close without reason", [](FakeDiscord& p) { p.send(2, "kaputt"); },
         "Discord lehnt die Anmeldung ab"},
        {"never answers", [](FakeDiscord&) {}, "Zeitüberschreitung nach 300 ms", 300ms},
        {"hangs up", [](FakeDiscord& p) { p.hang_up(); }, "Discord hat die Verbindung beendet"},
        {"garbage", [](FakeDiscord& p) { p.send_raw("HTTP/1.1 400 Bad Request\r\n\r\n"); }, "zu lang"},
        {"other frame then hangs up",
         [](FakeDiscord& p) {
             p.send(1, R"({"cmd":"DISPATCH","evt":"SOMETHING"})");
             p.hang_up();
         },
         "beendet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<FakeDiscord> peer;
        std::string endpoint = "/tmp/trelvik-no-such-folder/discord-ipc-0";
        if (c.peer) endpoint = peer.emplace(*c.peer).path();
        PresenceClient client(APP_ID, {endpoint}, timing(0ms, 300ms));
        const auto start = Clock::now();
        try {
            client.connect();
            ADD_FAILURE() << "connected";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        const auto took = Clock::now() - start;
        EXPECT_GE(took, c.at_least);
        EXPECT_LT(took, 2s);
        EXPECT_THROW(show(client, "Rang: 3"), Error);
    }
}

// --- Activities -----------------------------------------------------------------------------------

class PresenceOperations : public ::testing::Test {
protected:
    void TearDown() override {
        set_presence_client(nullptr);
        set_presence_endpoints({});
    }
};

TEST_F(PresenceOperations, SendsTheActivityAsGivenLeavingOutEmptyTexts) {
    FakeDiscord peer;
    set_presence_client(connect_to(peer));

    struct Case {
        const char* name;
        std::function<void()> call;
        json activity;  // null: sent without an activity
    };
    const std::string long_text(200, 'x'), long_umlauts = [] {
        std::string s;
        for (int i = 0; i < 200; ++i)
            s += "ä";
        return s;
    }();
    const std::vector<Case> cases{
        {"ETS2 with defaults",
         [] { rpc_update_safe("Rang: 3", "ETS2", "Hamburg → Berlin"); },
         {{"state", "Rang: 3"},
          {"details", "Hamburg → Berlin"},
          {"assets",
           {{"large_image", "logo-hell"}, {"large_text", "Trelvik Spedition"}, {"small_image", "ets2"}}}}},
        {"ATS overrides the small image",
         [] { rpc_update_safe("Rang: 3", "ATS", "", "logo-dunkel", "Firma", "eigenes", "Am Steuer"); },
         {{"state", "Rang: 3"},
          {"assets",
           {{"large_image", "logo-dunkel"},
            {"large_text", "Firma"},
            {"small_image", "ats"},
            {"small_text", "Am Steuer"}}}}},
        {"game names match exactly",
         [] { rpc_update_safe("Rang: 3", "ets2"); },
         {{"state", "Rang: 3"},
          {"assets", {{"large_image", "logo-hell"}, {"large_text", "Trelvik Spedition"}}}}},
        {"other game keeps the given small image",
         [] { rpc_update_safe("Im Menü", "--", "", "logo-hell", "", "pause"); },
         {{"state", "Im Menü"}, {"assets", {{"large_image", "logo-hell"}, {"small_image", "pause"}}}}},
        {"only the image",
         [] { rpc_update_safe("", "--", "", "logo-hell", ""); },
         {{"assets", {{"large_image", "logo-hell"}}}}},
        {"nothing to show", [] { rpc_update_safe("", "--", "", "", ""); }, nullptr},
        {"texts cut to what Discord takes",
         [&] { rpc_update_safe(long_text, "--", long_umlauts, "logo-hell", ""); },
         {{"state", std::string(128, 'x')},
          {"details", long_umlauts.substr(0, 256)},
          {"assets", {{"large_image", "logo-hell"}}}}},
    };
    std::set<std::string> nonces;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        auto frame = peer.read_frame(1s);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->opcode, 1u);
        auto command = json::parse(frame->payload);
        EXPECT_EQ(command["cmd"], "SET_ACTIVITY");
        EXPECT_EQ(command["args"]["pid"], ::getpid());
        EXPECT_EQ(command["args"].value("activity", json(nullptr)), c.activity);
        ASSERT_TRUE(command["nonce"].is_string());
        EXPECT_TRUE(nonces.insert(command["nonce"].get<std::string>()).second) << "nonce used twice";
    }
}

TEST_F(PresenceOperations, WithoutAClientUpdatesAreIgnored) {
    EXPECT_NO_THROW(rpc_update_safe("Rang: 3", "ETS2"));
    EXPECT_NO_THROW(close_presence());
}

TEST(PresenceUpdate, UnchangedActivitySendsNoFrame) {
    FakeDiscord peer;
    auto client = connect_to(peer);
    for (int i = 0; i < 5; ++i)
        show(*client, "Rang: 3");
    ASSERT_TRUE(next_activity(peer));
    EXPECT_FALSE(peer.read_frame(150ms)) << "repeated an unchanged activity";
}

TEST(PresenceUpdate, ChangesInsideTheWindowWaitAndOnlyTheNewestGoesOut) {
    constexpr auto window = 500ms;
    FakeDiscord peer;
    auto client = connect_to(peer, timing(window));

    auto sent_at = Clock::now();
    show(*client, "A");
    ASSERT_EQ(next_activity(peer).value()["state"], "A");
    show(*client, "B");
    show(*client, "C");
    EXPECT_FALSE(peer.read_frame(100ms)) << "sent inside the window";

    std::this_thread::sleep_until(sent_at + window + 50ms);
    sent_at = Clock::now();
    show(*client, "C");
    ASSERT_EQ(next_activity(peer).value()["state"], "C");
    EXPECT_FALSE(peer.read_frame(100ms));

    // A change undone before the window ends sends nothing.
    show(*client, "D");
    show(*client, "C");
    std::this_thread::sleep_until(sent_at + window + 50ms);
    show(*client, "C");
    EXPECT_FALSE(peer.read_frame(150ms)) << "resent the activity already shown";
}

TEST(PresenceUpdate, AnswersPingWithPongOfTheSamePayload) {
    FakeDiscord peer;
    auto client = connect_to(peer);
    peer.send(3, R"({"n":7})");
    show(*client, "Rang: 3");
    std::optional<IpcFrame> pong;
    while (auto frame = peer.read_frame(1s)) {
        if (frame->opcode == 4) {
            pong = frame;
            break;
        }
    }
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->payload, R"({"n":7})");
}

TEST(PresenceUpdate, BrokenPeerFailsFastAndStaysFailed) {
    struct Case {
        const char* name;
        std::function<void(FakeDiscord&)> fault;
        std::string message;
    };
    const std::vector<Case> cases{
        {"garbage", [](FakeDiscord& p) { p.send_raw("this is not a frame at all"); }, "zu lang"},
        {"huge length", [](FakeDiscord& p) { p.send_raw(header(1, 0xFFFFFFFF)); }, "zu lang"},
        {"closes mid-frame",
         [](FakeDiscord& p) {
             p.send_raw(header(1, 100) + R"({"cmd":)");
             p.hang_up();
         },
         "beendet"},
        {"hangs up", [](FakeDiscord& p) { p.hang_up(); }, "beendet"},
        {"stops receiving", [](FakeDiscord& p) { p.stop_receiving(); }, "Senden fehlgeschlagen"},
        {"sends CLOSE", [](FakeDiscord& p) { p.send(2, R"({"code":1000,"message":"Tschüss"})"); }, "Tschüss"},
        {"not JSON", [](FakeDiscord& p) { p.send(1, "kein JSON"); }, "unlesbare"},
        {"JSON but no object", [](FakeDiscord& p) { p.send(1, "[1,2]"); }, "unlesbare"},
        {"unknown opcode", [](FakeDiscord& p) { p.send(9, "{}"); }, "Opcode 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDiscord peer;
        auto client = connect_to(peer);
        c.fault(peer);

        std::optional<std::string> error;
        const auto give_up = Clock::now() + 2s;
        for (int i = 0; !error && Clock::now() < give_up; ++i) {
            const auto start = Clock::now();
            try {
                show(*client, "Rang " + std::to_string(i));
            } catch (const Error& e) {
                error = e.what();
            }
            EXPECT_LT(Clock::now() - start, 200ms);
        }
        ASSERT_TRUE(error) << "never noticed the fault";
        EXPECT_NE(error->find(c.message), std::string::npos) << *error;
        EXPECT_THROW(show(*client, "danach"), Error);
        EXPECT_NO_THROW(client->close());
    }
}

TEST(PresenceUpdate, PeerThatStopsReadingNeverStallsTheCaller) {
    FakeDiscord peer;
    auto client = connect_to(peer);
    const std::string details(120, 'd');
    auto slowest = Clock::duration::zero();
    bool broken = false;
    const auto give_up = Clock::now() + 20s;
    for (int i = 0; !broken && Clock::now() < give_up; ++i) {
        const auto start = Clock::now();
        try {
            show(*client, "Fahrt " + std::to_string(i), details);
        } catch (const Error&) {
            broken = true;
        }
        slowest = std::max(slowest, Clock::now() - start);
    }
    EXPECT_TRUE(broken) << "a full socket buffer was never reported";
    EXPECT_LT(slowest, 200ms);
    EXPECT_THROW(show(*client, "danach"), Error);
}

// --- The program's operations ---------------------------------------------------------------------

class DiscordInit : public test::TestHome {
protected:
    void TearDown() override {
        set_presence_client(nullptr);
        set_presence_endpoints({});
        TestHome::TearDown();
    }
};

TEST_F(DiscordInit, WithoutDiscordLogsOneWarningAndLeavesNoClient) {
    set_presence_endpoints({(home / "discord-ipc-0").string()});
    discord_init();
    EXPECT_EQ(
        test::log_messages(),
        std::vector<std::string>{"[WARNUNG] Discord RPC nicht verfügbar: Kein Discord-Client gefunden"});
    EXPECT_EQ(presence_client(), nullptr);
    EXPECT_NO_THROW(rpc_update_safe("Rang: 3", "ETS2"));
}

TEST_F(DiscordInit, ConnectsWithTheApplicationIdPublishesAndClosesOnQuit) {
    FakeDiscord peer;
    set_presence_endpoints({peer.path()});
    discord_init();
    EXPECT_EQ(test::log_messages(), std::vector<std::string>{"[INFO] Discord Client verbunden ✅"});
    ASSERT_NE(presence_client(), nullptr);
    ASSERT_TRUE(peer.handshake());
    EXPECT_EQ(json::parse(peer.handshake()->payload)["client_id"], DISCORD_BOT_ID);

    close_presence();
    EXPECT_EQ(presence_client(), nullptr);
    auto goodbye = peer.read_frame(1s);
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->opcode, 2u);
    EXPECT_EQ(goodbye->payload, "{}");
}

TEST_F(DiscordInit, RefusedActivityIsLoggedAndTheConnectionStays) {
    FakeDiscord peer;
    auto client = connect_to(peer);
    show(*client, "R");
    ASSERT_TRUE(next_activity(peer));
    peer.send(
        1,
        R"({"cmd":"SET_ACTIVITY","evt":"ERROR","data":{"code":4000,"message":"state too short"},"nonce":"1"})");
    show(*client, "R");
    show(*client, "Rang: 3");
    ASSERT_EQ(next_activity(peer).value()["state"], "Rang: 3");
    EXPECT_EQ(test::log_messages(),
              std::vector<std::string>{"[WARNUNG] Discord lehnt die Aktivität ab: state too short"});
}

TEST_F(DiscordInit, StartReturnsAtOnceAndConnectsInTheBackground) {
    FakeDiscord peer([](FakeDiscord& p) {
        std::this_thread::sleep_for(300ms);
        FakeDiscord::ready(p);
    });
    set_presence_endpoints({peer.path()});
    const auto start = Clock::now();
    start_discord_rpc();
    EXPECT_LT(Clock::now() - start, 100ms);

    const auto give_up = Clock::now() + 5s;
    while (test::log_messages().empty() && Clock::now() < give_up)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(test::log_messages(), std::vector<std::string>{"[INFO] Discord Client verbunden ✅"});
    EXPECT_NE(presence_client(), nullptr);
}

}  // namespace
}  // namespace trelvik
