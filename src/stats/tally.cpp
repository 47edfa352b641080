// The pass over USER.LST: one sequential read of the file through a large
// buffer, one record at a time, into fixed tables (nothing is allocated per
// user).  The tallies describe the file as it was at the first screen that
// asked for them.
#include "stats/tally.h"

#include <cstdio>
#include <cstring>

#include "control/event_config.h"
#include "control/host_files.h"
#include "platform/platform.h"
#include "stats/format.h"
#include "term/output.h"

UserTally user_tally;

namespace {

constexpr size_t kRecordSize = sizeof(UserRecord);
constexpr size_t kBufferRecords = 128;  // 128 KiB per read: the file is read at the speed of a copy

// The read buffer, kept as whole records so that each record starts at a
// multiple of 1024 bytes and can be handed out as a UserRecord.
struct RecordReader {
    int handle;
    bool try_lock;  // cleared once a lock attempt has timed out: no second two-second wait
    bool at_end;
    size_t pos;
    size_t len;
};

alignas(64) UserRecord read_buffer[kBufferRecords];

unsigned char* buffer_bytes() { return read_buffer[0].raw; }

long locked_read(RecordReader& r, void* dst, size_t n) {
    bool locked = false;
    if (r.try_lock) {
        locked = platform.file_lock_shared(r.handle, 2000) == 0;
        if (!locked) r.try_lock = false;
    }
    long got = platform.file_read(r.handle, dst, n);
    if (locked) platform.file_unlock(r.handle);
    return got;
}

// Moves the unread tail to the front and reads until a whole record is in
// the buffer or the file has ended.
void refill(RecordReader& r) {
    unsigned char* buf = buffer_bytes();
    size_t rest = r.len - r.pos;
    if (rest > 0) std::memmove(buf, buf + r.pos, rest);
    r.pos = 0;
    r.len = rest;
    while (r.len < kRecordSize && !r.at_end) {
        long got = locked_read(r, buf + r.len, sizeof read_buffer - r.len);
        if (got <= 0)
            r.at_end = true;
        else
            r.len += static_cast<size_t>(got);
    }
}

// The next whole record, or nullptr at the end of the file (a cut record at
// the end is not a record).
UserRecord* next_record(RecordReader& r) {
    if (r.len - r.pos < kRecordSize) refill(r);
    if (r.len - r.pos < kRecordSize) return nullptr;
    UserRecord* rec = &read_buffer[r.pos / kRecordSize];
    r.pos += kRecordSize;
    return rec;
}

struct MonthDay {
    int month;
    int day;
};

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && leap_year(year)) return 29;
    return (month >= 1 && month <= 12) ? days[month - 1] : 31;
}

MonthDay day_before(const LocalTime& t) {
    if (t.day > 1) return {t.month, t.day - 1};
    int month = t.month == 1 ? 12 : t.month - 1;
    int year = t.month == 1 ? t.year - 1 : t.year;
    return {month, days_in_month(year, month)};
}

MonthDay day_after(const LocalTime& t) {
    if (t.day < days_in_month(t.year, t.month)) return {t.month, t.day + 1};
    return {t.month == 12 ? 1 : t.month + 1, 1};
}

void start_values() {
    std::memset(&user_tally, 0, sizeof user_tally);
    user_tally.lowest_age = 255;
    for (auto& category : user_tally.top_names)
        for (auto& place : category) std::snprintf(place.text, sizeof place.text, ">NOBODY<");
}

void add_birthday(BirthdayColumn& column, const UserLabel& label) {
    if (column.found < BIRTHDAY_ROWS) column.label[column.found] = label;
    if (column.found < UINT16_MAX) ++column.found;
}

// Inserts below any equal value, so the lower record number ranks higher.
void insert_top(int category, float value, const UserLabel& label) {
    float* values = user_tally.top_values[category];
    UserLabel* names = user_tally.top_names[category];
    int p = TOP_PLACES;
    while (p >= 1 && values[p - 1] < value) --p;
    if (p == TOP_PLACES) return;
    for (int i = TOP_PLACES - 1; i > p; --i) {
        values[i] = values[i - 1];
        names[i] = names[i - 1];
    }
    values[p] = value;
    names[p] = label;
}

bool takes_part_in_top_ten(const UserRecord& r, uint32_t number) {
    bool sl255 = user_u8(r, USER_SECURITY_LEVEL) == 255;
    if (!sl255) return true;
    if (number == 1) return event_config.top_ten_show_sysop != 0;
    return event_config.top_ten_show_sl255 != 0;
}

// The label is made at most once per record, only when something wants it.
struct LazyLabel {
    UserRecord& record;
    uint32_t number;
    bool made;
    UserLabel label;
    const UserLabel& get() {
        if (!made) label = user_label(record, number);
        made = true;
        return label;
    }
};

struct PassDays {
    LocalTime today;
    MonthDay yesterday;
    MonthDay tomorrow;
};

void count_record(UserRecord& r, uint32_t number, const PassDays& days) {
    UserTally& t = user_tally;
    if (user_u8(r, USER_GENDER) == 'M') ++t.male_count;
    uint8_t age = user_age(r, days.today);
    if (age < t.lowest_age) t.lowest_age = age;
    if (age > t.highest_age) t.highest_age = age;
    t.age_sum += age;

    LazyLabel label{r, number, false, {}};
    int month = user_u8(r, USER_BIRTH_MONTH);
    int day = user_u8(r, USER_BIRTH_DAY);
    if (month == days.today.month && day == days.today.day) add_birthday(t.birthdays_today, label.get());
    if (month == days.tomorrow.month && day == days.tomorrow.day) add_birthday(t.birthdays_tomorrow, label.get());
    if (month == days.yesterday.month && day == days.yesterday.day)
        add_birthday(t.birthdays_yesterday, label.get());

    if (!takes_part_in_top_ten(r, number)) return;
    for (int c = 0; c < TOP_CATEGORIES; ++c) {
        float v = top_ten_value(r, c);
        if (t.top_values[c][TOP_PLACES - 1] < v) insert_top(c, v, label.get());
    }
}

}  // namespace

UserLabel user_label(UserRecord& record, uint32_t number) {
    // The whole field is text when the host left no terminator in it.
    unsigned char* field = record.raw + USER_HANDLE.offset;
    char handle[USER_HANDLE.width + 1];
    size_t n = 0;
    while (n < USER_HANDLE.width && field[n]) ++n;
    std::memcpy(handle, field, n);
    handle[n] = '\0';
    name_case(handle);
    std::memcpy(field, handle, n);
    UserLabel label{};
    std::snprintf(label.text, sizeof label.text, "%s #%u", handle, static_cast<unsigned>(number));
    return label;
}

uint8_t user_age(const UserRecord& record, const LocalTime& today) {
    uint8_t age = user_u8(record, USER_AGE);
    if (age != 0) return age;
    int month = user_u8(record, USER_BIRTH_MONTH);
    int day = user_u8(record, USER_BIRTH_DAY);
    if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
    int years = today.year - (1900 + user_u8(record, USER_BIRTH_YEAR));
    if (today.month < month || (today.month == month && today.day < day)) --years;
    if (years < 0) return 0;
    return years > 255 ? 255 : static_cast<uint8_t>(years);
}

float top_ten_value(const UserRecord& r, int category) {
    switch (category) {
        case 0: return static_cast<float>(user_u16(r, USER_POSTS));
        case 1:
            return static_cast<float>(static_cast<uint32_t>(user_u16(r, USER_EMAIL_SENT)) +
                                      user_u16(r, USER_FEEDBACK_SENT) + user_u16(r, USER_NET_EMAIL));
        case 2: return static_cast<float>(user_u16(r, USER_LOGONS));
        case 3: return static_cast<float>(user_float(r, USER_TIME_ONLINE) / 60.0);
        case 4: return static_cast<float>(user_u16(r, USER_UPLOADS));
        case 5: return static_cast<float>(user_u32(r, USER_KB_UPLOADED));
        case 6: return static_cast<float>(user_u16(r, USER_DOWNLOADS));
        case 7: return static_cast<float>(user_u32(r, USER_KB_DOWNLOADED));
        default: return 0.0f;
    }
}

void tabulate_users() {
    door_printf("%sGathering/Tabulating data...please standby...", color(0x06));
    const char* path = user_list_path();
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) {
        door_println("%s not found.", path);
        plat_exit(0);
    }
    PassDays days;
    days.today = plat_local_now();
    days.yesterday = day_before(days.today);
    days.tomorrow = day_after(days.today);
    start_values();

    RecordReader reader{h, true, false, 0, 0};
    next_record(reader);  // record 0 is not a user
    uint32_t number = 0;
    uint32_t counted = 0;
    while (counted < host_status.user_count) {
        UserRecord* r = next_record(reader);
        if (!r) break;
        ++number;
        if (user_u8(*r, USER_INACTIVE_FLAGS) & 1) continue;  // deleted
        ++counted;
        count_record(*r, number, days);
    }
    platform.file_close(h);
    user_tally.tabulated = true;
    door_println("%sdata tabulated", color(0x0E));
}

void reset_tally() { start_values(); }
