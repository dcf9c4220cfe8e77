#include "OrientFrame.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "ToolSupport.h"

namespace {
enum { ID_TIMER_END = 1, ID_TIMER_WATCH = 2 };

// Pure red is kept for the live target alone: nothing else on the screen
// uses it, so it is found at a glance (and by the tests' screenshots).
const wxColour kBackground(0, 0, 0);
const wxColour kTargetCentre(255, 0, 0);
const wxColour kTargetRing(255, 255, 255);
const wxColour kDoneMark(0, 200, 80);
const wxColour kText(255, 255, 255);
const wxColour kHint(170, 170, 170);

const int kWatchMs = 250;
} // namespace

COrientFrame::COrientFrame(const OrientOptions& opt, std::unique_ptr<CBoardPresence> presence)
    : wxFrame(nullptr, wxID_ANY, "Orient_Run", wxPoint(0, 0), wxDefaultSize,
              wxBORDER_NONE | wxSTAY_ON_TOP),
      m_opt(opt), m_presence(std::move(presence)),
      m_link([this] { OnFin(); }, [this] { OnServiceGone(); }), m_timerEnd(this, ID_TIMER_END),
      m_timerWatch(this, ID_TIMER_WATCH)
{
    // The service places the targets by the whole screen's size; so does
    // this window.
    int w = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
    int h = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    SetSize(0, 0, w, h);
    SetBackgroundColour(kBackground);
    // The keyboard goes to a focused child: a frame of its own gets no keys.
    m_pCanvas = new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(w, h), wxWANTS_CHARS | wxBORDER_NONE);
    m_pCanvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_targets = m_opt.bSideKey ? SideKeyTargets() : OrientTargets(m_opt.nPoints, w, h);

    m_pCanvas->Bind(wxEVT_PAINT, &COrientFrame::OnPaint, this);
    Bind(wxEVT_CHAR_HOOK, &COrientFrame::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &COrientFrame::OnClose, this);
    m_pCanvas->Bind(wxEVT_LEFT_DOWN, &COrientFrame::OnLeftDown, this);
    Bind(wxEVT_TIMER, &COrientFrame::OnEndTimer, this, ID_TIMER_END);
    Bind(wxEVT_TIMER, &COrientFrame::OnWatchTimer, this, ID_TIMER_WATCH);
}

COrientFrame::~COrientFrame()
{
    m_link.Stop();
}

std::vector<OrientTarget> COrientFrame::SideKeyTargets() const
{
    // The strips lie beside the picture, left and right: the four reference
    // keys are shown at the screen edge nearest to them, in the order the
    // service takes them (left strip top, bottom; right strip top, bottom).
    int w = GetSize().x, h = GetSize().y;
    int in = h / 20;
    return {{in, in}, {in, h - in}, {w - in, in}, {w - in, h - in}};
}

void COrientFrame::Begin()
{
    // Without a window manager nobody hands the window the keyboard, and
    // the request only holds once the window is on screen: so here, not at
    // Show.
    Raise();
    m_pCanvas->SetFocus();
    m_stage = STAGE_CONNECTING;
    m_pCanvas->Refresh();
    m_pCanvas->Update();
    wxString topic = m_opt.bSideKey ? "SideKey" : "Orient";
    wxString item = wxString::Format("%d", m_opt.bSideKey ? 4 : m_opt.nPoints);
    switch (m_link.Start(m_opt.strPort, topic, item)) {
    case COrientLink::LINK_OK:
        break;
    case COrientLink::LINK_NO_SERVICE:
        Outcome(ORIENT_NO_SERVICE, _("The board service is not running. Start it and try again."), kOutcomeMs);
        return;
    case COrientLink::LINK_REFUSED:
        Outcome(ORIENT_NO_SERVICE, _("The board service did not accept the calibration."), kOutcomeMs);
        return;
    case COrientLink::LINK_NO_BOARD:
        Outcome(ORIENT_NO_BOARD, _("No board is connected. Connect the board and try again."), kOutcomeMs);
        return;
    }
    m_stage = STAGE_RUNNING;
    m_nCur = 0;
    m_timerWatch.Start(kWatchMs);
    Announce();
    m_pCanvas->Refresh();
}

wxString COrientFrame::PointText() const
{
    if (m_opt.bSideKey) {
        static const char* const where[] = {
            wxTRANSLATE("Touch the top key of the left side strip."),
            wxTRANSLATE("Touch the bottom key of the left side strip."),
            wxTRANSLATE("Touch the top key of the right side strip."),
            wxTRANSLATE("Touch the bottom key of the right side strip."),
        };
        return wxGetTranslation(where[m_nCur % 4]);
    }
    return _("Touch the centre of the red target and hold until it moves on.");
}

void COrientFrame::Announce()
{
    const OrientTarget& t = m_targets[(size_t)m_nCur];
    zttool::PrintLine("Orient_Run", wxString::Format(_("Point %d of %d"), m_nCur + 1, (int)m_targets.size()) +
                                        wxString::Format(" (%d,%d)", t.x, t.y));
}

void COrientFrame::OnFin()
{
    if (m_stage != STAGE_RUNNING)
        return;
    ++m_nCur;
    if (m_nCur < (int)m_targets.size()) {
        Announce();
        m_pCanvas->Refresh();
        return;
    }
    // The service stores the grid right after its last "fin".
    m_timerWatch.Stop();
    m_stage = STAGE_DONE;
    m_nExit = ORIENT_DONE;
    zttool::PrintLine("Orient_Run", "done");
    m_pCanvas->Refresh();
    m_timerEnd.StartOnce(kDoneMs);
}

void COrientFrame::OnServiceGone()
{
    if (m_stage == STAGE_RUNNING)
        Outcome(ORIENT_BOARD_LOST, _("The board service ended the calibration. The old calibration is kept."), kOutcomeMs);
}

void COrientFrame::OnWatchTimer(wxTimerEvent&)
{
    if (m_stage != STAGE_RUNNING || !m_presence || !m_presence->Removed())
        return;
    m_link.Stop();
    Outcome(ORIENT_BOARD_LOST, _("The board was unplugged. The old calibration is kept."), kOutcomeMs);
}

void COrientFrame::Cancel()
{
    if (m_stage == STAGE_DONE || m_stage == STAGE_OUTCOME) {
        // Nothing runs any more: the reader has seen enough.
        m_timerEnd.Stop();
        m_link.Stop();
        wxTheApp->ExitMainLoop();
        return;
    }
    m_link.Stop();
    m_nExit = ORIENT_CANCELLED;
    zttool::PrintLine("Orient_Run", _("Calibration cancelled. The old calibration is kept."));
    wxTheApp->ExitMainLoop();
}

void COrientFrame::Outcome(int code, const wxString& text, int ms)
{
    m_timerWatch.Stop();
    m_stage = STAGE_OUTCOME;
    m_nExit = code;
    m_strOutcome = text;
    zttool::PrintLine("Orient_Run", text);
    m_pCanvas->Refresh();
    m_timerEnd.StartOnce(ms);
}

void COrientFrame::OnEndTimer(wxTimerEvent&)
{
    m_link.Stop();
    wxTheApp->ExitMainLoop();
}

void COrientFrame::OnCharHook(wxKeyEvent& e)
{
    if (e.GetKeyCode() == WXK_ESCAPE) {
        Cancel();
        return;
    }
    e.Skip();
}

void COrientFrame::OnClose(wxCloseEvent&)
{
    Cancel();
}

void COrientFrame::OnLeftDown(wxMouseEvent& e)
{
    // While points are taken the service keeps the pointer still; a click
    // here is the user dismissing a message. Not the last point's: a finger
    // still on the glass when the service resumes normal use clicks, and
    // the window stays to take that click.
    if (m_stage == STAGE_OUTCOME)
        Cancel();
    e.Skip();
}

// ---------------------------------------------------------------- drawing

void COrientFrame::DrawTarget(wxDC& dc, const OrientTarget& t)
{
    int r = std::max(30, GetSize().y / 22);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(kTargetRing, 4));
    dc.DrawCircle(t.x, t.y, r);
    dc.SetPen(wxPen(kTargetRing, 3));
    dc.DrawLine(t.x - r - r / 2, t.y, t.x + r + r / 2 + 1, t.y);
    dc.DrawLine(t.x, t.y - r - r / 2, t.x, t.y + r + r / 2 + 1);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kTargetCentre));
    dc.DrawCircle(t.x, t.y, r / 3);
}

void COrientFrame::DrawDone(wxDC& dc, const OrientTarget& t)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kDoneMark));
    dc.DrawCircle(t.x, t.y, std::max(6, GetSize().y / 120));
}

void COrientFrame::DrawTexts(wxDC& dc, const std::vector<wxString>& lines, int centreY)
{
    int h = GetSize().y;
    std::vector<wxFont> fonts = {
        wxFont(wxFontInfo(std::max(16, h / 22)).Bold()),
        wxFont(wxFontInfo(std::max(12, h / 40))),
        wxFont(wxFontInfo(std::max(10, h / 60))),
    };
    const wxColour colours[] = {kText, kText, kHint};
    int total = 0;
    std::vector<wxSize> sizes;
    for (size_t i = 0; i < lines.size(); ++i) {
        dc.SetFont(fonts[std::min(i, fonts.size() - 1)]);
        sizes.push_back(dc.GetTextExtent(lines[i]));
        total += sizes.back().y + h / 60;
    }
    int y = centreY - total / 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        dc.SetFont(fonts[std::min(i, fonts.size() - 1)]);
        dc.SetTextForeground(colours[std::min(i, (size_t)2)]);
        dc.DrawText(lines[i], (GetSize().x - sizes[i].x) / 2, y);
        y += sizes[i].y + h / 60;
    }
}

void COrientFrame::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(m_pCanvas);
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    int h = GetSize().y;
    switch (m_stage) {
    case STAGE_CONNECTING:
        DrawTexts(dc, {_("Calibration"), _("Connecting to the board service...")}, h / 2);
        break;
    case STAGE_RUNNING: {
        for (int i = 0; i < m_nCur; ++i)
            DrawDone(dc, m_targets[(size_t)i]);
        const OrientTarget& t = m_targets[(size_t)m_nCur];
        DrawTarget(dc, t);
        // The text keeps away from the live target.
        int y = t.y < h / 2 ? h * 3 / 4 : h / 4;
        DrawTexts(dc,
                  {wxString::Format(_("Point %d of %d"), m_nCur + 1, (int)m_targets.size()), PointText(),
                   _("Press Esc to cancel; the old calibration is kept.")},
                  y);
        break;
    }
    case STAGE_DONE:
        for (const OrientTarget& t : m_targets)
            DrawDone(dc, t);
        DrawTexts(dc, {_("Calibration complete."), _("The new calibration is in use.")}, h / 2);
        break;
    case STAGE_OUTCOME:
        DrawTexts(dc, {_("Calibration"), m_strOutcome}, h / 2);
        break;
    }
}
