// Secrets held in memory (wiped on drop, never copied) and the memory a size read from input may take.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bvd {

// Bytes that must not outlive their use: wiped on destruction, on clear and before any reallocation.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size);
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes();

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    std::span<std::uint8_t> bytes() { return {data_, size_}; }
    void resize(std::size_t size);  // a growth copies into a new block and wipes the old one
    void clear();                   // wipes, keeps nothing

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

inline constexpr std::size_t KEY_SIZE = 32;
using KeyBytes = std::array<std::uint8_t, KEY_SIZE>;

// A 32-byte key (the content key of a container or protected folder, or a slot's key-encryption
// key). Not copyable; moving leaves the source wiped; wiped on destruction.
class DataKey {
public:
    DataKey();
    explicit DataKey(std::span<const std::uint8_t, KEY_SIZE> bytes);
    DataKey(const DataKey&) = delete;
    DataKey& operator=(const DataKey&) = delete;
    DataKey(DataKey&& other) noexcept;
    DataKey& operator=(DataKey&& other) noexcept;
    ~DataKey();

    std::span<const std::uint8_t, KEY_SIZE> bytes() const { return key_; }
    std::span<std::uint8_t, KEY_SIZE> mutable_bytes() { return key_; }
    void wipe();

private:
    KeyBytes key_{};
};

// What this process can still take in memory: the smaller of what the system has free and what
// the process's own limits leave (the largest value when neither is known). Sizes read from input
// are checked against it before anything that large is reserved.
std::uint64_t available_memory();

}  // namespace bvd
