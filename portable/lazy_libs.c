/* Before main, loads the optional libraries of the static SDL2 (see gen-lazy-stubs.sh) and points
 * their trampolines at the real functions. A group whose libraries or symbols are not all there stays
 * on the zero-returning stand-in, and SDL is told not to try that sound driver: ALSA's stand-in would
 * otherwise look like a working device list of nothing. */
#include "lazy_libs.h"

#include <SDL.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

__asm__(".text\n"
        ".globl bvd_lazy_absent\n"
        ".hidden bvd_lazy_absent\n"
        ".type bvd_lazy_absent, @function\n"
        "bvd_lazy_absent:\n"
        "    xorl %eax, %eax\n"
        "    xorl %edx, %edx\n"
        "    xorps %xmm0, %xmm0\n"
        "    ret\n");

enum { MAX_GROUPS = 16, MAX_SONAMES = 8, MAX_AUDIO_HINT = 256 };

static int group_loaded[MAX_GROUPS];

static void *find_symbol(void *const *handles, int handle_count, const char *name) {
    for (int i = 0; i < handle_count; ++i) {
        void *p = dlsym(handles[i], name);
        if (p) return p;
    }
    return NULL;
}

/* All or nothing: a partly present library (an older version missing one function) is as absent. */
static int load_group(const struct bvd_lazy_group *group) {
    void *handles[MAX_SONAMES];
    int handle_count = 0;
    for (const char *const *so = group->sonames; *so; ++so) {
        void *h = handle_count < MAX_SONAMES ? dlopen(*so, RTLD_NOW | RTLD_LOCAL) : NULL;
        if (!h) goto absent;
        handles[handle_count++] = h;
    }
    for (unsigned i = 0; i < group->slot_count; ++i) {
        if (!find_symbol(handles, handle_count, group->functions[i])) goto absent;
    }
    for (const struct bvd_lazy_data *d = group->data; d->name; ++d) {
        if (!find_symbol(handles, handle_count, d->name)) goto absent;
    }
    for (unsigned i = 0; i < group->slot_count; ++i) {
        bvd_lazy_slots[group->first_slot + i] = find_symbol(handles, handle_count, group->functions[i]);
    }
    for (const struct bvd_lazy_data *d = group->data; d->name; ++d) {
        memcpy(d->storage, find_symbol(handles, handle_count, d->name), d->size);
    }
    return 1; /* the handles stay open for the whole run */
absent:
    while (handle_count > 0) dlclose(handles[--handle_count]);
    return 0;
}

int bvd_lazy_group_loaded(const char *name) {
    for (int g = 0; g < MAX_GROUPS && bvd_lazy_groups[g].name; ++g) {
        if (strcmp(bvd_lazy_groups[g].name, name) == 0) return group_loaded[g];
    }
    return 0;
}

static int group_absent(const char *name) {
    for (int g = 0; g < MAX_GROUPS && bvd_lazy_groups[g].name; ++g) {
        if (strcmp(bvd_lazy_groups[g].name, name) == 0) return !group_loaded[g];
    }
    return 0;
}

/* The sound drivers SDL may try, without those whose library is missing. "disk" and "dummy" stay
 * out: SDL only uses them when named, and "disk" would write a file into the working directory. */
static void restrict_audio_drivers(void) {
    if (getenv("SDL_AUDIODRIVER")) return; /* chosen by whoever runs the program */
    int any_absent = 0;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) any_absent |= group_absent(SDL_GetAudioDriver(i));
    if (!any_absent) return;

    char list[MAX_AUDIO_HINT] = "";
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const char *driver = SDL_GetAudioDriver(i);
        if (group_absent(driver) || strcmp(driver, "disk") == 0 || strcmp(driver, "dummy") == 0) continue;
        if (strlen(list) + strlen(driver) + 2 > sizeof list) break;
        if (list[0]) strcat(list, ",");
        strcat(list, driver);
    }
    /* No driver left: a name SDL does not know makes sound start-up fail, and the chime stay silent. */
    SDL_SetHint(SDL_HINT_AUDIODRIVER, list[0] ? list : "none");
}

static void load_all(void) {
    for (int g = 0; g < MAX_GROUPS && bvd_lazy_groups[g].name; ++g) {
        group_loaded[g] = load_group(&bvd_lazy_groups[g]);
    }
}

__attribute__((constructor)) static void bvd_lazy_startup(void) {
    load_all();
    restrict_audio_drivers();
}
