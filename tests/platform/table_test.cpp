// The system's table of operations is whole: an operation added to the
// seam and forgotten in one system's table would be a null call at the
// first use, on that system only.  Built and run on each system.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/platform.h"

TEST(PlatformTable, EveryOperationIsFilled) {
    const PlatformOps ops = native_platform();
    constexpr size_t count = sizeof(PlatformOps) / sizeof(void (*)());
    static_assert(count * sizeof(void (*)()) == sizeof(PlatformOps), "the table holds only function pointers");
    void (*slots[count])();
    std::memcpy(slots, &ops, sizeof ops);
    // Null here is part of the contract: std::calloc.
    const size_t may_be_null = offsetof(PlatformOps, alloc_zeroed) / sizeof(void (*)());
    for (size_t i = 0; i < count; ++i) {
        if (i != may_be_null) {
            EXPECT_NE(slots[i], nullptr) << "operation " << i << " of the table is missing";
        }
    }
}
