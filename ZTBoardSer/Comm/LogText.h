// Received text on its way into the diagnostic lines: control characters
// escaped, so that a sender can never forge a line or drive the terminal,
// and a flood of the same text kept to one line a second with a count.
#pragma once
#include <chrono>
#include <string>

// "\n" -> "\\n", ESC -> "\\x1b", a backslash doubled; other bytes as they are.
std::string ZTEscapeText(const char* pText);

// The lines of one source (the received datagrams): a text equal to the
// previous one is not printed again within a second but counted; the count
// is printed before the next different text or the next second's line. At
// most kMaxLinesPerSecond different lines a second; those left out are
// counted too.
class CRecvLog {
public:
    static const unsigned kMaxLinesPerSecond = 50;
    explicit CRecvLog(const char* pPrefix) : m_prefix(pPrefix) {}
    // pText already escaped.
    void Line(const std::string& text);

private:
    void FlushRepeats();
    std::string m_prefix;
    std::string m_last;
    unsigned m_nRepeats = 0;
    std::chrono::steady_clock::time_point m_repeatSince;
    std::chrono::steady_clock::time_point m_windowStart;
    unsigned m_nInWindow = 0;
    unsigned m_nLeftOut = 0;
};
