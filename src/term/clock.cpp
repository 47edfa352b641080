// The screens' clock, read through the platform.
#include "term/clock.h"

#include "platform/platform.h"

int64_t clock_now() { return plat_now(); }

LocalTime clock_local_now() { return plat_local_now(); }

LocalTime clock_local_at(int64_t moment) {
    LocalTime t{};
    platform.local_time(moment, &t);
    return t;
}
