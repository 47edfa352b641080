// The host's files and the caller's record at the start of a call, in the
// door's words: a file the call cannot go without ends it with its message
// and exit code 0.
#pragma once

#include "board/load_result.h"

void load_call_files();

// A host file the call cannot go without is missing: one line naming it
// as looked for ("%s not found."), then the program ends with exit code 0,
// as the host expects of a door that could not run.  Nothing when r is ok.
void end_call_if_missing(const LoadResult& r);
