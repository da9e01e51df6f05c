// How a screen's last operation ended, and the row that says so.
#include "shell/status.h"

#include <array>
#include <exception>
#include <new>
#include <string>

#include <imgui.h>

#include "shell/layout.h"
#include "shell/probe.h"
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

}  // namespace

std::string user_message(std::string_view error_text) {
    // Only ASCII words are looked for, so how ill-formed bytes come out does not matter.
    std::string lowered = lowercase_utf8(error_text);
    if (contains_any(lowered, {"decrypt", "tag", "password", "contrase", "authentication failed"})) {
        return "Contraseña incorrecta.";
    }
    if (contains_any(lowered, {"not found", "no such"})) return "No encontramos el archivo o la carpeta.";
    return "Algo salió mal: " + std::string(error_text);
}

void fail_from_escape(OpStatus& status) noexcept {
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            status = OpStatus::failed(user_message("not enough memory"));
        } catch (const std::exception& ex) {
            status = OpStatus::failed(user_message(ex.what()));
        } catch (...) {
            status = OpStatus::failed(user_message("unexpected failure"));
        }
    } catch (...) {
        // Not even the message fits: still a failure, shown without its reason.
        status.kind = OpStatus::Kind::Failed;
    }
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
