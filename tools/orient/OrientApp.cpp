// Orient_Run: the calibration program the service starts from its working
// directory (side key "orient"), or that a user starts by hand.
//
//   Orient_Run [--points 4|9|12|20|25] [--sidekey]
#include <wx/app.h>
#include <wx/snglinst.h>
#include <wx/socket.h>

#include <cstring>
#include <memory>

#include "ConfigXML.h"
#include "OrientFrame.h"
#include "ToolSupport.h"
#include "Work/ZTBoardWorkBase.h"

namespace {

const int kUsageExit = 64;

// The grid size the running board was calibrated with; a board without a
// worker class of its own, or none at all, gets the smallest grid.
int CurrentPointCount(const CConfigXML& cfg, int nBoardType)
{
    if (nBoardType < 0)
        return 4;
    std::unique_ptr<CZTBoardWorkBase> w(CZTBoardWorkBase::CreateWorkThread(nBoardType));
    if (!w)
        return 4;
    int n = 0;
    cfg.GetInt(w->m_strWorkType.utf8_str(), "coordinate", "dotNum", &n, 0);
    return OrientPointCountKnown(n) ? n : 4;
}

} // namespace

class COrientApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

private:
    bool ParseArgs(int* pPoints, bool* pSideKey);

    wxLocale* m_pLocale = nullptr;
    COrientFrame* m_pFrame = nullptr;
    wxSingleInstanceChecker m_checker;
    int m_nExit = ORIENT_CANCELLED;
};

bool COrientApp::ParseArgs(int* pPoints, bool* pSideKey)
{
    for (int i = 1; i < argc; ++i) {
        wxString a = argv[i];
        long n = 0;
        if (a == "--sidekey") {
            *pSideKey = true;
        } else if (a == "--points" && i + 1 < argc && wxString(argv[i + 1]).ToLong(&n) &&
                   OrientPointCountKnown((int)n)) {
            *pPoints = (int)n;
            ++i;
        } else {
            fprintf(stderr, "usage: Orient_Run [--points 4|9|12|20|25] [--sidekey]\n");
            return false;
        }
    }
    return true;
}

bool COrientApp::OnInit()
{
    zttool::InstallQuietLog();
    int points = 0;
    bool sideKey = false;
    if (!ParseArgs(&points, &sideKey)) {
        m_nExit = kUsageExit;
        CallAfter([this] { ExitMainLoop(); });
        return true;
    }
    // A second press of the "orient" key must not start a second run that
    // takes the first one's conversation away.
    if (m_checker.Create("Orient_Run-" + wxGetUserId(), "/tmp") && m_checker.IsAnotherRunning()) {
        zttool::PrintLine("Orient_Run", "already running");
        m_nExit = ORIENT_CANCELLED;
        CallAfter([this] { ExitMainLoop(); });
        return true;
    }
    wxSetWorkingDirectory(zttool::WorkDir());
    m_pLocale = zttool::LoadCatalogue("Orient_Run");
    setlocale(LC_NUMERIC, "C");
    wxSocketBase::Initialize();

    OrientOptions opt;
    opt.bSideKey = sideKey;
    CConfigXML cfg;
    int port = 4869;
    std::vector<KnownBoard> rows = ZTBuiltinBoards();
    if (cfg.Load(ZT_CONFIG_FILE)) {
        cfg.GetInt("Global", "port", "num", &port, 4869);
        std::vector<KnownBoard> extra = ZTReadBoardRows(cfg);
        rows.insert(rows.end(), extra.begin(), extra.end());
    }
    opt.strPort = wxString::Format("%d", port);
    std::unique_ptr<CBoardPresence> presence(new CBoardPresence);
    int code = presence->Find(rows) ? presence->BoardType() : -1;
    opt.nPoints = points ? points : CurrentPointCount(cfg, code);
    cfg.Close();

    m_pFrame = new COrientFrame(opt, std::move(presence));
    m_pFrame->Show();
    m_pFrame->ShowFullScreen(true);
    CallAfter([this] { m_pFrame->Begin(); });
    return true;
}

int COrientApp::OnRun()
{
    wxApp::OnRun();
    if (m_pFrame)
        m_nExit = m_pFrame->ExitCode();
    return m_nExit;
}

int COrientApp::OnExit()
{
    if (m_pFrame) {
        m_pFrame->Destroy();
        m_pFrame = nullptr;
    }
    delete m_pLocale;
    m_pLocale = nullptr;
    return wxApp::OnExit();
}

wxIMPLEMENT_APP(COrientApp);
