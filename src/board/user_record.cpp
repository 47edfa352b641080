// USER.LST records: the accessors that read a raw record's fields by offset
// and the caller's own record, read once at start-up.
#include "board/user_record.h"

#include <cstdio>
#include <cstring>

#include "board/bytes.h"
#include "platform/platform.h"

UserRecord caller_record;
// Set by load_caller_record once USER.LST has opened, even when the user number lies past its end
// and the record is all zero.
bool caller_record_loaded;

namespace {

// The sum is compared as size_t, so a large offset cannot wrap: offset 1022 with width 2 just
// fits, 1023 does not.
bool in_record(uint16_t offset, size_t width) { return offset + width <= sizeof(UserRecord::raw); }

}  // namespace

uint8_t user_u8(const UserRecord& r, uint16_t offset) { return in_record(offset, 1) ? r.raw[offset] : 0; }

uint16_t user_u16(const UserRecord& r, uint16_t offset) {
    if (!in_record(offset, 2)) return 0;
    return get_le16(r.raw + offset);
}

uint32_t user_u32(const UserRecord& r, uint16_t offset) {
    if (!in_record(offset, 4)) return 0;
    return get_le32(r.raw + offset);
}

float user_float(const UserRecord& r, uint16_t offset) {
    uint32_t bits = user_u32(r, offset);
    float f;
    static_assert(sizeof f == sizeof bits, "the host's floats are IEEE single precision");
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

char* user_text(const UserRecord& r, UserText field, char* out) {
    size_t n = 0;
    // A field reaching outside the record gives an empty text, since n is still 0.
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
    // A width of 31 keeps at most 30 characters. The zero width refused above would make this
    // limit -1, a huge size_t.
    if (n > static_cast<size_t>(field.width - 1)) n = field.width - 1;
    std::memcpy(r.raw + field.offset, text, n);
    // Clears the rest of the field, which ends the text and leaves no tail of a longer old one.
    std::memset(r.raw + field.offset + n, 0, field.width - n);
}

void reset_user_record() {
    std::memset(&caller_record, 0, sizeof caller_record);
    caller_record_loaded = false;
}
