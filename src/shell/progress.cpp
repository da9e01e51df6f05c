/*
 * Formats a task's byte counts and running time, and draws them as a bar with one centred line
 * below it. The track is drawn first, then either the filled share or a sliding segment over it.
 * Nothing is kept between frames: the segment's place follows from the elapsed seconds alone.
 */
#include "shell/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "shell/layout.h"
#include "shell/probe.h"
#include "shell/texts.h"
#include "shell/theme.h"

namespace bvd::ui {
namespace {

constexpr float BAR_HEIGHT = 4.0f;
constexpr float LINE_SIZE = 11.0f;
constexpr float GAP = 4.0f;
// Below this much running time or progress, a speed would say nothing.
constexpr double RATE_AFTER_SECONDS = 0.5;

}  // namespace

std::string binary_size_text(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static constexpr const char* UNITS[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // Stops at TiB, the last unit, so anything larger only gets a bigger number: 5120 TiB stays
    // "5120.0 TiB".
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %s", value, UNITS[unit]);
    return text;
}

std::string duration_text(double seconds) {
    // Rounds up, so 0.2 s left reads "1 s" and not "0 s". Infinity and NaN become 0 because
    // converting them to an integer is undefined.
    const long long whole = seconds <= 0.0 || !std::isfinite(seconds) ? 0 : static_cast<long long>(std::ceil(seconds));
    char text[48];
    if (whole < 60) {
        std::snprintf(text, sizeof text, "%lld s", whole);
    } else if (whole < 3600) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
    } else {
        // Seconds are dropped from an hour up: 3785 gives "1 h 03 min".
        std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, (whole % 3600) / 60);
    }
    return text;
}

std::string progress_text(const TaskProgress& p) {
    // Capped so that the unsigned subtraction for the time left cannot wrap when more than the
    // total is reported.
    const std::uint64_t done = std::min(p.done, p.total);
    std::string line = binary_size_text(done) + texts::TASK_OF + binary_size_text(p.total);
    // Also keeps both divisions below away from zero: 30 of 90 MiB after 10 s gives 3.0 MiB a
    // second and 20 s left.
    if (p.seconds < RATE_AFTER_SECONDS || done == 0) return line;
    const double rate = static_cast<double>(done) / p.seconds;  // bytes a second
    char speed[48];
    std::snprintf(speed, sizeof speed, "%.1f MiB", rate / (1024.0 * 1024.0));
    line += std::string(" · ") + speed + texts::TASK_PER_SECOND;
    line += std::string(" · ") + texts::TASK_LEFT + duration_text(static_cast<double>(p.total - done) / rate);
    return line;
}

void task_progress(const TaskProgress& p, std::string_view working, float width) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Draw list shapes take no room in the layout, so this empty item reserves the bar's.
    ImGui::Dummy({width, BAR_HEIGHT});
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 end{at.x + width, at.y + BAR_HEIGHT};
    list->AddRectFilled(at, end, color(STROKE), BAR_HEIGHT / 2.0f);
    if (p.known()) {
        const float share = static_cast<float>(std::min(1.0, static_cast<double>(p.done) / static_cast<double>(p.total)));
        if (share > 0.0f) list->AddRectFilled(at, {at.x + width * share, end.y}, color(TEAL), BAR_HEIGHT / 2.0f);
    } else {
        // A segment a third of the bar wide, going across once every 1.5 s.
        const float phase = static_cast<float>(std::fmod(p.seconds / 1.5, 1.0));
        const float segment = width / 3.0f;
        // With a width of 300 the segment is 100 wide and its left edge runs from 100 before the
        // bar to the bar's right end; the clamps below cut off what lies outside.
        const float left = at.x - segment + phase * (width + segment);
        list->AddRectFilled({std::max(left, at.x), at.y}, {std::min(left + segment, end.x), end.y}, color(TEAL),
                            BAR_HEIGHT / 2.0f);
    }
    add_space_y(GAP);
    const std::string line = p.known() ? progress_text(p) : std::string(working);
    centre_next(std::min(text_width(line, LINE_SIZE), width));
    label(line, LINE_SIZE, MUTED);
}

float task_progress_height() {
    // Built from the constants task_progress draws with, so a change to its layout has to be made
    // here too.
    return BAR_HEIGHT + GAP + LINE_SIZE + 3.0f * ImGui::GetStyle().ItemSpacing.y;
}

bool cancel_button() {
    // Takes the same text, 120 and 13 as the button below; different values would put it off
    // centre.
    centre_next(pill_button_width(texts::TASK_CANCEL, 120.0f, 13.0f));
    return pill_button(texts::TASK_CANCEL, CHIP, TEXT, 120.0f, 30.0f, 13.0f);
}

}  // namespace bvd::ui
