// The demo's human form, printed as events arrive: times from the start,
// runs of pointer motions folded into one line, presses and releases with
// their positions, and a summary of the X server's side at the end.
#pragma once
#include <cstdio>
#include <string>

namespace zt {
namespace replay {

class LivePrinter {
public:
    void Motion(double ms, int x, int y)
    {
        if (m_runCount && ms - m_runLast > kRunQuietMs)
            EndRun();
        if (!m_runCount) {
            m_runX0 = x, m_runY0 = y;
            m_runStart = ms;
        }
        ++m_runCount;
        ++m_motions;
        m_runX = x, m_runY = y;
        m_runLast = ms;
    }
    void Button(double ms, bool bDown, int button, int x, int y)
    {
        EndRun();
        if (button >= 0 && button < 6)
            ++(bDown ? m_presses : m_releases)[button];
        Print(ms, "X   ", std::string(bDown ? "press   " : "release ") + std::to_string(button) + " at " + At(x, y));
    }
    void Text(double ms, const char* source, const std::string& text)
    {
        EndRun();
        m_datagrams += std::string(source) == "UDP ";
        Print(ms, source, text);
    }
    // A run ends at any other event or after a pause.
    void Tick(double ms)
    {
        if (m_runCount && ms - m_runLast > kRunQuietMs)
            EndRun();
    }
    void Summary()
    {
        EndRun();
        printf("X server: %d motions; button 1 pressed %d, released %d; button 3 pressed %d, released %d\n",
               m_motions, m_presses[1], m_releases[1], m_presses[3], m_releases[3]);
        printf("Whiteboard software's port: %d datagrams\n", m_datagrams);
        fflush(stdout);
    }

private:
    static constexpr double kRunQuietMs = 100;
    static std::string At(int x, int y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }
    static void Print(double ms, const char* source, const std::string& text)
    {
        printf("%7.3f s  %s %s\n", ms / 1000.0, source, text.c_str());
        fflush(stdout);
    }
    void EndRun()
    {
        if (!m_runCount)
            return;
        if (m_runCount == 1)
            Print(m_runStart, "X   ", "motion to " + At(m_runX, m_runY));
        else
            Print(m_runStart, "X   ", "motion x" + std::to_string(m_runCount) + " from " + At(m_runX0, m_runY0) +
                                          " to " + At(m_runX, m_runY));
        m_runCount = 0;
    }

    int m_presses[6] = {}, m_releases[6] = {};
    int m_motions = 0, m_datagrams = 0;
    int m_runCount = 0;
    int m_runX0 = 0, m_runY0 = 0, m_runX = 0, m_runY = 0;
    double m_runStart = 0, m_runLast = 0;
};

} // namespace replay
} // namespace zt
