/*
 * Takes a text's first line through plain_scan and plain_line_bytes, then sends the made bytes
 * through the door's output, so the result holds the captured bytes, the screen line they leave
 * and how much text was taken.
 */
#include "support/plain_line_run.h"

#include <vector>

#include "support/harness.h"
#include "term/output.h"
#include "term/plain_line.h"

OnePass one_pass_line(const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.resize(text.size() + PLAIN_TEXT_SLACK, '\0');
    PlainScan scan;
    plain_scan(&scan, buf.data(), text.size());
    SlotColours colours;
    take_slot_colours(&colours);
    std::vector<char> out(PLAIN_LINE_ROOM);
    size_t taken = 0;
    const long n = plain_line_bytes(scan, buf.data(), 0, display_width(), colours, out.data(), &taken);
    reset_output();
    harness_take_output();
    if (n < 0) return OnePass{"", line_copy, 0};
    door_write_made(out.data(), static_cast<size_t>(n));
    return OnePass{harness_take_output(), line_copy, taken};
}
