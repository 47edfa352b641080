// Each network's CALLOUT.NET (the nodes the board calls and the rules for
// calling them) and CONTACT.NET (contact statistics per node), loaded into
// the current network's entry on first use and kept for the rest of the run,
// and the rule that says whether a node may be called right now.  The
// call-out table keeps the last record of each node, in node order; networks
// on the same directory share one copy of each table.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The current network's tables (current_network of the host files).
void load_callout();
void load_contact();
void free_callout();
void free_contact();
// Whether the board may call the node of callouts[index] at this moment of
// the platform's local clock; false for an index outside the table.
bool callout_allowed_now(long index);
// The same rule for a given day of the week (0 = Sunday), hour and minute.
bool callout_allowed_at(const CalloutEntry& e, int weekday, int hour, int minute);

// A block of at least size bytes, or nullptr after "Not enough memory,
// needed %ld bytes." between two empty lines.
void* alloc_or_report(size_t size);
// Where alloc_or_report gets its memory (the platform's allocator;
// released with free).  Tests put a failing one in; door_reset_state puts
// the platform's back.
extern void* (*net_alloc)(size_t size);

// The parser itself, over bytes in memory.  callout_capacity is an upper
// bound on the records of the bytes (their '@' count); parse_callout fills
// at most capacity entries and returns the number of records made.
size_t callout_capacity(const unsigned char* data, size_t len);
size_t parse_callout(const unsigned char* data, size_t len, CalloutEntry* out, size_t capacity);

void reset_net_files();
