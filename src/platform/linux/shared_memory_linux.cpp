#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/error.h"
#include "platform/error_reason.h"

namespace trelvik::platform {

namespace {

class PosixSharedMemory final : public SharedMemoryView {
public:
    PosixSharedMemory() = default;
    ~PosixSharedMemory() override {
        if (address_) ::munmap(address_, length_);
        if (fd_ >= 0) ::close(fd_);
    }
    PosixSharedMemory(const PosixSharedMemory&) = delete;
    PosixSharedMemory& operator=(const PosixSharedMemory&) = delete;

    // False when there is no block of that name.
    bool open(const std::string& name, std::size_t size) {
        fd_ = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd_ < 0) {
            if (errno == ENOENT) return false;
            fail(name, "lässt sich nicht öffnen");
        }
        struct stat status {};
        if (::fstat(fd_, &status) != 0) fail(name, "lässt sich nicht prüfen");
        // Never map beyond the object: those pages would fault on the first read.
        length_ = std::min(size, static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)));
        if (length_ == 0) return true;
        void* address = ::mmap(nullptr, length_, PROT_READ, MAP_SHARED, fd_, 0);
        if (address == MAP_FAILED) fail(name, "lässt sich nicht einblenden");
        address_ = address;
        return true;
    }

    std::span<const unsigned char> bytes() const override {
        if (!address_) return {};
        // Pages past the end of a shrunk object raise SIGBUS, so only hand out what exists now.
        struct stat status {};
        if (::fstat(fd_, &status) != 0 || status.st_size <= 0) return {};
        const auto length = std::min(length_, static_cast<std::size_t>(status.st_size));
        return {static_cast<const unsigned char*>(address_), length};
    }

private:
    [[noreturn]] static void fail(const std::string& name, const char* what) {
        throw Error("Shared Memory \"" + name + "\" " + what + ": " + errno_reason(errno));
    }

    int fd_ = -1;
    void* address_ = nullptr;
    std::size_t length_ = 0;
};

class PosixSharedBlock final : public SharedMemoryBlock {
public:
    PosixSharedBlock(std::string name, std::size_t size) : name_(std::move(name)), size_(size) {
        fd_ = ::shm_open(name_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
        created_ = fd_ >= 0;
        if (fd_ < 0 && errno == EEXIST) fd_ = ::shm_open(name_.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd_ < 0) fail("lässt sich nicht anlegen");
        if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0) fail("lässt sich nicht vergrößern");
        if (size_ > 0) {
            void* address = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            if (address == MAP_FAILED) fail("lässt sich nicht einblenden");
            address_ = static_cast<unsigned char*>(address);
            // A block taken over must not show its old values.
            std::memset(address_, 0, size_);
        }
    }
    ~PosixSharedBlock() override {
        if (address_) ::munmap(address_, size_);
        ::close(fd_);
        ::shm_unlink(name_.c_str());
    }
    PosixSharedBlock(const PosixSharedBlock&) = delete;
    PosixSharedBlock& operator=(const PosixSharedBlock&) = delete;

    std::span<unsigned char> bytes() override { return {address_, address_ ? size_ : 0}; }

private:
    [[noreturn]] void fail(const char* what) {
        const int error = errno;
        if (fd_ >= 0) ::close(fd_);
        if (created_) ::shm_unlink(name_.c_str());
        throw Error("Shared Memory \"" + name_ + "\" " + what + ": " + errno_reason(error));
    }

    std::string name_;
    std::size_t size_;
    int fd_ = -1;
    bool created_ = false;
    unsigned char* address_ = nullptr;
};

}  // namespace

std::unique_ptr<SharedMemoryBlock> create_shared_memory(const std::string& name, std::size_t size) {
    return std::make_unique<PosixSharedBlock>(name, size);
}

std::unique_ptr<SharedMemoryView> open_shared_memory(const std::string& name, std::size_t size) {
    auto view = std::make_unique<PosixSharedMemory>();
    if (!view->open(name, size)) return nullptr;
    return view;
}

std::string telemetry_block_name() {
    return "/SCSTelemetry";
}

}  // namespace trelvik::platform
