// The text of a passphrase field. Its bytes are wiped whenever they are dropped: on clear(), on
// growth (the old block) and on destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <bvd/vault.h>

// The field's sizes are the toolkit's; a screen can hold the text without taking in the toolkit.
struct ImVec2;

namespace bvd {

class SecretText {
public:
    std::string_view view() const;
    std::span<const std::uint8_t> bytes() const;
    bool empty() const { return length_ == 0; }
    std::size_t size() const { return length_; }
    void assign(std::string_view text);
    void clear();

    // For the text field: a NUL-terminated buffer of at least `capacity` bytes (contents kept).
    char* buffer_with_capacity(std::size_t capacity);
    std::size_t capacity() const;
    void set_length(std::size_t length) { length_ = length; }

private:
    SecretBytes storage_;
    std::size_t length_ = 0;
};

namespace ui {
// A single-line masked field with the hint "Contraseña", laid out at exactly `size`. True in the
// frame Enter is pressed in it (the screen then runs its action, if enabled). Esc lets go of the
// field and leaves its text as it is.
bool passphrase_field(const char* id, SecretText& text, ImVec2 size, ImVec2 padding);
}  // namespace ui

}  // namespace bvd
