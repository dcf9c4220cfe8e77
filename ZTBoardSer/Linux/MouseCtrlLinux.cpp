/*
 * Drives the X pointer by sending synthetic button and motion events through XTest, on one display
 * connection that the constructor opens and the destructor closes. Every button method goes
 * through FakeButton, which, like MoveTo, sends one request and flushes it. CMouseCtrlDebug logs
 * each request and then forwards it to the Linux class. It remembers the last motion, so that each
 * logged button press or release can say where it acts.
 */
#include "MouseCtrlLinux.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "Debug.h"

namespace {
// X core numbering: button 1 is the left button and 3 the right; 2 would be the middle one.
const unsigned int kLeftButton = 1;
const unsigned int kRightButton = 3;
} // namespace

CMouseCtrlLinux::CMouseCtrlLinux(const wxString& strWorkType)
    : CMouseCtrlBase(strWorkType), m_pDisplay(nullptr)
{
    OpenDisplay();
}

CMouseCtrlLinux::~CMouseCtrlLinux() { CloseDisplay(); }

bool CMouseCtrlLinux::OpenDisplay()
{
    // A second call keeps the existing connection and returns false, so false does not always mean
    // there is no display.
    if (m_pDisplay)
        return false;
    // Passing nullptr makes Xlib take the display name from the DISPLAY environment variable.
    m_pDisplay = XOpenDisplay(nullptr);
    if (!m_pDisplay) {
        ZTPrintLine(".....Talvora Server must be run under in X Window!");
        return false;
    }
    return true;
}

bool CMouseCtrlLinux::CloseDisplay()
{
    ZTPrintLine("In CloseDisplay()");
    if (!m_pDisplay)
        return false;
    XCloseDisplay(m_pDisplay);
    m_pDisplay = nullptr;
    ZTPrintLine("[Server]........display closed!");
    return true;
}

int CMouseCtrlLinux::FakeButton(unsigned int nButton, bool bPress)
{
    if (!m_pDisplay)
        return 0;
    // The final 0 is the delay in milliseconds, so the event takes effect without waiting.
    int r = XTestFakeButtonEvent(m_pDisplay, nButton, bPress ? True : False, 0);
    XFlush(m_pDisplay);
    return r;
}

int CMouseCtrlLinux::LeftDown() { return FakeButton(kLeftButton, true); }
int CMouseCtrlLinux::RightDown() { return FakeButton(kRightButton, true); }
int CMouseCtrlLinux::LeftUp() { return FakeButton(kLeftButton, false); }
int CMouseCtrlLinux::RightUp() { return FakeButton(kRightButton, false); }
int CMouseCtrlLinux::LeftDownEx() { return FakeButton(kLeftButton, true); }

int CMouseCtrlLinux::MoveTo(int x, int y)
{
    if (!m_pDisplay)
        return 0;
    // Coordinates are absolute on the display's default screen, so other screens of a multi-screen
    // display are never reached.
    int r = XTestFakeMotionEvent(m_pDisplay, DefaultScreen(m_pDisplay), x, y, 0);
    XFlush(m_pDisplay);
    return r;
}

void CMouseCtrlDebug::Button(const char* pWhat, int nButton)
{
    if (m_bMoved)
        ZTDebugLine("pointer", "%s %d at %d,%d", pWhat, nButton, m_ptAt.x, m_ptAt.y);
    else
        ZTDebugLine("pointer", "%s %d", pWhat, nButton);
}

int CMouseCtrlDebug::LeftDown()
{
    Button("press", kLeftButton);
    return CMouseCtrlLinux::LeftDown();
}

int CMouseCtrlDebug::RightDown()
{
    Button("press", kRightButton);
    return CMouseCtrlLinux::RightDown();
}

int CMouseCtrlDebug::LeftUp()
{
    Button("release", kLeftButton);
    return CMouseCtrlLinux::LeftUp();
}

int CMouseCtrlDebug::RightUp()
{
    Button("release", kRightButton);
    return CMouseCtrlLinux::RightUp();
}

int CMouseCtrlDebug::LeftDownEx()
{
    Button("press", kLeftButton);
    return CMouseCtrlLinux::LeftDownEx();
}

int CMouseCtrlDebug::MoveTo(int x, int y)
{
    m_ptAt.x = x;
    m_ptAt.y = y;
    m_bMoved = true;
    ZTDebugLine("pointer", "motion %d,%d", x, y);
    return CMouseCtrlLinux::MoveTo(x, y);
}
