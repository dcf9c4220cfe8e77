// The application object in the test process: its command events and
// one-shot timers, the worker hand-over and the companion notices.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "App/ZTBoardApp.h"
#include "AppFixture.h"
#include "FakeBoard.h"
#include "ScriptedBoard.h"

namespace {

using namespace zt;

// A UDP listener on the whiteboard software's port.
class SoftwarePort {
public:
    SoftwarePort()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(10000);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, (sockaddr*)&a, sizeof a);
        fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~SoftwarePort() { close(m_fd); }
    // Collects what arrived so far.
    std::vector<std::string>& Poll()
    {
        char buf[256];
        ssize_t n;
        // Each recv takes one datagram, and one datagram becomes one string. On the non-blocking
        // socket the loop ends with -1 once the queue is empty. A datagram longer than 256 bytes
        // would be cut to that size.
        while ((n = recv(m_fd, buf, sizeof buf, 0)) > 0)
            m_got.emplace_back(buf, (size_t)n);
        // Returns the whole accumulated list, so indexes stay stable across repeated Poll calls.
        return m_got;
    }

private:
    int m_fd;
    std::vector<std::string> m_got;
};

// Binds to any address on the port and releases it at once; false means some socket already holds
// that port, which the tests use to see whether the app holds 9999.
bool CanBindUdp(int port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    bool ok = bind(fd, (sockaddr*)&a, sizeof a) == 0;
    close(fd);
    return ok;
}

// Writes a shell script that creates the marker file when run, and makes it executable, so a test
// can see that a program was launched.
void WriteScript(const std::string& path, const std::string& marker)
{
    std::ofstream(path) << "#!/bin/sh\ntouch '" << marker << "'\n";
    chmod(path.c_str(), 0755);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app.reset(new AppFixture("app"));
        ASSERT_TRUE(m_app->Started());
    }
    // Lets go of the board script if the test still holds one, then destroys the app fixture.
    void TearDown() override
    {
        if (m_board)
            m_board->Release();
        m_app.reset();
    }
    CZTBoardApp& App() { return wxGetApp(); }

    // A running worker on a board that stays silent.
    void StartWorker()
    {
        auto* dev = new ScriptedBoard(m_log, {});
        m_board = dev->Script();
        auto* w = new TestWorker(m_log, "ZTBoardWorkIRQ");
        ASSERT_TRUE(App().StartWorker(w, 12, dev));
    }
    // Same device info as the default except the device path. The static array keeps the pointer
    // valid after the function returns.
    DeviceInfo OtherDevice()
    {
        DeviceInfo d = ScriptedBoard::DefaultInfo();
        static char other[] = "/devices/other/2-1:1.0";
        d.pDevPath = other;
        return d;
    }

    std::unique_ptr<AppFixture> m_app;
    EventLog m_log;
    std::shared_ptr<BoardScript> m_board;
};

// Command 2 arms the release timer. Arming it again at 60 ms restarts it, so nothing may have
// fired by 130 ms. It must then fire exactly once, and 200 more ms must not bring a second class2.
TEST_F(AppTest, ReleaseTimerRestartsOnEveryArmingAndFiresOnce)
{
    StartWorker();
    App().PostAppCommand(2);
    m_app->RunFor(60);
    App().PostAppCommand(2);
    m_app->RunFor(70); // 130 ms after the first arming, 70 after the second
    EXPECT_EQ(0, m_log.Count("class2"));
    EXPECT_TRUE(m_app->RunUntil([&] { return m_log.Count("class2") == 1; }, 2000));
    m_app->RunFor(200);
    EXPECT_EQ(1, m_log.Count("class2"));
}

// Commands 2 and 3 arm their timers, and then the worker is destroyed within 10 ms. Running 700 ms
// afterwards must produce no class2 from the worker that is gone, and exactly one close.
TEST_F(AppTest, TimerAfterTheWorkerWasDestroyedDoesNothing)
{
    StartWorker();
    App().PostAppCommand(2);
    App().PostAppCommand(3);
    m_app->RunFor(10);
    DeviceInfo info = ScriptedBoard::DefaultInfo();
    m_board->Release();
    EXPECT_TRUE(App().DestoryWorkThread(&info));
    m_board.reset();
    m_app->RunFor(700);
    EXPECT_EQ(0, m_log.Count("class2"));
    EXPECT_EQ(1, m_log.Count("close"));
}

// The device path does not match the running worker's, so the call returns false and the worker,
// its thread pointer and its board stay as they were.
TEST_F(AppTest, DestroyForAnotherDeviceChangesNothing)
{
    StartWorker();
    DeviceInfo other = OtherDevice();
    EXPECT_FALSE(App().DestoryWorkThread(&other));
    EXPECT_TRUE(App().IsWorkRun());
    EXPECT_NE(nullptr, App().m_pWorkThread.load());
    EXPECT_EQ(0, m_log.Count("close"));
}

// Starting a worker sends Connect and then IsStart to port 10000, while the app holds UDP port
// 9999. Destroying the worker sends DisConnect as the third notice and must free 9999. The port is
// polled for up to 2 s, since the release need not be immediate.
TEST_F(AppTest, CompanionHearsOnlineThenOfflineAndTheSocketIsReleased)
{
    SoftwarePort port;
    StartWorker();
    ASSERT_TRUE(m_app->RunUntil([&] { return port.Poll().size() >= 2; }));
    EXPECT_NE(std::string::npos, port.Poll()[0].find("Connect")) << port.Poll()[0];
    EXPECT_NE(std::string::npos, port.Poll()[1].find("IsStart")) << port.Poll()[1];
    EXPECT_FALSE(CanBindUdp(9999));

    DeviceInfo info = ScriptedBoard::DefaultInfo();
    m_board->Release();
    ASSERT_TRUE(App().DestoryWorkThread(&info));
    m_board.reset();
    ASSERT_TRUE(m_app->RunUntil([&] { return port.Poll().size() >= 3; }));
    EXPECT_NE(std::string::npos, port.Poll()[2].find("DisConnect")) << port.Poll()[2];
    EXPECT_FALSE(App().IsWorkRun());
    EXPECT_TRUE(m_app->RunUntil([] { return CanBindUdp(9999); }, 2000));
}

TEST_F(AppTest, OfflineWithoutCompanionSocketOnlyPrints)
{
    ::testing::internal::CaptureStdout();
    // With no companion socket open, the offline notice only prints the state and a null socket
    // pointer, and it binds nothing, so 9999 stays free.
    App().SendConnectToSoft(false);
    m_app->RunFor(20);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ("SendConnectToSoft: 0--m_pIPCSocket: (nil)\n", out);
    EXPECT_TRUE(CanBindUdp(9999));
}

// Command 1 runs Orient_Run found in the app's working directory; the marker proves the script
// ran.
TEST_F(AppTest, CalibrationProgramRunsFromTheWorkingDirectory)
{
    std::string marker = m_app->Dir().Path() + "/orient-ran";
    WriteScript(m_app->Dir().Path() + "/Orient_Run", marker);
    App().PostAppCommand(1);
    EXPECT_TRUE(m_app->RunUntil([&] { return Exists(marker); }, 5000));
    // No such script exists in the directory, so command 4 must neither fail nor leave anything
    // behind.
    App().PostAppCommand(4); // no NotTouch_Run: nothing happens
    m_app->RunFor(50);
}

TEST_F(AppTest, WhiteboardSoftwareStartsOnlyWhenNotRunning)
{
    std::string marker = m_app->Dir().Path() + "/software-ran";
    std::string launcher = m_app->Dir().Path() + "/run";
    WriteScript(launcher, marker);
    // The launcher for the whiteboard software is taken from this variable, so the test can
    // substitute its own script.
    setenv("ZTBOARD_SOFTWARE_RUN", launcher.c_str(), 1);

    // A process whose command is ".../ZTWBSW" counts as the running software.
    std::string fake = m_app->Dir().Path() + "/ZTWBSW";
    // A symlink named ZTWBSW to sleep gives a live process whose command ends in that name, which
    // FindProcess counts as the running software.
    ASSERT_EQ(0, symlink("/bin/sleep", fake.c_str()));
    ChildProcess running;
    ASSERT_TRUE(running.Start({fake, "30"}));
    // Waits until the process search actually sees the child, since its start is not
    // instantaneous.
    ASSERT_TRUE(m_app->RunUntil([&] { return CZTBoardApp::FindProcess("ZTWBSW", true) == running.Pid(); }, 2000));
    // The software is already running, so command 0 must not run the launcher, and no marker
    // appears.
    App().PostAppCommand(0);
    m_app->RunFor(300);
    EXPECT_FALSE(Exists(marker));

    running.Stop(SIGKILL);
    // With the child killed, no matching process remains, so the next command 0 launches the
    // script.
    EXPECT_EQ(-1, CZTBoardApp::FindProcess("ZTWBSW", true));
    App().PostAppCommand(0);
    EXPECT_TRUE(m_app->RunUntil([&] { return Exists(marker); }, 5000));
}

TEST_F(AppTest, UnknownCommandIndexDoesNothing)
{
    // Indexes outside the handled commands, above and below, must do nothing, and in particular
    // must arm neither timer.
    App().PostAppCommand(5);
    App().PostAppCommand(-1);
    m_app->RunFor(20);
    EXPECT_FALSE(App().m_timerRelease.IsRunning());
    EXPECT_FALSE(App().m_timerKey.IsRunning());
}

TEST_F(AppTest, FactoryWithoutClassStillAnnouncesOnline)
{
    ::testing::internal::CaptureStdout();
    // Class 3 with a null device creates no worker and returns false, yet it still logs the
    // request and sends the online notice. IsWorkRun then reports true although the thread pointer
    // is null.
    EXPECT_FALSE(App().CreateWorkThread(3, nullptr));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("**ZTLog**CreateWorkThread>>3")) << out;
    EXPECT_NE(std::string::npos, out.find("SendConnectToSoft: 1")) << out;
    EXPECT_EQ(nullptr, App().m_pWorkThread.load());
    EXPECT_TRUE(App().IsWorkRun());
}

} // namespace
