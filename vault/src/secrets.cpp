/*
 * Holds secret bytes so that their memory is overwritten before it is released or given up. The
 * growable buffer owns one heap block, and its destructor and move assignment both go through
 * clear(). The key is stored inline, so a move copies it and then wipes the source.
 */
#include "bvd/vault.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace bvd {

SecretBytes::SecretBytes(std::size_t size) { resize(size); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

SecretBytes::~SecretBytes() { clear(); }

void SecretBytes::resize(std::size_t size) {
    // Growth at least doubles: from capacity 32, asking for 33 allocates 64, asking for 100
    // allocates 100.
    if (size > capacity_) {
        // Never realloc: the old block must be wiped before it goes back to the allocator.
        const std::size_t capacity = std::max(size, capacity_ * 2);
        // Allocated before any member changes, so a throwing new leaves the old contents intact.
        auto* fresh = new std::uint8_t[capacity]();
        if (data_ != nullptr) {
            std::memcpy(fresh, data_, size_);
            OPENSSL_cleanse(data_, capacity_);
            delete[] data_;
        }
        data_ = fresh;
        capacity_ = capacity;
    } else if (size < size_) {
        // Wiping the dropped tail keeps everything past size_ zero, so growing again within
        // capacity exposes zeros, not old secrets.
        OPENSSL_cleanse(data_ + size, size_ - size);
    }
    size_ = size;
}

void SecretBytes::clear() {
    if (data_ != nullptr) {
        OPENSSL_cleanse(data_, capacity_);
        delete[] data_;
    }
    // Reset so that a repeated clear() frees nothing twice.
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

DataKey::DataKey() = default;

DataKey::DataKey(std::span<const std::uint8_t, KEY_SIZE> bytes) { std::copy(bytes.begin(), bytes.end(), key_.begin()); }

DataKey::DataKey(DataKey&& other) noexcept : key_(other.key_) { other.wipe(); }

DataKey& DataKey::operator=(DataKey&& other) noexcept {
    if (this != &other) {
        key_ = other.key_;
        other.wipe();
    }
    return *this;
}

DataKey::~DataKey() { wipe(); }

void DataKey::wipe() { OPENSSL_cleanse(key_.data(), key_.size()); }

}  // namespace bvd
