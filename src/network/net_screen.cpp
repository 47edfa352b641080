// The network statistics screen: a node line per network, then the nodes
// with bytes pending (grouped by network, in CONTACT.NET order) with the
// time since their last connect, transfer and attempt and a '*' on those
// that may be called now, then each network's DEAD.NET size.
#include "network/net_screen.h"

#include <cstdio>

#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_files.h"
#include "board/network_files.h"
#include "term/clock.h"
#include "term/format.h"
#include "term/output.h"
#include "term/sysop_log.h"

namespace {

constexpr uint8_t TITLE_COLOR = 0x4F;
constexpr uint8_t HEADER_COLOR = 0x06;
constexpr uint8_t LABEL_COLOR = 0x0B;
constexpr uint8_t VALUE_COLOR = 0x0A;
constexpr uint8_t MARK_COLOR = 0x0C;
constexpr uint8_t NAME_COLOR = 0x02;
constexpr uint8_t CONNECT_COLOR = 0x0B;
constexpr uint8_t TRANSFER_COLOR = 0x0E;
constexpr uint8_t ATTEMPT_COLOR = 0x0D;
constexpr uint8_t DEAD_COLOR = 0x09;

// With more than one network the rows carry the network's name.
bool wide_table() { return network_count > 1; }

void write_headers() {
    if (wide_table()) {
        door_println("%s  Network   Net     Bytes              Time       Since       Last       ", color(HEADER_COLOR));
        door_println("%s    Name    Node   Pending      Connect          Transfer         Attempt", color(HEADER_COLOR));
    } else {
        door_println("%s Net     Bytes              Time       Since       Last       ", color(HEADER_COLOR));
        door_println("%s Node   Pending      Connect          Transfer         Attempt", color(HEADER_COLOR));
    }
}

// A network's name as shown: NETWORKS.DAT is the host's file, filled from
// what other systems send, so its bytes are made printable.
struct ShownName {
    char text[sizeof(NetworkEntry::name)];
};

ShownName name_of(const NetworkEntry& net) {
    ShownName n;
    printable_text(net.name, sizeof n.text - 1, n.text);
    return n;
}

// The moment the table shows, read from the clock once: every row's times
// and marks are of the same moment, and a million rows cost one clock read.
struct ShownAt {
    int64_t now;
    LocalTime local;
};

ShownAt shown_now() {
    const int64_t now = clock_now();
    return ShownAt{now, clock_local_at(now)};
}

void write_row(const NetworkEntry& net, const ContactEntry& c, char mark, const ShownAt& at) {
    auto since = [&at](uint32_t moment) { return format_elapsed_since(static_cast<int32_t>(moment), at.now); };
    const long long pending = c.bytes_pending;  // a long is 32 bits on Windows
    if (wide_table())
        door_println("%s%c %s%-10.10s %5d %s%8lld  %s%16s %s%16s %s%16s", color(MARK_COLOR), mark, color(NAME_COLOR), name_of(net).text,
                     static_cast<int>(c.node), color(VALUE_COLOR), pending, color(CONNECT_COLOR), since(c.last_connect).text,
                     color(TRANSFER_COLOR), since(c.last_transfer).text, color(ATTEMPT_COLOR), since(c.last_attempt).text);
    else
        door_println("%s%c%s%5d %s%8lld  %s%16s %s%16s %s%16s", color(MARK_COLOR), mark, color(NAME_COLOR),
                     static_cast<int>(c.node), color(VALUE_COLOR), pending, color(CONNECT_COLOR), since(c.last_connect).text,
                     color(TRANSFER_COLOR), since(c.last_transfer).text, color(ATTEMPT_COLOR), since(c.last_attempt).text);
}

// The screen goes no further once memory has run out.
bool out_of_memory(const LoadResult& r) { return r.status == LOAD_NO_MEMORY; }

// A row for c when the board has a call-out record for its node; true
// when it wrote one.
bool write_listed(const NetworkEntry& net, const ContactEntry& c, const ShownAt& at) {
    const long k = callout_index(net, c.node);
    if (k < 0) return false;
    const bool allowed = callout_allowed_at(net.callouts[k], at.local.weekday, at.local.hour, at.local.minute);
    write_row(net, c, allowed ? '*' : ' ', at);
    return true;
}

// The rows of the current network; *listed is set when it wrote any.  The
// table holds only contacts with bytes pending; a file too large for it
// goes on in the file itself.
LoadResult write_pending_rows(NetworkEntry& net, const ShownAt& at, bool* listed) {
    if (!net.callouts) {
        const LoadResult r = load_callout();
        if (out_of_memory(r)) return r;
    }
    if (!net.contacts) {
        const LoadResult r = load_contact();
        if (out_of_memory(r)) return r;
    }
    for (long i = 0; i < net.contact_count && !call_over(); ++i)
        if (write_listed(net, net.contacts[i], at)) *listed = true;
    ContactStream rest;
    const LoadResult r = open_contact_rest(net, &rest);
    if (out_of_memory(r)) return r;
    ContactEntry c;
    while (!call_over() && next_contact(&rest, &c))
        if (write_listed(net, c, at)) *listed = true;
    close_contact_rest(&rest);
    return LoadResult{};
}

// The DEAD.NET line of the current network; false when it has none.
bool write_dead_line(const NetworkEntry& net) {
    const long length = dead_net_length(net);
    if (length < 0) return false;
    if (wide_table())
        door_println("  %s%-10s  %sDEAD %s%8ld", color(NAME_COLOR), name_of(net).text, color(DEAD_COLOR), color(VALUE_COLOR), length);
    else
        door_println("  %sDEAD %s%8ld", color(DEAD_COLOR), color(VALUE_COLOR), length);
    return true;
}

// The table of pending mail and the DEAD.NET lines (the screen's last part).
LoadResult show_network_table() {
    door_newline();
    write_headers();
    const ShownAt at = shown_now();
    bool listed = false;
    for (int i = 0; i < network_count && !call_over(); ++i) {
        select_network(i);
        if (current_node == 0) continue;
        const LoadResult r = write_pending_rows(networks[i], at, &listed);
        if (out_of_memory(r)) return r;
    }
    for (int i = 0; i < network_count && !call_over(); ++i) {
        select_network(i);
        if (current_node == 0) continue;
        if (write_dead_line(networks[i])) listed = true;
    }
    if (!listed) door_printf("--NONE--");
    door_newline();
    return LoadResult{};
}

}  // namespace

bool network_stats_offered() { return event_config.network_stats_enabled && current_node != 0; }

LoadResult show_network_statistics() {
    sysop_log("   \x03" "1KESP\x03" "2: \x03" "5viewed Network Statistics");
    door_newline();
    door_println("  %s-[ %s Network Statistics for %s ]-", color(TITLE_COLOR), host_config.system_name,
                 host_status.date_today);
    door_newline();
    for (int i = 0; i < network_count && !call_over(); ++i) {
        select_network(i);
        char label[sizeof networks[i].name + 8];
        std::snprintf(label, sizeof label, "%s Node", name_of(networks[i]).text);
        door_println("%s%-20s:%s @%-5u (NET%u)", color(LABEL_COLOR), label, color(VALUE_COLOR),
                     static_cast<unsigned>(networks[i].node_number), static_cast<unsigned>(host_status.net_version));
    }
    door_newline();
    return show_network_table();
}

