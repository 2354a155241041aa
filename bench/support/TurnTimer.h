#pragma once
// Times an operation of the system against the bare statements it stands for: the
// milliseconds per operation of each side, the best of a few rounds, the two sides
// taking turns so that a machine busy with other work weighs on both alike.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

namespace TurnTimer {

struct Timing {
    double framework = 1e18;
    double bare = 1e18;
    double ratio() const { return framework / bare; }
};

// Milliseconds per operation of `operations` calls of `operation(i)`.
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

} // namespace TurnTimer
