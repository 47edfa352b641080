// What a loader of the board's files found, for the layer above to put in
// words: the door turns it into its message and exit code, --check into a
// line of its report.  Loaders never print.
#pragma once

#include <cstddef>

enum LoadStatus {
    LOAD_OK = 0,
    LOAD_MISSING,     // not there, or not a file the door may open
    LOAD_EMPTY,       // there, but holding nothing the door can use
    LOAD_SHORT,       // fewer bytes than a whole record or image
    LOAD_UNREADABLE,  // there, but its contents cannot be used
    LOAD_NO_MEMORY,   // the memory for its tables could not be had
};

constexpr size_t LOAD_PATH_SIZE = 4096;

struct LoadResult {
    LoadStatus status;
    long found;   // bytes or records the file gave
    long needed;  // LOAD_NO_MEMORY: the bytes asked for
    char path[LOAD_PATH_SIZE];  // the file as looked for
};

inline bool load_ok(const LoadResult& r) { return r.status == LOAD_OK; }

// A result for path (cut to fit) with the other fields zero.
LoadResult load_result(LoadStatus status, const char* path, long found = 0);
