// The pass over USER.LST: one sequential read of the file through
// user_list, a large piece at a time, into fixed tables (nothing is
// allocated per user).  The tallies describe the file as it was at the
// first screen that asked for them.
#include "stats/tally.h"

#include <cstdio>
#include <cstring>

#include "board/bytes.h"
#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_files.h"
#include "board/user_list.h"
#include "term/clock.h"
#include "term/format.h"
#include "term/output.h"

UserTally user_tally;

namespace {

constexpr long PIECE_RECORDS = 128;  // 128 KiB per read: the file is read at the speed of a copy

// The piece of the file in hand, kept as whole records so that each can be
// handed out as a UserRecord.
alignas(64) UserRecord piece[PIECE_RECORDS];

// Field reads for the hot loop: every offset is a constant inside the
// record, so no bounds test is needed.
inline unsigned u8(const UserRecord& r, uint16_t off) { return r.raw[off]; }
inline unsigned u16(const UserRecord& r, uint16_t off) { return get_le16(r.raw + off); }
inline uint32_t u32(const UserRecord& r, uint16_t off) { return get_le32(r.raw + off); }
inline float f32(const UserRecord& r, uint16_t off) {
    uint32_t bits = u32(r, off);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The eight values of a record, each taken as a float before it is
// compared (kilobyte counts above 2^24 keep only float precision).
void record_values(const UserRecord& r, float out[TOP_CATEGORIES]) {
    out[0] = static_cast<float>(u16(r, USER_POSTS));
    out[1] = static_cast<float>(u16(r, USER_EMAIL_SENT) + u16(r, USER_FEEDBACK_SENT) + u16(r, USER_NET_EMAIL));
    out[2] = static_cast<float>(u16(r, USER_LOGONS));
    out[3] = static_cast<float>(f32(r, USER_TIME_ONLINE) / 60.0);
    out[4] = static_cast<float>(u16(r, USER_UPLOADS));
    out[5] = static_cast<float>(u32(r, USER_KB_UPLOADED));
    out[6] = static_cast<float>(u16(r, USER_DOWNLOADS));
    out[7] = static_cast<float>(u32(r, USER_KB_DOWNLOADED));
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

// Yesterday and tomorrow are the real calendar days, across month and
// year ends; a 29 February birthday falls on no day of a common year.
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

// While the pass runs, each category's labels stay where they were written
// and only their order moves: a value entering at place 1 shifts ten bytes,
// not nine labels.  The ordered labels go to user_tally at the end.
struct TopLabels {
    UserLabel slot[TOP_CATEGORIES][TOP_PLACES];
    uint8_t order[TOP_CATEGORIES][TOP_PLACES];  // place -> slot
};
TopLabels top_labels;

void start_values() {
    std::memset(&user_tally, 0, sizeof user_tally);
    user_tally.lowest_age = 255;
    for (int c = 0; c < TOP_CATEGORIES; ++c)
        for (int p = 0; p < TOP_PLACES; ++p) {
            std::memcpy(user_tally.top_names[c][p].text, ">NOBODY<", sizeof ">NOBODY<");
            top_labels.slot[c][p] = user_tally.top_names[c][p];
            top_labels.order[c][p] = static_cast<uint8_t>(p);
        }
}

void store_top_names() {
    for (int c = 0; c < TOP_CATEGORIES; ++c)
        for (int p = 0; p < TOP_PLACES; ++p) user_tally.top_names[c][p] = top_labels.slot[c][top_labels.order[c][p]];
}

// Every user found is counted; the first BIRTHDAY_ROWS keep their labels.
void add_birthday(BirthdayColumn& column, const UserLabel& label) {
    if (column.found < BIRTHDAY_ROWS) column.label[column.found] = label;
    if (column.found < UINT16_MAX) ++column.found;
}

// Inserts below any equal value, so the lower record number ranks higher.
// The label of the place that drops out makes room for the new one.
void insert_top(int category, float value, const UserLabel& label) {
    float* values = user_tally.top_values[category];
    uint8_t* order = top_labels.order[category];
    int p = TOP_PLACES;
    while (p >= 1 && values[p - 1] < value) --p;
    if (p == TOP_PLACES) return;
    uint8_t freed = order[TOP_PLACES - 1];
    for (int i = TOP_PLACES - 1; i > p; --i) {
        values[i] = values[i - 1];
        order[i] = order[i - 1];
    }
    values[p] = value;
    order[p] = freed;
    top_labels.slot[category][freed] = label;
}

bool takes_part_in_top_ten(const UserRecord& r, uint32_t number) {
    if (u8(r, USER_SECURITY_LEVEL) != 255) return true;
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
    if (u8(r, USER_GENDER) == 'M') ++t.male_count;
    uint8_t age = user_age(r, days.today);
    if (age < t.lowest_age) t.lowest_age = age;
    if (age > t.highest_age) t.highest_age = age;
    t.age_sum += age;

    LazyLabel label{r, number, false, {}};
    int month = static_cast<int>(u8(r, USER_BIRTH_MONTH));
    int day = static_cast<int>(u8(r, USER_BIRTH_DAY));
    if (month == days.today.month && day == days.today.day)
        add_birthday(t.birthdays_today, label.get());
    else if (month == days.tomorrow.month && day == days.tomorrow.day)
        add_birthday(t.birthdays_tomorrow, label.get());
    else if (month == days.yesterday.month && day == days.yesterday.day)
        add_birthday(t.birthdays_yesterday, label.get());

    if (!takes_part_in_top_ten(r, number)) return;
    float v[TOP_CATEGORIES];
    record_values(r, v);
    for (int c = 0; c < TOP_CATEGORIES; ++c)
        if (t.top_values[c][TOP_PLACES - 1] < v[c]) insert_top(c, v[c], label.get());
}

// Appends the decimal digits of n at out; returns the end.
char* put_number(char* out, uint32_t n) {
    char digits[10];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (k > 0) *out++ = digits[--k];
    return out;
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

    // "%s #%u": at most 31 + 2 + 10 characters, well inside the label.
    UserLabel label;
    char* out = label.text;
    std::memcpy(out, handle, n);
    out += n;
    *out++ = ' ';
    *out++ = '#';
    out = put_number(out, number);
    *out = '\0';
    return label;
}

uint8_t user_age(const UserRecord& record, const LocalTime& today) {
    uint8_t age = static_cast<uint8_t>(u8(record, USER_AGE));
    if (age != 0) return age;
    // Newer hosts leave the age byte at 0 and keep the birth date, the year
    // counted from 1900 (100 and more for births from 2000 on).
    int month = static_cast<int>(u8(record, USER_BIRTH_MONTH));
    int day = static_cast<int>(u8(record, USER_BIRTH_DAY));
    if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
    int years = today.year - (1900 + static_cast<int>(u8(record, USER_BIRTH_YEAR)));
    if (today.month < month || (today.month == month && today.day < day)) --years;
    if (years < 0) return 0;
    return years > 255 ? 255 : static_cast<uint8_t>(years);
}

float top_ten_value(const UserRecord& r, int category) {
    if (category < 0 || category >= TOP_CATEGORIES) return 0.0f;
    float v[TOP_CATEGORIES];
    record_values(r, v);
    return v[category];
}

LoadResult tabulate_users() {
    door_printf("%sGathering/Tabulating data...please standby...", color(0x06));
    UserList list;
    const LoadResult opened = user_list_open(&list);
    if (!load_ok(opened)) return opened;
    PassDays days;
    days.today = clock_local_now();
    days.yesterday = day_before(days.today);
    days.tomorrow = day_after(days.today);
    start_values();

    // One shared lock for the whole pass: the host's writer waits for it
    // (at most the few milliseconds the pass takes), and the pass never
    // sees a file half rewritten.  A hang-up is looked for once a piece.
    uint32_t first = 0;  // the record number of piece[0]
    uint32_t counted = 0;
    while (counted < host_status.user_count && !call_over()) {
        const long got = user_list_read_run(&list, piece, PIECE_RECORDS);
        if (got <= 0) break;
        for (long i = 0; i < got && counted < host_status.user_count; ++i) {
            const uint32_t number = first + static_cast<uint32_t>(i);
            UserRecord& r = piece[i];
            if (number == 0 || (u8(r, USER_INACTIVE_FLAGS) & 1)) continue;  // not a user, or deleted
            ++counted;
            count_record(r, number, days);
        }
        first += static_cast<uint32_t>(got);
    }
    user_list_close(&list);
    store_top_names();
    user_tally.tabulated = true;
    door_println("%sdata tabulated", color(0x0E));
    return opened;
}

LoadResult user_tally_ready() { return user_tally.tabulated ? load_result(LOAD_OK, "") : tabulate_users(); }

void reset_tally() { start_values(); }
