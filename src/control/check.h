// kesp --check: a plain-text report of what the door finds on the board in
// the current directory, changing nothing.
#pragma once

#include <cstddef>

// Writes the report to standard output; with a drop file, its caller too.
// program is the name the door was run by (argv[0]), for the lines the
// sysop is told to write.  Returns 0 when no item is a problem, 1 otherwise.
int check_board(const char* drop_path, const char* program);

// --- The report's pieces, shared by the files of the check.

enum CheckMark : int { CHECK_OK, CHECK_WARNING, CHECK_PROBLEM };
// One line of the report: its mark, then the finding.
[[gnu::format(printf, 2, 3)]] void check_report(CheckMark mark, const char* fmt, ...);
// "1 bulletin", "2 bulletins": a count with its noun, in one of a few
// buffers that last for the next three calls.
const char* check_count(long n, const char* noun);
// The name on disk of path, copied to out, or nullptr when it is missing.
const char* check_found(const char* path, char* out, size_t size);
// The host's configuration and the values taken from it, its data files
// and its networks (check_host.cpp); wwiv5: the board keeps WWIV 5's
// layout; have_drop: call_info holds a drop file's data directory.
void check_host_files(bool wwiv5, bool have_drop);
// The host's wwiv.ini, when the BBS root has one: whether it runs the door
// as its logon event the way the door needs (check_wwiv_ini.cpp).
// door_path is the door's own path, for the line to write.
void check_wwiv_ini(const char* door_path);
