// NotTouch_Run: "Please do not touch the board", centred on the screen while
// a frame measures its idle light, then gone by itself. It never takes the
// keyboard: whatever the user was typing into keeps it.
//
//   NotTouch_Run [--ms N]
#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/timer.h>

#include "ToolSupport.h"

namespace {

const int kShowMs = 3000;
const int kUsageExit = 64;

// A popup window is not managed by any window manager, never activated and
// never given the focus, and has no border: exactly a notice.
class CNotice : public wxPopupWindow {
public:
    explicit CNotice(const wxString& text) : wxPopupWindow(nullptr, wxBORDER_NONE), m_text(text)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        int sh = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
        int sw = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
        m_font = wxFont(wxFontInfo(std::max(14, sh / 28)).Bold());
        wxClientDC dc(this);
        dc.SetFont(m_font);
        wxSize t = dc.GetTextExtent(m_text);
        wxSize size(std::min(sw, t.x + 2 * t.y), 3 * t.y);
        SetSize((sw - size.x) / 2, (sh - size.y) / 2, size.x, size.y);
        Bind(wxEVT_PAINT, &CNotice::OnPaint, this);
    }

private:
    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        wxSize s = GetClientSize();
        dc.SetBackground(wxBrush(wxColour(200, 30, 30)));
        dc.Clear();
        dc.SetPen(wxPen(wxColour(255, 255, 255), 4));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(2, 2, s.x - 4, s.y - 4);
        dc.SetFont(m_font);
        dc.SetTextForeground(wxColour(255, 255, 255));
        wxSize t = dc.GetTextExtent(m_text);
        dc.DrawText(m_text, (s.x - t.x) / 2, (s.y - t.y) / 2);
    }
    wxString m_text;
    wxFont m_font;
};

} // namespace

class CNotTouchApp : public wxApp {
public:
    bool OnInit() override
    {
        zttool::InstallQuietLog();
        // A popup is not a frame: the program ends by its timer, not with
        // its last frame.
        SetExitOnFrameDelete(false);
        long ms = kShowMs;
        if (argc == 3 && wxString(argv[1]) == "--ms" && wxString(argv[2]).ToLong(&ms) && ms > 0) {
        } else if (argc != 1) {
            fprintf(stderr, "usage: NotTouch_Run [--ms N]\n");
            m_nExit = kUsageExit;
            CallAfter([this] { ExitMainLoop(); });
            return true;
        }
        wxSetWorkingDirectory(zttool::WorkDir());
        m_pLocale = zttool::LoadCatalogue("NotTouch_Run");
        wxString text = _("Please do not touch the board");
        zttool::PrintLine("NotTouch_Run", text);
        m_pNotice = new CNotice(text);
        m_pNotice->Show();
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ExitMainLoop(); });
        m_timer.StartOnce((int)ms);
        return true;
    }
    int OnRun() override
    {
        wxApp::OnRun();
        return m_nExit;
    }
    int OnExit() override
    {
        if (m_pNotice)
            m_pNotice->Destroy();
        m_pNotice = nullptr;
        delete m_pLocale;
        m_pLocale = nullptr;
        return wxApp::OnExit();
    }

private:
    wxLocale* m_pLocale = nullptr;
    CNotice* m_pNotice = nullptr;
    wxTimer m_timer;
    int m_nExit = 0;
};

wxIMPLEMENT_APP(CNotTouchApp);
