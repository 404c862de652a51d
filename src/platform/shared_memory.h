#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace trelvik::platform {

// A named shared-memory block mapped read-only. Another process writes it while we read, so copy
// bytes() before looking at them.
class SharedMemoryView {
public:
    virtual ~SharedMemoryView() = default;
    // The part of the mapping that can be read right now; shorter than asked for when the block is
    // smaller (or, on Linux, has been shrunk since it was mapped), possibly empty.
    virtual std::span<const unsigned char> bytes() const = 0;
};

// Maps an existing named block read-only, at most `size` bytes of it; nullptr when there is none.
// Throws trelvik::Error on other failures.
std::unique_ptr<SharedMemoryView> open_shared_memory(const std::string& name, std::size_t size);

// A named block this process publishes and writes, as the game's plugin does (the game simulator and
// the tests use it). Going away takes the name with it: on Linux at once, on Windows once no other
// process holds the block open either.
class SharedMemoryBlock {
public:
    virtual ~SharedMemoryBlock() = default;
    virtual std::span<unsigned char> bytes() = 0;
};

// Publishes a block of `size` bytes, all zero, under the name; one of that name that a killed writer
// left behind is taken over. Throws trelvik::Error when that fails.
std::unique_ptr<SharedMemoryBlock> create_shared_memory(const std::string& name, std::size_t size);

// The name under which the game's telemetry plugin publishes its block on this system.
std::string telemetry_block_name();

}  // namespace trelvik::platform
