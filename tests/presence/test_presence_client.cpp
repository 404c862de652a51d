// The Discord IPC client against a peer on a Unix socket: frames, endpoints, connecting, updates.
#include "presence/presence_client.h"

#include "platform/error.h"
#include "platform/ipc_socket.h"
#include "presence/sent_frames.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace trelvik {
namespace {

using namespace std::chrono_literals;
using namespace test;
using Clock = std::chrono::steady_clock;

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
    Peer peer(Peer::unique_endpoint());
    // A socket file whose owner died: it exists but refuses connections.
    const std::string stale = peer.endpoint() + "-stale";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, stale.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    struct Unlink {
        std::string path;
        ~Unlink() { ::unlink(path.c_str()); }
    } unlink_stale{stale};

    auto connection = platform::connect_discord_ipc({peer.endpoint() + "-missing", stale, peer.endpoint()});
    ASSERT_TRUE(connection);
    const auto hello = bytes_of(frame_bytes(0, "{}"));
    ASSERT_EQ(connection->write_some(hello, 100ms), hello.size());
    ASSERT_TRUE(test::eventually([&] { return !peer.frames().empty(); }, 5s));
    EXPECT_EQ(peer.frames()[0].payload, "{}");
}

// --- Connecting -----------------------------------------------------------------------------------

TEST(PresenceConnect, HandshakesAndWaitsForReady) {
    Peer peer(Peer::unique_endpoint());
    auto client = connect_to(peer);
    const auto frames = peer.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].opcode, 0u);
    EXPECT_EQ(frames[0].payload, R"({"v":1,"client_id":"123456789012345678"})");
}

TEST(PresenceConnect, ReportsWhyItFailed) {
    struct Case {
        const char* name;
        std::optional<Greeting> peer;  // nullopt: nobody listens
        std::string message;           // part of the error text
        std::chrono::milliseconds at_least{0};
    };
    const std::vector<Case> cases{
        {"no Discord running", std::nullopt, "Kein Discord-Client gefunden"},
        {"invalid client id", [](Peer& p) { p.send(2, R"({"code":4000,"message":"Invalid Client ID"})"); },
         "Invalid Client ID (Code 4000)"},
        {"close without reason", [](Peer& p) { p.send(2, "kaputt"); }, "Discord lehnt die Anmeldung ab"},
        {"never answers", [](Peer&) {}, "Zeitüberschreitung nach 300 ms", 300ms},
        {"hangs up", [](Peer& p) { p.hang_up(); }, "Discord hat die Verbindung beendet"},
        {"garbage", [](Peer& p) { p.send_raw("HTTP/1.1 400 Bad Request\r\n\r\n"); }, "zu lang"},
        {"other frame then hangs up",
         [](Peer& p) {
             p.send(1, R"({"cmd":"DISPATCH","evt":"SOMETHING"})");
             p.hang_up();
         },
         "beendet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Peer> peer;
        std::string endpoint = "/tmp/trelvik-no-such-folder/discord-ipc-0";
        if (c.peer) endpoint = peer.emplace(Peer::unique_endpoint(), Peer::Options{{}, *c.peer}).endpoint();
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

TEST(PresenceUpdate, UnchangedActivitySendsNoFrame) {
    Peer peer(Peer::unique_endpoint());
    auto client = connect_to(peer);
    Sent sent(peer);
    for (int i = 0; i < 5; ++i)
        show(*client, "Rang: 3");
    EXPECT_EQ(states(sent.until_pong([&] { show(*client, "Rang: 3"); })),
              std::vector<std::string>{"Rang: 3"});
    EXPECT_EQ(states(sent.until_close(*client)), std::vector<std::string>{})
        << "repeated an unchanged activity";
}

TEST(PresenceUpdate, ChangesInsideTheWindowWaitAndOnlyTheNewestGoesOut) {
    constexpr auto window = 4s;
    Peer peer(Peer::unique_endpoint());
    auto now = Clock::now();
    auto client = connect_to(peer, timing(window), {[&] { return now; }});
    Sent sent(peer);
    using States = std::vector<std::string>;

    show(*client, "A");
    show(*client, "B");
    show(*client, "C");
    EXPECT_EQ(states(sent.until_pong([&] { show(*client, "C"); })), States{"A"});

    now += window - 1ms;
    show(*client, "C");
    EXPECT_EQ(states(sent.until_pong([&] { show(*client, "C"); })), States{}) << "sent inside the window";

    now += 1ms;
    show(*client, "C");
    EXPECT_EQ(states(sent.until_pong([&] { show(*client, "C"); })), States{"C"});

    // A change undone before the window ends sends nothing.
    show(*client, "D");
    show(*client, "C");
    now += window;
    show(*client, "C");
    EXPECT_EQ(states(sent.until_close(*client)), States{}) << "resent the activity already shown";
}

TEST(PresenceUpdate, AnswersPingWithPongOfTheSamePayload) {
    Peer peer(Peer::unique_endpoint());
    auto client = connect_to(peer);
    ASSERT_TRUE(peer.send(3, R"({"n":7})"));
    show(*client, "Rang: 3");
    const auto is_pong = [](const Frame& f) { return f.opcode == 4; };
    ASSERT_TRUE(test::eventually(
        [&] {
            const auto frames = peer.frames();
            return std::any_of(frames.begin(), frames.end(), is_pong);
        },
        5s));
    const auto frames = peer.frames();
    EXPECT_EQ(std::find_if(frames.begin(), frames.end(), is_pong)->payload, R"({"n":7})");
}

TEST(PresenceUpdate, BrokenPeerFailsFastAndStaysFailed) {
    struct Case {
        const char* name;
        std::function<void(Peer&)> fault;
        std::string message;
    };
    const std::vector<Case> cases{
        {"garbage", [](Peer& p) { p.send_raw("this is not a frame at all"); }, "zu lang"},
        {"huge length", [](Peer& p) { p.send_raw(header(1, 0xFFFFFFFF)); }, "zu lang"},
        {"closes mid-frame",
         [](Peer& p) {
             p.send_raw(header(1, 100) + R"({"cmd":)");
             p.hang_up();
         },
         "beendet"},
        {"hangs up", [](Peer& p) { p.hang_up(); }, "beendet"},
        {"stops receiving", [](Peer& p) { p.stop_receiving(); }, "Senden fehlgeschlagen"},
        {"sends CLOSE", [](Peer& p) { p.send(2, R"({"code":1000,"message":"Tschüss"})"); }, "Tschüss"},
        {"not JSON", [](Peer& p) { p.send(1, "kein JSON"); }, "unlesbare"},
        {"JSON but no object", [](Peer& p) { p.send(1, "[1,2]"); }, "unlesbare"},
        {"unknown opcode", [](Peer& p) { p.send(9, "{}"); }, "Opcode 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer(Peer::unique_endpoint());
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
    Peer peer(Peer::unique_endpoint());
    auto client = connect_to(peer);
    peer.stop_reading();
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

}  // namespace
}  // namespace trelvik
