#include "platform/ipc_socket.h"

#include "platform/error.h"
#include "platform/windows/wide_text.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <utility>

namespace trelvik::platform {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what, DWORD code) {
    if (code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_NO_DATA) {
        throw Error("Discord hat die Verbindung beendet");
    }
    throw Error(std::string("Discord-Verbindung: ") + what + " (Windows-Fehler " + std::to_string(code) +
                ")");
}

DWORD wait_ms(Clock::duration remaining) {
    if (remaining <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    return static_cast<DWORD>(std::min<long long>(ms, 60'000));
}

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() {
        if (handle_) CloseHandle(handle_);
    }
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&&) = delete;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

// The pipe is opened for overlapped I/O: a synchronous WriteFile into a full pipe would wait until
// Discord reads, with no way to bound it.
class PipeConnection final : public IpcConnection {
public:
    explicit PipeConnection(Handle pipe)
        : pipe_(std::move(pipe)),
          read_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          write_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (!read_event_ || !write_event_) fail("Ereignis lässt sich nicht anlegen", GetLastError());
    }

    std::size_t write_some(std::span<const unsigned char> bytes, std::chrono::milliseconds wait) override {
        if (bytes.empty()) return 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        OVERLAPPED overlapped{};
        overlapped.hEvent = write_event_.get();
        ResetEvent(write_event_.get());
        if (!WriteFile(pipe_.get(), bytes.data(), size, nullptr, &overlapped)) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) fail("Senden fehlgeschlagen", error);
            const DWORD timeout = static_cast<DWORD>(std::max<long long>(wait.count(), 0));
            if (WaitForSingleObject(write_event_.get(), timeout) != WAIT_OBJECT_0) {
                CancelIoEx(pipe_.get(), &overlapped);
            }
        }
        // Waiting here is required even after a cancel: the OVERLAPPED lives on this stack frame.
        DWORD written = 0;
        if (!GetOverlappedResult(pipe_.get(), &overlapped, &written, TRUE)) {
            const DWORD error = GetLastError();
            if (error != ERROR_OPERATION_ABORTED) fail("Senden fehlgeschlagen", error);
            written = static_cast<DWORD>(overlapped.InternalHigh);
        }
        return written;
    }

    std::size_t read_some(std::span<unsigned char> buffer) override {
        if (buffer.empty()) return 0;
        DWORD available = 0;
        if (!PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr)) {
            fail("Lesen fehlgeschlagen", GetLastError());
        }
        if (available == 0) return 0;
        // Asking for no more than is there keeps the read from waiting.
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), available));
        OVERLAPPED overlapped{};
        overlapped.hEvent = read_event_.get();
        ResetEvent(read_event_.get());
        if (!ReadFile(pipe_.get(), buffer.data(), size, nullptr, &overlapped)) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) fail("Lesen fehlgeschlagen", error);
        }
        DWORD got = 0;
        if (!GetOverlappedResult(pipe_.get(), &overlapped, &got, TRUE)) {
            const DWORD error = GetLastError();
            if (error != ERROR_MORE_DATA) fail("Lesen fehlgeschlagen", error);
        }
        return got;
    }

    // Pipes have no readiness wait that combines with PeekNamedPipe; only the connecting thread
    // waits here, so a short sleep loop is good enough.
    bool wait_readable(std::chrono::milliseconds wait) override {
        const auto deadline = Clock::now() + wait;
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr) || available > 0) {
                return true;
            }
            const DWORD remaining = wait_ms(deadline - Clock::now());
            if (remaining == 0) return false;
            Sleep(std::min<DWORD>(remaining, 10));
        }
    }

private:
    Handle pipe_;
    Handle read_event_;
    Handle write_event_;
};

Handle open_pipe(const std::wstring& name) {
    auto open = [&name] {
        return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    };
    HANDLE pipe = open();
    // All instances taken for the moment: Discord makes a new one right after each connect.
    if (pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY &&
        WaitNamedPipeW(name.c_str(), 200)) {
        pipe = open();
    }
    return Handle(pipe);
}

}  // namespace

std::vector<std::string> discord_ipc_candidates() {
    std::vector<std::string> candidates;
    for (int n = 0; n < 10; ++n)
        candidates.push_back("\\\\?\\pipe\\discord-ipc-" + std::to_string(n));
    return candidates;
}

std::unique_ptr<IpcConnection> connect_discord_ipc(const std::vector<std::string>& endpoints) {
    for (const auto& endpoint : endpoints) {
        const std::optional<std::wstring> name = to_wide(endpoint);
        if (!name || name->empty()) continue;
        if (Handle pipe = open_pipe(*name)) return std::make_unique<PipeConnection>(std::move(pipe));
    }
    throw Error("Kein Discord-Client gefunden");
}

std::int64_t process_id() {
    return static_cast<std::int64_t>(GetCurrentProcessId());
}

}  // namespace trelvik::platform
