// Building a loader's result.
#include "board/load_result.h"

#include <cstring>

LoadResult load_result(LoadStatus status, const char* path, long found) {
    // Zeroing first leaves needed at 0 and makes path an empty string when the caller passes
    // nullptr.
    LoadResult r{};
    r.status = status;
    r.found = found;
    if (path) {
        std::strncpy(r.path, path, sizeof r.path - 1);
        r.path[sizeof r.path - 1] = '\0';
    }
    return r;
}
