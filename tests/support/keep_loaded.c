// Preloaded into the programs under LeakSanitizer: the system's libraries
// (the GL drivers and what they load) stay mapped to the end of the process,
// so that what they keep to the end can be told by its library's name (an
// unloaded library leaves no name to suppress by). Our own modules are
// closed as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

int dlclose(void* handle) {
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    struct link_map* map = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && (strncmp(map->l_name, "/usr/", 5) == 0 || strncmp(map->l_name, "/lib", 4) == 0)) return 0;
    return real(handle);
}
