// KESPBULL.DAT as bytes: its 40 records read under a lock and saved whole
// through save_file, with the list as this node last read or wrote it, so
// that a save can tell when another node's came in between; and the times
// of the bulletins' own text files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/load_result.h"

constexpr int BULLETIN_FILE_SLOTS = 40;
constexpr int BULLETIN_RECORD_BYTES = 160;
constexpr size_t BULLETIN_FILE_BYTES = static_cast<size_t>(BULLETIN_FILE_SLOTS) * BULLETIN_RECORD_BYTES;

// Reads the first 40 records into image (BULLETIN_FILE_BYTES, zeros past
// the file's end).  LOAD_OK with found the file's length; LOAD_MISSING
// when there is no list, or a link where it should be (never read
// through: the next save replaces it); LOAD_UNREADABLE when there is a
// list that cannot be read.
LoadResult read_bulletin_file(unsigned char* image);

struct BulletinFileSave {
    bool saved;
    // The list on disk was not the one this node last read or wrote.
    bool changed_elsewhere;
};
// Replaces the list with image, all 40 records.
BulletinFileSave save_bulletin_file(const unsigned char* image);

// Forgets the list this node last read or wrote.
void forget_bulletin_file();

// The modification time of a bulletin's text file; 0 when it does not
// open or has none.
uint32_t bulletin_text_time(const char* path);
