// Where the fields of the host's records and the door's own lie: offsets
// and sizes, little-endian and packed.  The door's decoders and the test
// board builder both take them from here.
#pragma once

#include <cstdint>

enum : uint16_t {
    CONFIG_DAT_SIZE = 5660,
    CFG_DATA_DIR = 204,
    CFG_DATA_DIR_SIZE = 81,  // its terminator included
    CFG_SYSTEM_NAME = 772,
    CFG_SYSOP_NAME = 836,
    CFG_NODE_NUMBER = 954,
    CFG_MAX_USERS = 976,
    CFG_CHAT_START = 982,
    CFG_CHAT_END = 984,
    CFG_EVENT_TIME = 986,
    CFG_NET_ONLY_START = 4702,
    CFG_NET_ONLY_END = 4704,
    CFG_REGISTRATION = 5370,

    STATUS_DAT_SIZE = 151,
    ST_DATE_TODAY = 0,
    ST_LAST_ACTIVE_DATE = 9,
    ST_GFILES_DATE = 53,
    ST_USER_COUNT = 71,
    ST_CALLS_TODAY = 75,
    ST_POSTS_TODAY = 77,
    ST_EMAIL_TODAY = 79,
    ST_FEEDBACK_TODAY = 81,
    ST_UPLOADS_TODAY = 83,
    ST_ACTIVE_MINUTES = 85,
    ST_CALLER_NUMBER = 94,
    ST_HOST_VERSION = 100,
    ST_NET_VERSION = 102,

    USER_RECORD_SIZE = 1024,
    ZLOG_RECORD_SIZE = 21,
    NETWORK_RECORD_SIZE = 100,
    CONTACT_RECORD_SIZE = 34,
    BULLETIN_RECORD_SIZE = 160,
    BULLETIN_SLOTS = 40,
    LAST_VISIT_SIZE = 6,
};

// The lines of the host's drop file (1-based) that the door reads, and the
// two more the board builder fills for a host's sake.
enum : int {
    DROP_USER_NUMBER = 1,
    DROP_HANDLE = 2,
    DROP_REAL_NAME = 3,
    DROP_SCREEN_WIDTH = 9,
    DROP_SCREEN_LINES = 10,
    DROP_SECURITY_LEVEL = 11,
    DROP_IS_SYSOP = 12,
    DROP_ANSI = 14,
    DROP_REMOTE = 15,
    DROP_SECONDS_LEFT = 16,
    DROP_GFILES_DIR = 17,
    DROP_DATA_DIR = 18,
    DROP_SYSOP_LOG = 19,
    DROP_COM_PORT = 21,
    DROP_BBS_NAME = 22,
    DROP_SYSOP_NAME = 23,
    DROP_LOGON_TIME = 24,
    DROP_SECONDS_ON = 25,
    DROP_COM_PARAMS = 30,
    DROP_COM_SPEED = 31,
};
