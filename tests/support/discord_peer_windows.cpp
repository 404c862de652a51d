// clang-format off
#include <windows.h>
// clang-format on

#include <utility>

#include "support/discord_peer.h"

namespace trelvik::test {

struct DiscordPeer::Transport {
    HANDLE first = INVALID_HANDLE_VALUE;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    std::atomic<bool> hung_up{false};

    HANDLE new_instance(const std::string& endpoint) const {
        const std::wstring name(endpoint.begin(), endpoint.end());
        return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                64 * 1024, 64 * 1024, 0, nullptr);
    }
};

void DiscordPeer::DeleteTransport::operator()(Transport* transport) const {
    delete transport;
}

std::string DiscordPeer::unique_endpoint() {
    static std::atomic<int> counter{0};
    return "\\\\.\\pipe\\trelvik-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter++);
}

void DiscordPeer::hang_up() {
    transport_->hung_up = true;
}

// The first instance exists before the constructor returns, so a client may connect at once.
bool DiscordPeer::listen() {
    transport_.reset(new Transport);
    transport_->first = transport_->new_instance(endpoint_);
    return transport_->first != INVALID_HANDLE_VALUE;
}

void DiscordPeer::close_listener() {}

void DiscordPeer::wake() {}

// One pipe instance per client; each wait for a client gives up now and then to look at stop_.
void DiscordPeer::serve() {
    Transport& t = *transport_;
    while (!stop_ && listening_) {
        HANDLE pipe = t.first != INVALID_HANDLE_VALUE ? std::exchange(t.first, INVALID_HANDLE_VALUE)
                                                      : t.new_instance(endpoint_);
        if (pipe == INVALID_HANDLE_VALUE) return;
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        bool connected = ConnectNamedPipe(pipe, &overlapped) || GetLastError() == ERROR_PIPE_CONNECTED;
        if (!connected && GetLastError() == ERROR_IO_PENDING) {
            while (!stop_ && WaitForSingleObject(event, 100) == WAIT_TIMEOUT) {
            }
            DWORD ignored = 0;
            connected = !stop_ && GetOverlappedResult(pipe, &overlapped, &ignored, FALSE);
            if (!connected) {
                CancelIoEx(pipe, &overlapped);
                GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
            }
        }
        if (connected) {
            {
                std::lock_guard lock(send_mutex_);
                t.pipe = pipe;
                t.hung_up = false;
            }
            talk([&](std::string& chunk) {
                for (;;) {
                    if (stop_ || t.hung_up) return false;
                    DWORD available = 0;
                    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
                    if (available > 0 && !reading_stopped()) break;
                    Sleep(10);
                }
                char buffer[4096];
                OVERLAPPED read{};
                read.hEvent = event;
                ResetEvent(event);
                DWORD got = 0;
                if (!ReadFile(pipe, buffer, sizeof buffer, nullptr, &read) &&
                    GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA)
                    return false;
                if (!GetOverlappedResult(pipe, &read, &got, TRUE) && GetLastError() != ERROR_MORE_DATA)
                    return false;
                chunk.assign(buffer, got);
                return got > 0;
            });
            std::lock_guard lock(send_mutex_);
            t.pipe = INVALID_HANDLE_VALUE;
        }
        DisconnectNamedPipe(pipe);
        CloseHandle(event);
        CloseHandle(pipe);
    }
}

bool DiscordPeer::write_all(const std::string& bytes) {
    Transport& t = *transport_;
    if (t.pipe == INVALID_HANDLE_VALUE || t.hung_up) return false;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD written = 0;
    const bool done =
        (WriteFile(t.pipe, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped) ||
         GetLastError() == ERROR_IO_PENDING) &&
        GetOverlappedResult(t.pipe, &overlapped, &written, TRUE) && written == bytes.size();
    CloseHandle(event);
    return done;
}

}  // namespace trelvik::test
