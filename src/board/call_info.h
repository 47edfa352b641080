// The caller and the call, as the host's drop file describes them, and the
// two program-wide flags of the call.  Filled once by init_door; afterwards
// only seconds_left changes (sysop time keys, chat).
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct CallInfo {
    uint16_t user_number;
    char handle[33];
    int16_t screen_width;  // 0 or 1 is taken as 80 (word wrap would never end)
    int16_t screen_lines;
    int16_t is_sysop;
    int16_t ansi;
    int16_t remote;
    double seconds_left;
    // Paths are kept whole: a drop-file line too long for one leaves its
    // field empty (see refused_drop_lines).
    char gfiles_dir[PATH_BYTES];      // always ends in a separator when not empty
    char data_dir[PATH_BYTES];        // always ends in a separator when not empty
    char sysop_log_path[PATH_BYTES];  // gfiles_dir + drop-file line 19
    int16_t com_port;
    char bbs_name[81];
    char sysop_name[81];
    int32_t logon_time;  // seconds after midnight
    int32_t seconds_on;
    char com_params[5];
    uint32_t com_speed;  // kept whole: hosts write 115200
};

extern CallInfo call_info;
extern bool call_ended;
extern bool chat_active;

// Whether the call has ended, noticing at once a caller who hung up since
// the door last wrote: every loop over a file's records or a table asks
// it, so that nothing is worked out for a caller who is gone.
bool call_over();

// A file of the caller's data directory, named as the door looks for it.
struct DataFilePath {
    char text[sizeof CallInfo::data_dir + 16];
};
DataFilePath data_file_path(const char* name);

// The bytes of a drop file that count: 1024, but each of the path lines
// 17 to 19 counts at most DROP_PATH_COUNTED characters of its own, so a
// long directory pushes no later line out.  With those paths whole, a
// drop file takes at most DROP_FILE_BYTES.
constexpr long TEXT_LINES_BYTES = 1024;
constexpr int DROP_PATH_FIRST_LINE = 17, DROP_PATH_LAST_LINE = 19;
constexpr long DROP_PATH_COUNTED = 80;
constexpr long DROP_FILE_BYTES = TEXT_LINES_BYTES + 3 * static_cast<long>(PATH_BYTES);

// A text file of numbered lines: at most its first 1024 bytes (a drop
// file's as said above), at most 50 lines.  line[i] is NUL-terminated
// inside buf; count lines exist.
struct TextLines {
    char buf[DROP_FILE_BYTES + 1];
    const char* line[50];
    int count;
    // A drop file's path line still open where the bytes it may take ran
    // out (too long for any path); 0 when none.
    int unended_path_line;
};

// Reads and splits path.  A line ends at CR LF, a lone CR or a lone LF;
// text after the last line end is not a line.  Returns the number of lines,
// or -1 when the file cannot be opened.
int split_lines(const char* path, TextLines* out);
// The same for a drop file, whose path lines count as said above.
int split_drop_lines(const char* path, TextLines* out);
// text as a directory into out (size bytes), whole, with a final separator
// in the style of its others when it names anything.  False, and out
// empty, when it would not fit: a path is never cut.
bool copy_directory(char* out, size_t size, const char* text);
// The drop file's and KESP.CFG's number rule: leading white space, optional
// sign, digits up to the first other character; no digits reads as 0.
long parse_number(const char* text);
// Line n (1-based) of t, or nullptr when absent.
const char* text_line(const TextLines& t, int n);

// Fills call_info from the drop file at path: 0, or -1 when it cannot be
// opened.  *lines, when asked for, gets the number of lines the file gave.
// A path that would not fit its field whole is refused, never cut: its
// field stays empty and its line is listed in refused_drop_lines.
int read_drop_file(const char* path, int* lines = nullptr);

struct RefusedLines {
    int count;
    int line[3];  // 17, 18 or 19, in order
};
extern RefusedLines refused_drop_lines;
// What a refused line held, for its message: "the data directory", ...
const char* drop_line_label(int line);

// The caller's screen width held to what a line buffer can fill: below 2
// counts as 80, above 255 as 255.  Chat measures its lines by it; word
// wrap and centring use display_width, which has no upper bound.
int screen_width();

void reset_call_info();
