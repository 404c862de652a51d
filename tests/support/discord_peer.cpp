#include "support/discord_peer.h"

#include <utility>

namespace trelvik::test {
namespace {

std::uint32_t u32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::string frame_bytes(std::uint32_t opcode, const std::string& payload) {
    std::string frame;
    for (std::uint32_t value : {opcode, static_cast<std::uint32_t>(payload.size())}) {
        for (int shift = 0; shift < 32; shift += 8)
            frame.push_back(static_cast<char>(value >> shift));
    }
    return frame + payload;
}

}  // namespace

DiscordPeer::DiscordPeer(std::string endpoint, std::function<void(const Frame&)> seen)
    : DiscordPeer(std::move(endpoint), Options{std::move(seen), {}}) {}

DiscordPeer::DiscordPeer(std::string endpoint, Options options)
    : endpoint_(std::move(endpoint)), options_(std::move(options)) {
    listening_ = listen();
    thread_ = std::thread([this] { serve(); });
}

DiscordPeer::~DiscordPeer() {
    {
        std::lock_guard lock(gate_mutex_);
        stop_ = true;
    }
    gate_.notify_all();
    wake();
    thread_.join();
    close_listener();
}

std::vector<DiscordPeer::Frame> DiscordPeer::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

void DiscordPeer::ready(DiscordPeer& peer) {
    peer.send(1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");
}

bool DiscordPeer::send(std::uint32_t opcode, const std::string& payload) {
    return send_raw(frame_bytes(opcode, payload));
}

bool DiscordPeer::send_raw(const std::string& bytes) {
    std::lock_guard lock(send_mutex_);
    return write_all(bytes);
}

void DiscordPeer::wait_for_release() {
    std::unique_lock lock(gate_mutex_);
    gate_.wait(lock, [this] { return released_ || stop_; });
}

void DiscordPeer::release() {
    {
        std::lock_guard lock(gate_mutex_);
        released_ = true;
    }
    gate_.notify_all();
}

void DiscordPeer::stop_reading() {
    {
        std::lock_guard lock(io_mutex_);
        reading_stopped_ = true;
    }
    wake();
}

bool DiscordPeer::reading_stopped() {
    std::lock_guard lock(io_mutex_);
    return reading_stopped_;
}

void DiscordPeer::talk(const std::function<bool(std::string&)>& receive) {
    std::string pending;
    while (!stop_) {
        std::string chunk;
        if (!receive(chunk)) return;
        pending += chunk;
        while (pending.size() >= 8) {
            const std::uint32_t opcode = u32(pending, 0), length = u32(pending, 4);
            if (pending.size() < 8 + std::size_t{length}) break;
            std::string payload = pending.substr(8, length);
            pending.erase(0, 8 + std::size_t{length});
            Frame frame{opcode, payload, nlohmann::json::parse(payload, nullptr, false)};
            {
                std::lock_guard lock(mutex_);
                frames_.push_back(frame);
            }
            if (options_.seen) options_.seen(frame);
            if (opcode == 2) return;
            if (opcode == 0) {
                options_.greet ? options_.greet(*this) : ready(*this);
            } else if (opcode == 3) {
                send(4, payload);
            } else if (frame.body.is_object() && frame.body.value("cmd", "") == "SET_ACTIVITY") {
                send(1, nlohmann::json{{"cmd", "SET_ACTIVITY"},
                                       {"nonce", frame.body.value("nonce", nlohmann::json())},
                                       {"evt", nullptr},
                                       {"data", nlohmann::json::object()}}
                            .dump());
            }
        }
    }
}

}  // namespace trelvik::test
