// Texts of the host's records as the door shows them.
#pragma once

#include <cstddef>

// Text that someone other than the sysop wrote (a user record, a network
// file, a host date) as the caller may see it: at most size bytes, up to
// the first NUL, with every byte below 0x20, DEL (0x7F) and 0xFF shown as
// '.', and every C1 control in UTF-8 (C2 followed by 0x80-0x9F) as two
// dots, so that no record can move the caller's cursor, colour the screen
// or talk to their terminal or telnet client.  A lone 0x80-0x9F is a CP437
// letter and stays.  out has room for size + 1 bytes.  The sysop's own
// texts (news, bulletins, greetings, KESP.CFG) never pass through here:
// their colour codes are meant.
void printable_text(const void* field, size_t size, char* out);

// A host file's date text (ZLOG.DAT, STATUS.DAT) as it is shown: up to
// its terminator or the whole 9-byte field, made printable.  out has room
// for HOST_DATE_FIELD + 1 bytes.
constexpr size_t HOST_DATE_FIELD = 9;
void host_date_text(const unsigned char* field, char* out);
