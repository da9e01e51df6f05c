// Program entry: the window, the frame loop, and the one line on standard error when no window
// can be had.
#include <langinfo.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "platform/drag_hover.h"
#include "platform/platform.h"
#include "platform/window_title.h"
#include "app/app.h"
#include "app/native_platform.h"
#include "shell/glyphs.h"
#include "shell/task.h"
#include "shell/texts.h"

namespace {

constexpr const char* TITLE = bvd::texts::WINDOW_TITLE;
constexpr int WIDTH = 960;
constexpr int HEIGHT = 660;
constexpr int MIN_WIDTH = 760;
constexpr int MIN_HEIGHT = 560;

int fail(const std::string& description) {
    std::fprintf(stderr, "Error: %s\n", description.c_str());
    return 1;
}

// SDL quietly falls back to an invisible window when there is no display. That is no window for
// a user, unless SDL was asked for that driver on purpose.
bool invisible_driver_not_asked_for() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked == nullptr || std::strcmp(asked, driver) != 0;
}

// Where the swap does not wait for the display (Xvfb, some drivers), the loop would spin a core:
// pace it to the display's refresh rate instead. With real vertical sync the wait is about zero.
class FramePacer {
public:
    explicit FramePacer(SDL_Window* window) {
        SDL_DisplayMode mode;
        int hz = 60;
        if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 && mode.refresh_rate > 0) {
            hz = mode.refresh_rate;
        }
        period_ = std::chrono::nanoseconds(1'000'000'000 / hz);
        next_ = Clock::now() + period_;
    }
    void wait() {
        auto now = Clock::now();
        if (now < next_) std::this_thread::sleep_until(next_);
        // After a long frame (a blocking dialog, a decryption) start counting afresh.
        next_ = std::max(next_, Clock::now() - period_) + period_;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::nanoseconds period_{};
    Clock::time_point next_;
};

// SDL gives X11 window managers the UTF-8 title (_NET_WM_NAME) only when the C library's character
// locale converts UTF-8; a session may well run in the "C" locale. Only LC_CTYPE changes: messages
// and number formats stay as they were.
void use_utf8_characters() {
    const char* set = std::setlocale(LC_CTYPE, "");
    if (set != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

// Nothing is written but what the user saves: the GL driver's shader cache (Mesa keeps one under
// $XDG_CACHE_HOME) stays off for this process. Read when the GL context is made.
void no_driver_caches() { setenv("MESA_SHADER_CACHE_DISABLE", "true", 1); }

// Nothing of a minimised or unmapped window (another desktop, hidden) can be seen: draw no frames
// for it, and sleep in the event queue instead of spinning. Its events are still handled.
bool window_shows(SDL_Window* window) {
    return (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

// A finished task's outcome is taken by the next frame: wake the loop wherever it waits.
Uint32 task_event = 0;
void wake_frame_loop() {
    SDL_Event event{};
    event.type = task_event;
    SDL_PushEvent(&event);
}

// Closing waits this long for running tasks to see their cancel; work that cannot stop sooner
// (an Argon2id unlock in progress) is left to the process's end.
constexpr std::chrono::milliseconds CLOSE_WAIT{1500};

// Draws a frame only when it can differ from the one on screen: input arrived lately (ImGui shows
// some of its effects a frame or two later), a text field is active (its cursor blinks), or the
// background's animation moved on. Otherwise the idle window would repaint the same picture.
// What moves by itself (the halos, the caret, a task's progress) gets a few frames a second, not
// every change: the logo's halo alone changes about 12 times a second, and under software OpenGL
// each of those frames costs as much as any other.
class FrameGate {
public:
    bool draw_now(bool had_input, const bvd::DecryptorApp& app) {
        const Uint64 now = SDL_GetPerformanceCounter();
        const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
        if (had_input) last_input_ = now;
        const double since_frame = static_cast<double>(now - last_frame_) / frequency;
        const bool recent_input = static_cast<double>(now - last_input_) < frequency * INPUT_SETTLE_SECONDS;
        if (!drawn_once_ || recent_input) return drawn(now, app.animated_look(ImGui::GetTime() + since_frame));
        if (since_frame < TIMED_FRAME_SECONDS) return false;
        // The input clock the frame would get: ImGui's, moved on by the time since the last frame.
        const bvd::ui::AnimatedLook look = app.animated_look(ImGui::GetTime() + since_frame);
        // A running task's progress moves on its own, and so does a dialog's answer (the window
        // polls for it); a blinking caret needs its frames too.
        const bool moves = bvd::live_task_workers() > 0 || app.waiting() || ImGui::GetIO().WantTextInput;
        if (look == shown_ && !moves) return false;
        return drawn(now, look);
    }

private:
    bool drawn(Uint64 now, const bvd::ui::AnimatedLook& look) {
        shown_ = look;
        drawn_once_ = true;
        last_frame_ = now;
        return true;
    }
    static constexpr double INPUT_SETTLE_SECONDS = 1.0;
    static constexpr double TIMED_FRAME_SECONDS = 1.0 / 6.0;
    Uint64 last_input_ = SDL_GetPerformanceCounter();
    Uint64 last_frame_ = SDL_GetPerformanceCounter();
    bvd::ui::AnimatedLook shown_;
    bool drawn_once_ = false;
};

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ~Window() {
        if (gl != nullptr) SDL_GL_DeleteContext(gl);
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

int run() {
    use_utf8_characters();
    no_driver_caches();
    SDL_SetHint(SDL_HINT_APP_NAME, TITLE);
    // No audio here: the first chime opens it (opening it connects to the sound server, which
    // leaves files of its own in the home folder).
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail(SDL_GetError());
    task_event = SDL_RegisterEvents(1);
    if (task_event != static_cast<Uint32>(-1)) bvd::set_task_wake(&wake_frame_loop);

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Window w;
    w.window = SDL_CreateWindow(TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WIDTH, HEIGHT,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (w.window == nullptr) return fail(SDL_GetError());
    if (invisible_driver_not_asked_for()) {
        const char* driver = SDL_GetCurrentVideoDriver();
        return fail(std::string("no display to open a window on (SDL video driver \"") + (driver ? driver : "none") + "\")");
    }
    bvd::platform::settle_window_title(w.window, TITLE);
    SDL_SetWindowMinimumSize(w.window, MIN_WIDTH, MIN_HEIGHT);
    w.gl = SDL_GL_CreateContext(w.window);
    if (w.gl == nullptr) return fail(SDL_GetError());
    SDL_GL_MakeCurrent(w.window, w.gl);
    SDL_GL_SetSwapInterval(1);

    int window_width = 0, drawable_width = 0, unused = 0;
    SDL_GetWindowSize(w.window, &window_width, &unused);
    SDL_GL_GetDrawableSize(w.window, &drawable_width, &unused);
    float density = window_width > 0 ? static_cast<float>(drawable_width) / window_width : 1.0f;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is written beside the user's files
    io.LogFilename = nullptr;
    if (!ImGui_ImplSDL2_InitForOpenGL(w.window, w.gl) || !ImGui_ImplOpenGL3_Init("#version 150")) {
        return fail("could not set up OpenGL 3.2 rendering");
    }

    {
        std::unique_ptr<bvd::Platform> platform = bvd::make_native_platform();
        bvd::DecryptorApp app(*platform, density);
        bvd::platform::DragHover drag;
        drag.attach(w.window);
        FramePacer pacer(w.window);
        FrameGate gate;
        const Uint32 window_id = SDL_GetWindowID(w.window);

        bool running = true;
        while (running) {
            if (!window_shows(w.window)) SDL_WaitEventTimeout(nullptr, 500);
            bvd::FrameInput input;
            SDL_Event event;
            bool had_input = false;
            while (SDL_PollEvent(&event)) {
                had_input = true;
                ImGui_ImplSDL2_ProcessEvent(&event);
                drag.handle_event(event);
                switch (event.type) {
                    case SDL_QUIT: running = false; break;
                    case SDL_WINDOWEVENT:
                        if (event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID == window_id) {
                            running = false;
                        }
                        break;
                    case SDL_DROPFILE:
                        if (event.drop.file != nullptr) {
                            input.dropped.emplace_back(event.drop.file);
                            SDL_free(event.drop.file);
                        }
                        break;
                    default: break;
                }
            }
            if (!running) break;
            if (!window_shows(w.window)) continue;
            // Glyphs asked for by the last frame: the next one shows them.
            if (!gate.draw_now(had_input || bvd::ui::glyphs_wanted(io), app)) {
                pacer.wait();
                continue;
            }
            input.dragging = drag.dragging();

            // The atlas is made again only here, between frames, and uploaded again.
            if (bvd::ui::refresh_glyphs(io)) {
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                ImGui_ImplOpenGL3_CreateFontsTexture();
            }
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            input.time = ImGui::GetTime();
            app.update(input);
            ImGui::Render();

            ImVec4 clear = bvd::DecryptorApp::clear_colour();
            glViewport(0, 0, static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x),
                       static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y));
            glClearColor(clear.x, clear.y, clear.z, clear.w);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            SDL_GL_SwapWindow(w.window);
            pacer.wait();
        }
        // Closing: every task is asked to stop; the window goes at once, the process once they have
        // ended or the wait is over. Either way the typed passphrases are wiped first, and no hidden
        // temporary file of a save is left behind.
        bvd::set_task_wake(nullptr);
        SDL_HideWindow(w.window);
        app.wipe_secrets();
        if (!bvd::end_tasks_for_close(*app.temporaries, CLOSE_WAIT)) {
            // A worker still holds the app's state (an open store): nothing may be destroyed under it.
            std::fflush(nullptr);
            std::_Exit(0);
        }
        // The app's textures go while the GL context is still current.
    }

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    // Audio is left running: a chime thread may still be playing and ends with the process.
    return 0;
}

}  // namespace

int main(int, char**) { return run(); }
