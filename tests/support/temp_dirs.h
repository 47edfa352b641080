// Folders the tests make under TMPDIR.  Every folder made here is removed
// with all that was put in it (files, links, FIFOs, sockets): when the test
// that made it ends, through BoardFixture, and at the latest when the
// process that made it exits, so a run leaves TMPDIR as it found it.
#pragma once

#include <cstddef>
#include <string>

// A new empty folder, kesp-test-XXXXXX under TMPDIR (or /tmp).
std::string make_temp_dir();

// How many folders this process has made so far: a mark to hand to
// remove_temp_dirs.
size_t temp_dirs_made();
// Removes every folder made since the mark, and forgets it.
void remove_temp_dirs(size_t since_mark = 0);
