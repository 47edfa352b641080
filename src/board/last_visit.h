// The last-visit record: who last went through the logon block and when,
// kept in KESPLAST.DAT, and the last-visit time of the present caller that
// the news and bulletin tests compare against.
#pragma once

#include <cstdint>

// One 6-byte record on disk (user number, then the time, little-endian).
struct LastVisitRecord {
    uint16_t user_number;
    uint32_t visit_time;  // seconds since 1970, the clock's time base
};

extern LastVisitRecord last_visit;

// Reads (or creates) KESPLAST.DAT and settles last_visit for the caller.
void load_last_visit();
// Stores the caller and the present time; 1 when written, 0 when not.
int save_last_visit();

void reset_last_visit();
