/*
 * Brings the application up inside an Xvfb display for a test. The constructor prepares the
 * display, a working directory exported in ZTBOARD_WORKDIR, the toolkit with an active event loop,
 * and the application's start-up, stopping at the first stage that fails. The destructor undoes
 * only the stages that were reached. RunFor and RunUntil pump pending events and the loop in 5 ms
 * slices until a predicate holds or a deadline passes.
 */
#include "AppFixture.h"

#include <cstdio>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <X11/Xlib.h>
#include <chrono>
#include <cstdlib>

#include "App/ZTBoardApp.h"

namespace zt {

namespace {
long NowMs()
{
    using namespace std::chrono;
    return (long)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

AppFixture::AppFixture(const std::string& name, bool withConfig)
{
    // Xlib requires XInitThreads to come before any other Xlib call in the process.
    XInitThreads();
    setenv("GDK_GL", "disable", 1);
    m_pX.reset(new Xvfb());
    m_pDir.reset(new WorkDir(name, withConfig));
    setenv("ZTBOARD_WORKDIR", m_pDir->Path().c_str(), 1);
    // A failed start names its stage: the test's failure alone would not.
    if (!m_pX->Ok())
        return;
    wxApp::SetInstance(new CZTBoardApp());
    // These are static so the argument array stays valid after the constructor returns.
    static char arg0[] = "zt-test";
    static char* argv[] = {arg0, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "AppFixture: the toolkit did not start on %s\n", m_pX->DisplayName().c_str());
        return;
    }
    // The loop is made active before CallOnInit so the start-up code runs with a loop in place.
    m_pLoop = new wxEventLoop();
    wxEventLoopBase::SetActive(m_pLoop);
    m_bStarted = wxTheApp->CallOnInit();
    if (!m_bStarted)
        fprintf(stderr, "AppFixture: the application's start-up failed\n");
}

AppFixture::~AppFixture()
{
    if (wxTheApp) {
        // OnExit runs only after a successful OnInit, and the loop is deactivated before it is
        // deleted.
        if (m_bStarted)
            wxTheApp->OnExit();
        wxEventLoopBase::SetActive(nullptr);
        delete m_pLoop;
        wxEntryCleanup();
    }
}

void AppFixture::RunFor(int ms)
{
    RunUntil([] { return false; }, ms);
}

bool AppFixture::RunUntil(const std::function<bool()>& pred, int timeoutMs)
{
    // The predicate is checked before the deadline, so a timeout of 0 still tests it once.
    // RunFor's predicate is always false, so it simply runs until the deadline.
    long deadline = NowMs() + timeoutMs;
    for (;;) {
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        if (pred())
            return true;
        if (NowMs() >= deadline)
            return false;
        // m_pLoop is null when the toolkit never started, so the method only sleeps.
        if (m_pLoop)
            m_pLoop->DispatchTimeout(5);
        else
            SleepMs(5);
    }
}

} // namespace zt
