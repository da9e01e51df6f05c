// Drag hovering on X11, against a real X server (a private Xvfb) and a real SDL window: another
// client plays the drag source and sends the XDND messages a file manager would send.
#if !defined(__APPLE__)

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/drag_hover.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace bvd::platform {
namespace {

#if defined(__SANITIZE_ADDRESS__)
struct LeakCheckPause {
    LeakCheckPause() { __lsan_disable(); }
    ~LeakCheckPause() { __lsan_enable(); }
};
#else
struct LeakCheckPause {};
#endif

// A throw-away X server on a free display number, stopped with the test.
class PrivateXServer {
public:
    PrivateXServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd_text = std::to_string(fds[1]);
        // -noreset: otherwise the server restarts when its last client leaves, and the next
        // test's connection can arrive in the middle of that.
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-nolisten", "tcp", "-noreset",
                                          "-screen", "0", "640x480x24"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        char c;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

class DragHoverX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (display_name.empty()) GTEST_SKIP() << "Xvfb is not available";
        if (const char* old = std::getenv("DISPLAY")) old_display = old;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ::setenv("DISPLAY", display_name.c_str(), 1);
        {
            // SDL's video start opens the session bus, whose library keeps a connection for the
            // life of the process by design: not a leak of ours.
            [[maybe_unused]] LeakCheckPause pause;
            ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
        window = SDL_CreateWindow("drag", 0, 0, 200, 200, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        target = info.info.x11.window;
        hover.attach(window);

        source_display = XOpenDisplay(display_name.c_str());
        ASSERT_NE(source_display, nullptr);
        source = XCreateSimpleWindow(source_display, DefaultRootWindow(source_display), 0, 0, 10, 10, 0, 0, 0);
    }
    void TearDown() override {
        if (source_display) XCloseDisplay(source_display);
        if (window) SDL_DestroyWindow(window);
        if (display_name.empty()) return;
        SDL_Quit();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        // Other tests of this program must not find our private server.
        old_display ? (void)::setenv("DISPLAY", old_display->c_str(), 1) : (void)::unsetenv("DISPLAY");
    }

    void send(const char* message) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = source_display;
        e.xclient.window = target;
        e.xclient.message_type = XInternAtom(source_display, message, False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(source);
        e.xclient.data.l[1] = 5L << 24;  // protocol version 5, at most three types listed here
        e.xclient.data.l[2] = static_cast<long>(XInternAtom(source_display, "text/uri-list", False));
        XSendEvent(source_display, target, False, NoEventMask, &e);
        XSync(source_display, False);
    }
    // Feeds SDL's events to the hover watcher until `wanted` shows or a second has passed.
    bool settles_at(bool wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < deadline) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) hover.handle_event(event);
            if (hover.dragging() == wanted) return true;
            SDL_Delay(5);
        }
        return false;
    }

    // One server for the suite, stopped (and reaped) when the suite ends.
    static void SetUpTestSuite() { server = std::make_unique<PrivateXServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    static inline std::unique_ptr<PrivateXServer> server;

    std::string display_name = server->display();
    std::optional<std::string> old_display;
    SDL_Window* window = nullptr;
    Window target = 0;
    Display* source_display = nullptr;
    Window source = 0;
    DragHover hover;
};

TEST_F(DragHoverX11Test, EnterSetsTheFlagLeaveAndDropClearIt) {
    EXPECT_FALSE(hover.dragging());
    send("XdndEnter");
    EXPECT_TRUE(settles_at(true));
    send("XdndLeave");
    EXPECT_TRUE(settles_at(false));

    send("XdndEnter");
    EXPECT_TRUE(settles_at(true));
    send("XdndDrop");
    EXPECT_TRUE(settles_at(false));

    // SDL's own drop events end a hover too, whichever message came first.
    send("XdndEnter");
    EXPECT_TRUE(settles_at(true));
    SDL_Event complete{};
    complete.type = SDL_DROPCOMPLETE;
    hover.handle_event(complete);
    EXPECT_FALSE(hover.dragging());
}

TEST_F(DragHoverX11Test, OtherClientMessagesLeaveTheFlagAlone) {
    send("XdndEnter");
    ASSERT_TRUE(settles_at(true));
    send("XdndPosition");
    send("_SOMETHING_ELSE");
    EXPECT_FALSE(settles_at(false));
}

TEST(DragHover, MessagesOfOtherWindowSystemsAreIgnored) {
    DragHover hover;
    hover.attach(nullptr);  // no window system to watch
    SDL_SysWMmsg msg{};
    msg.subsystem = SDL_SYSWM_WAYLAND;
    SDL_Event wm{};
    wm.type = SDL_SYSWMEVENT;
    wm.syswm.msg = &msg;
    hover.handle_event(wm);
    EXPECT_FALSE(hover.dragging());
}

}  // namespace
}  // namespace bvd::platform

#endif
