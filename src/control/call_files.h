// The host's files and the caller's record at the start of a call, in the
// door's words: a file the call cannot go without ends it with its message
// and exit code 0.
#pragma once

void load_call_files();
