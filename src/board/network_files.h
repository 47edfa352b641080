// Each network's CALLOUT.NET (the nodes the board calls and the rules for
// calling them), CONTACT.NET (contact statistics per node) and the size of
// DEAD.NET, loaded into the current network's entry on first use and kept
// for the rest of the run, and the rule that says whether a node may be
// called right now.
//
// Both files are read in bounded pieces, so a file of any size costs the
// same few hundred KiB: the call-out table keeps the last record of each
// node, in node order; the contact table keeps the records the screen
// lists (bytes pending, and a call-out record for the node when the
// call-out table is loaded), as many as one block holds, and remembers
// where the file goes on past them.  Networks on the same directory share
// one copy of each table.  The loaders never print and never end the
// program: what went wrong comes back as a LoadResult.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/host_files.h"
#include "board/load_result.h"

// Option bits of a call-out record.
enum : uint16_t {
    CALLOUT_NOT_DAYTIME = 0x02,  // '-': not weekdays 07-22, not Sunday 16-22
    CALLOUT_NOT_WORKDAY = 0x04,  // '=': not weekdays 07-17
    CALLOUT_NEVER = 0x08,        // '+'
    CALLOUT_NEVER_TOO = 0x10,    // '~'
};

struct CalloutEntry {
    uint16_t node;
    uint16_t flags;
    int8_t window_start;  // hour; -1: no window
    int8_t window_end;    // hour the window closes; -1: no window
};

// One 34-byte CONTACT.NET record, the fields the screens use.
struct ContactEntry {
    uint16_t node;
    uint32_t last_connect;  // seconds since 1970, 0 = never
    uint32_t last_transfer;
    uint32_t last_attempt;
    uint32_t bytes_pending;
};

enum : int { CONTACT_RECORD_BYTES = 34 };

// The size of one read of CALLOUT.NET.
constexpr size_t NET_PIECE_BYTES = 128 * 1024;

// The current network's tables (current_network of the host files).  A
// load that ran out of memory is LOAD_NO_MEMORY with the bytes asked for;
// a missing file is LOAD_MISSING, and the network has no table.
LoadResult load_callout();
LoadResult load_contact();
void free_callout();
void free_contact();
// The index of node's record in net's call-out table (one per node, in
// node order), or -1 when the board has none.
long callout_index(const NetworkEntry& net, uint16_t node);
// Whether the board may call the node of callouts[index] at this moment of
// the platform's local clock; false for an index outside the table.
bool callout_allowed_now(long index);
// The same rule for a given day of the week (0 = Sunday), hour and minute.
bool callout_allowed_at(const CalloutEntry& e, int weekday, int hour, int minute);

// The records of CONTACT.NET that the screen lists, read from the file in
// pieces: those past the table's rows (open_contact_rest), or, for the
// load, all of them.  It lives on its reader's stack and asks for no memory.
constexpr size_t CONTACT_PIECE_RECORDS = 480;
struct ContactStream {
    int handle;        // -1: nothing more to read
    bool whole_pass;   // the load: one lock for the pass, else one a piece
    uint64_t base;     // the byte of the file where piece begins
    size_t at;         // the next record's byte in piece
    size_t got;        // bytes in piece
    uint64_t called[65536 / 64];  // the nodes listed, one bit each
    unsigned char piece[CONTACT_PIECE_RECORDS * CONTACT_RECORD_BYTES];
};
// Opens the rest of net's file; s->handle stays -1 when its table holds
// every listed record (or the file is gone).
LoadResult open_contact_rest(const NetworkEntry& net, ContactStream* s);
// The next record with bytes pending for a node listed; false at the end of
// the file or once the caller is gone.
bool next_contact(ContactStream* s, ContactEntry* out);
void close_contact_rest(ContactStream* s);
// The byte of CONTACT.NET where the rest begins, 0 when the table holds
// every listed record.
uint64_t contact_rest_offset(const NetworkEntry& net);

// The length of net's DEAD.NET in bytes, or -1 when it has none.
long dead_net_length(const NetworkEntry& net);

// The parse itself, over bytes in memory.  callout_capacity is an upper
// bound on the records of the bytes (their '@' count); parse_callout fills
// at most capacity entries, every record in file order, and returns the
// number of records made.  piece, when not 0, hands the bytes to the
// parse in pieces of that size, as a file is read.
size_t callout_capacity(const unsigned char* data, size_t len);
size_t parse_callout(const unsigned char* data, size_t len, CalloutEntry* out, size_t capacity, size_t piece = 0);
