#include "platform/shared_memory.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>

#include "platform/error.h"
#include "platform/windows/wide_text.h"

namespace trelvik::platform {

namespace {

[[noreturn]] void fail(const std::string& name, const char* what) {
    throw Error("Shared Memory \"" + name + "\" " + what + " (Windows-Fehler " +
                std::to_string(GetLastError()) + ")");
}

std::wstring to_utf16(const std::string& name) {
    std::optional<std::wstring> wide = to_wide(name);
    if (!wide) fail(name, "hat keinen gültigen UTF-8-Namen");
    return *std::move(wide);
}

class WindowsSharedMemory final : public SharedMemoryView {
public:
    WindowsSharedMemory() = default;
    ~WindowsSharedMemory() override {
        if (address_) UnmapViewOfFile(address_);
        if (mapping_) CloseHandle(mapping_);
    }
    WindowsSharedMemory(const WindowsSharedMemory&) = delete;
    WindowsSharedMemory& operator=(const WindowsSharedMemory&) = delete;

    // False when there is no block of that name.
    bool open(const std::string& name, std::size_t size) {
        mapping_ = OpenFileMappingW(FILE_MAP_READ, FALSE, to_utf16(name).c_str());
        if (!mapping_) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND) return false;
            fail(name, "lässt sich nicht öffnen");
        }
        // Asking for more than the section holds fails; then map the whole, smaller section.
        address_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, size);
        if (!address_) address_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
        if (!address_) fail(name, "lässt sich nicht einblenden");
        // Only committed pages can be read; a section created with SEC_RESERVE may have fewer.
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(address_, &info, sizeof(info)) != 0 && info.State == MEM_COMMIT) {
            length_ = std::min(size, static_cast<std::size_t>(info.RegionSize));
        }
        return true;
    }

    // Sections cannot shrink, so the length found at mapping time holds.
    std::span<const unsigned char> bytes() const override {
        return {static_cast<const unsigned char*>(address_), length_};
    }

private:
    HANDLE mapping_ = nullptr;
    void* address_ = nullptr;
    std::size_t length_ = 0;
};

// Sections are created committed and zero-filled; an existing one of the name (a killed writer's,
// still held open by a reader) is opened instead and cleared.
class WindowsSharedBlock final : public SharedMemoryBlock {
public:
    WindowsSharedBlock(const std::string& name, std::size_t size) : size_(size) {
        const auto high = static_cast<DWORD>(static_cast<unsigned long long>(size) >> 32);
        const auto low = static_cast<DWORD>(size & 0xFFFFFFFFu);
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, high, low,
                                      to_utf16(name).c_str());
        if (!mapping_) fail(name, "lässt sich nicht anlegen");
        if (size_ == 0) return;
        address_ = static_cast<unsigned char*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, size_));
        if (!address_) {
            const DWORD error = GetLastError();
            CloseHandle(mapping_);
            SetLastError(error);
            fail(name, "lässt sich nicht einblenden");
        }
        std::fill_n(address_, size_, static_cast<unsigned char>(0));
    }
    ~WindowsSharedBlock() override {
        if (address_) UnmapViewOfFile(address_);
        CloseHandle(mapping_);
    }
    WindowsSharedBlock(const WindowsSharedBlock&) = delete;
    WindowsSharedBlock& operator=(const WindowsSharedBlock&) = delete;

    std::span<unsigned char> bytes() override { return {address_, address_ ? size_ : 0}; }

private:
    HANDLE mapping_ = nullptr;
    unsigned char* address_ = nullptr;
    std::size_t size_;
};

}  // namespace

std::unique_ptr<SharedMemoryBlock> create_shared_memory(const std::string& name, std::size_t size) {
    return std::make_unique<WindowsSharedBlock>(name, size);
}

std::unique_ptr<SharedMemoryView> open_shared_memory(const std::string& name, std::size_t size) {
    auto view = std::make_unique<WindowsSharedMemory>();
    if (!view->open(name, size)) return nullptr;
    return view;
}

std::string telemetry_block_name() {
    return "Local\\SCSTelemetry";
}

}  // namespace trelvik::platform
