// The last-visit record.  KESPLAST.DAT remembers only the one caller who
// last went through the logon block, and is kept exactly so for the tools
// and older copies of the door that read it.  A WWIV 5 host moves a
// caller's last-on time when they hang up, so that time cannot say what a
// caller who dropped the line before the block's end has yet to see, and
// on a board with several callers a day KESPLAST.DAT soon holds someone
// else: each caller's own last visit is therefore kept in KESPVIST.DAT, one
// record per user number, bound to the user record it was made for.  A caller the door has never seen starts from
// the host's last-on time, recorded at once, so a call cut short inside
// the logon block leaves that caller's last visit where it was.
// KESPLAST.DAT's record is written in place, at offset 0 of the file
// itself, whatever follows it; KESPVIST.DAT is saved whole.  Neither is
// read or written through a link.  A damaged record, a short or foreign
// file, or a link at either name only means a visit not known.
#include "board/last_visit.h"

#include <cstdio>
#include <cstring>

#include "board/bytes.h"
#include "board/call_info.h"
#include "board/record_file.h"
#include "board/user_record.h"
#include "platform/platform.h"

LastVisitRecord last_visit;

namespace {

// Whether last_visit came from the door's own files (or its save), not
// from the host's last-on time.
bool visit_is_own;

constexpr const char* LAST_VISIT_FILE = "KESPLAST.DAT";
constexpr size_t RECORD_BYTES = 6;

constexpr const char* VISITS_FILE = "KESPVIST.DAT";
// A record: the visit time, then a check word over the user number, the
// time and the user record's handle and first-on date, so that a new user
// given a deleted user's number never takes the old user's record, and a
// record of zeros (a hole) or of another shape is no record.
constexpr size_t VISIT_BYTES = 8;
// Every user number has its place; bytes beyond them are not the door's.
constexpr long VISITS_LENGTH = 65536L * static_cast<long>(VISIT_BYTES);

void encode(const LastVisitRecord& r, unsigned char* out) {
    put_le16(out, r.user_number);
    put_le32(out + 2, r.visit_time);
}

LastVisitRecord decode(const unsigned char* in) { return LastVisitRecord{get_le16(in), get_le32(in + 2)}; }

uint32_t host_last_on() { return user_u32(caller_record, USER_LAST_ON_TIME); }

// A caller the host has never seen on has no earlier visit, whatever a
// file left by a user who had the number before says.
bool host_never_saw_caller() {
    char last_on[USER_LAST_ON_DATE.width + 1];
    user_text(caller_record, USER_LAST_ON_DATE, last_on);
    return std::strcmp(last_on, "Never.") == 0;
}

// FNV-1a over n bytes, on from h.
uint32_t mix(uint32_t h, const void* bytes, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

uint32_t mix_text(uint32_t h, UserText field) {
    char text[64];
    user_text(caller_record, field, text);
    return mix(h, text, std::strlen(text) + 1);
}

uint32_t visit_check(uint16_t user, uint32_t t) {
    unsigned char head[8] = {'K', 'V'};
    put_le16(head + 2, user);
    put_le32(head + 4, t);
    return mix_text(mix_text(mix(2166136261u, head, sizeof head), USER_HANDLE), USER_FIRST_ON_DATE);
}

long visit_offset(uint16_t user) { return static_cast<long>(user) * static_cast<long>(VISIT_BYTES); }

// The user's own record, when it is there, whole and theirs.
bool read_own_visit(uint16_t user, uint32_t* visit) {
    unsigned char r[VISIT_BYTES] = {};
    if (read_record_file(VISITS_FILE, visit_offset(user), r, VISIT_BYTES) != static_cast<long>(VISIT_BYTES))
        return false;
    const uint32_t t = get_le32(r);
    if (get_le32(r + 4) != visit_check(user, t)) return false;
    *visit = t;
    return true;
}

bool write_own_visit(uint16_t user, uint32_t visit) {
    unsigned char r[VISIT_BYTES];
    put_le32(r, visit);
    put_le32(r + 4, visit_check(user, visit));
    return write_record_file(VISITS_FILE, visit_offset(user), r, VISIT_BYTES, VISITS_LENGTH) == 0;
}

bool write_last_caller(const LastVisitRecord& r) {
    unsigned char bytes[RECORD_BYTES];
    encode(r, bytes);
    return write_record_in_place(LAST_VISIT_FILE, 0, bytes, RECORD_BYTES) == 0;
}

// The caller's last visit, from what the two files hold.  When both know
// it the later counts: one of them may have missed a save.
void settle_callers_visit(bool last_caller_is_this_one) {
    const uint16_t user = call_info.user_number;
    uint32_t own = 0;
    const bool new_user = host_never_saw_caller();
    if (new_user) last_caller_is_this_one = false;
    const bool seen = !new_user && read_own_visit(user, &own);
    uint32_t visit;
    if (last_caller_is_this_one)
        visit = seen && own > last_visit.visit_time ? own : last_visit.visit_time;
    else
        visit = seen ? own : host_last_on();
    last_visit = LastVisitRecord{user, visit};
    visit_is_own = seen || last_caller_is_this_one;
    if (!seen) write_own_visit(user, visit);
}

}  // namespace

LoadResult load_last_visit() {
    LoadStatus status = LOAD_OK;
    // A short file overlays only the bytes it has on what last_visit held.
    unsigned char bytes[RECORD_BYTES];
    encode(last_visit, bytes);
    const bool read = read_record_file(LAST_VISIT_FILE, 0, bytes, RECORD_BYTES) >= 0;
    if (read)
        last_visit = decode(bytes);
    else if (!write_last_caller(LastVisitRecord{call_info.user_number, host_last_on()}))
        status = LOAD_MISSING;
    settle_callers_visit(read && last_visit.user_number == call_info.user_number);
    return load_result(status, LAST_VISIT_FILE);
}

LastVisitSave save_last_visit() {
    LastVisitRecord now = last_visit;
    now.visit_time = static_cast<uint32_t>(plat_now());
    const bool last_written = write_last_caller(now);
    const bool own_written = write_own_visit(now.user_number, now.visit_time);
    // Nothing stored anywhere: the visit stays as loaded.
    if (last_written || own_written) {
        last_visit = now;
        visit_is_own = true;
    }
    if (!last_written) return LAST_VISIT_NOT_WRITTEN;
    return own_written ? LAST_VISIT_SAVED : LAST_VISIT_VISITS_NOT_WRITTEN;
}

void last_visit_date(char* out) {
    if (!visit_is_own) {
        user_text(caller_record, USER_LAST_ON_DATE, out);
        return;
    }
    LocalTime t{};
    platform.local_time(last_visit.visit_time, &t);
    std::snprintf(out, 10, "%02u/%02u/%02u", static_cast<unsigned>(t.month) % 100, static_cast<unsigned>(t.day) % 100,
                  static_cast<unsigned>(t.year % 100 + 100) % 100);
}

void reset_last_visit() {
    last_visit = LastVisitRecord{};
    visit_is_own = false;
}
