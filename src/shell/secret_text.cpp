#include "shell/secret_text.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "shell/focus_order.h"
#include "shell/probe.h"
#include "shell/texts.h"
#include "shell/theme.h"

namespace bvd {

std::string_view SecretText::view() const {
    if (length_ == 0) return {};
    return {reinterpret_cast<const char*>(storage_.data()), length_};
}

std::span<const std::uint8_t> SecretText::bytes() const { return {storage_.data(), length_}; }

void SecretText::assign(std::string_view text) {
    char* buffer = buffer_with_capacity(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    length_ = text.size();
}

void SecretText::clear() {
    storage_.clear();
    length_ = 0;
}

char* SecretText::buffer_with_capacity(std::size_t capacity) {
    // One byte more than asked for always holds the terminator, whatever the field writes.
    std::size_t wanted = std::max(capacity, length_ + 1);
    bool fresh = storage_.size() < wanted;
    if (fresh) {
        // Grow in steps so typing does not reallocate (and wipe) on every character.
        std::size_t grown = std::max<std::size_t>({wanted, storage_.size() * 2, 64});
        storage_.resize(grown);
    }
    char* buffer = reinterpret_cast<char*>(storage_.data());
    if (fresh) buffer[length_] = '\0';
    return buffer;
}

std::size_t SecretText::capacity() const { return storage_.size(); }

namespace ui {
namespace {

int grow_secret(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<SecretText*>(data->UserData);
        data->Buf = text->buffer_with_capacity(static_cast<std::size_t>(data->BufSize));
        data->BufSize = static_cast<int>(text->capacity());
    }
    return 0;
}

// The field keeps its own copies of the text (display, undo) while it is being edited; wipe them
// once it lets go so the passphrase lives only in the SecretText.
void wipe_field_copies(ImGuiID id) {
    ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (state == nullptr) return;
    auto wipe = [](auto& vector) {
        if (vector.Data != nullptr) std::memset(vector.Data, 0, sizeof(*vector.Data) * static_cast<std::size_t>(vector.Capacity));
    };
    wipe(state->TextW);
    wipe(state->TextA);
    wipe(state->InitialTextA);
    std::memset(&state->Stb.undostate, 0, sizeof(state->Stb.undostate));
    state->CurLenA = state->CurLenW = 0;
}

// Esc in the toolkit's field puts back the text the field had when it was activated: a passphrase
// typed into an empty field would be erased. Keeping that text equal to the text now leaves Esc
// nothing to put back. The old block is wiped before it is given up.
void keep_escape_from_reverting(ImGuiID id, const SecretText& text) {
    if (ImGui::GetActiveID() != id) return;
    ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (state == nullptr) return;
    ImVector<char>& initial = state->InitialTextA;
    const int needed = static_cast<int>(text.size()) + 1;
    if (initial.Capacity < needed) {
        if (initial.Data != nullptr) std::memset(initial.Data, 0, static_cast<std::size_t>(initial.Capacity));
        initial.clear();
        initial.reserve(std::max(needed, 64));
    }
    initial.resize(needed);
    if (!text.empty()) std::memcpy(initial.Data, text.view().data(), text.size());
    initial.Data[text.size()] = '\0';
}

}  // namespace

bool passphrase_field(const char* id, SecretText& text, ImVec2 size, ImVec2 padding) {
    // The field is as tall as its font plus twice the vertical padding: take whatever padding
    // gives exactly size.y, so the text sits centred in the box.
    ImVec2 pad{padding.x, std::max(0.0f, (size.y - ImGui::GetFontSize()) * 0.5f)};
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, pad);
    ImGui::SetNextItemWidth(size.x);
    char* buffer = text.buffer_with_capacity(text.size() + 1);
    keep_escape_from_reverting(ImGui::GetID(id), text);
    // The kit's Tab order reaches it (focus_order.h); the toolkit's own Tab would only cycle
    // between fields and never reach a button.
    if (tab_wants_field(ImGui::GetID(id))) ImGui::SetKeyboardFocusHere();
    ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);
    const bool entered = ImGui::InputTextWithHint(id, texts::PASSPHRASE_HINT, buffer, text.capacity(),
                                                  ImGuiInputTextFlags_Password | ImGuiInputTextFlags_CallbackResize |
                                                      ImGuiInputTextFlags_EnterReturnsTrue,
                                                  grow_secret, &text);
    ImGui::PopItemFlag();
    if ((ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) == 0) tab_stop(ImGui::GetItemID());
    ImGui::PopStyleVar();
    buffer = text.buffer_with_capacity(0);
    text.set_length(strnlen(buffer, text.capacity()));
    if (ImGui::IsItemDeactivated()) wipe_field_copies(ImGui::GetItemID());
    // Recorded under the id it was given, hidden part included, so tests can tell fields apart.
    probe_last_item(id, (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) == 0, color(TEXT));
    return entered;
}

}  // namespace ui
}  // namespace bvd
