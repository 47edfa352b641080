// The one pass over USER.LST that the user statistics share: male count,
// ages, the eight top-ten tables and the three birthday columns.  The pass
// runs on the first screen that needs it and its results are kept.
#pragma once

#include <cstdint>

#include "board/load_result.h"
#include "board/user_record.h"
#include "platform/local_time.h"

constexpr int TOP_CATEGORIES = 8;
constexpr int TOP_PLACES = 10;
constexpr int LABEL_SIZE = 51;     // up to 50 characters and the terminator
constexpr int BIRTHDAY_ROWS = 25;  // labels kept per column; the rest are counted

struct UserLabel {
    char text[LABEL_SIZE];
};

// One birthday column: the first BIRTHDAY_ROWS labels in record order, and
// how many users the pass found in all (found may exceed BIRTHDAY_ROWS).
struct BirthdayColumn {
    UserLabel label[BIRTHDAY_ROWS];
    uint16_t found;
};

struct UserTally {
    bool tabulated;
    uint16_t male_count;
    uint8_t lowest_age;
    uint8_t highest_age;
    int32_t age_sum;
    float top_values[TOP_CATEGORIES][TOP_PLACES];
    UserLabel top_names[TOP_CATEGORIES][TOP_PLACES];
    BirthdayColumn birthdays_yesterday;
    BirthdayColumn birthdays_today;
    BirthdayColumn birthdays_tomorrow;
};

extern UserTally user_tally;

// Fills user_tally from USER.LST and sets tabulated.  LOAD_MISSING, and
// the tally left as it was, when USER.LST cannot be opened.
LoadResult tabulate_users();
// The tally for a screen that shows it: the pass when none was made yet.
LoadResult user_tally_ready();

// Puts the record's handle in name case (in the record) and returns
// "Handle #number".
UserLabel user_label(UserRecord& record, uint32_t number);

// The user's age in years: the age byte, or, when it is 0 and a birth date
// is set, the age worked out from the birth date (the birth year counted
// from 1900) and today's date.
uint8_t user_age(const UserRecord& record, const LocalTime& today);
// The value of a record in a top-ten category (0..7).
float top_ten_value(const UserRecord& record, int category);

void reset_tally();
