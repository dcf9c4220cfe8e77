// The calibration window: one target at a time over the whole screen, the
// point's number, a short instruction, and the outcome.
#pragma once
#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

#include "BoardPresence.h"
#include "OrientLink.h"
#include "OrientTargets.h"

struct OrientOptions {
    int nPoints = 4;
    bool bSideKey = false;
    wxString strPort = "4869";
};

// Exit codes, also printed in the README.
enum OrientExit {
    ORIENT_DONE = 0,
    ORIENT_CANCELLED = 1,
    ORIENT_NO_SERVICE = 2,
    ORIENT_NO_BOARD = 3,
    ORIENT_BOARD_LOST = 4,
};

class COrientFrame : public wxFrame {
public:
    COrientFrame(const OrientOptions& opt, std::unique_ptr<CBoardPresence> presence);
    ~COrientFrame() override;

    // Connects and starts the run once the window is on screen.
    void Begin();
    int ExitCode() const { return m_nExit; }

    // How long an outcome stays on screen before the program ends.
    static constexpr int kOutcomeMs = 4000;
    // After the last point the service pauses for about three seconds before
    // the board is back in normal use; the window covers that pause.
    static constexpr int kDoneMs = 3500;

private:
    enum Stage { STAGE_CONNECTING, STAGE_RUNNING, STAGE_DONE, STAGE_OUTCOME };

    void OnPaint(wxPaintEvent&);
    void OnCharHook(wxKeyEvent&);
    void OnClose(wxCloseEvent&);
    void OnLeftDown(wxMouseEvent&);
    void OnEndTimer(wxTimerEvent&);
    void OnWatchTimer(wxTimerEvent&);

    void OnFin();
    void OnServiceGone();
    void Cancel();
    // Shows text, prints it, and ends the program with code after ms.
    void Outcome(int code, const wxString& text, int ms);
    void Announce();

    void DrawTarget(wxDC& dc, const OrientTarget& t);
    void DrawDone(wxDC& dc, const OrientTarget& t);
    void DrawTexts(wxDC& dc, const std::vector<wxString>& lines, int centreY);
    std::vector<OrientTarget> SideKeyTargets() const;
    wxString PointText() const;

    wxWindow* m_pCanvas = nullptr;
    OrientOptions m_opt;
    std::unique_ptr<CBoardPresence> m_presence;
    COrientLink m_link;
    std::vector<OrientTarget> m_targets;
    int m_nCur = 0;
    Stage m_stage = STAGE_CONNECTING;
    wxString m_strOutcome;
    int m_nExit = ORIENT_CANCELLED;
    wxTimer m_timerEnd;
    wxTimer m_timerWatch;
};
