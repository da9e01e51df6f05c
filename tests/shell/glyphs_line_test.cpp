// A long text's line drawn by LineQuads, afresh or from what it kept of the last frame, is
// what ImGui::TextUnformatted draws: the same item and the same quads, vertex for vertex, in every
// script, with ill-formed bytes and under every clip.
#include "shell/glyphs_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui_internal.h>

#include "shell/glyphs.h"
#include "shell/theme.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

using ui::Face;

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

const std::vector<std::string>& lines() {
    static const std::vector<std::string> all = {
        "",
        "Informe anual de cuentas, con tildes: a\xC3\xB1o, canci\xC3\xB3n",
        repeated("\xE4\xB8\xAD\xE6\x96\x87\xE6\x8A\xA5\xE5\x91\x8A", 64),                 // 256 ideographs
        "\xD7\x93\xD7\x95\xD7\x97 \xEF\xBB\x8B\xEF\xBA\xAE\xEF\xBA\x91 \xE0\xA4\xB9\xE0\xA4\xBF",  // Hebrew, Arabic forms, Devanagari
        std::string("tab\there NUL\x00" "after \r cr", 23),
        "\xF0\x9F\xA6\xA9 astral, \xEF\x84\x80 stand-in",                                   // drawn as U+FFFD / private use
        "cut \xE4\xB8 two \xC0\xAF overlong \xED\xA0\x80 surrogate \xFF\xFE lone \x80 end \xE4",
        "n\xCC\x83 e\xCC\x81 marks, \xE2\x80\x8B zero width, \xEF\xBF\xBD replacement",
    };
    return all;
}

struct Drawn {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<ImVec4> clips;
    std::vector<unsigned> counts;
    std::vector<ImVec4> items;
};

enum class By { Toolkit, Fresh, Kept };

float window_y = 0;

// Every line in every clip, in a window of its own, by one of the calls.
void draw_all(const char* name, By by, ImFont* f, Drawn& out, ui::LineQuads* kept = nullptr) {
    ImGui::SetNextWindowPos({0.25f, window_y});
    ImGui::SetNextWindowSize({3000, 900});
    ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushFont(f);
    out.items.clear();
    int row = 0;
    for (const std::string& line : lines()) {
        ui::note_glyphs(f, line);
        // Whole, cut across on both sides, the top or bottom half only.
        for (int clip = 0; clip < 5; ++clip) {
            const float y = 8.0f + static_cast<float>(row++) * 20.0f;
            ImGui::SetCursorPos({13.3f, y});
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const float h = ImGui::GetTextLineHeight();
            if (clip == 1) ImGui::PushClipRect({at.x + 40, at.y - 5}, {at.x + 300, at.y + h + 5}, true);
            if (clip == 2) ImGui::PushClipRect({at.x - 5, at.y - 5}, {at.x + 3, at.y + h + 5}, true);
            if (clip == 3) ImGui::PushClipRect({at.x, at.y + h / 2}, {at.x + 5000, at.y + h + 5}, true);
            if (clip == 4) ImGui::PushClipRect({at.x, at.y - 5}, {at.x + 5000, at.y + h / 2}, true);
            if (by == By::Fresh)
                ui::LineQuads().draw(0, line);  // nothing kept: the glyphs are found as the line is drawn
            else if (by == By::Kept)
                kept->draw(static_cast<std::size_t>(row), line);
            else
                ImGui::TextUnformatted(line.data(), line.data() + line.size());
            const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
            out.items.push_back({min.x, min.y, max.x, max.y});
            if (clip != 0) ImGui::PopClipRect();
        }
    }
    ImGui::PopFont();
    if (kept != nullptr) kept->end_frame();
    const ImDrawList* list = ImGui::GetWindowDrawList();
    out.vertices.assign(list->VtxBuffer.begin(), list->VtxBuffer.end());
    out.indices.assign(list->IdxBuffer.begin(), list->IdxBuffer.end());
    out.clips.clear();
    out.counts.clear();
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        out.clips.push_back(cmd.ClipRect);
        out.counts.push_back(cmd.ElemCount);
    }
    ImGui::End();
}

void expect_same(const Drawn& toolkit, const Drawn& ours, const std::string& what) {
    ASSERT_EQ(toolkit.items.size(), ours.items.size()) << what;
    for (std::size_t i = 0; i < toolkit.items.size(); ++i) {
        const ImVec4 a = toolkit.items[i], b = ours.items[i];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w)
            << what << ": item " << i << " (" << a.x << "," << a.y << ")-(" << a.z << "," << a.w << ") vs (" << b.x << ","
            << b.y << ")-(" << b.z << "," << b.w << ")";
    }
    ASSERT_EQ(toolkit.vertices.size(), ours.vertices.size()) << what;
    for (std::size_t i = 0; i < toolkit.vertices.size(); ++i) {
        const ImDrawVert &a = toolkit.vertices[i], &b = ours.vertices[i];
        ASSERT_TRUE(a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.uv.x == b.uv.x && a.uv.y == b.uv.y && a.col == b.col)
            << what << ": vertex " << i;
    }
    EXPECT_EQ(toolkit.indices, ours.indices) << what;
    EXPECT_EQ(toolkit.counts, ours.counts) << what;
    ASSERT_EQ(toolkit.clips.size(), ours.clips.size()) << what;
}

TEST(GlyphsLine, DrawsWhatTheToolkitDraws) {
    testing::UiHarness ui({3200, 1000});
    struct Case {
        Face face;
        float size;
    };
    for (const Case c : {Case{Face::Mono, 12.5f}, Case{Face::Regular, 13.0f}, Case{Face::SemiBold, 26.0f}}) {
        ui::LineQuads kept;
        unsigned generation = 0;
        // Before the glyphs arrive (fallbacks), after (the atlas made again: nothing kept holds),
        // and again from what was kept, the last time with the window moved down a pixel and a half.
        for (int pass = 0; pass < 4; ++pass) {
            Drawn toolkit, line, from_kept;
            bool hebrew = false;  // embedded (DejaVu Sans), so there whatever the system has
            ui.frame(
                [&] {
                    ImFont* f = ui::font(c.face, c.size);
                    hebrew = f->FindGlyphNoFallback(0x05D3) != nullptr;
                    if (ui::glyph_generation(ImGui::GetIO()) != generation) kept.clear();
                    generation = ui::glyph_generation(ImGui::GetIO());
                    window_y = pass == 3 ? 1.5f : 0.0f;
                    draw_all("##toolkit", By::Toolkit, f, toolkit);
                    draw_all("##line", By::Fresh, f, line);
                    draw_all("##kept", By::Kept, f, from_kept, &kept);
                },
                false);
            const std::string what = "size " + std::to_string(c.size) + " pass " + std::to_string(pass);
            EXPECT_GT(line.vertices.size(), 400u) << what;  // the lines were drawn, not clipped away
            expect_same(toolkit, line, what + ", fresh");
            expect_same(toolkit, from_kept, what + ", kept");
            EXPECT_EQ(hebrew, pass >= 1) << what;
        }
    }
}

}  // namespace
}  // namespace bvd
