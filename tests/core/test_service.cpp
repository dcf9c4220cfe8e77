// The service binary under a real X server: start-up, the single-instance
// rule, the IPC port and a clean stop.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "ZtTestEnv.h"

namespace {

// The service's message box: the one dialog window that is mapped.
Window FindDialog(Display* d)
{
    // Interns both atoms, then walks only the direct children of the root window. It skips any
    // child that is not viewable and reads up to 8 atoms of each remaining child's window type.
    // The first child whose list holds the dialog atom wins. It returns 0 when the tree query
    // fails or no child matches.
    Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes wa;
        if (!XGetWindowAttributes(d, children[i], &wa) || wa.map_state != IsViewable)
            continue;
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // The length argument is in 32-bit units, so 8 fetches at most eight atoms. A window typed
        // by more atoms is judged only on its first eight.
        if (XGetWindowProperty(d, children[i], type, 0, 8, False, XA_ATOM, &actual, &format, &count,
                               &after, &data) == Success && data) {
            for (unsigned long k = 0; k < count; ++k)
                if (((Atom*)data)[k] == dialog)
                    found = children[i];
            XFree(data);
        }
    }
    // The child list is freed only when the query returned one; 0 children leaves the pointer
    // null.
    if (children)
        XFree(children);
    return found;
}

// Closes it as a window manager would when the user clicks its close box.
void CloseWindow(Display* d, Window w)
{
    // Builds the WM_PROTOCOLS / WM_DELETE_WINDOW client message in 32-bit format. It is sent with
    // an empty event mask, which under the X protocol delivers it to the client that created the
    // window, here the service. XSync pushes it to the server before the caller closes its
    // display.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
}

Window WaitForDialog(Display* d, int timeoutMs)
{
    // Polls every 50 ms, so a 15000 ms limit allows up to 300 looks.
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (Window w = FindDialog(d))
            return w;
        zt::SleepMs(50);
    }
    return 0;
}

// Binds a TCP socket on all addresses, since the zeroed address field means any address, with a
// backlog of 1. It returns -1 if bind or listen fails. SO_REUSEADDR lets the port be taken again
// right after an earlier test released it.
int ListenOn(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Each test gets its own Xvfb, and every test checks it first with Ok().
class ServiceTest : public ::testing::Test {
protected:
    zt::Xvfb x;
};

TEST_F(ServiceTest, StartsListensAndStopsCleanlyOnSigterm)
{
    ASSERT_TRUE(x.Ok());
    zt::WorkDir dir("svc");
    zt::ChildProcess svc;
    ASSERT_TRUE(svc.StartService(dir.Path()));
    // The log line is the service's report of the IPC port it opened; the full output is printed
    // if it never appears.
    ASSERT_TRUE(svc.WaitForLine("**ZTLog**DriverIPCPortNum>> 4869")) << svc.Output();
    EXPECT_TRUE(zt::WaitForTcpPort(4869));
    EXPECT_TRUE(svc.WaitForLine("**ZTLog**ZQ_Driver"));
    // Stop returns the wait status; WIFEXITED separates a normal exit from death by the signal
    // itself.
    int st = svc.Stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(st)) << svc.Output();
    EXPECT_EQ(0, WEXITSTATUS(st)) << svc.Output();
}

TEST_F(ServiceTest, SigintAlsoEndsItCleanly)
{
    ASSERT_TRUE(x.Ok());
    zt::WorkDir dir("svc");
    zt::ChildProcess svc;
    ASSERT_TRUE(svc.StartService(dir.Path()));
    ASSERT_TRUE(zt::WaitForTcpPort(4869)) << svc.Output();
    int st = svc.Stop(SIGINT);
    ASSERT_TRUE(WIFEXITED(st)) << svc.Output();
    EXPECT_EQ(0, WEXITSTATUS(st));
}

TEST_F(ServiceTest, WithoutConfigFileListensOnDefaultPort)
{
    ASSERT_TRUE(x.Ok());
    // The working directory is made with false as the second argument, yet the service must still
    // fall back to port 4869.
    zt::WorkDir dir("noconf", false);
    zt::ChildProcess svc;
    ASSERT_TRUE(svc.StartService(dir.Path()));
    EXPECT_TRUE(zt::WaitForTcpPort(4869)) << svc.Output();
    EXPECT_TRUE(svc.Running());
}

TEST_F(ServiceTest, ConfiguredPortIsUsed)
{
    ASSERT_TRUE(x.Ok());
    zt::WorkDir dir("port");
    std::string cfg = dir.ReadConfig();
    // 18 is the length of the port element, and the replacement is exactly as long. For example,
    // "<port num=\"4869\"/>" becomes "<port num=\"5123\"/>".
    size_t at = cfg.find("<port num=\"4869\"/>");
    ASSERT_NE(std::string::npos, at);
    cfg.replace(at, 18, "<port num=\"5123\"/>");
    dir.WriteConfig(cfg);
    zt::ChildProcess svc;
    ASSERT_TRUE(svc.StartService(dir.Path()));
    EXPECT_TRUE(zt::WaitForTcpPort(5123)) << svc.Output();
    EXPECT_TRUE(svc.WaitForLine("**ZTLog**DriverIPCPortNum>> 5123"));
}

TEST_F(ServiceTest, TakenPortPrintsIpcErrorAndFails)
{
    ASSERT_TRUE(x.Ok());
    // Holds 4869 before the service starts so that its own bind fails.
    int fd = ListenOn(4869);
    ASSERT_GE(fd, 0);
    zt::WorkDir dir("taken");
    zt::ChildProcess svc;
    ASSERT_TRUE(svc.StartService(dir.Path()));
    // Wait returns -1 while the child still runs after 15 s. The port is released only after the
    // wait, so it stays taken for the whole start-up.
    int st = svc.Wait(15000);
    close(fd);
    ASSERT_NE(-1, st) << "service kept running with its port taken\n" << svc.Output();
    EXPECT_NE(std::string::npos, svc.Output().find("IPC ERROR\n")) << svc.Output();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 0) << svc.Output();
}

TEST_F(ServiceTest, SecondInstanceShowsMessageAndLeavesFirstRunning)
{
    ASSERT_TRUE(x.Ok());
    zt::WorkDir dir("first");
    zt::ChildProcess first;
    ASSERT_TRUE(first.StartService(dir.Path()));
    ASSERT_TRUE(zt::WaitForTcpPort(4869)) << first.Output();

    zt::WorkDir dir2("second");
    zt::ChildProcess second;
    ASSERT_TRUE(second.StartService(dir2.Path()));
    // The second instance's message box is looked for on the same X server as the first.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, d);
    Window box = WaitForDialog(d, 15000);
    ASSERT_NE(0u, box) << second.Output();
    EXPECT_TRUE(second.WaitForLine("The ZTBoardEP service is already running!")) << second.Output();
    // While the box is open, the second instance must not have exited.
    EXPECT_TRUE(second.Running()) << "the message must wait for the user";
    CloseWindow(d, box);
    XCloseDisplay(d);

    // After the close, the second instance must exit non-zero without ever opening the port, and
    // the first keeps serving 4869.
    int st = second.Wait(10000);
    ASSERT_NE(-1, st) << second.Output();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 0);
    EXPECT_EQ(std::string::npos, second.Output().find("DriverIPCPortNum"));
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(zt::WaitForTcpPort(4869, 1000));
}

// The lock is this user's own: files and folders another user leaves in
// /tmp under the lock's names never keep the service from starting, and
// nothing waits for a click.
TEST_F(ServiceTest, AnotherUsersFilesInTmpNeverStopIt)
{
    // Handing files to uid and gid 65534 needs that privilege; otherwise the test is skipped, not
    // failed.
    if (!zt::CanActAsAnotherUser())
        GTEST_SKIP() << "needs root to leave files of another user";
    ASSERT_TRUE(x.Ok());
    // The folder name carries the effective uid, so the squatted name matches the one this user's
    // service would pick.
    const std::string squatted = "/tmp/.CZTBoardAppIRQ-" + std::to_string(geteuid());
    ASSERT_EQ(0, mkdir(squatted.c_str(), 0777));
    ASSERT_EQ(0, chown(squatted.c_str(), 65534, 65534));
    FILE* f = fopen("/tmp/CZTBoardAppIRQ", "w");
    ASSERT_NE(nullptr, f);
    fputs("1\n", f);
    fclose(f);
    ASSERT_EQ(0, chown("/tmp/CZTBoardAppIRQ", 65534, 65534));
    ASSERT_EQ(0, chmod("/tmp/CZTBoardAppIRQ", 0600));

    zt::WorkDir dir("squat");
    zt::ChildProcess svc;
    // The lock then goes to the home folder: this test's own.
    ASSERT_TRUE(svc.StartService(dir.Path(), {{"HOME", dir.Path()}, {"XDG_RUNTIME_DIR", ""}}));
    // A longer limit than the other tests, since start-up here first has to pass over the squatted
    // names.
    EXPECT_TRUE(zt::WaitForTcpPort(4869, 20000)) << svc.Output();
    EXPECT_TRUE(svc.WaitForLine("is not this user's own folder")) << svc.Output();
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, d);
    // No dialog may be mapped, since nothing must wait for a click.
    EXPECT_EQ(0u, FindDialog(d));
    XCloseDisplay(d);
    int st = svc.Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << svc.Output();
    rmdir(squatted.c_str());
    unlink("/tmp/CZTBoardAppIRQ");
}

} // namespace
