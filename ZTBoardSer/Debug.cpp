/*
 * Formats the --debug lines: every hook ends in ZTDebugLine, which adds the kind and the seconds
 * since ZTDebugEnable turned the switch on, then hands the line to ZTPrintLine.
 */
#include "Debug.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Comm/LogText.h"
#include "Common.h"

std::atomic<bool> g_bDebug{false};

namespace {

// Bytes of a report shown; a line must stay within ZTPrintLine's buffer.
const int kMaxShownBytes = 256;

// Written once by ZTDebugEnable before other threads start; read only.
std::chrono::steady_clock::time_point s_start = std::chrono::steady_clock::now();

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s_start).count();
}

} // namespace

void ZTDebugEnable(bool bOn)
{
    // The clock restarts only when the switch goes from off to on; enabling it a second time keeps
    // the first origin.
    if (bOn && !ZTDebugOn())
        s_start = std::chrono::steady_clock::now();
    g_bDebug.store(bOn, std::memory_order_relaxed);
}

void ZTDebugLine(const char* pKind, const char* fmt, ...)
{
    char text[900];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    ZTPrintLine("debug: %s +%.3fs %s", pKind, Seconds(), text);
}

void ZTDebugReport(int nBoardType, const unsigned char* pData, int nLen)
{
    std::string hex;
    // Example: a 300-byte report shows 256 bytes as 768 characters of " xx" groups, then " ...",
    // which fits within the 900-byte text of ZTDebugLine.
    int shown = nLen < kMaxShownBytes ? nLen : kMaxShownBytes;
    char b[4];
    for (int i = 0; i < shown; ++i) {
        snprintf(b, sizeof b, " %02x", pData[i]);
        hex += b;
    }
    if (shown < nLen)
        hex += " ...";
    ZTDebugLine("report", "board %d %d bytes:%s", nBoardType, nLen, hex.c_str());
}

void ZTDebugWord(const void* pData, int nLen)
{
    // The copy adds the terminator that c_str() needs for the escaping; a zero byte inside the
    // data ends the text there.
    std::string text((const char*)pData, (size_t)nLen);
    ZTDebugLine("word", "%s", ZTEscapeText(text.c_str()).c_str());
}
