#include "support/ui/harness.h"

#include <chrono>
#include <thread>

#include <algorithm>
#include <string>

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "shell/glyphs.h"
#include "shell/theme.h"

// fontconfig keeps a few hundred bytes of its own for the whole run (once, when it first builds a
// character set), which the leak checker of a sanitizer build reports at exit. Only its own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace bvd::testing {
namespace {

constexpr float FRAME_SECONDS = 1.0f / 60.0f;

// Debian's toolkit indexes vertices with 16 bits and asserts (ending the program) on a draw list
// that goes past this.
constexpr int DRAW_LIST_VERTEX_LIMIT = 1 << 16;

ImVec2 centre_of(const ui::ProbeItem& item) { return {(item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2}; }

}  // namespace

UiHarness::UiHarness(ImVec2 display_size) {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // What the OpenGL 3 backend declares: large meshes may be split by vertex offset.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.DisplaySize = display_size;
    io.DeltaTime = FRAME_SECONDS;
    // The keyboard map a backend would fill: here the native index is the key itself.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    ui::install_fonts(io, 1.0f);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ui::install_style();
    ui::set_probe(&probe_);
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

UiHarness::~UiHarness() {
    ImGui::SetCurrentContext(context_);
    ui::set_probe(nullptr);
    ImGui::DestroyContext(context_);
}

void UiHarness::set_display_size(ImVec2 size) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DisplaySize = size;
}

void UiHarness::frame(const std::function<void()>& draw, bool wrap) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = FRAME_SECONDS;
    time_ += FRAME_SECONDS;
    // Glyphs asked for in the last frame come in before this one, as in the real loop; whoever built
    // fonts since (a DecryptorApp does) left the atlas unbuilt for the renderer.
    const bool rebuilt = ui::refresh_glyphs(io);
    if (rebuilt || !io.Fonts->IsBuilt()) {
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    // The probe pointer may have been replaced: keep ours installed.
    ui::set_probe(&probe_);
    probe_.items.clear();
    ImGui::NewFrame();
    if (wrap) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##harness", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
        draw();
        ImGui::End();
    } else {
        draw();
    }
    ImGui::EndFrame();
    // Rendering such a frame would abort the test program as it aborts the real one: fail the
    // test instead, and leave the frame unrendered.
    if (check_draw_lists()) ImGui::Render();
}

bool UiHarness::check_draw_lists() {
    ImGuiContext& g = *context_;
    largest_draw_list_ = 0;
    bool within = true;
    const auto check = [&](const ImDrawList* list, const char* name) {
        largest_draw_list_ = std::max(largest_draw_list_, list->VtxBuffer.Size);
        if (list->VtxBuffer.Size < DRAW_LIST_VERTEX_LIMIT) return;
        ADD_FAILURE() << "draw list of \"" << name << "\" holds " << list->VtxBuffer.Size
                      << " vertices; 16-bit indices reach " << DRAW_LIST_VERTEX_LIMIT - 1
                      << " (the real program aborts here)";
        within = false;
    };
    for (ImGuiWindow* window : g.Windows)
        if (window->Active && !window->Hidden) check(window->DrawList, window->Name);
    check(ImGui::GetBackgroundDrawList(), "background");
    check(ImGui::GetForegroundDrawList(), "foreground");
    return within;
}

void UiHarness::frames(int count, const std::function<void()>& draw, bool wrap) {
    for (int i = 0; i < count; ++i) frame(draw, wrap);
}

bool UiHarness::frames_until(const std::function<bool()>& done, const std::function<void()>& draw, bool wrap,
                             double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        frame(draw, wrap);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "still waiting after " << seconds << " s of frames";
    return false;
}

const ui::ProbeItem* UiHarness::find(std::string_view label) const {
    for (const ui::ProbeItem& item : probe_.items) {
        if (item.label == label) return &item;
    }
    return nullptr;
}

const ui::ProbeItem* UiHarness::find_containing(std::string_view text) const {
    for (const ui::ProbeItem& item : probe_.items) {
        if (item.label.find(text) != std::string::npos) return &item;
    }
    return nullptr;
}

void UiHarness::click(std::string_view label, const std::function<void()>& draw, bool wrap) {
    const ui::ProbeItem* item = find(label);
    if (item == nullptr) {
        ADD_FAILURE() << "no widget labelled \"" << label << "\" in the last frame";
        return;
    }
    click_at(centre_of(*item), draw, wrap);
}

void UiHarness::click_at(ImVec2 point, const std::function<void()>& draw, bool wrap) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Hover first, then press and release in their own frames, as a real mouse would.
    io.MousePos = point;
    frame(draw, wrap);
    io.MouseDown[0] = true;
    frame(draw, wrap);
    io.MouseDown[0] = false;
    frame(draw, wrap);
}

void UiHarness::type_into(std::string_view label, std::string_view text, const std::function<void()>& draw,
                          bool wrap) {
    click(label, draw, wrap);
    ImGui::SetCurrentContext(context_);
    std::string chars(text);
    ImGui::GetIO().AddInputCharactersUTF8(chars.c_str());
    frame(draw, wrap);
}

void UiHarness::press_key(ImGuiKey key, const std::function<void()>& draw, bool wrap) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[io.KeyMap[key]] = true;
    frame(draw, wrap);
    io.KeysDown[io.KeyMap[key]] = false;
    frame(draw, wrap);
}

void UiHarness::wheel_at(ImVec2 point, float notches, const std::function<void()>& draw, bool wrap) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = point;
    frame(draw, wrap);
    io.MouseWheel = notches;
    frame(draw, wrap);
    io.MouseWheel = 0.0f;
    frames(2, draw, wrap);
}

}  // namespace bvd::testing
