// The Windows clock: calendar seconds and milliseconds from the system
// time, local time through the C library's zone, a monotonic millisecond
// count from the performance counter, delays that sleep in the one wait,
// and the door's small random generator.
#include <ctime>

#include "platform/broken_down_time.h"
#include "platform/win_internal.h"

namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr int64_t UNIX_EPOCH_TICKS = 116444736000000000LL;

struct RandomState {
    unsigned value = 1;
};
RandomState random_state;

}  // namespace

int64_t win_now_ms() {
    FILETIME ft{};
    GetSystemTimePreciseAsFileTime(&ft);
    const int64_t ticks = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return (ticks - UNIX_EPOCH_TICKS) / 10000;
}

int64_t win_now() {
    const int64_t ms = win_now_ms();
    return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000);
}

void win_local_time(int64_t t, LocalTime* out) {
    const __time64_t tt = static_cast<__time64_t>(t);
    struct tm tm {};
    if (_localtime64_s(&tm, &tt) != 0) {
        *out = LocalTime{1970, 1, 1, 0, 0, 0, 4, 0};
        return;
    }
    local_time_from_tm(tm, out);
}

int64_t win_monotonic_ms() {
    static LARGE_INTEGER frequency{};
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    const int64_t f = frequency.QuadPart;
    return count.QuadPart / f * 1000 + count.QuadPart % f * 1000 / f;
}

// Sleeps in the one wait, where the caller's input and a hang-up are
// heard meanwhile as in every other wait.
void win_delay_ms(int ms) {
    win_flush();
    const int64_t end = win_monotonic_ms() + (ms > 0 ? ms : 0);
    while (win_monotonic_ms() < end) win_wait_turn(end);
}

// The classic linear congruential generator: 15 bits per draw.
int win_random15() {
    random_state.value = random_state.value * 1103515245u + 12345u;
    return static_cast<int>((random_state.value >> 16) & 0x7FFF);
}

void win_seed_random(unsigned seed) { random_state.value = seed; }
