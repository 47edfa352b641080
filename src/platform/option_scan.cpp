// The sysop's command line through the C library's getopt_long, which
// has the GNU habits the options promise (prefixes, --opt=value, "--").
// Its state is the library's own, so a scan starts it afresh.  glibc and
// mingw-w64's runtime both have it, so both systems' tables take this one.
#include <getopt.h>

#include <cstring>

#include "platform/option_scan.h"

namespace {

constexpr int MOST_OPTIONS = 31;
constexpr int FIRST_LONG_CODE = 256;  // above every one-letter option

int has_arg(OptionValue v) {
    return v == OPTION_REQUIRED_VALUE ? required_argument : v == OPTION_OPTIONAL_VALUE ? optional_argument : no_argument;
}

}  // namespace

int getopt_next_option(int argc, char** argv, const LongOption* table, int count, OptionScan* scan) {
    if (count > MOST_OPTIONS) count = MOST_OPTIONS;
    struct option longs[MOST_OPTIONS + 1] = {};
    // '+': the first operand ends the options; ':': a missing value is told
    // apart from an unknown option.
    char shorts[2 + 2 * MOST_OPTIONS + 1] = "+:";
    size_t n = 2;
    for (int i = 0; i < count; ++i) {
        longs[i] = option{table[i].name + 2, has_arg(table[i].value), nullptr, FIRST_LONG_CODE + i};
        if (table[i].short_name) {
            shorts[n++] = table[i].short_name;
            if (table[i].value == OPTION_REQUIRED_VALUE) shorts[n++] = ':';
        }
    }
    shorts[n] = '\0';
    if (!scan->started) {
        optind = 0;  // the library starts over
        scan->started = true;
        scan->next = 1;
    } else {
        optind = scan->next;
    }
    opterr = 0;
    const int at = scan->next;
    const int c = getopt_long(argc, argv, shorts, longs, nullptr);
    scan->next = optind;
    scan->value = optarg;
    scan->bad_at = at;
    scan->bad_short = 0;
    if (c == -1) return OPTION_END;
    if (c >= FIRST_LONG_CODE) return c - FIRST_LONG_CODE;
    // mingw-w64's getopt_long (BSD's) also answers ':' for a value given
    // to a long option that takes none ("--help=all"), where glibc's
    // answers '?'; a missing value never comes with an '='.
    if (c == ':' && at < argc && std::strncmp(argv[at], "--", 2) == 0 && std::strchr(argv[at], '='))
        return OPTION_REFUSED;
    if (c == ':') return OPTION_NO_VALUE_GIVEN;
    if (c == '?') {
        if (at < argc && std::strncmp(argv[at], "--", 2) != 0) scan->bad_short = static_cast<char>(optopt);
        return OPTION_REFUSED;
    }
    for (int i = 0; i < count; ++i)
        if (table[i].short_name == c) return i;
    return OPTION_REFUSED;
}
