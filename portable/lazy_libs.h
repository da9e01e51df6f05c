/* Lazy binding of the shared libraries that the static SDL2 calls directly but that a desktop may
 * lack. Only the portable Linux build links this. */
#ifndef BVD_LAZY_LIBS_H
#define BVD_LAZY_LIBS_H

#include <stddef.h>

/* A data object the library exports (Wayland's interface records): copied in once it is loaded. */
struct bvd_lazy_data {
    const char *name;
    void *storage;
    size_t size;
};

/* One driver's libraries: loaded together or not at all. */
struct bvd_lazy_group {
    const char *name; /* SDL's driver name where there is one: "pulseaudio", "alsa", "wayland" */
    const char *const *sonames;
    const char *const *functions;
    const struct bvd_lazy_data *data;
    unsigned first_slot;
    unsigned slot_count;
};

/* Generated: one slot per function, all groups in a row; the list ends with a null name. */
extern void *bvd_lazy_slots[];
extern const unsigned bvd_lazy_slot_count;
extern const struct bvd_lazy_group bvd_lazy_groups[];

/* The stand-in of every function of a library that could not be loaded: returns zero (a null
 * display, a null main loop, no resources), which SDL takes as "driver not available". */
void bvd_lazy_absent(void);

/* Whether the start-up loading found every library and symbol of the group. */
int bvd_lazy_group_loaded(const char *name);

#endif
