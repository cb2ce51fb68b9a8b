/* A library that leaves a mark when anything loads it: the file named by KQ6_MARKER. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void kq6_leave_mark(void)
{
    const char* path = getenv("KQ6_MARKER");
    if (path) {
        FILE* f = fopen(path, "w");
        if (f) {
            fputs("loaded\n", f);
            fclose(f);
        }
    }
}

__attribute__((visibility("default"))) int sqlite3_extension_init(void* db, char** error,
                                                                   const void* api)
{
    (void)db;
    (void)error;
    (void)api;
    return 0;
}
