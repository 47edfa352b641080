// The board builder: lays out a WWIV host tree (drop file, CONFIG.DAT or
// config.json, STATUS.DAT, USER.LST, ZLOG.DAT, NETWORKS.DAT and the network
// files) and the door's own files (KESP.CFG, KESPGRT.TXT, the news file,
// KESPBULL.DAT, KESPLAST.DAT) from values given in code.
//
// A Board is plain data: tests start from default_board(), change what they
// need with the setters below, and call write_board().  Every record is kept
// as the raw bytes that land on disk, so a test can also write odd bytes at
// any offset.  Paths inside a Board are relative to the board's directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "board/host_layout.h"
#include "board/user_record.h"

// The host records' offsets and sizes are the door's own (board/host_layout.h).

// --- Little-endian writers into a byte image (the image grows as needed).

void put_u8(std::vector<unsigned char>& img, size_t off, unsigned v);
void put_u16(std::vector<unsigned char>& img, size_t off, unsigned v);
void put_u32(std::vector<unsigned char>& img, size_t off, uint32_t v);
void put_float(std::vector<unsigned char>& img, size_t off, float v);
// Writes text and a terminator, cut to width - 1 characters; the rest of
// the field is zeroed.  width 0 writes the text and its terminator uncut.
void put_text(std::vector<unsigned char>& img, size_t off, size_t width, const std::string& s);
uint16_t get_u16(const std::vector<unsigned char>& img, size_t off);
uint32_t get_u32(const std::vector<unsigned char>& img, size_t off);
std::string get_text(const std::vector<unsigned char>& img, size_t off, size_t width);

// The host keeps the user's password right after the postal code; the
// door never reads it, but sample records carry one so a test can show
// that no screen leaks it.
constexpr UserText BOARD_USER_PASSWORD{165, 9};

// One USER.LST record.  The setters return the record so they chain.
struct UserRec {
    std::vector<unsigned char> raw = std::vector<unsigned char>(USER_RECORD_SIZE, 0);

    UserRec& set_text(UserText field, const std::string& s);
    UserRec& set_u8(uint16_t off, unsigned v);
    UserRec& set_u16(uint16_t off, unsigned v);
    UserRec& set_u32(uint16_t off, uint32_t v);
    UserRec& set_float(uint16_t off, float v);
    // Writes bytes as given (no terminator, no bound but the record's).
    UserRec& set_bytes(uint16_t off, const std::string& bytes);
};

// One ZLOG.DAT day.
struct ZlogDay {
    std::string date;  // mm/dd/yy; shorter than 2 characters is an empty day
    uint16_t active_minutes = 0;
    uint16_t calls = 0;
    uint16_t posts = 0;
    uint16_t email = 0;
    uint16_t feedback = 0;
    uint16_t uploads = 0;
};

// One CONTACT.NET record.
struct ContactRec {
    uint16_t node = 0;
    uint32_t last_connect = 0;
    uint32_t last_transfer = 0;
    uint32_t last_attempt = 0;
    uint32_t bytes_pending = 0;
};

// One network: its NETWORKS.DAT record and the files in its directory.
// A file whose optional is empty is not written.
struct BoardNetwork {
    std::string name;  // up to 16 bytes; blanks after the name are allowed
    std::string dir;   // as written into NETWORKS.DAT (relative to the board)
    uint16_t node = 0;
    std::optional<std::string> callout;               // CALLOUT.NET text
    std::optional<std::vector<ContactRec>> contacts;  // CONTACT.NET
    std::optional<std::string> dead;                  // DEAD.NET bytes
};

// One KESPBULL.DAT slot.  An empty title marks the slot unused.
struct BulletinRec {
    std::string title;
    std::string path;       // the bulletin's text file, relative to the board
    std::string date_text;  // mm/dd/yy
    uint8_t required = 0;
    uint32_t stamp = 0;
    uint8_t min_sl = 0;
    uint8_t max_sl = 255;
    uint16_t ar_mask = 0;
    std::optional<std::string> text;  // written at path when set
};

struct Board {
    // Drop file: index 0 is line 1.  Usually 32 lines.
    std::vector<std::string> drop;
    std::string drop_name = "CHAIN.TXT";
    std::string line_end = "\r\n";  // of the drop file
    int crlf_line = 0;              // a 1-based drop line ending in CR LF whatever line_end is

    // Host files.  Names are the DOS ones; host_lower_case writes them in
    // lower case (config.dat, user.lst, ...), as Linux boards have them.
    bool host_lower_case = false;
    bool write_config_dat = true;
    std::vector<unsigned char> config = std::vector<unsigned char>(CONFIG_DAT_SIZE, 0);
    std::optional<std::string> config_json;  // config.json in the board root
    bool write_status_dat = true;
    std::vector<unsigned char> status = std::vector<unsigned char>(STATUS_DAT_SIZE, 0);
    bool write_user_lst = true;
    std::vector<UserRec> users;  // index = record number; record 0 is not a user
    bool write_zlog = true;
    std::vector<ZlogDay> zlog;
    bool write_networks_dat = true;
    std::vector<BoardNetwork> networks;

    // The door's own files.  write_kesp_cfg false leaves KESP.CFG out.
    bool write_kesp_cfg = true;
    std::vector<std::string> kesp_cfg;  // lines 1..14 (and more), CR LF
    std::optional<std::vector<std::string>> greeting;  // KESPGRT.TXT lines, count line added
    std::optional<std::string> news;  // written at kesp_cfg line 14's path
    bool write_bulletin_list = false;
    std::vector<BulletinRec> bulletins;  // up to 40; the file always holds 40
    std::optional<std::pair<uint16_t, uint32_t>> last_visit;  // KESPLAST.DAT

    // Any further files: path relative to the board, bytes.
    std::vector<std::pair<std::string, std::string>> files;

    // When set, every file written gets this modification time (seconds
    // since 1970), so news and bulletin dates line up with a virtual clock.
    std::optional<int64_t> file_time;
};

// Drop-file lines: board/host_layout.h.

// KESP.CFG lines (1-based).
enum : int {
    CFG_LINE_GREETING = 3,
    CFG_LINE_BULLETINS = 4,
    CFG_LINE_TODAY = 5,
    CFG_LINE_PAST_DAYS = 6,
    CFG_LINE_TOP_TEN = 7,
    CFG_LINE_NETWORK = 8,
    CFG_LINE_YOUR_STATS = 9,
    CFG_LINE_BIRTHDAYS = 10,
    CFG_LINE_SHOW_SYSOP = 11,
    CFG_LINE_SHOW_SL255 = 12,
    CFG_LINE_FILE_DATES = 13,
    CFG_LINE_NEWS_PATH = 14,
};

// A minimal consistent board for the harness's clock (2026-12-22 14:00):
// user 2 "TEST USER" calling locally with ANSI, an hour left, 80x24;
// "Test Board" run by "The Sysop", data in data/, text files in gfiles/,
// sysop log gfiles/sysop.log; CONFIG.DAT, STATUS.DAT (3 users, 5 calls
// today, caller number 100), USER.LST with records 0..3 (1 the sysop at SL
// 255, 2 the caller, 3 another user), an empty ZLOG.DAT, no networks
// (net_version 0), KESP.CFG with every switch off and news path NEWS.TXT.
Board default_board();

// The sample board of `make demo`: about 40 users with varied statistics,
// birthdays around today, news with several dated sections, bulletins (one
// required), 40 days of history, one network with pending mail; every
// screen switched on.  now is the time base of the door's clock for the
// same moment (default: today read as seconds since 1970 with no zone,
// the harness's base).
Board demo_board(const LocalTime& today, int64_t now = -1);

// The same board laid out as a current WWIV 5 installs it: lower-case host
// file names, config.json and no CONFIG.DAT, a 37-line chain.txt with LF
// line ends (CR LF on line 20), directories without trailing separators,
// age bytes 0 with birth years counted from 1900 (100 and more from 2000),
// sysop log inst-001.log.
Board wwiv5_board(const LocalTime& today, int64_t now = -1);
// Turns any board into the WWIV 5 layout (see wwiv5_board).
void make_wwiv5(Board& b, const LocalTime& today);
// config.json text for the board's config image.
std::string config_json_text(const Board& b);

// Creates dir (and parents) and writes every file of the board there.
// Returns 0, or -1 when a directory or file cannot be written.
int write_board(const Board& b, const std::string& dir);
// Sets a file's modification time (seconds since 1970); 0, or -1.
int set_file_time(const std::string& path, int64_t seconds);

// --- Setters that keep tests short.

// Drop line n (1-based), extending the file with empty lines as needed.
void set_drop(Board& b, int line, const std::string& value);
std::string drop_line(const Board& b, int line);
// KESP.CFG line n (1-based); set_switch writes "1" or "0".
void set_cfg(Board& b, int line, const std::string& value);
void set_switch(Board& b, int line, bool on);
// Every screen switch (lines 3..10) on or off.
void set_all_screens(Board& b, bool on);

// Record n (grows USER.LST as needed) with a handle and security level
// (also the download SL); returns it for more setters.  STATUS.DAT's user
// count is set to the records that are not deleted (recount_users again
// after deleting one, or put_u16(b.status, ST_USER_COUNT, n) for odd counts).
UserRec& set_user(Board& b, uint16_t n, const std::string& handle, unsigned sl = 20);
UserRec& user(Board& b, uint16_t n);
// STATUS.DAT's user count = the records 1.. that are not deleted.
void recount_users(Board& b);

// A host date text mm/dd/yy.
std::string mmddyy(int year, int month, int day);
// Seconds since 1970 of a local date and time read with no zone (the
// fake clock's base).
int64_t board_epoch(int year, int month, int day, int hour, int minute, int second);
// The date n days before (negative: after) the given one.
LocalTime days_before(const LocalTime& t, int n);

// Encoders, for tests that want the bytes.
std::string encode_drop(const Board& b);
std::vector<unsigned char> encode_users(const Board& b);
std::vector<unsigned char> encode_zlog(const std::vector<ZlogDay>& days);
std::vector<unsigned char> encode_networks(const std::vector<BoardNetwork>& nets);
std::vector<unsigned char> encode_contacts(const std::vector<ContactRec>& recs);
std::vector<unsigned char> encode_bulletins(const std::vector<BulletinRec>& slots);
