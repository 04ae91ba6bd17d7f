#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

// Median of a number of runs, in milliseconds.
inline double medianMs(int repetitions, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Medians of two runs taken in turn, so that a load that comes and goes on
// the machine weighs on both alike.
inline std::pair<double, double> pairedMediansMs(int repetitions,
                                                 const std::function<void()>& first,
                                                 const std::function<void()>& second) {
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < repetitions; ++i) {
        a.push_back(medianMs(1, first));
        b.push_back(medianMs(1, second));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

// One line of a bench's table: what, how long, against what target.
inline void reportMs(const char* what, double ms, const char* target) {
    std::printf("%-48s %9.1f ms   %s\n", what, ms, target);
}
