// Stroke classification of the contact boards: the size of a contact tells
// whether a pen, a finger (mouse) or a palm (eraser) is on the board, and the
// whiteboard software is told once per stroke. While classification or
// size reporting is on, the first samples of a stroke are held back until
// the stroke is classified, so that the software switches tools before the
// first press reaches it.
#pragma once
#include <atomic>
#include <mutex>

#include "Common.h"

// The driver settings VALUE1_T, VALUE2_T and GESTURE_T. They belong
// together (the two limits are only meaningful as a pair, and GESTURE_T
// says whether they apply), so they are stored and replaced as one value.
struct StrokeSettings {
    int nValue1 = 0;  // below it (at it, for some boards): pen
    int nValue2 = 0;  // above it: eraser
    int nGesture = 0; // non-zero: classification on
};

enum class StrokeKind { Pen, Mouse, Eraser };

// Pen when penValue < VALUE1 (or <= with bPenAtLimit), otherwise eraser when
// eraserValue > VALUE2, otherwise mouse. Pen wins when the limits overlap.
// Boards scale the contact size their own way and pass the results.
StrokeKind ClassifyStroke(double penValue, double eraserValue, const StrokeSettings& s,
                          bool bPenAtLimit = false);

// How a board tells the whiteboard software the kind of a stroke.
enum class StrokeWords {
    // "pend" and "moue"; an eraser starts the software and sends "earh".
    Always,
    // "pend" and "moue" only while the software is on line; an eraser sends
    // "earh" while it is on line and starts the software while it is not.
    WhileOnline,
};

// Sends the word of a stroke; with bLog the kind is printed first
// ("****pen****", "earh", "****mouse****").
void SendStrokeWord(StrokeKind kind, StrokeWords rules, bool bLog);
// Hands a contact size to the settings tool (size-report mode).
void AdviseStrokeSize(int nSize);

class CStrokeClassifier {
public:
    // What to do with a sample of a stroke while classification is active.
    enum Step {
        STEP_PASS,     // the stroke is classified: press at the sample
        STEP_HOLD,     // held back: nothing to press yet
        STEP_CLASSIFY, // classify now, then press at Held(0), Held(1) and
                       // at the sample
    };
    static constexpr int kHeldSamples = 2;

    CStrokeClassifier();

    // Settings and size-report mode are changed by command threads (driver
    // IPC server, companion socket) and read by the worker; they may be
    // called on any thread.
    StrokeSettings Settings() const;
    void SetSettings(const StrokeSettings& s);
    bool SizeReport() const { return m_bSizeReport.load(); }
    void SetSizeReport(bool bOn) { m_bSizeReport = bOn; }
    // Turns size-report mode off; whether it was on.
    bool StopSizeReport() { return m_bSizeReport.exchange(false); }
    // Replaces one of the three, keeping the other two, in one step.
    void SetSetting(int StrokeSettings::*pField, int nValue);
    // Whether strokes are held back and classified with these settings.
    bool Active(const StrokeSettings& s) const { return SizeReport() || s.nGesture != 0; }

    // One sample of a stroke: presses what is due, in order, through
    // press(ScreenPoint). Without classification every sample is pressed;
    // with it the first two are held, the third calls classify() and then
    // presses the held ones and itself, and later ones are pressed at once.
    template <class FPress, class FClassify>
    void Feed(const StrokeSettings& set, const ScreenPoint& s, FPress&& press, FClassify&& classify)
    {
        if (!Active(set)) {
            press(s);
            return;
        }
        switch (AddSample(s)) {
        case STEP_HOLD:
            return;
        case STEP_PASS:
            press(s);
            return;
        case STEP_CLASSIFY:
            classify();
            MarkClassified();
            press(m_ptHeld[0]);
            press(m_ptHeld[1]);
            press(s);
            return;
        }
    }

    // Stroke state: only inside the worker's serialised handling (its
    // reports, and the release timer's OnReleaseT through Serialised).
    Step AddSample(const ScreenPoint& s);
    const ScreenPoint& Held(int i) const { return m_ptHeld[i]; }
    // Samples of the current stroke, counted up to one past classification.
    int SampleCount() const { return m_iSampleCount; }
    // The current stroke is still to be classified.
    bool NewStroke() const { return m_bNewStroke; }
    void MarkClassified() { m_bNewStroke = false; }
    // The next contact starts a stroke to be classified (a frame without
    // contacts), without forgetting samples held meanwhile.
    void MarkNewStroke() { m_bNewStroke = true; }
    // The contact lifted: held samples are dropped and the next sample
    // starts a new stroke.
    void EndStroke();

private:
    // Held while the three settings are read or replaced, so that a reader
    // never sees two of a new group with one of the old.
    mutable std::mutex m_settingsLock;
    StrokeSettings m_settings;
    // Set by command threads, read by the worker per report.
    std::atomic<bool> m_bSizeReport;

    bool m_bNewStroke;
    int m_iSampleCount;
    ScreenPoint m_ptHeld[kHeldSamples];
};

// One of the three settings as a field of its own, read and written through
// the classifier, so that the group has one home and stays whole. Reads and
// writes are spelt like those of an atomic int.
class CStrokeSettingField {
public:
    CStrokeSettingField(CStrokeClassifier& c, int StrokeSettings::*pField) : m_c(c), m_pField(pField) {}
    CStrokeSettingField(const CStrokeSettingField&) = delete;

    int load() const { return m_c.Settings().*m_pField; }
    operator int() const { return load(); }
    CStrokeSettingField& operator=(int nValue)
    {
        m_c.SetSetting(m_pField, nValue);
        return *this;
    }

private:
    CStrokeClassifier& m_c;
    int StrokeSettings::*m_pField;
};
