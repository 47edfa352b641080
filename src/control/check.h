// kesp --check: a plain-text report of what the door finds on the board in
// the current directory, changing nothing.
#pragma once

// Writes the report to standard output; with a drop file, its caller too.
// Returns 0 when no item is a problem, 1 otherwise.
int check_board(const char* drop_path);
