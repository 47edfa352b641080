// config.json, the host configuration of WWIV 5 boards.  The fields the
// door uses are written into the CONFIG.DAT image at their offsets, so the
// rest of the door sees one host configuration whichever file it came from.
// Fields the file does not carry (node number, event, net-only hours) stay
// 0, as a WWIV 5 CONFIG.DAT holds them.
//
// The parse never throws and every value is type-checked before it is
// read: a file that is not wholly usable is refused, never half-used.
#include "board/host_config_json.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "board/host_files.h"
#include "platform/platform.h"

namespace {

using Json = nlohmann::json;

// Real configurations are a few KiB.
constexpr long kMaxFileBytes = 1L << 20;

enum Field : int { ABSENT = 0, OK = 1, BAD = -1 };

// The member named key of object o, or nullptr.
const Json* member(const Json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// A text of at most cap characters, written at offset of the image.
Field put_text(const Json& cfg, const char* key, size_t offset, size_t cap) {
    const Json* v = member(cfg, key);
    if (!v) return ABSENT;
    const std::string* s = v->get_ptr<const std::string*>();
    if (!s || s->size() > cap || s->find('\0') != std::string::npos) return BAD;
    std::memcpy(host_config.raw + offset, s->data(), s->size());
    host_config.raw[offset + s->size()] = 0;
    return OK;
}

// A non-negative integer of at most max, written little-endian at offset.
Field put_number(const Json& cfg, const char* key, size_t offset, int width, uint32_t max) {
    const Json* v = member(cfg, key);
    if (!v) return ABSENT;
    uint64_t n = 0;
    if (const auto* u = v->get_ptr<const Json::number_unsigned_t*>()) {
        n = *u;
    } else if (const auto* i = v->get_ptr<const Json::number_integer_t*>()) {
        if (*i < 0) return BAD;
        n = static_cast<uint64_t>(*i);
    } else {
        return BAD;
    }
    if (n > max) return BAD;
    for (int b = 0; b < width; ++b) host_config.raw[offset + b] = static_cast<unsigned char>(n >> (8 * b));
    return OK;
}

// The data directory must be there and must leave room for its separator.
bool put_data_dir(const Json& cfg) {
    const Json* v = member(cfg, "datadir");
    const std::string* s = v ? v->get_ptr<const std::string*>() : nullptr;
    if (!s || s->empty()) return false;
    char last = s->back();
    size_t room = sizeof host_config.data_dir - 1 - ((last == '/' || last == '\\') ? 0 : 1);
    return put_text(cfg, "datadir", 204, room) == OK;
}

bool fill_image(const Json& doc) {
    if (!doc.is_object()) return false;
    const Json* cfg = member(doc, "config");
    if (!cfg || !cfg->is_object()) return false;
    if (!put_data_dir(*cfg)) return false;
    const Field fields[] = {
        put_text(*cfg, "systemname", 772, sizeof host_config.system_name - 1),
        put_text(*cfg, "sysopname", 836, sizeof host_config.sysop_name - 1),
        put_number(*cfg, "maxusers", 976, 2, 0xFFFF),
        put_number(*cfg, "sysoplowtime", 982, 2, 24 * 60),
        put_number(*cfg, "sysophightime", 984, 2, 24 * 60),
        put_number(*cfg, "wwiv_reg_number", 5370, 4, 0xFFFFFFFFu),
    };
    for (Field f : fields)
        if (f == BAD) return false;
    return true;
}

}  // namespace

int parse_host_config_json(const char* text, size_t len) {
    std::memset(&host_config, 0, sizeof host_config);
    Json doc = Json::parse(text, text + len, nullptr, false);
    if (doc.is_discarded() || !fill_image(doc)) {
        std::memset(&host_config, 0, sizeof host_config);
        return -1;
    }
    decode_host_config();
    return 0;
}

int load_host_config_json(const char* path) {
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) return -1;
    // The length is taken under the lock too: the host's configuration
    // program rewrites the file whole.
    const bool locked = lock_host_file(h);
    const long len = platform.file_length(h);
    std::string text;
    long got = -1;
    if (len > 0 && len <= kMaxFileBytes) {
        text.assign(static_cast<size_t>(len), '\0');
        got = read_locked_bytes(h, &text[0], text.size());
    }
    unlock_host_file(h, locked);
    platform.file_close(h);
    if (got != len) return -1;
    return parse_host_config_json(text.data(), text.size());
}
