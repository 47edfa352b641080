// config.json, the host configuration of WWIV 5 boards.  The fields the
// door uses are written into the CONFIG.DAT image at their offsets, so the
// rest of the door sees one host configuration whichever file it came from.
// Fields the file does not carry (node number, event, net-only hours) stay
// 0, as a WWIV 5 CONFIG.DAT holds them.
//
// The parse never throws and every value is type-checked before it is
// read: a file the door cannot use is refused, never half-used.  Only the
// texts the screens show are forgiving: WWIV 5 takes longer names than the
// door has room for, and those are cut to fit rather than stop every call.
#include "board/host_config_json.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "board/call_info.h"
#include "board/host_files.h"
#include "platform/platform.h"

namespace {

using Json = nlohmann::json;
using Report = HostConfigJsonReport;

// Real configurations are a few KiB.
constexpr long MAX_FILE_BYTES = 1L << 20;

// A field's value: absent, taken, or the reason it cannot be.
struct Take {
    bool bad;
    Report::FieldProblem problem;
    long long found;
    long long limit;
};
constexpr Take TAKEN{false, Report::FIELD_MISSING, 0, 0};

Take refuse(Report::FieldProblem problem, long long found = 0, long long limit = 0) {
    return Take{true, problem, found, limit};
}

// The member named key of object o, or nullptr.
const Json* member(const Json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// Where a text of more than room bytes is cut: at room, or before a UTF-8
// sequence that would not fit whole.
size_t cut_point(const std::string& s, size_t room) {
    if (s.size() <= room) return s.size();
    size_t n = room;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

// A text written at offset of the image, cut to room bytes when longer
// (the cut goes into the report).
Take put_text(const Json& cfg, const char* key, size_t offset, size_t room, Report* report) {
    const Json* v = member(cfg, key);
    if (!v) return TAKEN;
    const std::string* s = v->get_ptr<const std::string*>();
    if (!s) return refuse(Report::FIELD_NOT_TEXT);
    if (s->find('\0') != std::string::npos) return refuse(Report::FIELD_HAS_NUL);
    const size_t n = cut_point(*s, room);
    if (n < s->size() && report->cut_count < 2)
        report->cuts[report->cut_count++] = Report::Cut{key, s->size(), n};
    std::memcpy(host_config.raw + offset, s->data(), n);
    host_config.raw[offset + n] = 0;
    return TAKEN;
}

// A non-negative integer of at most max, written little-endian at offset.
Take put_number(const Json& cfg, const char* key, size_t offset, int width, uint32_t max) {
    const Json* v = member(cfg, key);
    if (!v) return TAKEN;
    uint64_t n = 0;
    if (const auto* u = v->get_ptr<const Json::number_unsigned_t*>()) {
        n = *u;
    } else if (const auto* i = v->get_ptr<const Json::number_integer_t*>()) {
        if (*i < 0) return refuse(Report::FIELD_OUT_OF_RANGE, *i, max);
        n = static_cast<uint64_t>(*i);
    } else {
        return refuse(Report::FIELD_NOT_NUMBER, 0, max);
    }
    if (n > max) return refuse(Report::FIELD_OUT_OF_RANGE, static_cast<long long>(n), max);
    for (int b = 0; b < width; ++b) host_config.raw[offset + b] = static_cast<unsigned char>(n >> (8 * b));
    return TAKEN;
}

// The data directory must be there, whole, with room for its separator:
// a path cut short would name another directory.  It goes into the image
// when CONFIG.DAT's field holds it, and into host_config.data_dir in any
// case (once the image is decoded), however much longer it is.
Take put_data_dir(const Json& cfg, std::string* whole) {
    const Json* v = member(cfg, "datadir");
    if (!v) return refuse(Report::FIELD_MISSING);
    const std::string* s = v->get_ptr<const std::string*>();
    if (!s) return refuse(Report::FIELD_NOT_TEXT);
    if (s->empty()) return refuse(Report::FIELD_MISSING);
    if (s->find('\0') != std::string::npos) return refuse(Report::FIELD_HAS_NUL);
    const char last = s->back();
    const size_t room = sizeof host_config.data_dir - 1 - ((last == '/' || last == '\\') ? 0 : 1);
    if (s->size() > room)
        return refuse(Report::FIELD_TOO_LONG, static_cast<long long>(s->size()), static_cast<long long>(room));
    if (s->size() < CFG_DATA_DIR_SIZE) {
        std::memcpy(host_config.raw + CFG_DATA_DIR, s->data(), s->size());
        host_config.raw[CFG_DATA_DIR + s->size()] = 0;
    }
    *whole = *s;
    return TAKEN;
}

bool field_refused(Report* report, const char* field, const Take& t) {
    if (!t.bad) return false;
    report->outcome = Report::BAD_FIELD;
    report->field = field;
    report->problem = t.problem;
    report->found = t.found;
    report->limit = t.limit;
    return true;
}

bool fill_image(const Json& doc, Report* report, std::string* data_dir) {
    const Json* cfg = doc.is_object() ? member(doc, "config") : nullptr;
    if (!cfg || !cfg->is_object()) {
        report->outcome = Report::NOT_A_CONFIG;
        return false;
    }
    if (field_refused(report, "datadir", put_data_dir(*cfg, data_dir))) return false;
    const HostConfig& c = host_config;
    const struct {
        const char* key;
        Take take;
    } fields[] = {
        {"systemname", put_text(*cfg, "systemname", 772, sizeof c.system_name - 1, report)},
        {"sysopname", put_text(*cfg, "sysopname", 836, sizeof c.sysop_name - 1, report)},
        {"maxusers", put_number(*cfg, "maxusers", 976, 2, 0xFFFF)},
        {"sysoplowtime", put_number(*cfg, "sysoplowtime", 982, 2, 24 * 60)},
        {"sysophightime", put_number(*cfg, "sysophightime", 984, 2, 24 * 60)},
        {"wwiv_reg_number", put_number(*cfg, "wwiv_reg_number", 5370, 4, 0xFFFFFFFFu)},
    };
    for (const auto& f : fields)
        if (field_refused(report, f.key, f.take)) return false;
    return true;
}

// Listens to a parse only for where and why it stops.
struct ParseStop {
    std::string why;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(std::string&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        why = e.what();
        return false;
    }
};

// The parser's own words, without its exception's name: "parse error at
// line 1, column 12: syntax error while parsing value - ...".
void note_parse_stop(const char* text, size_t len, Report* report) {
    ParseStop stop;
    Json::sax_parse(text, text + len, &stop);
    std::string why = stop.why;
    const size_t tag = why.find("] ");
    if (why.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) why.erase(0, tag + 2);
    std::snprintf(report->error, sizeof report->error, "%s", why.c_str());
}

void note_unreadable(Report* report) {
    report->outcome = Report::UNREADABLE;
    std::snprintf(report->error, sizeof report->error, "%s", platform.file_error());
}

}  // namespace

int parse_host_config_json(const char* text, size_t len, Report* report) {
    Report scratch;
    if (!report) report = &scratch;
    *report = Report{};
    report->size = static_cast<long>(len);
    std::memset(&host_config, 0, sizeof host_config);
    Json doc = Json::parse(text, text + len, nullptr, false);
    if (doc.is_discarded()) {
        report->outcome = len == 0 ? Report::EMPTY : Report::NOT_JSON;
        if (len > 0) note_parse_stop(text, len, report);
    }
    std::string data_dir;
    if (doc.is_discarded() || !fill_image(doc, report, &data_dir)) {
        std::memset(&host_config, 0, sizeof host_config);
        report->cut_count = 0;
        return -1;
    }
    report->outcome = Report::USED;
    decode_host_config();
    copy_directory(host_config.data_dir, sizeof host_config.data_dir, data_dir.c_str());
    return 0;
}

int load_host_config_json(const char* path, Report* report) {
    Report scratch;
    if (!report) report = &scratch;
    *report = Report{};
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) {
        note_unreadable(report);
        return -1;
    }
    // The length is taken under the lock too: the host's configuration
    // program rewrites the file whole.
    const bool locked = lock_host_file(h);
    const long len = platform.file_length(h);
    std::string text;
    long got = len;
    if (len > 0 && len <= MAX_FILE_BYTES) {
        text.assign(static_cast<size_t>(len), '\0');
        got = read_locked_bytes(h, &text[0], text.size());
    }
    if (len < 0 || got < 0) {
        note_unreadable(report);
    } else if (got != len) {
        report->outcome = Report::UNREADABLE;
        std::snprintf(report->error, sizeof report->error, "only %ld of its %ld bytes could be read", got, len);
    }
    unlock_host_file(h, locked);
    platform.file_close(h);
    report->size = len;
    if (len < 0 || got != len) return -1;
    if (len > MAX_FILE_BYTES) {
        report->outcome = Report::TOO_LARGE;
        report->limit = MAX_FILE_BYTES;
        return -1;
    }
    return parse_host_config_json(text.data(), text.size(), report);
}
