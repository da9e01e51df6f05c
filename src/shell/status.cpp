// How a screen's last operation ended, and the row that says so.
#include "shell/status.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include <imgui.h>
#include <imgui_internal.h>

#include "shell/layout.h"
#include "shell/os_error_text.h"
#include "shell/probe.h"
#include "shell/text_layout.h"
#include "shell/texts.h"
#include "shell/theme.h"
#include "shell/unicode_text.h"

namespace bvd {
namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
        if (text.find(word) != std::string_view::npos) return true;
    }
    return false;
}

constexpr float ERROR_INDENT = 16.0f;

// Tells one outcome from another (kind, path, the message as shown and its length), to notice a
// new one; every frame, so a long message is not hashed whole.
ImGuiID outcome_key(const OpStatus& status) {
    const std::string shown = error_line_text(status.message);
    ImGuiID key = ImHashData(&status.kind, sizeof status.kind);
    const std::size_t length = status.message.size();
    key = ImHashData(&length, sizeof length, key);
    key = ImHashStr(status.path.c_str(), status.path.native().size(), key);
    return ImHashStr(shown.data(), shown.size(), key);
}

std::string something_went_wrong(std::string_view reason) { return texts::SOMETHING_WENT_WRONG + std::string(reason); }

// Our Spanish words for a system error, when we have them.
std::string reason_for(const std::error_code& code) {
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        std::string reason = spanish_errno_text(code.value());
        if (reason != std::system_category().message(code.value())) return reason;
    }
    return texts::REASON_UNEXPECTED;
}

}  // namespace

std::string user_message(std::string_view error_text) {
    // Only ASCII words are looked for, so how ill-formed bytes come out does not matter.
    std::string lowered = lowercase_utf8(error_text);
    if (contains_any(lowered, {"decrypt", "tag", "password", "contrase", "authentication failed"})) {
        return texts::WRONG_PASSPHRASE;
    }
    if (contains_any(lowered, {"not found", "no such"})) return texts::NOT_FOUND;
    return texts::SOMETHING_WENT_WRONG + std::string(error_text);
}

void fail_from_escape(OpStatus& status) noexcept {
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            status = OpStatus::failed(something_went_wrong(texts::REASON_NO_MEMORY));
        } catch (const std::system_error& ex) {  // a thread not started, a folder not read
            status = OpStatus::failed(something_went_wrong(reason_for(ex.code())));
        } catch (...) {
            // What the standard library says (a length_error's "basic_string::_M_create") is English
            // and no reason the user can act on.
            status = OpStatus::failed(something_went_wrong(texts::REASON_UNEXPECTED));
        }
    } catch (...) {
        // Not even the message fits: still a failure, shown without its reason.
        status.kind = OpStatus::Kind::Failed;
    }
}

void status_row(const OpStatus& status, Platform& platform) {
    // The outcome drawn last time at this place, kept by the toolkit per window.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID place = ImGui::GetID("##status-outcome");
    const int outcome = static_cast<int>(outcome_key(status));
    const bool is_new = storage->GetInt(place, 0) != outcome;
    storage->SetInt(place, outcome);
    if (status.kind == OpStatus::Kind::None) return;

    ImGui::BeginGroup();
    if (status.kind == OpStatus::Kind::Saved) {
        saved_notice(status.path, platform);
    } else {
        error_line(status.message);
    }
    ImGui::EndGroup();
    if (is_new) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        const ImRect row(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        if (!window->InnerRect.Contains(row)) ImGui::ScrollToRect(window, row, ImGuiScrollFlags_KeepVisibleEdgeY);
    }
}

float status_row_height(const OpStatus& status, float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    switch (status.kind) {
        case OpStatus::Kind::None: return 0.0f;
        case OpStatus::Kind::Saved: return 12.0f + 2.0f * style.FramePadding.y + style.ItemSpacing.y;
        case OpStatus::Kind::Failed: break;
    }
    ImFont* f = ui::font(ui::Face::Regular, 13.0f);
    const float drawn_size = f->FontSize * f->Scale * ImGui::GetIO().FontGlobalScale;
    const std::string text = error_line_text(status.message);
    const float wrap = std::max(width - ERROR_INDENT, 1.0f);
    return f->CalcTextSizeA(drawn_size, FLT_MAX, wrap, text.data(), text.data() + text.size()).y + style.ItemSpacing.y;
}

std::string error_line_text(std::string_view message) { return texts::ERROR_MARK + shorten_middle(message, MESSAGE_CHARS_SHOWN); }

void error_line(std::string_view message) {
    ui::add_space_x(ERROR_INDENT);
    // Library texts can be long (an OS error with a path): wrap inside the screen, not past it.
    ImGui::PushTextWrapPos(0.0f);
    ui::label(error_line_text(message), 13.0f, ui::RED);
    ImGui::PopTextWrapPos();
}

float error_line_width(std::string_view message) {
    return ERROR_INDENT + ui::text_width(error_line_text(message), 13.0f);
}

void saved_notice(const std::filesystem::path& path, Platform& platform) {
    // The row's items are centred on the button's height.
    ImVec2 start = ImGui::GetCursorScreenPos();
    float button_height = 12.0f + 2.0f * ImGui::GetStyle().FramePadding.y;
    ImGui::SetCursorScreenPos({start.x + ERROR_INDENT, start.y + (button_height - 13.0f) / 2.0f});
    ui::label(texts::SAVED, 13.0f, ui::TEAL);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, start.y});
    ImGui::PushID(path.native().c_str());
    if (ui::frameless_button(texts::SHOW_SAVED, 12.0f, ui::PINK)) platform.reveal_in_finder(path);
    ImGui::PopID();
}

}  // namespace bvd
