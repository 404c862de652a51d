#include "presence/presence_client.h"

#include "core/config.h"
#include "core/logger.h"
#include "platform/error.h"
#include "platform/ipc_socket.h"
#include "platform/utf8.h"

#include <array>

namespace trelvik {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t HEADER_SIZE = 8;
// update() runs on the UI thread; a peer that does not read must not stall it.
constexpr milliseconds WRITE_BUDGET{5};
// A peer that floods us gets read in slices so that one call stays short.
constexpr std::size_t MAX_DRAIN_BYTES = 4 * (HEADER_SIZE + MAX_IPC_PAYLOAD);
// Discord refuses the whole activity when one of its texts is longer.
constexpr std::size_t MAX_TEXT_CHARS = 128;

void put_u32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

std::uint32_t get_u32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Cuts at a character boundary so that the text stays UTF-8.
std::string clip(const std::string& text) {
    return text.substr(0, platform::utf8_prefix_length(text, MAX_TEXT_CHARS));
}

std::optional<std::string> clip(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    return clip(*text);
}

std::optional<std::string> non_empty(const std::optional<std::string>& key) {
    return key && !key->empty() ? key : std::nullopt;
}

// Game texts may carry broken UTF-8; a throwing dump() would take the connection down for it.
std::string to_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parse_object(const std::string& payload) {
    Json value = Json::parse(payload, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

std::string string_member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string describe(milliseconds duration) {
    if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

PresenceClient::Seams complete(PresenceClient::Seams seams) {
    if (!seams.now) seams.now = [] { return Clock::now(); };
    return seams;
}

milliseconds until(Clock::time_point deadline) {
    auto remaining = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    return remaining > milliseconds::zero() ? remaining : milliseconds::zero();
}

}  // namespace

std::vector<unsigned char> encode_frame(IpcOpcode opcode, std::string_view payload) {
    if (payload.size() > MAX_IPC_PAYLOAD) throw Error("Discord-Nachricht ist zu lang");
    std::vector<unsigned char> frame;
    frame.reserve(HEADER_SIZE + payload.size());
    put_u32(frame, static_cast<std::uint32_t>(opcode));
    put_u32(frame, static_cast<std::uint32_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

std::vector<IpcFrame> FrameDecoder::feed(std::span<const unsigned char> bytes) {
    if (failed_) throw Error("Discord-Verbindung: Datenstrom unlesbar");
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    std::vector<IpcFrame> frames;
    std::size_t offset = 0;
    while (buffer_.size() - offset >= HEADER_SIZE) {
        const std::uint32_t opcode = get_u32(buffer_.data() + offset);
        const std::uint32_t length = get_u32(buffer_.data() + offset + 4);
        if (length > MAX_IPC_PAYLOAD) {
            failed_ = true;
            buffer_.clear();
            throw Error("Discord-Verbindung: Nachricht zu lang (" + std::to_string(length) + " Bytes)");
        }
        if (buffer_.size() - offset - HEADER_SIZE < length) break;
        const auto* payload = reinterpret_cast<const char*>(buffer_.data() + offset + HEADER_SIZE);
        frames.push_back({opcode, std::string(payload, length)});
        offset += HEADER_SIZE + length;
    }
    // Once per call: erasing per frame would be quadratic for a burst of small frames.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
    return frames;
}

PresenceClient::PresenceClient(std::string application_id)
    : application_id_(std::move(application_id)), seams_(complete({})) {}

PresenceClient::PresenceClient(std::string application_id, std::vector<std::string> endpoints,
                               PresenceTiming timing, Seams seams)
    : application_id_(std::move(application_id)),
      endpoints_(std::move(endpoints)),
      timing_(timing),
      seams_(complete(std::move(seams))) {}

PresenceClient::~PresenceClient() = default;

void PresenceClient::connect() {
    connection_.reset();
    decoder_ = FrameDecoder();
    ready_ = false;
    broken_.reset();
    sent_.reset();
    pending_.reset();

    const auto deadline = Clock::now() + timing_.ready_timeout;
    try {
        connection_ =
            endpoints_ ? platform::connect_discord_ipc(*endpoints_) : platform::connect_discord_ipc();
        write_frame(IpcOpcode::handshake, to_text(Json{{"v", 1}, {"client_id", application_id_}}), deadline);
        std::array<unsigned char, 4096> buffer;
        while (!ready_) {
            const auto remaining = until(deadline);
            if (remaining == milliseconds::zero() || !connection_->wait_readable(remaining)) {
                throw Error("Discord antwortet nicht (Zeitüberschreitung nach " +
                            describe(timing_.ready_timeout) + ")");
            }
            const std::size_t got = connection_->read_some(buffer);
            for (const auto& frame : decoder_.feed({buffer.data(), got}))
                handle(frame, deadline);
        }
    } catch (...) {
        connection_.reset();
        throw;
    }
}

void PresenceClient::update(const std::string& state, const std::string& details,
                            const std::string& large_image, const std::optional<std::string>& small_image,
                            const std::string& large_text, const std::optional<std::string>& small_text) {
    if (broken_) throw Error(*broken_);
    if (!connection_) throw Error("Discord RPC ist nicht verbunden");

    Activity wanted{clip(state),      clip(details),          large_image,
                    clip(large_text), non_empty(small_image), clip(small_text)};
    const auto now = seams_.now();
    const auto write_deadline = Clock::now() + WRITE_BUDGET;
    try {
        drain(write_deadline);
        // A change that was undone before it went out needs no frame.
        if (sent_ == wanted) {
            pending_.reset();
        } else {
            pending_ = std::move(wanted);
        }
        if (pending_ && (!sent_ || now - sent_at_ >= timing_.send_interval)) {
            send_activity(*pending_, write_deadline);
            sent_ = std::move(pending_);
            pending_.reset();
            sent_at_ = now;
        }
    } catch (const std::exception& e) {
        break_connection(e.what());
    }
}

void PresenceClient::close() {
    if (!connection_) return;
    try {
        write_frame(IpcOpcode::close, "{}", Clock::now() + WRITE_BUDGET);
    } catch (...) {
        connection_.reset();
        throw;
    }
    connection_.reset();
}

void PresenceClient::write_frame(IpcOpcode opcode, const std::string& payload, Clock::time_point deadline) {
    const auto frame = encode_frame(opcode, payload);
    // A frame cut short leaves the stream out of step, so a slow peer costs the connection.
    if (connection_->write_some(frame, until(deadline)) < frame.size()) {
        throw Error("Discord nimmt keine Daten an (Zeitüberschreitung beim Senden)");
    }
}

void PresenceClient::drain(Clock::time_point write_deadline) {
    std::array<unsigned char, 16384> buffer;
    for (std::size_t total = 0; total < MAX_DRAIN_BYTES;) {
        const std::size_t got = connection_->read_some(buffer);
        if (got == 0) return;
        total += got;
        for (const auto& frame : decoder_.feed({buffer.data(), got}))
            handle(frame, write_deadline);
    }
}

void PresenceClient::handle(const IpcFrame& frame, Clock::time_point write_deadline) {
    switch (static_cast<IpcOpcode>(frame.opcode)) {
        case IpcOpcode::ping:
            write_frame(IpcOpcode::pong, frame.payload, write_deadline);
            return;
        case IpcOpcode::pong:
            return;
        case IpcOpcode::close: {
            const auto body = parse_object(frame.payload);
            const std::string message = body ? clip(string_member(*body, "message")) : std::string();
            std::string reason =
                ready_ ? "Discord hat die Verbindung geschlossen" : "Discord lehnt die Anmeldung ab";
            if (!message.empty()) reason += ": " + message;
            if (body && body->contains("code") && (*body)["code"].is_number_integer()) {
                reason += " (Code " + std::to_string((*body)["code"].get<long long>()) + ")";
            }
            throw Error(reason);
        }
        case IpcOpcode::frame: {
            const auto body = parse_object(frame.payload);
            if (!body) throw Error("Discord-Verbindung: unlesbare Antwort");
            const std::string event = string_member(*body, "evt");
            if (!ready_) {
                ready_ = string_member(*body, "cmd") == "DISPATCH" && event == "READY";
                return;
            }
            // A refused activity leaves the connection usable; the log tells the company why.
            if (event == "ERROR") {
                auto data = body->find("data");
                std::string message = data != body->end() && data->is_object()
                                          ? clip(string_member(*data, "message"))
                                          : std::string();
                create_logger("[WARNUNG] Discord lehnt die Aktivität ab: " +
                              (message.empty() ? std::string("ohne Begründung") : message));
            }
            return;
        }
        default:
            throw Error("Discord-Verbindung: unbekannte Nachricht (Opcode " + std::to_string(frame.opcode) +
                        ")");
    }
}

void PresenceClient::send_activity(const Activity& activity, Clock::time_point write_deadline) {
    auto put = [](Json& object, const char* key, const std::string& text) {
        if (!text.empty()) object[key] = text;
    };
    Json assets = Json::object();
    put(assets, "large_image", activity.large_image);
    put(assets, "large_text", activity.large_text);
    put(assets, "small_image", activity.small_image.value_or(""));
    put(assets, "small_text", activity.small_text.value_or(""));
    Json shown = Json::object();
    put(shown, "state", activity.state);
    put(shown, "details", activity.details);
    if (!assets.empty()) shown["assets"] = std::move(assets);

    Json args = Json::object();
    args["pid"] = platform::process_id();
    // Without an activity Discord clears the presence, which is what nothing to show means.
    if (!shown.empty()) args["activity"] = std::move(shown);
    Json command = Json::object();
    command["cmd"] = "SET_ACTIVITY";
    command["args"] = std::move(args);
    command["nonce"] = std::to_string(++nonce_);
    write_frame(IpcOpcode::frame, to_text(command), write_deadline);
}

void PresenceClient::break_connection(const std::string& reason) {
    broken_ = reason;
    connection_.reset();
    throw Error(reason);
}

}  // namespace trelvik
