// The host's files and the caller's record at the start of a call, in the
// door's words: a file the call cannot go without ends it with its message
// and exit code 0.
#pragma once

#include "board/load_result.h"

void load_call_files();
// After a load of the network files (or a screen that made one): when it
// ran out of memory, the door's "Not enough memory, needed %ld bytes."
// between two empty lines, and the end of the program with exit code 1.
void end_if_out_of_memory(const LoadResult& r);

// A host file the call cannot go without is missing: one line naming it
// as looked for ("%s not found."), then the program ends with exit code 0,
// as the host expects of a door that could not run.  Nothing when r is ok.
void end_call_if_missing(const LoadResult& r);
