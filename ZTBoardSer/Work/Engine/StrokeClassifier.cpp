/*
 * Classifies a stroke by contact size, tells the whiteboard software its kind, and holds back a
 * stroke's first samples until it is classified. The settings sit behind a mutex and are copied
 * out whole, so any thread can read them. The sample count, held points and new-stroke flag belong
 * to the worker, and EndStroke resets them for the next stroke.
 */
#include "Work/Engine/StrokeClassifier.h"

#include <wx/string.h>

#include "App/ZTBoardHost.h"
#include "Work/WorkCommands.h"

StrokeKind ClassifyStroke(double penValue, double eraserValue, const StrokeSettings& s, bool bPenAtLimit)
{
    // With VALUE1 10 and VALUE2 30, a value of 10 is a pen only with bPenAtLimit and a mouse
    // otherwise; 31 is an eraser.
    if (penValue < s.nValue1 || (bPenAtLimit && penValue == s.nValue1))
        return StrokeKind::Pen;
    if (eraserValue > s.nValue2)
        return StrokeKind::Eraser;
    return StrokeKind::Mouse;
}

namespace {
void Send(const char* pWord)
{
    ZTHost()->OnSend(pWord, 4);
}

void LogKind(StrokeKind kind)
{
    switch (kind) {
    case StrokeKind::Pen: ZTPrintLine("****pen****"); break;
    case StrokeKind::Mouse: ZTPrintLine("****mouse****"); break;
    case StrokeKind::Eraser: ZTPrintLine("earh"); break;
    }
}
} // namespace

void SendStrokeWord(StrokeKind kind, StrokeWords rules, bool bLog)
{
    if (bLog)
        LogKind(kind);
    // The online flag is read once, so both eraser checks see the same value.
    bool online = g_bSoftOnline;
    bool always = rules == StrokeWords::Always;
    if (kind == StrokeKind::Eraser) {
        if (always || !online)
            ZTHost()->PostAppCommand(APP_START_SOFTWARE);
        if (always || online)
            Send("earh");
        return;
    }
    if (always || online)
        Send(kind == StrokeKind::Pen ? "pend" : "moue");
}

void AdviseStrokeSize(int nSize)
{
    ZTHost()->AdviseData(wxString::Format("%i", nSize));
}

CStrokeClassifier::CStrokeClassifier() : m_bSizeReport(false), m_bNewStroke(true), m_iSampleCount(0), m_ptHeld() {}

StrokeSettings CStrokeClassifier::Settings() const
{
    std::lock_guard<std::mutex> g(m_settingsLock);
    return m_settings;
}

void CStrokeClassifier::SetSettings(const StrokeSettings& s)
{
    std::lock_guard<std::mutex> g(m_settingsLock);
    m_settings = s;
}

void CStrokeClassifier::SetSetting(int StrokeSettings::*pField, int nValue)
{
    std::lock_guard<std::mutex> g(m_settingsLock);
    m_settings.*pField = nValue;
}

CStrokeClassifier::Step CStrokeClassifier::AddSample(const ScreenPoint& s)
{
    // Counting stops one past the classifying sample: nothing after it
    // depends on the number.
    if (m_iSampleCount <= kHeldSamples + 1)
        ++m_iSampleCount;
    // The count goes 1 and 2 (stored at Held(0) and Held(1)), then 3 (classify), then 4, and it
    // stays at 4, so every later sample passes.
    if (m_iSampleCount <= kHeldSamples) {
        m_ptHeld[m_iSampleCount - 1] = s;
        return STEP_HOLD;
    }
    return m_iSampleCount == kHeldSamples + 1 ? STEP_CLASSIFY : STEP_PASS;
}

void CStrokeClassifier::EndStroke()
{
    m_bNewStroke = true;
    m_iSampleCount = 0;
}
