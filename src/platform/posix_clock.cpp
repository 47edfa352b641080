// The POSIX clock: calendar seconds, local time, the monotonic millisecond
// count every wait is timed on, delays (a sleep in the one wait), and the
// door's small random generator.
#include <ctime>

#include "platform/broken_down_time.h"
#include "platform/posix_internal.h"

namespace {

struct RandomState {
    unsigned value = 1;
};
RandomState random_state;

}  // namespace

// The seconds are cut from the same clock as the milliseconds, so that a
// wait that sleeps to a second's mark finds that second there on waking.
int64_t posix_now_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t posix_now() {
    const int64_t ms = posix_now_ms();
    return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000);
}

void posix_local_time(int64_t t, LocalTime* out) {
    const time_t tt = static_cast<time_t>(t);
    struct tm tm {};
    if (localtime_r(&tt, &tm) == nullptr) {
        *out = LocalTime{1970, 1, 1, 0, 0, 0, 4, 0};
        return;
    }
    local_time_from_tm(tm, out);
}

int64_t posix_monotonic_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void posix_delay_ms(int ms) {
    posix_flush();
    wait_until(posix_monotonic_ms() + (ms > 0 ? ms : 0));
}

// The classic linear congruential generator: 15 bits per draw.
int posix_random15() {
    random_state.value = random_state.value * 1103515245u + 12345u;
    return static_cast<int>((random_state.value >> 16) & 0x7FFF);
}

void posix_seed_random(unsigned seed) { random_state.value = seed; }
