// kesp-mkbbs: lays out the sample board that `make demo` runs the door on.
//
//   kesp-mkbbs DIR [--wwiv5]
//
// The board is built for the present moment, so its birthdays, history and
// news sit around today and the caller has an hour left.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "board/board.h"

int main(int argc, char** argv) {
    bool wwiv5 = false;
    const char* dir = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--wwiv5") == 0)
            wwiv5 = true;
        else if (!dir)
            dir = argv[i];
        else
            dir = nullptr, argc = 0;
    }
    if (!dir) {
        std::fprintf(stderr, "usage: kesp-mkbbs DIR [--wwiv5]\n");
        return 2;
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    LocalTime today{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday,
                    tm.tm_yday};
    Board b = wwiv5 ? wwiv5_board(today, now) : demo_board(today, now);
    if (write_board(b, dir) != 0) {
        std::fprintf(stderr, "kesp-mkbbs: cannot write the board in %s\n", dir);
        return 1;
    }
    std::printf("Sample board written to %s; run the door there with: kesp %s\n", dir, b.drop_name.c_str());
    return 0;
}
