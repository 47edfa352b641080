// The caller and the call, as the host's drop file describes them, and the
// two program-wide flags of the call.  Filled once by init_door; afterwards
// only seconds_left changes (sysop time keys, chat).
#pragma once

#include <cstdint>

struct CallInfo {
    uint16_t user_number;
    char handle[33];
    int16_t screen_width;  // 0 or 1 is taken as 80 (word wrap would never end)
    int16_t screen_lines;
    int16_t is_sysop;
    int16_t ansi;
    int16_t remote;
    double seconds_left;
    char gfiles_dir[81];      // always ends in a separator when not empty
    char data_dir[81];        // always ends in a separator when not empty
    char sysop_log_path[81];  // gfiles_dir + drop-file line 19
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

// A text file of numbered lines: at most its first 1024 bytes, at most 50
// lines.  line[i] is NUL-terminated inside buf; count lines exist.
struct TextLines {
    char buf[1025];
    const char* line[50];
    int count;
};

// Reads and splits path.  A line ends at CR LF, a lone CR or a lone LF;
// text after the last line end is not a line.  Returns the number of lines,
// or -1 when the file cannot be opened.
int split_lines(const char* path, TextLines* out);
// The drop file's and KESP.CFG's number rule: leading white space, optional
// sign, digits up to the first other character; no digits reads as 0.
long parse_number(const char* text);
// Line n (1-based) of t, or nullptr when absent.
const char* text_line(const TextLines& t, int n);

// 0, or -1 when the file cannot be opened.  *lines, when asked for, gets
// the number of lines the file gave.
int read_drop_file(const char* path, int* lines = nullptr);

// The caller's screen width held to what a line buffer can fill: below 2
// counts as 80, above 255 as 255.  Chat measures its lines by it; word
// wrap and centring use display_width, which has no upper bound.
int screen_width();

void reset_call_info();
