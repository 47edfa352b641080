// The last-visit record: each caller's last completed logon block, kept in
// KESPVIST.DAT by user number, beside KESPLAST.DAT, which holds the last
// caller through the logon block as it always has; and the last-visit time
// of the present caller that the news and bulletin tests compare against.
#pragma once

#include <cstdint>

#include "board/load_result.h"

// One 6-byte KESPLAST.DAT record (user number, then the time, little-endian).
struct LastVisitRecord {
    uint16_t user_number;
    uint32_t visit_time;  // seconds since 1970, the clock's time base
};

extern LastVisitRecord last_visit;

// Settles last_visit for the caller, creating KESPLAST.DAT when it is
// missing and the caller's KESPVIST.DAT record when they have none yet.
// LOAD_MISSING (KESPLAST.DAT) when that file can be neither read nor made.
LoadResult load_last_visit();

// What a save could not store, for the layer above to put in words.
enum LastVisitSave : int {
    LAST_VISIT_SAVED = 0,
    LAST_VISIT_NOT_WRITTEN,        // KESPLAST.DAT not written
    LAST_VISIT_VISITS_NOT_WRITTEN  // KESPLAST.DAT written, KESPVIST.DAT not
};
// Stores the caller and the present time in both files; last_visit moves
// on when either was written.
LastVisitSave save_last_visit();

// The day news sections are measured against, mm/dd/yy into out (10
// bytes): the day of the caller's last visit once the door's files gave
// it, else the host's last-on date.  A host that moves its last-on date
// when a caller hangs up would otherwise hide sections the caller never
// got through.
void last_visit_date(char* out);

void reset_last_visit();
