// How a screen's last operation ended, and the row that says so.
#include "shell/status.h"

#include <array>
#include <string>

#include <utf8proc.h>

#include <imgui.h>

#include "shell/layout.h"
#include "shell/probe.h"
#include "shell/theme.h"

namespace bvd {
namespace {

void append_utf8(std::string& out, utf8proc_int32_t codepoint) {
    utf8proc_uint8_t encoded[4];
    utf8proc_ssize_t length = utf8proc_encode_char(codepoint, encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
}

// Full Unicode lower-casing: the simple per-character mapping, plus the one unconditional
// mapping that lengthens the text (U+0130 "İ" becomes "i" and a combining dot above). Bytes that
// are not valid UTF-8 are kept as they are.
std::string lower_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(text.size());
    while (remaining > 0) {
        utf8proc_int32_t codepoint = 0;
        utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &codepoint);
        if (used <= 0) {
            out.push_back(static_cast<char>(*bytes));
            ++bytes;
            --remaining;
            continue;
        }
        if (codepoint == 0x0130) {
            out.append("i\xCC\x87");
        } else {
            append_utf8(out, utf8proc_tolower(codepoint));
        }
        bytes += used;
        remaining -= used;
    }
    return out;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
        if (text.find(word) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

std::string user_message(std::string_view error_text) {
    std::string lowered = lower_case(error_text);
    if (contains_any(lowered, {"decrypt", "tag", "password", "contrase", "authentication failed"})) {
        return "Contraseña incorrecta.";
    }
    if (contains_any(lowered, {"not found", "no such"})) return "No encontramos el archivo o la carpeta.";
    return "Algo salió mal: " + std::string(error_text);
}

void status_row(const OpStatus& status, Platform& platform) {
    switch (status.kind) {
        case OpStatus::Kind::None: return;
        case OpStatus::Kind::Saved: saved_notice(status.path, platform); return;
        case OpStatus::Kind::Failed: error_line(status.message); return;
    }
}

void error_line(std::string_view message) {
    ui::add_space_x(16.0f);
    // Library texts can be long (an OS error with a path): wrap inside the screen, not past it.
    ImGui::PushTextWrapPos(0.0f);
    ui::label("✕ " + std::string(message), 13.0f, ui::RED);
    ImGui::PopTextWrapPos();
}

void saved_notice(const std::filesystem::path& path, Platform& platform) {
    // The row's items are centred on the button's height.
    ImVec2 start = ImGui::GetCursorScreenPos();
    float button_height = 12.0f + 2.0f * ImGui::GetStyle().FramePadding.y;
    ImGui::SetCursorScreenPos({start.x + 16.0f, start.y + (button_height - 13.0f) / 2.0f});
    ui::label("✓ Guardado", 13.0f, ui::TEAL);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, start.y});
    ImGui::PushID(path.native().c_str());
    if (ui::frameless_button("Mostrar", 12.0f, ui::PINK)) platform.reveal_in_finder(path);
    ImGui::PopID();
}

}  // namespace bvd
