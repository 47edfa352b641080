// The heap blocks of the call's data: every table the loaders keep comes
// from the platform's allocator through here, so that running out of
// memory is one thing wherever it happens and a test can make any request
// fail.
#pragma once

#include <cstddef>

// A zero-filled block of size bytes (released with std::free), or nullptr.
void* board_alloc(size_t size);
