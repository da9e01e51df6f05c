// The signal handlers of `bvd`: unlink what is registered, then end at once. Only async-signal-
// safe calls happen in the handler (TemporaryNames::remove_all is atomics and unlinkat).
#include "interrupt.h"

#include <csignal>
#include <unistd.h>

namespace bvd::cli {
namespace {

TemporaryNames& registry() {
    static TemporaryNames names;  // the process's: made before any handler can run (see below)
    return names;
}

extern "C" void end_on_signal(int signal_number) {
    registry().remove_all();
    ::_exit(128 + signal_number);
}

}  // namespace

TemporaryNames& run_temporaries() { return registry(); }

void remove_temporaries_on_signals() {
    (void)registry();  // built now, so the handler never runs its construction
    struct sigaction action {};
    action.sa_handler = end_on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal_number);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace bvd::cli
