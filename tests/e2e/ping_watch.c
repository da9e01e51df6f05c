/* Does what a desktop does to tell a hung window: every 100 ms it sends the window a _NET_WM_PING
 * (a ClientMessage of type WM_PROTOCOLS carrying _NET_WM_PING, a timestamp and the window) and
 * waits for the echo the window's toolkit sends to the root window. Runs until SIGTERM or SIGINT,
 * then prints one line:
 *
 *   pings SENT answered ANSWERED longest SECONDS sent WHEN
 *
 * where SECONDS is the longest time any ping stayed unanswered (one still unanswered at the end
 * counts until then) and WHEN the wall-clock time that ping was sent (seconds since the epoch, as
 * `date +%s.%N` prints), so a script can tell which of its steps stalled. Exit 0 when it ran; 2 on bad arguments; 77 when there is no display.
 *
 *   ping_watch WINDOW_ID    (decimal or 0x hex, as xdotool prints it)
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

#define PERIOD_SECONDS 0.1
#define MAX_PINGS 200000 /* over five hours at ten a second */

static volatile sig_atomic_t stop_asked = 0;
static void on_stop(int signal_number) {
    (void)signal_number;
    stop_asked = 1;
}

static double now_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double wall_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double sent_at[MAX_PINGS];
static double answered_at[MAX_PINGS]; /* 0: not yet */

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: ping_watch WINDOW_ID\n");
        return 2;
    }
    char* end = NULL;
    const unsigned long window_number = strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || window_number == 0) {
        fprintf(stderr, "ping_watch: not a window id: %s\n", argv[1]);
        return 2;
    }
    const Window window = (Window)window_number;

    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "ping_watch: no display\n");
        return 77;
    }
    const Window root = DefaultRootWindow(display);
    const Atom wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom net_wm_ping = XInternAtom(display, "_NET_WM_PING", False);
    /* The echo is sent to the root with the substructure masks: selecting one of them is enough
     * to be among its receivers (redirect belongs to a window manager, if any). */
    XSelectInput(display, root, SubstructureNotifyMask);

    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_stop;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);

    long sent = 0, answered = 0;
    double next_send = now_seconds();
    const double wall_offset = wall_seconds() - next_send;
    const int fd = ConnectionNumber(display);
    while (!stop_asked) {
        double now = now_seconds();
        if (now >= next_send && sent < MAX_PINGS) {
            XEvent ping;
            memset(&ping, 0, sizeof ping);
            ping.xclient.type = ClientMessage;
            ping.xclient.window = window;
            ping.xclient.message_type = wm_protocols;
            ping.xclient.format = 32;
            ping.xclient.data.l[0] = (long)net_wm_ping;
            ping.xclient.data.l[1] = sent + 1; /* the timestamp tells the echoes apart */
            ping.xclient.data.l[2] = (long)window;
            XSendEvent(display, window, False, NoEventMask, &ping);
            XFlush(display);
            sent_at[sent] = now;
            answered_at[sent] = 0;
            ++sent;
            next_send += PERIOD_SECONDS;
            if (next_send < now) next_send = now + PERIOD_SECONDS;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != ClientMessage || event.xclient.message_type != wm_protocols) continue;
            if ((Atom)event.xclient.data.l[0] != net_wm_ping || (Window)event.xclient.data.l[2] != window) continue;
            const long index = event.xclient.data.l[1] - 1;
            if (index >= 0 && index < sent && answered_at[index] == 0) {
                answered_at[index] = now_seconds();
                ++answered;
            }
        }
        now = now_seconds();
        double wait = next_send - now;
        if (wait < 0) wait = 0;
        if (wait > PERIOD_SECONDS) wait = PERIOD_SECONDS;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval timeout = {0, (long)(wait * 1e6)};
        if (select(fd + 1, &readable, NULL, NULL, &timeout) < 0 && errno != EINTR) break;
    }

    const double finished = now_seconds();
    double longest = 0, longest_sent = 0;
    for (long i = 0; i < sent; ++i) {
        const double gap = (answered_at[i] > 0 ? answered_at[i] : finished) - sent_at[i];
        if (gap > longest) {
            longest = gap;
            longest_sent = sent_at[i];
        }
    }
    printf("pings %ld answered %ld longest %.3f sent %.3f\n", sent, answered, longest,
           sent > 0 ? longest_sent + wall_offset : 0.0);
    XCloseDisplay(display);
    return 0;
}
