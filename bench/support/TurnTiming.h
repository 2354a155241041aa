#pragma once
// Timing a layer against the bare statements it stands for: each side runs
// `operations` times per round, the two sides take turns for `rounds` rounds (so that
// a machine busy with other work weighs on both alike), and the best round of each
// counts, in milliseconds per operation. Header only.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

namespace TurnTiming {

struct Timing {
    double framework = 1e18;
    double bare = 1e18;
};

inline double RoundMs(int operations, const std::function<void(int)>& operation)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < operations; ++i)
        operation(i);
    return double(t.nsecsElapsed()) / 1e6 / operations;
}

inline Timing Compare(int rounds, int operations, const std::function<void(int)>& framework,
                      const std::function<void(int)>& bare)
{
    Timing t;
    for (int round = 0; round < rounds; ++round) {
        t.framework = std::min(t.framework, RoundMs(operations, framework));
        t.bare = std::min(t.bare, RoundMs(operations, bare));
    }
    return t;
}

} // namespace TurnTiming
