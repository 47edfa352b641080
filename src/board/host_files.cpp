// The host's configuration, daily status and network list, read once at
// start-up, and the selected network.  The raw images are kept as read;
// the decoded fields beside them are bounded by the host's field sizes.
#include "board/host_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "board/bytes.h"
#include "board/call_info.h"
#include "board/file_lock.h"
#include "board/host_layout.h"
#include "board/host_text.h"
#include "board/memory.h"
#include "board/user_record.h"
#include "platform/platform.h"

HostConfig host_config;
HostStatus host_status;
NetworkEntry* networks;
int network_count;
int current_network = -1;
uint16_t current_node;

namespace {

constexpr int NETWORK_RECORD = NETWORK_RECORD_SIZE;
// How long a reader waits for the host to finish rewriting a file.
// Far beyond any host's list: the network screens count in ints, and the
// list's block stays well inside its 32-bit size.
constexpr long MAX_NETWORKS = 32767;

// A text of the image: up to its terminator or the field's end, whichever
// comes first; out has room for width bytes.
void get_text(const unsigned char* raw, size_t offset, size_t width, char* out) {
    size_t n = 0;
    while (n + 1 < width && raw[offset + n]) ++n;
    std::memcpy(out, raw + offset, n);
    out[n] = '\0';
}

// As the drop file's directories: one that lacks a final separator gets
// one; the last character gives way when the field is full.
void add_separator(char* dir, size_t size) {
    size_t n = std::strlen(dir);
    if (n == 0 || dir[n - 1] == '/' || dir[n - 1] == '\\') return;
    char sep = (std::strchr(dir, '\\') && !std::strchr(dir, '/')) ? '\\' : '/';
    if (n + 1 >= size) n = size - 2;
    dir[n] = sep;
    dir[n + 1] = '\0';
}

}  // namespace

// A 4.x host counts the call once the door is done, so the door adds it;
// a WWIV 5 host has counted it already, unless the caller is at level 255,
// whose calls it never counts: such a caller still has a place of their own.
unsigned call_not_yet_counted() {
    if (!host_config.host_counts_call_first) return 1;
    return user_u8(caller_record, USER_SECURITY_LEVEL) == 255 ? 1 : 0;
}

uint16_t call_place_today() { return static_cast<uint16_t>(host_status.calls_today + call_not_yet_counted()); }

uint32_t call_place_to_date() { return host_status.caller_number + call_not_yet_counted(); }

namespace {

void decode_network(const unsigned char* rec, NetworkEntry* e) {
    get_text(rec, 1, sizeof e->name, e->name);
    char* blank = std::strchr(e->name, ' ');
    if (blank) *blank = '\0';
    get_text(rec, 17, 70, e->directory);
    add_separator(e->directory, sizeof e->directory);
    e->node_number = get_le16(rec + 86);
}

// The decoded list of count networks.  A failure is reported with the size
// of the records as the host's file holds them.
NetworkEntry* new_network_list(long count, LoadResult* result) {
    void* p = board_alloc(static_cast<size_t>(count) * sizeof(NetworkEntry));
    if (!p) {
        result->status = LOAD_NO_MEMORY;
        result->needed = count * NETWORK_RECORD;
    }
    return static_cast<NetworkEntry*>(p);
}

// The host's NETWORKS.DAT, whole records only, read as one block under one
// lock.  0 when it is missing or holds none; -1 when the memory for the
// list cannot be had.
int read_network_list(LoadResult* result) {
    char path[sizeof host_config.data_dir + 16];
    std::snprintf(path, sizeof path, "%sNETWORKS.DAT", host_config.data_dir);
    *result = load_result(LOAD_OK, path);
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) {
        result->status = LOAD_MISSING;
        return 0;
    }
    long count = 0;
    unsigned char* records = nullptr;
    {
        SharedFileLock lock(h);
        count = platform.file_length(h) / NETWORK_RECORD;
        if (count > MAX_NETWORKS) count = MAX_NETWORKS;
        if (count > 0) {
            const uint32_t bytes = static_cast<uint32_t>(count * NETWORK_RECORD);
            records = static_cast<unsigned char*>(board_alloc(bytes));
            if (!records) {
                result->status = LOAD_NO_MEMORY;
                result->needed = bytes;
            }
            networks = records ? new_network_list(count, result) : nullptr;
            if (networks) read_locked_bytes(h, records, bytes);
        }
    }
    platform.file_close(h);
    result->found = count;
    if (count <= 0) {
        result->status = LOAD_EMPTY;
        return 0;
    }
    if (!networks) {
        std::free(records);
        return -1;
    }
    for (long i = 0; i < count; ++i) decode_network(records + i * NETWORK_RECORD, &networks[i]);
    std::free(records);
    network_count = static_cast<int>(count);
    return network_count;
}

// The one network a host without a network list has: its own.
void make_default_network(LoadResult* result) {
    networks = new_network_list(1, result);
    if (!networks) return;
    std::strcpy(networks[0].name, "WWIVnet");
    networks[0].in_data_dir = true;
    networks[0].node_number = host_config.node_number;
    network_count = 1;
}

}  // namespace

long read_locked_bytes(int h, void* buf, size_t n) {
    long got = 0;
    while (static_cast<size_t>(got) < n) {
        long r = platform.file_read(h, static_cast<char*>(buf) + got, n - static_cast<size_t>(got));
        if (r < 0 && got == 0) return -1;
        if (r <= 0) break;
        got += r;
    }
    return got;
}

bool lock_host_file(int h) { return platform.file_lock_shared(h, LOCK_WAIT_MS) == 0; }

void unlock_host_file(int h, bool locked) {
    if (locked) platform.file_unlock(h);
}

long read_host_file(int h, void* buf, size_t n) {
    SharedFileLock lock(h);
    return read_locked_bytes(h, buf, n);
}

void decode_host_config() {
    HostConfig& c = host_config;
    get_text(c.raw, CFG_DATA_DIR, CFG_DATA_DIR_SIZE, c.data_dir);
    add_separator(c.data_dir, sizeof c.data_dir);
    get_text(c.raw, CFG_SYSTEM_NAME, sizeof c.system_name, c.system_name);
    get_text(c.raw, CFG_SYSOP_NAME, sizeof c.sysop_name, c.sysop_name);
    c.node_number = get_le16(c.raw + CFG_NODE_NUMBER);
    c.max_users = get_le16(c.raw + CFG_MAX_USERS);
    c.chat_start = get_le16(c.raw + CFG_CHAT_START);
    c.chat_end = get_le16(c.raw + CFG_CHAT_END);
    c.event_time = get_le16(c.raw + CFG_EVENT_TIME);
    c.net_only_start = get_le16(c.raw + CFG_NET_ONLY_START);
    c.net_only_end = get_le16(c.raw + CFG_NET_ONLY_END);
    c.registration_number = get_le32(c.raw + CFG_REGISTRATION);
}

void decode_host_status() {
    HostStatus& s = host_status;
    host_date_text(s.raw + ST_DATE_TODAY, s.date_today);
    host_date_text(s.raw + ST_LAST_ACTIVE_DATE, s.last_active_date);
    host_date_text(s.raw + ST_GFILES_DATE, s.gfiles_date);
    s.user_count = get_le16(s.raw + ST_USER_COUNT);
    s.calls_today = get_le16(s.raw + ST_CALLS_TODAY);
    s.posts_today = get_le16(s.raw + ST_POSTS_TODAY);
    s.email_today = get_le16(s.raw + ST_EMAIL_TODAY);
    s.feedback_today = get_le16(s.raw + ST_FEEDBACK_TODAY);
    s.uploads_today = get_le16(s.raw + ST_UPLOADS_TODAY);
    s.active_minutes_today = get_le16(s.raw + ST_ACTIVE_MINUTES);
    s.caller_number = get_le32(s.raw + ST_CALLER_NUMBER);
    s.host_version = get_le16(s.raw + ST_HOST_VERSION);
    s.net_version = get_le16(s.raw + ST_NET_VERSION);
}

long read_host_image(const char* path, unsigned char* image, size_t size) {
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) return -1;
    std::memset(image, 0, size);
    const long got = read_host_file(h, image, size);
    platform.file_close(h);
    return got;
}

LoadResult load_network_list() {
    LoadResult result = load_result(LOAD_OK, nullptr);
    if (host_status.net_version == 0) return result;
    int read = read_network_list(&result);
    // Without memory for the list the door goes on without networks.
    if (read == 0) {
        LoadResult missing = result;
        result.status = LOAD_OK;
        make_default_network(&result);
        if (load_ok(result)) result = missing;
    }
    select_network(0);
    return result;
}

void select_network(int index) {
    if (index < 0 || index >= network_count) return;
    current_network = index;
    current_node = networks[index].node_number;
}

const char* network_directory(const NetworkEntry& net) { return net.in_data_dir ? host_config.data_dir : net.directory; }

void reset_host_files() {
    // Networks on the same files share their tables: each block is freed
    // by the first network that holds it.
    for (int i = 0; i < network_count; ++i) {
        for (void* block : {static_cast<void*>(networks[i].callouts), static_cast<void*>(networks[i].contacts)}) {
            bool earlier = false;
            for (int j = 0; j < i; ++j)
                earlier = earlier || networks[j].callouts == block || networks[j].contacts == block;
            if (!earlier) std::free(block);
        }
    }
    std::free(networks);
    networks = nullptr;
    network_count = 0;
    current_network = -1;
    current_node = 0;
    std::memset(&host_config, 0, sizeof host_config);
    std::memset(&host_status, 0, sizeof host_status);
}
