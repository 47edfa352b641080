// The one way from the call's data to the platform's allocator.
#include "board/memory.h"

#include <cstdlib>

#include "platform/platform.h"

void* board_alloc(size_t size) {
    // A table without an allocator (as some tests build one) means calloc.
    return platform.alloc_zeroed ? platform.alloc_zeroed(size) : std::calloc(1, size ? size : 1);
}
