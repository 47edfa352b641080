// A local call without a drop file (kesp --local): the call's values built
// from a user's record and the host's configuration, as a host would have
// written them for that user at its own keyboard.
#pragma once

// Fills call_info for user number user_arg (decimal); 0, or 1 after a
// message on standard output when the board or the user cannot be had.
int local_call_info(const char* user_arg);
