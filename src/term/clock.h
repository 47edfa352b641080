// The wall clock as the screens read it: the moment in seconds since 1970
// and the local date and time.  Screens take the time from here, so none of
// them reaches down to the OS seam for it.
#pragma once

#include <cstdint>

#include "platform/local_time.h"

int64_t clock_now();
LocalTime clock_local_now();
// The local date and time of a moment clock_now gave.
LocalTime clock_local_at(int64_t moment);
