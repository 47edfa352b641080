// The host's configuration (CONFIG.DAT, or config.json on WWIV 5), its
// daily status (STATUS.DAT) and its network list (NETWORKS.DAT), read once
// at start-up.  The raw images are kept; the fields the screens use are
// decoded beside them, each text bounded by its field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/file_lock.h"
#include "board/host_layout.h"
#include "board/load_result.h"
#include "platform/platform.h"

struct HostConfig {
    unsigned char raw[CONFIG_DAT_SIZE];
    // Always ends in a separator when not empty; config.json's is taken
    // whole, however much longer than CONFIG.DAT's field it is.
    char data_dir[PATH_BYTES];
    char system_name[51];
    char sysop_name[51];
    uint16_t node_number;
    uint16_t max_users;
    uint16_t chat_start;  // minutes after midnight
    uint16_t chat_end;
    uint16_t event_time;
    uint16_t net_only_start;
    uint16_t net_only_end;
    uint32_t registration_number;  // offset 5370
    // A WWIV 5 host (config.json) has counted this call in STATUS.DAT
    // before it starts the door; a 4.x host counts it afterwards.
    bool host_counts_call_first;
};

struct HostStatus {
    unsigned char raw[STATUS_DAT_SIZE];
    // 9-byte fields shown whole (see host_date_text).
    char date_today[10];
    char last_active_date[10];
    char gfiles_date[10];
    uint16_t user_count;
    uint16_t calls_today;
    uint16_t posts_today;
    uint16_t email_today;
    uint16_t feedback_today;
    uint16_t uploads_today;
    uint16_t active_minutes_today;
    uint32_t caller_number;
    uint16_t host_version;
    uint16_t net_version;
};

struct CalloutEntry;
struct ContactEntry;

struct NetworkEntry {
    char name[17];
    char directory[82];  // always ends in a separator when not empty
    // The one network of a host without a list keeps its files in the
    // host's data directory, which may be longer than a list's field:
    // network_directory gives that one for it.
    bool in_data_dir;
    uint16_t node_number;
    // Attached by the network files' loader on first use.
    bool tables_loaded;
    CalloutEntry* callouts;  // nullptr until loaded
    long callout_count;
    ContactEntry* contacts;  // nullptr until loaded
    long contact_count;
    uint64_t contact_rest;  // the byte of CONTACT.NET past the rows kept; 0: none
};

extern HostConfig host_config;
extern HostStatus host_status;
extern NetworkEntry* networks;
extern int network_count;
extern int current_network;  // -1 while none is selected
extern uint16_t current_node;

// This call's place among today's callers and among all callers to date,
// whichever way the host counts.
uint16_t call_place_today();
uint32_t call_place_to_date();
// 1 while the host has yet to count this call (a 4.x host, or a caller
// at level 255, whom WWIV 5 never counts), else 0.  Needs caller_record.
unsigned call_not_yet_counted();

// The network list alone, for host_status as it stands (the third step of
// load_host_files), selecting network 0.  Without a usable list the host's
// own network stands alone; LOAD_NO_MEMORY (with the bytes of the records
// asked for) when not even that could be had, and the door goes on without
// networks.
LoadResult load_network_list();
// The first size bytes of a host file into image under a shared lock, the
// rest zero.  Returns the bytes read (fewer than size: the file is
// shorter), or -1 when it cannot be opened.
long read_host_image(const char* path, unsigned char* image, size_t size);
void select_network(int index);
// Where a network's files lie (ends in a separator when not empty).
const char* network_directory(const NetworkEntry& net);

// Fills the decoded fields of host_config / host_status from their raw images.
void decode_host_config();
void decode_host_status();

// Reads up to n bytes of an open host file from its current position under
// a shared lock (waiting at most two seconds for a writer, then reading
// anyway): other nodes rewrite these files in place while a call runs.
// Returns the bytes read (short at the end of the file), or -1.
long read_host_file(int h, void* buf, size_t n);
// The same lock for a reader that must also take the file's length under
// it: lock_host_file returns whether the lock was had, unlock_host_file
// takes that answer.  Between the two, read with read_locked_bytes (a
// nested read_host_file would let the lock go early).
bool lock_host_file(int h);
void unlock_host_file(int h, bool locked);
long read_locked_bytes(int h, void* buf, size_t n);

// Frees the network list and the call-out and contact tables attached to
// its entries (blocks from board_alloc, or from calloc/malloc).
void reset_host_files();
