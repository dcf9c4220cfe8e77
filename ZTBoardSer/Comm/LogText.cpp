/*
 * Prepares received text for the diagnostic lines. ZTEscapeText makes it printable; CRecvLog::Line
 * folds repeats of one text within a second into a count and caps different lines per one-second
 * window.
 */
#include "LogText.h"

#include <cstdio>

#include "Common.h"

std::string ZTEscapeText(const char* pText)
{
    std::string out;
    if (!pText)
        return out;
    for (const unsigned char* p = (const unsigned char*)pText; *p; ++p) {
        unsigned char c = *p;
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out;
}

void CRecvLog::FlushRepeats()
{
    if (m_nRepeats == 0)
        return;
    ZTPrintLine("%s%s (repeated %u more times)", m_prefix.c_str(), m_last.c_str(), m_nRepeats);
    m_nRepeats = 0;
}

void CRecvLog::Line(const std::string& text)
{
    auto now = std::chrono::steady_clock::now();
    const auto second = std::chrono::seconds(1);
    // The repeat second runs from when this text was last taken as new, not from its latest
    // repeat.
    if (text == m_last && now - m_repeatSince < second) {
        ++m_nRepeats;
        return;
    }
    FlushRepeats();
    m_last = text;
    m_repeatSince = now;
    if (now - m_windowStart >= second) {
        if (m_nLeftOut)
            ZTPrintLine("%s(%u lines left out)", m_prefix.c_str(), m_nLeftOut);
        m_windowStart = now;
        m_nInWindow = 0;
        m_nLeftOut = 0;
    }
    // Example: the 51st different text of a window is counted, not printed; the count goes out
    // with the first line of a later window.
    if (m_nInWindow >= kMaxLinesPerSecond) {
        ++m_nLeftOut;
        return;
    }
    ++m_nInWindow;
    ZTPrintLine("%s%s", m_prefix.c_str(), text.c_str());
}
