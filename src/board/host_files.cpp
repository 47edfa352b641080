// The host's configuration, daily status and network list, read once at
// start-up, and the selected network.  The raw images are kept as read;
// the decoded fields beside them are bounded by the host's field sizes.
#include "board/host_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "board/call_info.h"
#include "board/host_config_json.h"
#include "board/user_record.h"
#include "platform/platform.h"
#include "stats/format.h"
#include "term/output.h"

HostConfig host_config;
HostStatus host_status;
NetworkEntry* networks;
int network_count;
int current_network = -1;
uint16_t current_node;

namespace {

constexpr int kNetworkRecord = 100;
// How long a reader waits for the host to finish rewriting a file.
// Far beyond any host's list: the network screens count in ints, and the
// list's block stays well inside its 32-bit size.
constexpr long kMaxNetworks = 32767;

uint16_t get_u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get_u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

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

[[noreturn]] void abort_missing(const char* name) {
    door_println("%s not found!  Program Aborted!", name);
    plat_exit(0);
}

void load_image(const char* path, unsigned char* image, size_t size) {
    if (read_host_image(path, image, size) < 0) abort_missing(path);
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

void load_host_config() {
    if (read_host_config() >= 0) return;
    abort_missing(platform.file_exists(HOST_CONFIG_JSON) ? HOST_CONFIG_JSON : "CONFIG.DAT");
}

void decode_network(const unsigned char* rec, NetworkEntry* e) {
    get_text(rec, 1, sizeof e->name, e->name);
    char* blank = std::strchr(e->name, ' ');
    if (blank) *blank = '\0';
    get_text(rec, 17, 70, e->directory);
    add_separator(e->directory, sizeof e->directory);
    e->node_number = get_u16(rec + 86);
}

constexpr const char* kNetworksLabel = "networks.dat";

void* zeroed_block(size_t size) {
    return platform.alloc_zeroed ? platform.alloc_zeroed(size) : std::calloc(1, size ? size : 1);
}

void report_no_memory(long size, const char* label) {
    door_println("Insufficient memory (%ld bytes) for %s.", size, label);
}

// The decoded list of count networks.  A failure is reported with the size
// of the records as the host's file holds them.
NetworkEntry* new_network_list(long count) {
    void* p = zeroed_block(static_cast<size_t>(count) * sizeof(NetworkEntry));
    if (!p) report_no_memory(count * kNetworkRecord, kNetworksLabel);
    return static_cast<NetworkEntry*>(p);
}

// The host's NETWORKS.DAT, whole records only, read as one block under one
// lock.  0 when it is missing or holds none; -1 when the memory for the
// list cannot be had.
int read_network_list() {
    char path[sizeof host_config.data_dir + 16];
    std::snprintf(path, sizeof path, "%sNETWORKS.DAT", host_config.data_dir);
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) return 0;
    const bool locked = lock_host_file(h);
    long count = platform.file_length(h) / kNetworkRecord;
    if (count > kMaxNetworks) count = kMaxNetworks;
    unsigned char* records = nullptr;
    if (count > 0) {
        const uint32_t bytes = static_cast<uint32_t>(count * kNetworkRecord);
        records = static_cast<unsigned char*>(alloc_zeroed(bytes, kNetworksLabel));
        networks = records ? new_network_list(count) : nullptr;
        if (networks) read_locked_bytes(h, records, bytes);
    }
    unlock_host_file(h, locked);
    platform.file_close(h);
    if (count <= 0) return 0;
    if (!networks) {
        std::free(records);
        return -1;
    }
    for (long i = 0; i < count; ++i) decode_network(records + i * kNetworkRecord, &networks[i]);
    std::free(records);
    network_count = static_cast<int>(count);
    return network_count;
}

// The one network a host without a network list has: its own.
void make_default_network() {
    networks = new_network_list(1);
    if (!networks) return;
    std::strcpy(networks[0].name, "WWIVnet");
    std::memcpy(networks[0].directory, host_config.data_dir, sizeof host_config.data_dir);
    networks[0].node_number = host_config.node_number;
    network_count = 1;
}

}  // namespace

bool lock_host_file(int h) { return platform.file_lock_shared(h, LOCK_WAIT_MS) == 0; }

void unlock_host_file(int h, bool locked) {
    if (locked) platform.file_unlock(h);
}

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

long read_host_file(int h, void* buf, size_t n) {
    const bool locked = lock_host_file(h);
    const long got = read_locked_bytes(h, buf, n);
    unlock_host_file(h, locked);
    return got;
}

void decode_host_config() {
    HostConfig& c = host_config;
    get_text(c.raw, 204, sizeof c.data_dir, c.data_dir);
    add_separator(c.data_dir, sizeof c.data_dir);
    get_text(c.raw, 772, sizeof c.system_name, c.system_name);
    get_text(c.raw, 836, sizeof c.sysop_name, c.sysop_name);
    c.node_number = get_u16(c.raw + 954);
    c.max_users = get_u16(c.raw + 976);
    c.chat_start = get_u16(c.raw + 982);
    c.chat_end = get_u16(c.raw + 984);
    c.event_time = get_u16(c.raw + 986);
    c.net_only_start = get_u16(c.raw + 4702);
    c.net_only_end = get_u16(c.raw + 4704);
    c.registration_number = get_u32(c.raw + 5370);
}

void decode_host_status() {
    HostStatus& s = host_status;
    host_date_text(s.raw + 0, s.date_today);
    host_date_text(s.raw + 9, s.last_active_date);
    host_date_text(s.raw + 53, s.gfiles_date);
    s.user_count = get_u16(s.raw + 71);
    s.calls_today = get_u16(s.raw + 75);
    s.posts_today = get_u16(s.raw + 77);
    s.email_today = get_u16(s.raw + 79);
    s.feedback_today = get_u16(s.raw + 81);
    s.uploads_today = get_u16(s.raw + 83);
    s.active_minutes_today = get_u16(s.raw + 85);
    s.caller_number = get_u32(s.raw + 94);
    s.host_version = get_u16(s.raw + 100);
    s.net_version = get_u16(s.raw + 102);
}

long read_host_config() {
    if (platform.file_exists(HOST_CONFIG_JSON)) {
        if (load_host_config_json(HOST_CONFIG_JSON) < 0) return -1;
        host_config.host_counts_call_first = true;
        return static_cast<long>(sizeof host_config.raw);
    }
    long got = read_host_image("CONFIG.DAT", host_config.raw, sizeof host_config.raw);
    if (got >= 0) decode_host_config();
    host_config.host_counts_call_first = false;
    return got;
}

long read_host_image(const char* path, unsigned char* image, size_t size) {
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) return -1;
    std::memset(image, 0, size);
    const long got = read_host_file(h, image, size);
    platform.file_close(h);
    return got;
}

void load_host_files() {
    load_host_config();

    char path[sizeof call_info.data_dir + 16];
    std::snprintf(path, sizeof path, "%sSTATUS.DAT", call_info.data_dir);
    load_image(path, host_status.raw, sizeof host_status.raw);
    decode_host_status();
    load_network_list();
}

void load_network_list() {
    if (host_status.net_version == 0) return;
    int read = read_network_list();
    // Without memory for the list the door goes on without networks.
    if (read == 0) make_default_network();
    select_network(0);
}

void select_network(int index) {
    if (index < 0 || index >= network_count) return;
    current_network = index;
    current_node = networks[index].node_number;
}

void* alloc_zeroed(uint32_t size, const char* label) {
    void* p = zeroed_block(size);
    if (!p) report_no_memory(static_cast<long>(size), label);
    return p;
}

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
