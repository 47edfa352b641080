// One 1024-byte USER.LST record and the caller's own.
//
// The record is kept raw, as the host wrote it; fields are read through the
// accessors below by offset.  Text fields are bounded by the host's real
// field sizes (a text with no terminator ends at its field's end).
#pragma once

#include <cstddef>
#include <cstdint>

struct UserRecord {
    unsigned char raw[1024];
};

// Text fields: offset and width (the terminator included).
struct UserText {
    uint16_t offset;
    uint16_t width;
};
constexpr UserText USER_HANDLE{0, 31};
constexpr UserText USER_REAL_NAME{31, 21};
constexpr UserText USER_CALLSIGN{52, 7};
constexpr UserText USER_VOICE_PHONE{59, 13};
constexpr UserText USER_DATA_PHONE{72, 13};
constexpr UserText USER_STREET{85, 31};
constexpr UserText USER_CITY{116, 31};
constexpr UserText USER_STATE{147, 3};
constexpr UserText USER_COUNTRY{150, 4};
constexpr UserText USER_ZIP_CODE{154, 11};  // the password follows at 165
constexpr UserText USER_LAST_ON_DATE{174, 9};
constexpr UserText USER_FIRST_ON_DATE{183, 9};

// Number fields: offsets.
enum : uint16_t {
    USER_GENDER = 496,
    USER_AGE = 575,
    USER_INACTIVE_FLAGS = 576,
    USER_SECURITY_LEVEL = 584,
    USER_DOWNLOAD_SL = 585,
    USER_COLORS = 587,       // 10 bytes, PC order
    USER_MONO_COLORS = 597,  // 10 bytes, PC order
    USER_ILLEGAL_TRIES = 627,
    USER_MAIL_WAITING = 628,
    USER_TIMES_ON_TODAY = 629,
    USER_BIRTH_MONTH = 630,
    USER_BIRTH_DAY = 631,
    USER_BIRTH_YEAR = 632,
    USER_POSTS = 694,
    USER_EMAIL_SENT = 696,
    USER_FEEDBACK_SENT = 698,
    USER_FEEDBACK_TODAY = 700,
    USER_POSTS_TODAY = 702,
    USER_EMAIL_TODAY = 704,
    USER_AR_FLAGS = 706,
    USER_UPLOADS = 714,
    USER_DOWNLOADS = 716,
    USER_LOGONS = 720,
    USER_NET_EMAIL = 722,
    USER_NET_POSTS = 724,
    USER_DELETED_POSTS = 726,
    USER_CHAINS_RUN = 728,
    USER_GFILES_READ = 730,
    USER_TIME_IN_BANK = 732,
    USER_MESSAGES_READ = 784,
    USER_KB_UPLOADED = 788,
    USER_KB_DOWNLOADED = 792,
    USER_LAST_ON_TIME = 796,
    USER_STATUS_FLAGS = 800,
    USER_FILE_POINTS = 808,
    USER_TIME_ON_TODAY = 868,  // float
    USER_EXTRA_TIME = 872,     // float
    USER_TIME_ONLINE = 876,    // float
    USER_GOLD = 888,           // float
};

uint8_t user_u8(const UserRecord& r, uint16_t offset);
uint16_t user_u16(const UserRecord& r, uint16_t offset);
uint32_t user_u32(const UserRecord& r, uint16_t offset);
float user_float(const UserRecord& r, uint16_t offset);
// Copies the field into out (at least field.width + 1 bytes): the text ends
// at its terminator or, when the field is full, at the field's end.
// Returns out.
char* user_text(const UserRecord& r, UserText field, char* out);
// Writes a text into its field (cut to width - 1), for the pass's name case.
void user_set_text(UserRecord& r, UserText field, const char* text);

extern UserRecord caller_record;
extern bool caller_record_loaded;


void reset_user_record();
