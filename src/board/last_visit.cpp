// The last-visit record.  KESPLAST.DAT remembers only the one caller who
// last went through the logon block; anyone else's last visit is the host's
// last-logon time from their user record.  Its messages go to plain
// standard output, so they show even once the call has ended.  Nodes that
// share the directory share the file: reads hold a shared lock, writes an
// exclusive one, each waited for at most as long as a host file's.
#include "board/last_visit.h"

#include "board/call_info.h"
#include "board/host_files.h"
#include "platform/platform.h"
#include "board/user_record.h"
#include "term/output.h"

LastVisitRecord last_visit;

namespace {

constexpr const char* kLastVisitFile = "KESPLAST.DAT";
constexpr size_t kRecordBytes = 6;

void encode(const LastVisitRecord& r, unsigned char* out) {
    out[0] = static_cast<unsigned char>(r.user_number);
    out[1] = static_cast<unsigned char>(r.user_number >> 8);
    for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<unsigned char>(r.visit_time >> (8 * i));
}

LastVisitRecord decode(const unsigned char* in) {
    LastVisitRecord r{};
    r.user_number = static_cast<uint16_t>(in[0] | (in[1] << 8));
    for (int i = 0; i < 4; ++i) r.visit_time |= static_cast<uint32_t>(in[2 + i]) << (8 * i);
    return r;
}

LastVisitRecord caller_from_host() {
    return LastVisitRecord{call_info.user_number, user_u32(caller_record, USER_LAST_ON_TIME)};
}

// A short file overlays only the bytes it has on what last_visit held.
void read_record(int h) {
    unsigned char bytes[kRecordBytes];
    encode(last_visit, bytes);
    const bool locked = platform.file_lock_shared(h, LOCK_WAIT_MS) == 0;
    if (platform.file_seek(h, 0) == 0) platform.file_read(h, bytes, kRecordBytes);
    if (locked) platform.file_unlock(h);
    last_visit = decode(bytes);
}

bool write_record(int h, const LastVisitRecord& r) {
    unsigned char bytes[kRecordBytes];
    encode(r, bytes);
    const bool locked = platform.file_lock_exclusive(h, LOCK_WAIT_MS) == 0;
    const bool written = platform.file_seek(h, 0) == 0 &&
                         platform.file_write(h, bytes, kRecordBytes) == static_cast<long>(kRecordBytes);
    if (locked) platform.file_unlock(h);
    return written;
}

}  // namespace

void load_last_visit() {
    int h = platform.file_open(kLastVisitFile, FILE_READ);
    if (h >= 0) {
        read_record(h);
        platform.file_close(h);
    } else if ((h = platform.file_open(kLastVisitFile, FILE_CREATE)) < 0) {
        plain_printf("Couldn't create KESPLAST.DAT!\r\n");
    } else {
        last_visit = caller_from_host();
        write_record(h, last_visit);
        platform.file_close(h);
    }
    if (last_visit.user_number != call_info.user_number) last_visit = caller_from_host();
}

int save_last_visit() {
    int h = platform.file_open(kLastVisitFile, FILE_UPDATE);
    if (h < 0) {
        plain_printf("Couldn't write to KESPLAST.DAT!\r\n");
        return 0;
    }
    LastVisitRecord now = last_visit;
    now.visit_time = static_cast<uint32_t>(plat_now());
    bool written = write_record(h, now);
    if (platform.file_close(h) != 0) written = false;
    if (!written) {
        // Nothing reached the disk, so the visit stays as loaded.
        plain_printf("Couldn't write to KESPLAST.DAT!\r\n");
        return 0;
    }
    last_visit = now;
    return 1;
}

void reset_last_visit() { last_visit = LastVisitRecord{}; }
