/* The static libstdc++ of this compiler refers to arc4random (glibc 2.36) as one of the sources
 * std::random_device may pick, so every program linking it would refuse to start on glibc 2.35
 * (Ubuntu 22.04). This definition, on getrandom (glibc 2.25), takes its place; like glibc's own it
 * never returns without random bytes. */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>

uint32_t arc4random(void) {
    uint32_t value;
    for (;;) {
        ssize_t n = getrandom(&value, sizeof value, 0);
        if (n == (ssize_t)sizeof value) return value;
        if (n < 0 && errno != EINTR) abort();
    }
}
