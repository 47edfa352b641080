// Your statistics: every field is a cyan label, a bright white colon and a
// bright cyan value; the left field of a row is written without a line
// end, the right one ends the row.  Reads no file: the record is the one
// load_caller_record read, and no sysop-log entry is written.
#include "stats/your_stats.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/event_config.h"
#include "board/user_record.h"
#include "stats/tally.h"
#include "term/clock.h"
#include "term/format.h"
#include "term/output.h"

namespace {

// The three colours of a field, built once per screen.
struct FieldColors {
    char label[16];
    char colon[16];
    char value[16];
};

const UserRecord& rec() { return caller_record; }
unsigned u8(uint16_t off) { return user_u8(rec(), off); }
unsigned u16(uint16_t off) { return user_u16(rec(), off); }
unsigned long u32(uint16_t off) { return user_u32(rec(), off); }

struct Text {
    char text[40];
};

// A text field up to its terminator, or the whole field when the host
// left none in it; never past the field (zip_code is followed by the
// user's password).  Made printable: the record is the host's copy of
// what the user typed.
Text text_of(UserText field) {
    Text t{};
    const size_t width = field.width < sizeof t.text - 1 ? field.width : sizeof t.text - 1;
    printable_text(rec().raw + field.offset, width, t.text);
    return t;
}

// A float count of seconds cut toward zero to whole seconds; values beyond
// the 32-bit range, and NaN from a damaged record, would make the cut
// undefined, so they are held at the range's ends (NaN as 0).
int32_t whole_seconds(float seconds) {
    if (!(seconds == seconds)) return 0;
    if (seconds >= 2147483647.0f) return INT32_MAX;
    if (seconds <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(seconds);
}

void identity_rows(const FieldColors& c) {
    const char *L = c.label, *C = c.colon, *V = c.value;
    door_printf("%sYour Handle   %s:%s %-24.24s", L, C, V, text_of(USER_HANDLE).text);
    door_println("%sPosts           %s:%s %d", L, C, V, static_cast<int>(u16(USER_POSTS)));
    door_printf("%sReal Name     %s:%s %-24.24s", L, C, V, text_of(USER_REAL_NAME).text);
    door_println("%sNetwork Posts   %s:%s %d", L, C, V, static_cast<int>(u16(USER_NET_POSTS)));
    door_printf("%sCallsign      %s:%s %-24.24s", L, C, V, text_of(USER_CALLSIGN).text);
    door_println("%sEMail Sent      %s:%s %d", L, C, V, static_cast<int>(u16(USER_EMAIL_SENT)));
    door_printf("%sVoice Phone   %s:%s %-24.24s", L, C, V, text_of(USER_VOICE_PHONE).text);
    door_println("%sFeedback Sent   %s:%s %d", L, C, V, static_cast<int>(u16(USER_FEEDBACK_SENT)));
    door_printf("%sData Phone    %s:%s %-24.24s", L, C, V, text_of(USER_DATA_PHONE).text);
    door_println("%sNetwork EMail   %s:%s %d", L, C, V, static_cast<int>(u16(USER_NET_EMAIL)));
}

void address_rows(const FieldColors& c) {
    const char *L = c.label, *C = c.colon, *V = c.value;
    long total_mail = static_cast<long>(u16(USER_EMAIL_SENT)) + u16(USER_FEEDBACK_SENT) + u16(USER_NET_EMAIL);
    door_printf("%sStreet Address%s:%s %-24.24s", L, C, V, text_of(USER_STREET).text);
    door_println("%sTotal Mail      %s:%s %ld", L, C, V, total_mail);
    char city_state[96];
    std::snprintf(city_state, sizeof city_state, "%s, %s", text_of(USER_CITY).text, text_of(USER_STATE).text);
    door_printf("%sCity, State   %s:%s %-24.24s", L, C, V, city_state);
    door_println("%sDeleted Posts   %s:%s %d", L, C, V, static_cast<int>(u16(USER_DELETED_POSTS)));
    door_printf("%sCountry/Zip+4 %s:%s %-3.3s %-20.20s", L, C, V, text_of(USER_COUNTRY).text,
                text_of(USER_ZIP_CODE).text);
    door_println("%sMessages read   %s:%s %lu", L, C, V, u32(USER_MESSAGES_READ));
    door_printf("%sGender        %s:%s %-24.24s", L, C, V, u8(USER_GENDER) == 'M' ? "Male" : "Female");
    door_println("%sFiles Uploaded  %s:%s %d", L, C, V, static_cast<int>(u16(USER_UPLOADS)));
}

// The year is shown by its last two digits: hosts that count birth years
// from 1900 store 100 and more for births from 2000.
void birthday_rows(const FieldColors& c) {
    const char *L = c.label, *C = c.colon, *V = c.value;
    door_printf("%sBirthday      %s:%s %02d/%02d/%02d%-16s", L, C, V, static_cast<int>(u8(USER_BIRTH_MONTH)),
                static_cast<int>(u8(USER_BIRTH_DAY)), static_cast<int>(u8(USER_BIRTH_YEAR) % 100), "");
    door_println("%sKilobytes U/Led %s:%s %lu", L, C, V, u32(USER_KB_UPLOADED));
    door_printf("%sAge           %s:%s %-24d", L, C, V, static_cast<int>(user_age(rec(), clock_local_now())));
    door_println("%sFiles Downloaded%s:%s %d", L, C, V, static_cast<int>(u16(USER_DOWNLOADS)));
}

void access_rows(const FieldColors& c) {
    const char *L = c.label, *C = c.colon, *V = c.value;
    door_printf("%sSecLev        %s:%s %-24d", L, C, V, static_cast<int>(u8(USER_SECURITY_LEVEL)));
    door_println("%sKilobytes D/Led %s:%s %lu", L, C, V, u32(USER_KB_DOWNLOADED));
    door_printf("%sD/L SecLev    %s:%s %-24d", L, C, V, static_cast<int>(u8(USER_DOWNLOAD_SL)));
    door_println("%sFilepoints      %s:%s %lu", L, C, V, u32(USER_FILE_POINTS));
    door_printf("%sIllegal Tries %s:%s %-24d", L, C, V, static_cast<int>(u8(USER_ILLEGAL_TRIES)));
    door_println("%sLast Online     %s:%s %s", L, C, V, text_of(USER_LAST_ON_DATE).text);
    door_printf("%sMail Waiting  %s:%s %-24d", L, C, V, static_cast<int>(u8(USER_MAIL_WAITING)));
    door_println("%sFirst Online    %s:%s %s", L, C, V, text_of(USER_FIRST_ON_DATE).text);
}

void today_rows(const FieldColors& c) {
    const char *L = c.label, *C = c.colon, *V = c.value;
    door_printf("%sTimes on Today%s:%s %-24d", L, C, V, static_cast<int>(u8(USER_TIMES_ON_TODAY)));
    door_println("%sTotal Logons    %s:%s %d", L, C, V, static_cast<int>(u16(USER_LOGONS)));
    door_printf("%sSpent on Today%s:%s %-24.24s", L, C, V,
                format_duration(whole_seconds(user_float(rec(), USER_TIME_ON_TODAY))).text);
    door_println("%sChains Run      %s:%s %d", L, C, V, static_cast<int>(u16(USER_CHAINS_RUN)));
    door_printf("%sExtratime     %s:%s %-24.0f", L, C, V, static_cast<double>(user_float(rec(), USER_EXTRA_TIME)));
    door_println("%sGFiles read     %s:%s %d", L, C, V, static_cast<int>(u16(USER_GFILES_READ)));
    door_printf("%sFeedback Today%s:%s %-24d", L, C, V, static_cast<int>(u16(USER_FEEDBACK_TODAY)));
    door_println("%sTime in Bank    %s:%s %d", L, C, V, static_cast<int>(u16(USER_TIME_IN_BANK)));
    door_printf("%sPosts Today   %s:%s %-24d", L, C, V, static_cast<int>(u16(USER_POSTS_TODAY)));
    door_println("%sTime Online     %s:%s %s", L, C, V,
                 format_duration(whole_seconds(user_float(rec(), USER_TIME_ONLINE))).text);
    door_printf("%sEmail Today   %s:%s %-24d", L, C, V, static_cast<int>(u16(USER_EMAIL_TODAY)));
    door_println("%sGold            %s:%s %0.0f", L, C, V, static_cast<double>(user_float(rec(), USER_GOLD)));
}

}  // namespace

void show_your_statistics() {
    FieldColors c;
    color_string(0x06, c.label);
    color_string(0x0F, c.colon);
    color_string(0x0E, c.value);
    clear_screen();
    identity_rows(c);
    address_rows(c);
    birthday_rows(c);
    access_rows(c);
    today_rows(c);
}

bool your_statistics_offered() { return event_config.your_stats_enabled != 0; }
