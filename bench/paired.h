// Two ways of doing the same job timed in turn (A B A B ...), so that
// whatever else the machine does falls on both alike, and the ratio of
// the door's time to its yardstick's given for the best run of each and
// for the median, beside the goal it is held to.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

struct Samples {
    std::vector<double> ms;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        std::vector<double> m = ms;
        std::sort(m.begin(), m.end());
        return m.size() % 2 ? m[m.size() / 2] : (m[m.size() / 2 - 1] + m[m.size() / 2]) / 2;
    }
};

template <typename Fn>
double time_ms(Fn fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Paired {
    Samples door, yardstick;
    double best_ratio() const { return door.best() / yardstick.best(); }
    double median_ratio() const { return door.median() / yardstick.median(); }
};

// rounds runs of each, the yardstick first in every round.
template <typename Door, typename Yardstick>
Paired time_in_turn(int rounds, Door door, Yardstick yardstick) {
    Paired p;
    for (int i = 0; i < rounds; ++i) {
        p.yardstick.ms.push_back(time_ms(yardstick));
        p.door.ms.push_back(time_ms(door));
    }
    return p;
}

inline void print_paired_heading(const char* door, const char* yardstick) {
    std::printf("%-28s %11s %11s %11s %11s %8s %8s\n", "ms", door, "median", yardstick, "median", "best", "median");
}

// One row: each side's best and median, then the two ratios and the goal
// (nullptr: a figure without one).
inline void print_paired(const char* name, const Paired& p, const char* goal) {
    std::printf("%-28s %11.3f %11.3f %11.3f %11.3f %7.2fx %7.2fx  %s\n", name, p.door.best(), p.door.median(),
                p.yardstick.best(), p.yardstick.median(), p.best_ratio(), p.median_ratio(), goal ? goal : "no goal");
}
