// The "do not touch" notice on a private X server: centred, never taking the
// keyboard from the window that has it, gone by itself.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>

#include "ToolTestUtil.h"
#include "ZtTestEnv.h"

namespace {

const unsigned kNoticeColour = 0xC81E1E;

class NotTouch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_x.reset(new zt::Xvfb(1280, 800));
        ASSERT_TRUE(m_x->Ok());
        m_dir.reset(new zt::WorkDir("nottouch"));
        m_screen.reset(new zt::Screen);
        ASSERT_TRUE(m_screen->Ok());
    }

    // The box of the notice's colour, waiting up to ms for it to appear.
    bool WaitNotice(int ms, int* x0, int* y0, int* x1, int* y1)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            zt::Shot s = m_screen->Take();
            if (zt::Bounds(s, kNoticeColour, x0, y0, x1, y1)) {
                s.Keep("nottouch");
                return true;
            }
            zt::SleepMs(50);
        }
        return false;
    }

    std::unique_ptr<zt::Xvfb> m_x;
    std::unique_ptr<zt::WorkDir> m_dir;
    std::unique_ptr<zt::Screen> m_screen;
    zt::ChildProcess m_notice;
};

TEST_F(NotTouch, CentredKeepsTheKeyboardWhereItWasAndClosesItself)
{
    // A window of someone else holds the keyboard.
    Display* d = m_screen->Dpy();
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
    XMapWindow(d, w);
    XSync(d, False);
    zt::SleepMs(100);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    ASSERT_EQ(w, m_screen->Focus());

    ASSERT_TRUE(m_notice.Start({ZT_NOTTOUCH_BIN, "--ms", "2500"}, {{"ZTBOARD_WORKDIR", m_dir->Path()}}));
    int x0, y0, x1, y1;
    ASSERT_TRUE(WaitNotice(15000, &x0, &y0, &x1, &y1)) << m_notice.Output();
    EXPECT_NEAR(1280 / 2, (x0 + x1) / 2, 2);
    EXPECT_NEAR(800 / 2, (y0 + y1) / 2, 2);
    EXPECT_GT(x1 - x0, 200);
    EXPECT_TRUE(m_notice.WaitForLine("NotTouch_Run: Please do not touch the board", 5000));
    EXPECT_EQ(w, m_screen->Focus());

    int st = m_notice.Wait(20000);
    ASSERT_NE(-1, st) << "the notice stayed";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    zt::SleepMs(100);
    EXPECT_FALSE(zt::Bounds(m_screen->Take(), kNoticeColour, &x0, &y0, &x1, &y1));
    EXPECT_EQ(w, m_screen->Focus());
}

} // namespace
