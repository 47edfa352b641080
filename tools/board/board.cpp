// The board builder's encoders and writer: turns a Board into the bytes of
// each host file and the door's own files, and lays them out on disk.
#include "board/board.h"

#include <chrono>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <cstdio>
#include <cstring>

// --- Byte images.

static void grow(std::vector<unsigned char>& img, size_t end) {
    // Only ever lengthens the image and fills the new bytes with zeros, so a write beyond the end
    // leaves a zeroed gap and bytes already set stay as they are.
    if (img.size() < end) img.resize(end, 0);
}

void put_u8(std::vector<unsigned char>& img, size_t off, unsigned v) {
    grow(img, off + 1);
    img[off] = static_cast<unsigned char>(v);
}

// Keeps the low 16 bits of v, low byte first: 0x1234 is stored as 34 12, and 0x12345 would be
// stored as 45 23.
void put_u16(std::vector<unsigned char>& img, size_t off, unsigned v) {
    grow(img, off + 2);
    img[off] = static_cast<unsigned char>(v & 0xFF);
    img[off + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void put_u32(std::vector<unsigned char>& img, size_t off, uint32_t v) {
    grow(img, off + 4);
    for (int i = 0; i < 4; i++) img[off + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

void put_float(std::vector<unsigned char>& img, size_t off, float v) {
    uint32_t bits;
    // Copies the bit pattern rather than converting the number; put_u32 then fixes the byte order
    // whatever machine runs this. 1.0f has the bits 0x3F800000 and lands as 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    put_u32(img, off, bits);
}

void put_text(std::vector<unsigned char>& img, size_t off, size_t width, const std::string& s) {
    size_t n = s.size();
    // One byte of the width is kept for the terminator: with width 9 a 12-character string is cut
    // to 8, and the ninth byte stays zero.
    if (width > 0 && n > width - 1) n = width - 1;
    size_t end = width > 0 ? off + width : off + n + 1;
    grow(img, end);
    // Clearing the whole field before the copy keeps the tail of a longer earlier text from
    // surviving behind a shorter new one.
    for (size_t i = off; i < end; i++) img[i] = 0;
    std::memcpy(img.data() + off, s.data(), n);
}

uint16_t get_u16(const std::vector<unsigned char>& img, size_t off) {
    // A value that does not lie wholly inside the image reads as 0, so a caller cannot tell a
    // short image from a stored zero.
    if (off + 2 > img.size()) return 0;
    return static_cast<uint16_t>(img[off] | (img[off + 1] << 8));
}

uint32_t get_u32(const std::vector<unsigned char>& img, size_t off) {
    if (off + 4 > img.size()) return 0;
    uint32_t v = 0;
    // Goes from the highest byte down, so each shift makes room for the next lower one: 78 56 34
    // 12 becomes 0x12345678.
    for (int i = 3; i >= 0; i--) v = (v << 8) | img[off + i];
    return v;
}

std::string get_text(const std::vector<unsigned char>& img, size_t off, size_t width) {
    std::string s;
    // Ends at the first NUL, at the field's width or at the end of the image, so a full field
    // without a terminator is still read correctly.
    for (size_t i = off; i < img.size() && i < off + width && img[i] != 0; i++) s += static_cast<char>(img[i]);
    return s;
}

// --- User records.

UserRec& UserRec::set_text(UserText field, const std::string& s) {
    put_text(raw, field.offset, field.width, s);
    return *this;
}
UserRec& UserRec::set_u8(uint16_t off, unsigned v) {
    put_u8(raw, off, v);
    return *this;
}
UserRec& UserRec::set_u16(uint16_t off, unsigned v) {
    put_u16(raw, off, v);
    return *this;
}
UserRec& UserRec::set_u32(uint16_t off, uint32_t v) {
    put_u32(raw, off, v);
    return *this;
}
UserRec& UserRec::set_float(uint16_t off, float v) {
    put_float(raw, off, v);
    return *this;
}
UserRec& UserRec::set_bytes(uint16_t off, const std::string& bytes) {
    size_t n = bytes.size();
    // Bytes that would pass the end of the record are dropped: 5 bytes written 2 before the end
    // store the first 2, and an offset at or past the end stores none.
    if (off + n > USER_RECORD_SIZE) n = off < USER_RECORD_SIZE ? USER_RECORD_SIZE - off : 0;
    std::memcpy(raw.data() + off, bytes.data(), n);
    return *this;
}

// --- Setters.

void set_drop(Board& b, int line, const std::string& value) {
    if (line < 1) return;
    if (static_cast<int>(b.drop.size()) < line) b.drop.resize(line);
    b.drop[line - 1] = value;
}

std::string drop_line(const Board& b, int line) {
    if (line < 1 || line > static_cast<int>(b.drop.size())) return "";
    return b.drop[line - 1];
}

void set_cfg(Board& b, int line, const std::string& value) {
    if (line < 1) return;
    // Lines skipped over are filled with "0", the text set_switch writes for off, where set_drop
    // leaves its gaps empty.
    if (static_cast<int>(b.kesp_cfg.size()) < line) b.kesp_cfg.resize(line, "0");
    b.kesp_cfg[line - 1] = value;
}

void set_switch(Board& b, int line, bool on) { set_cfg(b, line, on ? "1" : "0"); }

void set_all_screens(Board& b, bool on) {
    // Relies on the screen switches having consecutive line numbers in the enum; a line inserted
    // between the two ends would be switched as well.
    for (int line = CFG_LINE_GREETING; line <= CFG_LINE_BIRTHDAYS; line++) set_switch(b, line, on);
}

UserRec& user(Board& b, uint16_t n) {
    // Record n needs n + 1 entries because record 0 takes a place too. Growing may move the
    // vector, so a reference from an earlier call must not be used after a call that adds records.
    if (b.users.size() <= n) b.users.resize(n + 1u);
    return b.users[n];
}

void recount_users(Board& b) {
    unsigned count = 0;
    // Starts at 1 because record 0 is not a user. Bit 0 of the flag byte marks a deleted record.
    // Zeroed records count as present: set_user for record 3 on an empty list creates 0 to 3 and
    // gives a count of 3.
    for (size_t i = 1; i < b.users.size(); i++)
        if ((b.users[i].raw[USER_INACTIVE_FLAGS] & 1) == 0) count++;
    put_u16(b.status, ST_USER_COUNT, count);
}

UserRec& set_user(Board& b, uint16_t n, const std::string& handle, unsigned sl) {
    UserRec& u = user(b, n);
    u.set_text(USER_HANDLE, handle).set_u8(USER_SECURITY_LEVEL, sl).set_u8(USER_DOWNLOAD_SL, sl);
    recount_users(b);
    return b.users[n];
}

// --- Dates.

static int64_t days_from_civil(int y, int m, int d) {
    // Treats January and February as the end of the previous year, so a leap day is the last day
    // of its year and the month formula needs no leap case.
    y -= m <= 2;
    // Rounds the 400-year era down for negative years too, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves day 0 to 1970-01-01. That date becomes year 1969,
    // era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

int64_t board_epoch(int year, int month, int day, int hour, int minute, int second) {
    return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

LocalTime days_before(const LocalTime& t, int n) {
    int64_t z = days_from_civil(t.year, t.month, t.day) - n;
    // Starts from a copy so that the time of day carries over; the date fields are all replaced
    // below.
    LocalTime r = t;
    // The remainder of a negative z can be as low as -6, so 11 (4 for Thursday plus a full week)
    // keeps the sum positive. Day 0 gives 4, and day -5 gives 6, a Saturday.
    r.weekday = static_cast<int>(((z % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days counted so far before dividing by 365, which undoes the year
    // arithmetic of days_from_civil.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0. For doy 306 it is 1532 / 153 = 10, which the next lines
    // turn into day 1 of month 1.
    const int64_t mp = (5 * doy + 2) / 153;
    r.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    r.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the year before, so they get the 1 back.
    r.year = static_cast<int>(yoe + era * 400 + (r.month <= 2));
    // Zero-based: 1 January is 0 and 22 December 2026 is 355.
    r.yday = static_cast<int>(days_from_civil(r.year, r.month, r.day) - days_from_civil(r.year, 1, 1));
    return r;
}

std::string mmddyy(int year, int month, int day) {
    char buf[16];
    // The second remainder keeps the year at two digits without a sign even when it is negative:
    // -1 becomes 99, and 2026 becomes 26.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month % 100, day % 100, ((year % 100) + 100) % 100);
    return buf;
}

// --- Encoders.

std::string encode_drop(const Board& b) {
    std::string out;
    for (size_t i = 0; i < b.drop.size(); i++) {
        out += b.drop[i];
        // The index is 0-based and crlf_line 1-based, so the default of 0 matches no line and
        // every line, the last included, gets line_end.
        out += (static_cast<int>(i) + 1 == b.crlf_line) ? std::string("\r\n") : b.line_end;
    }
    return out;
}

std::vector<unsigned char> encode_users(const Board& b) {
    std::vector<unsigned char> out;
    // An empty user list still yields one zeroed record, the place of record 0.
    size_t count = b.users.empty() ? 1 : b.users.size();
    out.reserve(count * USER_RECORD_SIZE);
    for (size_t i = 0; i < count; i++) {
        if (i < b.users.size()) {
            std::vector<unsigned char> raw = b.users[i].raw;
            // The setters can grow raw beyond a record and a test can replace it, so the copy is
            // brought to the exact size. Otherwise every later record would sit at the wrong
            // offset.
            raw.resize(USER_RECORD_SIZE, 0);
            out.insert(out.end(), raw.begin(), raw.end());
        } else {
            out.insert(out.end(), USER_RECORD_SIZE, 0);
        }
    }
    return out;
}

std::vector<unsigned char> encode_zlog(const std::vector<ZlogDay>& days) {
    std::vector<unsigned char> out(days.size() * ZLOG_RECORD_SIZE, 0);
    for (size_t i = 0; i < days.size(); i++) {
        const ZlogDay& d = days[i];
        size_t base = i * ZLOG_RECORD_SIZE;
        // The 8 characters of the date and its terminator take bytes 0 to 8, so the counters start
        // at the odd offset 9. Writing them byte by byte makes alignment irrelevant.
        put_text(out, base, 9, d.date);
        put_u16(out, base + 9, d.active_minutes);
        put_u16(out, base + 11, d.calls);
        put_u16(out, base + 13, d.posts);
        put_u16(out, base + 15, d.email);
        put_u16(out, base + 17, d.feedback);
        put_u16(out, base + 19, d.uploads);
    }
    return out;
}

std::vector<unsigned char> encode_networks(const std::vector<BoardNetwork>& nets) {
    std::vector<unsigned char> out(nets.size() * NETWORK_RECORD_SIZE, 0);
    for (size_t i = 0; i < nets.size(); i++) {
        size_t base = i * NETWORK_RECORD_SIZE;
        // The name field is 16 bytes with no room reserved for a terminator.
        size_t n = nets[i].name.size() < 16 ? nets[i].name.size() : 16;
        std::memcpy(out.data() + base + 1, nets[i].name.data(), n);
        // The name takes bytes 1 to 16, so the directory starts at 17 and its 69 bytes end just
        // before the node number at 86.
        put_text(out, base + 17, 69, nets[i].dir);
        put_u16(out, base + 86, nets[i].node);
    }
    return out;
}

std::vector<unsigned char> encode_contacts(const std::vector<ContactRec>& recs) {
    std::vector<unsigned char> out(recs.size() * CONTACT_RECORD_SIZE, 0);
    for (size_t i = 0; i < recs.size(); i++) {
        size_t base = i * CONTACT_RECORD_SIZE;
        put_u16(out, base, recs[i].node);
        // Bytes 2 to 9 and 22 to 29 have no counterpart in ContactRec and stay zero.
        put_u32(out, base + 10, recs[i].last_connect);
        put_u32(out, base + 14, recs[i].last_transfer);
        put_u32(out, base + 18, recs[i].last_attempt);
        put_u32(out, base + 30, recs[i].bytes_pending);
    }
    return out;
}

std::vector<unsigned char> encode_bulletins(const std::vector<BulletinRec>& slots) {
    // The size does not depend on how many slots are given: unused ones stay zeroed, which reads
    // as an empty title, and slots beyond the limit are left out.
    std::vector<unsigned char> out(BULLETIN_SLOTS * BULLETIN_RECORD_SIZE, 0);
    for (size_t i = 0; i < slots.size() && i < BULLETIN_SLOTS; i++) {
        const BulletinRec& s = slots[i];
        size_t base = i * BULLETIN_RECORD_SIZE;
        put_text(out, base, 61, s.title);
        put_text(out, base + 61, 81, s.path);
        put_text(out, base + 142, 9, s.date_text);
        put_u8(out, base + 151, s.required);
        put_u32(out, base + 152, s.stamp);
        put_u8(out, base + 156, s.min_sl);
        put_u8(out, base + 157, s.max_sl);
        put_u16(out, base + 158, s.ar_mask);
    }
    return out;
}

// --- Writing.

static std::string slashes(std::string p) {
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// dir joined with a relative or absolute path from the board.
static std::string under(const std::string& dir, const std::string& path) {
    std::string p = slashes(path);
    // A path with a leading slash is used as it stands and may therefore lie outside dir. The test
    // comes after slashes(), so a leading backslash counts too.
    if (!p.empty() && p[0] == '/') return p;
    return dir + "/" + p;
}

// A host directory as the door will join it: a separator is added when missing.
static std::string host_dir(const std::string& dir, const std::string& d) {
    std::string p = slashes(d);
    if (p.empty()) return dir + "/";
    // The closing separator lets callers append a file name directly to the result.
    if (p.back() != '/') p += '/';
    return under(dir, p);
}

static int make_dirs(const std::string& path) {
    std::string cur;
    for (size_t i = 0; i <= path.size(); i++) {
        // Creates each prefix of the path in turn: "a/b" makes "a" at the slash and "a/b" at the
        // end. The empty prefix before a leading slash is skipped, and a directory that already
        // exists is no error.
        if (i == path.size() || path[i] == '/') {
            if (!cur.empty() && cur != "." && cur != "..") {
                std::error_code ec;
                std::filesystem::create_directory(cur, ec);
                if (ec) return -1;
            }
        }
        if (i < path.size()) cur += path[i];
    }
    return 0;
}

// The modification time every written file gets, when the board sets one.
static std::optional<int64_t> stamp_time;

// Calendar seconds as the file clock counts them: the two clocks' epochs
// lie a whole number of seconds apart, so the offset is rounded to one.
static std::filesystem::file_time_type file_time_of(int64_t seconds) {
    using namespace std::chrono;
    const auto file_now = std::filesystem::file_time_type::clock::now().time_since_epoch();
    const auto system_now = system_clock::now().time_since_epoch();
    // The two clocks are read a moment apart, so their raw difference is slightly off; rounding to
    // whole seconds removes that. Both are cast to nanoseconds first so that they subtract in one
    // unit.
    const auto offset = round<std::chrono::seconds>(duration_cast<nanoseconds>(file_now) - duration_cast<nanoseconds>(system_now));
    return std::filesystem::file_time_type(
        duration_cast<std::filesystem::file_time_type::duration>(std::chrono::seconds(seconds) + offset));
}

int set_file_time(const std::string& path, int64_t seconds) {
    std::error_code ec;
    std::filesystem::last_write_time(path, file_time_of(seconds), ec);
    return ec ? -1 : 0;
}

static int write_bytes(const std::string& path, const void* data, size_t n) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && make_dirs(path.substr(0, slash)) != 0) return -1;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    // An empty vector may hand over a null pointer, so nothing is written for n = 0; the empty
    // file has been created by fopen all the same.
    size_t w = n ? std::fwrite(data, 1, n, f) : 0;
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close
    // after a complete fwrite.
    int rc = std::fclose(f);
    // Must follow the close, since flushing the buffer would set the modification time to the
    // present again.
    if (stamp_time) {
        if (set_file_time(path, *stamp_time) != 0) rc = -1;
    }
    return (w == n && rc == 0) ? 0 : -1;
}

static int write_text(const std::string& path, const std::string& s) { return write_bytes(path, s.data(), s.size()); }
static int write_image(const std::string& path, const std::vector<unsigned char>& v) {
    return write_bytes(path, v.data(), v.size());
}

static std::string host_name(const Board& b, const char* name) {
    std::string s = name;
    if (b.host_lower_case)
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

static std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

static int write_networks(const Board& b, const std::string& dir, const std::string& cfg_data) {
    int rc = 0;
    // Results are 0 or -1, so OR-ing them keeps any failure while the remaining files are still
    // written.
    if (b.write_networks_dat && !b.networks.empty())
        rc |= write_image(cfg_data + host_name(b, "NETWORKS.DAT"), encode_networks(b.networks));
    for (const BoardNetwork& n : b.networks) {
        std::string nd = host_dir(dir, n.dir);
        // Makes the directory even for a network that has none of the three files.
        if (make_dirs(nd) != 0) rc = -1;
        if (n.callout) rc |= write_text(nd + host_name(b, "CALLOUT.NET"), *n.callout);
        if (n.contacts) rc |= write_image(nd + host_name(b, "CONTACT.NET"), encode_contacts(*n.contacts));
        if (n.dead) rc |= write_text(nd + host_name(b, "DEAD.NET"), *n.dead);
    }
    return rc;
}

static int write_door_files(const Board& b, const std::string& dir) {
    int rc = 0;
    // The door's own files keep their upper-case names; host_lower_case applies only to names
    // passed through host_name.
    if (b.write_kesp_cfg) rc |= write_text(dir + "/KESP.CFG", crlf_lines(b.kesp_cfg));
    if (b.greeting) {
        // The first line is the number of greeting lines: two lines of text are written as "2"
        // followed by the two.
        std::vector<std::string> lines{std::to_string(b.greeting->size())};
        lines.insert(lines.end(), b.greeting->begin(), b.greeting->end());
        rc |= write_text(dir + "/KESPGRT.TXT", crlf_lines(lines));
    }
    std::string news_path = b.kesp_cfg.size() >= CFG_LINE_NEWS_PATH ? b.kesp_cfg[CFG_LINE_NEWS_PATH - 1] : "";
    if (b.news && !news_path.empty()) rc |= write_text(under(dir, news_path), *b.news);
    if (b.write_bulletin_list) rc |= write_image(dir + "/KESPBULL.DAT", encode_bulletins(b.bulletins));
    // The texts do not depend on write_bulletin_list, so a board can have bulletin files without
    // the list.
    for (const BulletinRec& s : b.bulletins)
        if (s.text && !s.path.empty()) rc |= write_text(under(dir, s.path), *s.text);
    if (b.last_visit) {
        std::vector<unsigned char> rec(LAST_VISIT_SIZE, 0);
        put_u16(rec, 0, b.last_visit->first);
        put_u32(rec, 2, b.last_visit->second);
        rc |= write_image(dir + "/KESPLAST.DAT", rec);
    }
    return rc;
}

int write_board(const Board& b, const std::string& dir) {
    if (make_dirs(dir) != 0) return -1;
    // write_bytes reads this for every file, so it has to be set before the first write.
    stamp_time = b.file_time;
    int rc = write_text(under(dir, b.drop_name), encode_drop(b));

    // The drop file names the directory for STATUS.DAT, USER.LST and ZLOG.DAT. A missing line
    // reads as empty, and the files then go into dir itself.
    std::string data = host_dir(dir, drop_line(b, DROP_DATA_DIR));
    std::string gfiles = host_dir(dir, drop_line(b, DROP_GFILES_DIR));
    if (make_dirs(data) != 0 || make_dirs(gfiles) != 0) rc = -1;

    if (b.write_config_dat) rc |= write_image(dir + "/" + host_name(b, "CONFIG.DAT"), b.config);
    if (b.config_json) rc |= write_text(dir + "/config.json", *b.config_json);
    if (b.write_status_dat) rc |= write_image(data + host_name(b, "STATUS.DAT"), b.status);
    if (b.write_user_lst) rc |= write_image(data + host_name(b, "USER.LST"), encode_users(b));
    if (b.write_zlog) rc |= write_image(data + host_name(b, "ZLOG.DAT"), encode_zlog(b.zlog));

    // NETWORKS.DAT goes where the config image points, which may differ from the drop file's data
    // directory. The image is consulted even when CONFIG.DAT itself is not written.
    std::string cfg_data = host_dir(dir, get_text(b.config, CFG_DATA_DIR, 81));
    rc |= write_networks(b, dir, cfg_data);
    rc |= write_door_files(b, dir);
    // Written last, so an entry with the same path as a file from above replaces it.
    for (const auto& f : b.files) rc |= write_text(under(dir, f.first), f.second);
    // The stamp is shared by the whole file and is cleared so that it ends with this board.
    stamp_time.reset();
    return rc ? -1 : 0;
}
