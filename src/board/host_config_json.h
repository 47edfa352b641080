// The host's configuration as a WWIV 5 board keeps it: config.json in the
// BBS root, {"version": ..., "config": {...}}.  When the file is there it
// stands in for CONFIG.DAT.
#pragma once

#include <cstddef>

constexpr const char* HOST_CONFIG_JSON = "config.json";

// What reading config.json found: whether the door can use it and, when
// not, the one reason; when it can, the texts it had to cut.
struct HostConfigJsonReport {
    enum Outcome : int {
        USED,          // host_config holds it (texts may be cut: cuts)
        UNREADABLE,    // cannot be opened or read: error
        EMPTY,         // no bytes at all
        TOO_LARGE,     // size bytes, beyond any real configuration (limit)
        NOT_JSON,      // the parse stopped: error says where and why
        NOT_A_CONFIG,  // no "config" object in it
        BAD_FIELD,     // field is missing or not what the door can use
    };
    enum FieldProblem : int {
        FIELD_MISSING,       // a field the door needs is not there
        FIELD_NOT_TEXT,      // should be a text
        FIELD_NOT_NUMBER,    // should be a whole number from 0 to limit
        FIELD_OUT_OF_RANGE,  // the whole number found is beyond limit
        FIELD_TOO_LONG,      // a path of found characters, room for limit
        FIELD_HAS_NUL,       // a text with a NUL character in it
    };
    // A text longer than the door's room for it, shown cut to that room.
    struct Cut {
        const char* field;
        size_t length;  // bytes in the file
        size_t room;    // bytes shown
    };

    Outcome outcome;
    long size;          // the file's bytes
    char error[200];    // UNREADABLE: the system's words; NOT_JSON: the parser's
    const char* field;  // BAD_FIELD
    FieldProblem problem;
    long long found;  // FIELD_OUT_OF_RANGE: the value; FIELD_TOO_LONG: its length
    long long limit;  // FIELD_NOT_NUMBER, FIELD_OUT_OF_RANGE, FIELD_TOO_LONG; TOO_LARGE
    Cut cuts[2];
    int cut_count;
};

// Fills host_config from the file: 0, or -1 when it cannot be read or is
// not a configuration the door can use (not JSON, no config object, no
// datadir, a field of the wrong type or range, a data directory longer
// than the door keeps), or is larger than any real one.  On -1 host_config
// is left zero.  A text the door shows (system name, sysop name) that is
// longer than its room is cut to it.  report, when given, says what was
// found.
int load_host_config_json(const char* path, HostConfigJsonReport* report = nullptr);
// The same for text already in memory.
int parse_host_config_json(const char* text, size_t len, HostConfigJsonReport* report = nullptr);
