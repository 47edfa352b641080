// A local call without a drop file (kesp --local): the call's values built
// from a user's record and the host's configuration, as a host would have
// written them for that user at its own keyboard.
#pragma once

// Fills call_info for the user named by user_arg (a user number, or a
// handle or real name in any case) with minutes to go; 0, or 1 after a
// message on standard error when the board or the user cannot be had.
int local_call_info(const char* user_arg, long minutes);
// The call of call_info in this terminal: the sysop keys shown under the
// banner, the terminal's own colours back at the end, however it ends.
[[noreturn]] void run_local_call();
