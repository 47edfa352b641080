// The boards the builder knows by name: the minimal board most tests start
// from, the sample board of `make demo`, and its WWIV 5 layout.
#include <cstdio>
#include <string>

#include "board/board.h"

// The host's stock colours for a new user, and their monochrome twins.
static const unsigned char stock_colors[10] = {7, 11, 14, 5, 31, 2, 12, 9, 6, 3};
// Entry i pairs with entry i of stock_colors. stock_user copies both tables in one loop of ten, so
// they must keep the same length.
static const unsigned char stock_mono[10] = {7, 15, 15, 15, 112, 15, 15, 7, 7, 7};

static void stock_user(UserRec& u) {
    for (int i = 0; i < 10; i++) {
        u.set_u8(USER_COLORS + i, stock_colors[i]);
        u.set_u8(USER_MONO_COLORS + i, stock_mono[i]);
    }
    u.set_u16(USER_STATUS_FLAGS, 2);  // ANSI colour
}

static void default_drop(Board& b) {
    const char* lines[32] = {
        "2",         "TEST USER",  "Test User", "",          "30",    "M",         "0",     "12/21/26",
        "80",        "24",         "20",        "0",         "0",     "1",         "0",     "3600.00",
        "gfiles/",   "data/",      "sysop.log", "38400",     "1",     "Test Board", "The Sysop",
        "50340",     "60",         "0",         "0",         "0",     "0",         "8N1",   "38400",
        "1",
    };
    b.drop.assign(lines, lines + 32);
}

// The widths include the terminator, so the directory keeps at most 80 characters and the names
// 50. config_json_text reads the fields back with the same widths; change them together.
static void default_config(Board& b, const std::string& name, const std::string& sysop) {
    put_text(b.config, CFG_DATA_DIR, 81, "data/");
    put_text(b.config, CFG_SYSTEM_NAME, 51, name);
    put_text(b.config, CFG_SYSOP_NAME, 51, sysop);
    put_u16(b.config, CFG_NODE_NUMBER, 1);
    put_u16(b.config, CFG_MAX_USERS, 500);
}

static void default_kesp_cfg(Board& b) {
    b.kesp_cfg = {"Vaskirel logon event", "switches: 1 on, 0 off"};
    for (int line = CFG_LINE_GREETING; line <= CFG_LINE_FILE_DATES; line++) b.kesp_cfg.push_back("0");
    b.kesp_cfg.push_back("NEWS.TXT");
}

Board default_board() {
    Board b;
    default_drop(b);
    default_config(b, "Test Board", "The Sysop");

    // Width 9 holds the eight characters of mm/dd/yy and the terminator. The dates are fixed to
    // match the harness's clock, so a board for another day has to replace them, as demo_board
    // does.
    put_text(b.status, ST_DATE_TODAY, 9, "12/22/26");
    put_text(b.status, ST_LAST_ACTIVE_DATE, 9, "12/22/26");
    put_text(b.status, ST_GFILES_DATE, 9, "12/20/26");
    put_u16(b.status, ST_CALLS_TODAY, 5);
    put_u16(b.status, ST_POSTS_TODAY, 2);
    put_u16(b.status, ST_EMAIL_TODAY, 1);
    put_u16(b.status, ST_UPLOADS_TODAY, 1);
    put_u16(b.status, ST_ACTIVE_MINUTES, 95);
    put_u32(b.status, ST_CALLER_NUMBER, 100);
    put_u16(b.status, ST_HOST_VERSION, 431);

    const char* handles[4] = {"", "THE SYSOP", "TEST USER", "ANOTHER USER"};
    const unsigned sls[4] = {0, 255, 20, 20};
    // Record 0 exists but stays blank, so a user number can serve directly as the index into
    // users.
    b.users.resize(1);
    for (uint16_t n = 1; n <= 3; n++) {
        // The reference points into b.users, which grows on the next pass, so it must not be kept
        // beyond this one.
        UserRec& u = set_user(b, n, handles[n], sls[n]);
        stock_user(u);
        u.set_text(USER_LAST_ON_DATE, "12/21/26").set_text(USER_FIRST_ON_DATE, "01/15/26");
        u.set_u32(USER_LAST_ON_TIME, static_cast<uint32_t>(board_epoch(2026, 12, 21, 20, 0, 0)));
        u.set_u8(USER_GENDER, 'M').set_u8(USER_AGE, 30).set_u16(USER_LOGONS, 10 * n);
    }
    user(b, 2).set_text(USER_REAL_NAME, "Test User");
    default_kesp_cfg(b);
    return b;
}

// --- The sample board.

static const char* demo_handles[] = {
    "NIGHT OWL",    "CAPTAIN ZERO",  "LADY ARWEN",   "DR. FEELGOOD", "MODEM MIKE",  "SILICON SAM",
    "PIXEL PETE",   "BYTE BANDIT",   "STARGAZER",    "THE WANDERER", "IRON MAIDEN", "JOHN SMITH",
    "MARY JONES",   "DARK ANGEL",    "ROAD WARRIOR", "ZEN MASTER",   "COOL HAND",   "SHADOW",
    "BLUE MOON",    "ACID BURN",     "PHREAK",       "TOM SAWYER",   "EL DIABLO",   "QUICKSILVER",
    "RED BARON",    "WIZARD",        "NOMAD",        "SKY WALKER",   "GHOST RIDER", "SUNDANCE",
    "VIPER",        "LUNA",          "MAVERICK",     "TANGO",        "ORION",       "ECHO",
    "RAVEN",        "JADE",
};

// A small deterministic spread so the lists have a clear order.
static unsigned spread(unsigned n, unsigned mul, unsigned mod) { return (n * mul + 7) % mod; }

// Builds one record from its number alone, apart from the handle and the dates, so the same day
// and clock give the same board again. Numbers that belong together use the same spread()
// arguments, which keeps the record consistent with itself.
static void demo_user(Board& b, uint16_t n, const std::string& handle, const LocalTime& today, int64_t now) {
    // Record 1 gets 255, multiples of 7 (7, 14, 21, 28, 35) get 80 and the others 20.
    unsigned sl = n == 1 ? 255 : (n % 7 == 0 ? 80 : 20);
    UserRec& u = set_user(b, n, handle, sl);
    stock_user(u);
    unsigned age = 14 + spread(n, 17, 52);  // 14..65: births on both sides of 2000
    int bmonth = 1 + static_cast<int>(spread(n, 5, 12));
    // Stops at 28, so the day exists in whichever month was drawn, February included.
    int bday = 1 + static_cast<int>(spread(n, 11, 28));
    // Birthdays around today: yesterday, today and tomorrow as calendar
    // days, so a board built on the 1st or the 31st still has all three.
    if (n % 9 == 3 || n % 9 == 5 || n % 9 == 7) {
        // Remainder 3 gives today, 5 yesterday and 7 tomorrow, because a negative count moves
        // forward. Records 3, 12, 21, 30 and 39 thus have their birthday today.
        LocalTime b = days_before(today, n % 9 == 3 ? 0 : (n % 9 == 5 ? 1 : -1));
        bmonth = b.month;
        bday = b.day;
    }
    bool had_birthday = today.month > bmonth || (today.month == bmonth && today.day >= bday);
    // Works back from the age so that age and birth date agree on the day the board is built. On
    // 12/22/2026 record 3 is 20 with a birthday today, giving 2006; record 7 is 36 with a birthday
    // tomorrow, giving 2026 - 36 - 1 = 1989.
    int byear = today.year - static_cast<int>(age) - (had_birthday ? 0 : 1);
    // Between 1 and 20 days back. USER_LAST_ON_TIME below repeats the same spread, so the date
    // text and the time stamp must be changed as a pair.
    LocalTime last = days_before(today, static_cast<int>(spread(n, 3, 20)) + 1);
    // Uploads and kilobytes share one spread, so both rank the users alike; the added n breaks
    // ties and, at 39 or less, cannot bridge a step of 50. Record 2 has 65 uploads and 50 * 65 + 2
    // = 3252 KB. Time on today is 420 for each call today, so a user without calls has none.
    u.set_text(USER_REAL_NAME, "Demo User " + std::to_string(n))
        .set_text(USER_VOICE_PHONE, "555-010-" + std::to_string(1000 + n))
        .set_text(USER_DATA_PHONE, "555-020-" + std::to_string(1000 + n))
        .set_text(USER_STREET, std::to_string(10 + n) + " Main Street")
        .set_text(USER_CITY, n % 2 ? "Springfield" : "Riverside")
        .set_text(USER_STATE, n % 2 ? "IL" : "CA")
        .set_text(USER_COUNTRY, "USA")
        .set_text(USER_ZIP_CODE, std::to_string(60000 + 37 * n))
        .set_text(BOARD_USER_PASSWORD, "PW" + std::to_string(70000 + 13 * n))
        .set_text(USER_LAST_ON_DATE, mmddyy(last.year, last.month, last.day))
        .set_text(USER_FIRST_ON_DATE, mmddyy(today.year - 2, 1 + static_cast<int>(n % 12), 1 + static_cast<int>(n % 27)))
        .set_u8(USER_GENDER, n % 3 ? 'M' : 'F')
        .set_u8(USER_AGE, age)
        .set_u8(USER_BIRTH_MONTH, static_cast<unsigned>(bmonth))
        .set_u8(USER_BIRTH_DAY, static_cast<unsigned>(bday))
        .set_u8(USER_BIRTH_YEAR, static_cast<unsigned>(byear % 100))
        .set_u8(USER_TIMES_ON_TODAY, n % 4)
        .set_u8(USER_MAIL_WAITING, n % 5)
        .set_u16(USER_POSTS, spread(n, 37, 400))
        .set_u16(USER_EMAIL_SENT, spread(n, 23, 150))
        .set_u16(USER_FEEDBACK_SENT, spread(n, 7, 20))
        .set_u16(USER_NET_EMAIL, spread(n, 13, 60))
        .set_u16(USER_NET_POSTS, spread(n, 19, 90))
        .set_u16(USER_UPLOADS, spread(n, 29, 120))
        .set_u16(USER_DOWNLOADS, spread(n, 31, 500))
        .set_u16(USER_LOGONS, 5 + spread(n, 41, 900))
        .set_u16(USER_CHAINS_RUN, spread(n, 3, 40))
        .set_u16(USER_GFILES_READ, spread(n, 5, 30))
        .set_u16(USER_TIME_IN_BANK, spread(n, 9, 60))
        .set_u32(USER_MESSAGES_READ, 100 + spread(n, 97, 5000))
        .set_u32(USER_KB_UPLOADED, 50 * spread(n, 29, 120) + n)
        .set_u32(USER_KB_DOWNLOADED, 120 * spread(n, 31, 500) + n)
        .set_u32(USER_LAST_ON_TIME, static_cast<uint32_t>(now - 86400 * (spread(n, 3, 20) + 1)))
        .set_u32(USER_FILE_POINTS, spread(n, 11, 300))
        .set_float(USER_TIME_ONLINE, static_cast<float>(60 * (30 + spread(n, 53, 6000))))
        .set_float(USER_TIME_ON_TODAY, static_cast<float>(60 * (n % 4) * 7))
        .set_float(USER_GOLD, static_cast<float>(spread(n, 7, 100)));
}

// Needs the drop lines set first, since the sysop's handle for record 1 is taken from there.
static void demo_users(Board& b, const LocalTime& today, int64_t now) {
    // Taken from the table itself, so a handle added there becomes a user without further changes.
    // The 38 handles and the sysop make records 1..39.
    const int count = static_cast<int>(sizeof demo_handles / sizeof demo_handles[0]);
    b.users.clear();
    b.users.resize(1);
    demo_user(b, 1, b.drop[DROP_SYSOP_NAME - 1], today, now);
    // Handle i goes to record i + 2, which makes demo_handles[0] the caller; demo_board writes
    // that same handle into the drop file.
    for (int i = 0; i < count; i++) demo_user(b, static_cast<uint16_t>(i + 2), demo_handles[i], today, now);
    // Two accounts that were closed: counted by nobody.
    user(b, 12).set_u8(USER_INACTIVE_FLAGS, 1);
    // Records 12 and 30 both leave 3 when divided by 9, so the two closed accounts also have their
    // birthday today.
    user(b, 30).set_u8(USER_INACTIVE_FLAGS, 1);
    // The caller, user 2, last called yesterday evening.
    LocalTime y = days_before(today, 1);
    // Replaces the date and time demo_user gave record 2, which lay 14 days back. The stamp is 23
    // hours before now, older than the fresh bulletins and the file time, so those count as later
    // than this visit.
    user(b, 2)
        .set_text(USER_LAST_ON_DATE, mmddyy(y.year, y.month, y.day))
        .set_u32(USER_LAST_ON_TIME, static_cast<uint32_t>(now - 86400 + 3600));
    // set_user counted these records before the two were closed, so the count has to be taken
    // again here.
    recount_users(b);
}

static void demo_history(Board& b, const LocalTime& today) {
    b.zlog.clear();
    // Starts at 1 and runs backwards, so the newest day comes first. Today is left out because its
    // figures are in STATUS.DAT.
    for (int i = 1; i <= 40; i++) {
        LocalTime d = days_before(today, i);
        ZlogDay z;
        z.date = mmddyy(d.year, d.month, d.day);
        z.calls = static_cast<uint16_t>(8 + spread(i, 13, 40));
        // Ranges from 60 to 959, below the 1440 minutes of a day. Yesterday (i = 1) gets 60 + 54 =
        // 114 minutes and 28 calls.
        z.active_minutes = static_cast<uint16_t>(60 + spread(i, 47, 900));
        z.posts = static_cast<uint16_t>(spread(i, 11, 30));
        z.email = static_cast<uint16_t>(spread(i, 7, 15));
        z.feedback = static_cast<uint16_t>(spread(i, 3, 4));
        z.uploads = static_cast<uint16_t>(spread(i, 5, 9));
        b.zlog.push_back(z);
    }
}

static void demo_news(Board& b, const LocalTime& today) {
    LocalTime older = days_before(today, 12), week = days_before(today, 6), y = days_before(today, 1);
    // Sections run from oldest to newest, each opened by "~" and a date. Neighbouring literals are
    // joined before + applies, so each + has the std::string from mmddyy on one side; two bare
    // literals with + between them would not compile.
    b.news =
        "This file holds the system news; lines before the first dated section are never shown.\r\n"
        "~" + mmddyy(older.year, older.month, older.day) + "  New message bases\r\n"
        "Two new message bases are open: Retro Computing and Ham Radio.\r\n"
        "~" + mmddyy(week.year, week.month, week.day) + "  Hardware upgrade\r\n"
        "\x02" "The board now runs on a faster disk.\r\n"
        "Downloads should be noticeably quicker.\r\n"
        "~" + mmddyy(y.year, y.month, y.day) + "  Network mail\r\n"
        "We joined WWIVnet: net mail is picked up twice a night.\r\n"
        "~" + mmddyy(today.year, today.month, today.day) + "  Today\r\n"
        "The sysop is around for chat most evenings.\r\n";
}

static void demo_bulletins(Board& b, const LocalTime& today, int64_t now) {
    std::string d = mmddyy(today.year, today.month, today.day);
    LocalTime old = days_before(today, 30);
    std::string od = mmddyy(old.year, old.month, old.day);
    // One hour old, which is after the caller's last visit 23 hours ago; stale lies 30 days back,
    // before it, and matches the date text in od.
    uint32_t fresh = static_cast<uint32_t>(now - 3600);
    uint32_t stale = static_cast<uint32_t>(now - 30 * 86400);
    b.write_bulletin_list = true;
    // Sizes the list before slots are filled by index. Slot 3 is assigned before slot 2, but the
    // index decides the place in the file.
    b.bulletins.assign(4, BulletinRec{});
    b.bulletins[0] = {"Board rules (required reading)", "bulletins/rules.txt", d, 1, fresh, 0, 255, 0,
                      std::string("1. Be kind.\r\n2. No flooding the message bases.\r\n"
                                  "3. Have fun.\r\n")};
    b.bulletins[1] = {"How to get more time", "bulletins/time.txt", od, 0, stale, 0, 255, 0,
                      std::string("Post messages and upload files to earn time in the bank.\r\n")};
    // The minimum level of 100 lies above the 20 and 80 that demo_user hands out, so among the
    // sample users only the sysop at 255 is within the range.
    b.bulletins[3] = {"Co-sysop notes", "bulletins/cosysop.txt", d, 0, fresh, 100, 255, 0,
                      std::string("Only co-sysops see this bulletin.\r\n")};
    b.bulletins[2] = {"File areas", "bulletins/files.txt", d, 0, fresh, 0, 255, 0,
                      std::string("The file areas were reorganised today.\r\n")};
}

static void demo_network(Board& b, int64_t now) {
    put_u16(b.status, ST_NET_VERSION, 38);
    BoardNetwork n;
    n.name = "WWIVnet";
    n.dir = "net/wwivnet/";
    n.node = 4242;
    n.callout = "@1 &\r\n@2 (22)6\r\n@5 +\r\n@8 = \"secret\"\r\n@12 -\r\n";
    uint32_t t = static_cast<uint32_t>(now);
    // The fields are node, last connect, last transfer, last attempt and bytes pending. The rows
    // cover different cases: node 2 was tried ten minutes ago but last connected 25 hours ago,
    // node 5 has mail waiting and no contact yet, and node 8 has nothing pending.
    n.contacts = std::vector<ContactRec>{
        {1, t - 3600, t - 3600, t - 1800, 12345},
        {2, t - 90000, t - 200000, t - 600, 2048},
        {5, 0, 0, 0, 777},
        {8, t - 86400 * 3, t - 86400 * 3, t - 86400, 0},
        {12, t - 7200, t - 7200, t - 7200, 40960},
        {99, t - 100, t - 100, t - 100, 500},  // no call-out record: not listed
    };
    n.dead = std::string(1536, 'x');
    b.networks = {n};
}

Board demo_board(const LocalTime& today, int64_t now) {
    // Any negative value means "not given", so the clock is then derived from today, time of day
    // included.
    if (now < 0) now = board_epoch(today.year, today.month, today.day, today.hour, today.minute, today.second);
    Board b = default_board();
    std::string name = "Vaskirel Demo BBS", sysop = "THE SYSOP";
    set_drop(b, DROP_BBS_NAME, name);
    set_drop(b, DROP_SYSOP_NAME, sysop);
    // The handle and the real name below must equal those of record 2, which demo_users builds
    // later from the same table and the text "Demo User " plus the number.
    set_drop(b, DROP_HANDLE, demo_handles[0]);
    set_drop(b, DROP_REAL_NAME, "Demo User 2");
    LocalTime y = days_before(today, 1);
    set_drop(b, 8, mmddyy(y.year, y.month, y.day));
    // Seconds since midnight. The caller logged on two minutes ago, but not before midnight: at
    // 00:01:30 this is 90, so the logon time becomes 0 and the seconds on 90. The two lines add up
    // to the current time either way.
    int on = today.hour * 3600 + today.minute * 60 + today.second;
    set_drop(b, DROP_LOGON_TIME, std::to_string(on >= 120 ? on - 120 : 0));
    set_drop(b, DROP_SECONDS_ON, std::to_string(on >= 120 ? 120 : on));

    // Starts from an empty image, then default_config fills the basics again with the demo names.
    // The node number it sets to 1 is replaced next by 4242, the node demo_network uses.
    b.config.assign(CONFIG_DAT_SIZE, 0);
    default_config(b, name, sysop);
    put_u16(b.config, CFG_NODE_NUMBER, 4242);
    // Times of day are minutes since midnight: chat runs from 1080 to 1380 and the event is at
    // 210.
    put_u16(b.config, CFG_CHAT_START, 18 * 60);
    put_u16(b.config, CFG_CHAT_END, 23 * 60);
    put_u16(b.config, CFG_EVENT_TIME, 3 * 60 + 30);
    put_u16(b.config, CFG_NET_ONLY_START, 2 * 60);
    put_u16(b.config, CFG_NET_ONLY_END, 3 * 60);
    put_u32(b.config, CFG_REGISTRATION, 12345);

    std::string d = mmddyy(today.year, today.month, today.day);
    LocalTime g = days_before(today, 3);
    put_text(b.status, ST_DATE_TODAY, 9, d);
    put_text(b.status, ST_LAST_ACTIVE_DATE, 9, d);
    put_text(b.status, ST_GFILES_DATE, 9, mmddyy(g.year, g.month, g.day));
    put_u16(b.status, ST_CALLS_TODAY, 17);
    put_u16(b.status, ST_POSTS_TODAY, 9);
    put_u16(b.status, ST_EMAIL_TODAY, 4);
    put_u16(b.status, ST_FEEDBACK_TODAY, 1);
    put_u16(b.status, ST_UPLOADS_TODAY, 3);
    put_u16(b.status, ST_ACTIVE_MINUTES, 212);
    put_u32(b.status, ST_CALLER_NUMBER, 12344);
    put_u16(b.status, ST_HOST_VERSION, 431);

    demo_users(b, today, now);
    demo_history(b, today);
    demo_network(b, now);
    demo_news(b, today);
    demo_bulletins(b, today, now);

    for (int line = CFG_LINE_GREETING; line <= CFG_LINE_BIRTHDAYS; line++) set_switch(b, line, true);
    set_switch(b, CFG_LINE_FILE_DATES, true);
    // The news and the bulletin texts were written ten minutes ago: after
    // the caller's last visit, so the logon block has something new.
    b.file_time = now - 600;
    // The control bytes are separate literals because a hex escape takes in as many hex digits as
    // follow: "\x03" joined with "2The" would be read as \x032.
    b.greeting = std::vector<std::string>{
        "\x03" "2The door creaks open and a warm light spills out...",
        "\x02" "\x03" "5Welcome, traveller!  Mind the cobwebs.",
        "\x03" "3A cat on the counter looks up, then goes back to sleep.",
    };
    return b;
}

// --- The WWIV 5 layout.

static std::string without_trailing_separator(std::string d) {
    while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
    // An empty text and a lone separator come back unchanged, since the loop stops at one
    // character: "data//" gives "data", but "/" stays the root.
    return d;
}

static std::string json_quote(const std::string& s) {
    std::string out = "\"";
    // Read as unsigned char, so bytes from 0x80 up are not taken for negative values and escaped
    // as control characters. They pass through as they are.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A snapshot of the config image at the time of the call: later changes to b.config don't reach
// text already stored in config_json. Values without an argument from the image are fixed.
std::string config_json_text(const Board& b) {
    std::string j = "{\n  \"version\": 3,\n  \"config\": {\n";
    j += "    \"systemname\": " + json_quote(get_text(b.config, CFG_SYSTEM_NAME, 51)) + ",\n";
    j += "    \"systemphone\": \"555-555-5555\",\n";
    j += "    \"sysopname\": " + json_quote(get_text(b.config, CFG_SYSOP_NAME, 51)) + ",\n";
    j += "    \"datadir\": " + json_quote(without_trailing_separator(get_text(b.config, CFG_DATA_DIR, 81))) + ",\n";
    j += "    \"gfilesdir\": \"gfiles\",\n    \"msgsdir\": \"msgs\",\n    \"menudir\": \"gfiles/menus\",\n";
    j += "    \"maxusers\": " + std::to_string(get_u16(b.config, CFG_MAX_USERS)) + ",\n";
    j += "    \"sysoplowtime\": " + std::to_string(get_u16(b.config, CFG_CHAT_START)) + ",\n";
    j += "    \"sysophightime\": " + std::to_string(get_u16(b.config, CFG_CHAT_END)) + ",\n";
    j += "    \"wwiv_reg_number\": " + std::to_string(get_u32(b.config, CFG_REGISTRATION)) + ",\n";
    j += "    \"newusersl\": 10,\n    \"newuser_restrict\": 0,\n    \"sl\": [{\"time_per_day\": 60}]\n";
    j += "  }\n}\n";
    return j;
}

// 5.x keeps the age byte at 0 and counts the birth year from 1900.
static void wwiv5_ages(Board& b, const LocalTime& today) {
    // Turns the age byte into a birth year and then clears it, so a second run would read age 0
    // and move the birth to the past year.
    for (size_t n = 1; n < b.users.size(); n++) {
        UserRec& u = b.users[n];
        unsigned age = u.raw[USER_AGE];
        int month = u.raw[USER_BIRTH_MONTH], day = u.raw[USER_BIRTH_DAY];
        // Without a birth month no year can be worked out; such a record, like those of
        // default_board, keeps its age byte.
        if (month == 0) continue;
        bool had_birthday = today.month > month || (today.month == month && today.day >= day);
        int year = today.year - static_cast<int>(age) - (had_birthday ? 0 : 1);
        // Born in 1989 is stored as 89 and in 2006 as 106, replacing the two-digit year demo_user
        // wrote.
        u.set_u8(USER_BIRTH_YEAR, static_cast<unsigned>(year - 1900)).set_u8(USER_AGE, 0);
    }
}

void make_wwiv5(Board& b, const LocalTime& today) {
    b.host_lower_case = true;
    b.drop_name = "chain.txt";
    b.line_end = "\n";
    b.crlf_line = 20;
    b.drop.resize(37);
    const char* extra[5] = {"0", "1", "0", "0", "0"};
    for (int i = 0; i < 5; i++)
        if (b.drop[32 + i].empty()) b.drop[32 + i] = extra[i];
    set_drop(b, DROP_GFILES_DIR, without_trailing_separator(drop_line(b, DROP_GFILES_DIR)));
    set_drop(b, DROP_DATA_DIR, without_trailing_separator(drop_line(b, DROP_DATA_DIR)));
    set_drop(b, DROP_SYSOP_LOG, "inst-001.log");
    put_text(b.config, CFG_DATA_DIR, 81, without_trailing_separator(get_text(b.config, CFG_DATA_DIR, 81)));
    for (BoardNetwork& n : b.networks) n.dir = without_trailing_separator(n.dir);
    b.write_config_dat = false;
    // Built after the directory was trimmed. CONFIG.DAT is no longer written, so a later change to
    // b.config reaches the disk only if this text is made again.
    b.config_json = config_json_text(b);
    wwiv5_ages(b, today);
}

// Both steps must get the same today: make_wwiv5 recovers birth years from the ages demo_board
// stored, and another date could shift them by a year.
Board wwiv5_board(const LocalTime& today, int64_t now) {
    Board b = demo_board(today, now);
    make_wwiv5(b, today);
    return b;
}
