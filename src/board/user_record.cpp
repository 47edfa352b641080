// USER.LST records: the accessors that read a raw record's fields by offset
// and the caller's own record, read once at start-up.
#include "board/user_record.h"

#include <cstdio>
#include <cstring>

#include "board/call_info.h"
#include "board/host_files.h"
#include "platform/platform.h"
#include "term/output.h"

UserRecord caller_record;
bool caller_record_loaded;

namespace {

constexpr long kRecordSize = sizeof(UserRecord);

bool in_record(uint16_t offset, size_t width) { return offset + width <= sizeof(UserRecord::raw); }

}  // namespace

uint8_t user_u8(const UserRecord& r, uint16_t offset) { return in_record(offset, 1) ? r.raw[offset] : 0; }

uint16_t user_u16(const UserRecord& r, uint16_t offset) {
    if (!in_record(offset, 2)) return 0;
    return static_cast<uint16_t>(r.raw[offset] | (r.raw[offset + 1] << 8));
}

uint32_t user_u32(const UserRecord& r, uint16_t offset) {
    if (!in_record(offset, 4)) return 0;
    const unsigned char* p = r.raw + offset;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

float user_float(const UserRecord& r, uint16_t offset) {
    uint32_t bits = user_u32(r, offset);
    float f;
    static_assert(sizeof f == sizeof bits, "the host's floats are IEEE single precision");
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

char* user_text(const UserRecord& r, UserText field, char* out) {
    size_t n = 0;
    if (in_record(field.offset, field.width)) {
        while (n < field.width && r.raw[field.offset + n]) ++n;
        std::memcpy(out, r.raw + field.offset, n);
    }
    out[n] = '\0';
    return out;
}

void user_set_text(UserRecord& r, UserText field, const char* text) {
    if (!in_record(field.offset, field.width) || field.width == 0) return;
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(field.width - 1)) n = field.width - 1;
    std::memcpy(r.raw + field.offset, text, n);
    std::memset(r.raw + field.offset + n, 0, field.width - n);
}

const char* user_list_path() {
    static char path[sizeof call_info.data_dir + 16];
    std::snprintf(path, sizeof path, "%sUSER.LST", call_info.data_dir);
    return path;
}

long read_user_record(int handle, uint32_t number, UserRecord* out) {
    std::memset(out->raw, 0, sizeof out->raw);
    long offset = static_cast<long>(number) * kRecordSize;
    if (platform.file_seek(handle, offset) != offset) return -1;
    long got = 0;
    while (got < kRecordSize) {
        long r = platform.file_read(handle, out->raw + got, static_cast<size_t>(kRecordSize - got));
        if (r < 0 && got == 0) return -1;
        if (r <= 0) break;
        got += r;
    }
    return got;
}

void load_caller_record() {
    const char* path = user_list_path();
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) {
        door_println("%s not found.", path);
        plat_exit(0);
    }
    // A user number past the end of the file leaves the record all zero.
    bool locked = platform.file_lock_shared(h, LOCK_WAIT_MS) == 0;
    read_user_record(h, call_info.user_number, &caller_record);
    if (locked) platform.file_unlock(h);
    platform.file_close(h);
    caller_record_loaded = true;
}

void reset_user_record() {
    std::memset(&caller_record, 0, sizeof caller_record);
    caller_record_loaded = false;
}
