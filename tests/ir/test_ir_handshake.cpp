// The frame's start-up conversation as scripted exchanges: what the worker
// writes for each reply, the module split, the accepted 0x35, a frame that
// never ends the conversation, and the conversation again when the frame
// speaks after a silence.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "IrFixture.h"

using namespace ir;
using IR = CZTBoardWorkIR;

namespace {

// A step that hands the worker the 16-byte frame b; kEmpty is a read that yields nothing, and
// three of them in a row count as the frame waiting.
Step R(const Bytes& b) { return {16, b}; }
const Step kEmpty = {0, {}};

class IrHandshake : public IrFixture {};

// Default settings leave gesture off. The first CMD_MODE belongs to the conversation and the
// second to the read loop. The two "post 4" events bracket the conversation.
TEST_F(IrHandshake, HidFrameGetsTheHidCommandAndTheNotTouchProgramRunsAroundIt)
{
    StartIr();
    ASSERT_TRUE(Idle());
    // The settings command, the conversation, then the read loop's mode command.
    Strings expected = {Sent(IR::CMD_GESTURE_OFF), Sent(IR::CMD_HID), Sent(IR::CMD_MODE),
                        Sent(IR::CMD_MODE)};
    EXPECT_EQ(expected, Writes());
    EXPECT_EQ((Strings{"post 4", "post 4"}), Events(0, {"post"}));
}

TEST_F(IrHandshake, SerialFrameGetsNoHidCommand)
{
    // A serial frame gets the same sequence as the HID case above, minus CMD_HID.
    StartIr(QuickHandshake(), DEVTYPE_COM);
    ASSERT_TRUE(Idle());
    Strings expected = {Sent(IR::CMD_GESTURE_OFF), Sent(IR::CMD_MODE), Sent(IR::CMD_MODE)};
    EXPECT_EQ(expected, Writes());
}

TEST_F(IrHandshake, GestureOnSendsItsCommandAgainAtTheEnd)
{
    DriverSet d;
    d.gesture = 1;
    Configure(d);
    StartIr();
    ASSERT_TRUE(Idle());
    // With gesture on, CMD_GESTURE_ON is written a second time, between the conversation's mode
    // command and the read loop's.
    Strings expected = {Sent(IR::CMD_GESTURE_ON), Sent(IR::CMD_HID), Sent(IR::CMD_MODE),
                        Sent(IR::CMD_GESTURE_ON), Sent(IR::CMD_MODE)};
    EXPECT_EQ(expected, Writes());
}

TEST_F(IrHandshake, WhatIsQueuedBeforeTheConversationIsDrained)
{
    // Two touch reports arrive before the conversation starts; neither reaches the pointer, and
    // the writes match the plain four-command start.
    StartIr({R(Touch(0xB1, 40, 40)), R(Touch(0xB1, 41, 40)), kEmpty, R(Reply(IR::REPLY_DONE))});
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Strings{}, Pointer());
    EXPECT_EQ(4u, Writes().size());
}

// One scripted module exchange; replies go between a leading empty read and the closing done
// reply.
struct ModuleCase {
    const char* what;
    std::vector<Step> replies;
    Strings splits; // the 0xF5 frames written
};

TEST_F(IrHandshake, ModuleSplitFrames)
{
    // Worked splits: a count of 19 gives 12 and 7 whatever the frame reports, and a count of 11
    // gives 6 and 5.
    const ModuleCase kCases[] = {
        {"19 modules: always 12 and 7",
         {R(Reply(IR::REPLY_MODULES, 0x5B, 19)), R(Reply(IR::REPLY_MODULES, 0x57, 10, 9))},
         {Sent(IR::CMD_SPLIT, 12, 7)}},
        {"20 modules, the frame has (12, 0)",
         {R(Reply(IR::REPLY_MODULES, 0x5B, 20)), R(Reply(IR::REPLY_MODULES, 0x57, 12, 0))},
         {Sent(IR::CMD_SPLIT, 12 + 128, 8)}},
        {"a split before the count is ignored",
         {R(Reply(IR::REPLY_MODULES, 0x57, 0, 0)), R(Reply(IR::REPLY_MODULES, 0x5B, 11)),
          R(Reply(IR::REPLY_MODULES, 0x57, 0, 0))},
         {Sent(IR::CMD_SPLIT, 6, 5)}},
        {"no row matches: sent again only after one was sent",
         {R(Reply(IR::REPLY_MODULES, 0x5B, 20)), R(Reply(IR::REPLY_MODULES, 0x57, 5, 5)),
          R(Reply(IR::REPLY_MODULES, 0x57, 0, 0)), R(Reply(IR::REPLY_MODULES, 0x57, 5, 5))},
         {Sent(IR::CMD_SPLIT, 13, 7), Sent(IR::CMD_SPLIT, 12, 8)}},
        {"a reply with a wrong checksum is skipped",
         {R(Reply(IR::REPLY_MODULES, 0x5B, 19)), R([] {
              Bytes b = Reply(IR::REPLY_MODULES, 0x57, 0, 0);
              // Flipping the low bit of the last byte breaks the checksum, so no split frame may
              // be written.
              b[15] ^= 1;
              return b;
          }())},
         {}},
    };
    for (const ModuleCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<Step> script = {kEmpty};
        script.insert(script.end(), c.replies.begin(), c.replies.end());
        script.push_back(R(Reply(IR::REPLY_DONE)));
        // Marking before each start limits Events to this case's writes; Stop below ends the
        // worker so the next case starts fresh.
        size_t from = Mark();
        StartIr(script);
        ASSERT_TRUE(Idle());
        // The "write EECCF5" prefix keeps only the split frames.
        EXPECT_EQ(c.splits, Events(from, {"write EECCF5"}));
        Stop();
    }
}

TEST_F(IrHandshake, AnAcceptedStateGetsNoSecondAcceptUntilThreeEmptyReads)
{
    const Bytes st35 = Reply(IR::REPLY_STATE, 0x35);
    // Trace: the first 0x35 gets CMD_ACCEPT and the second gets nothing. After the third empty
    // read a mode command goes out, and the next 0x35 is accepted again.
    StartIr({kEmpty, R(st35), R(st35), kEmpty, kEmpty, kEmpty, R(st35), R(Reply(IR::REPLY_STATE, 0x3B))});
    ASSERT_TRUE(Idle());
    // Waiting for the frame: no mode command until the third empty read.
    Strings expected = {Sent(IR::CMD_GESTURE_OFF), Sent(IR::CMD_HID), Sent(IR::CMD_MODE),
                        Sent(IR::CMD_ACCEPT),      Sent(IR::CMD_MODE), Sent(IR::CMD_ACCEPT),
                        Sent(IR::CMD_MODE)};
    EXPECT_EQ(expected, Writes());
}

TEST_F(IrHandshake, AResetReplyEndsTheWait)
{
    // After an accepted 0x35, the reset reply brings a mode command at once, with no empty reads
    // in between.
    StartIr({kEmpty, R(Reply(IR::REPLY_STATE, 0x35)), R(Reply(IR::REPLY_RESET)), R(Reply(IR::REPLY_DONE))});
    ASSERT_TRUE(Idle());
    Strings expected = {Sent(IR::CMD_GESTURE_OFF), Sent(IR::CMD_HID), Sent(IR::CMD_MODE),
                        Sent(IR::CMD_ACCEPT),      Sent(IR::CMD_MODE), Sent(IR::CMD_MODE)};
    EXPECT_EQ(expected, Writes());
}

// A board that answers every write with a touch report, or streams touches
// without being asked, while chatty.
class ChattyBoard : public zt::ScriptedHidBoard {
public:
    using zt::ScriptedHidBoard::ScriptedHidBoard;
    // The command is still recorded and its result returned; when answering, a touch report is
    // queued in place of a handshake reply.
    int Write(const unsigned char* buf, int len) override
    {
        int r = zt::ScriptedHidBoard::Write(buf, len);
        if (m_answer)
            Queue(Touch(0xB1, 40, 40));
        return r;
    }
    // While streaming, every read yields a touch report, so the script is never reached.
    int Read(unsigned char* buf, int len) override { return Stream(buf, len) ? len : ScriptedHidBoard::Read(buf, len); }
    // Raw reads go through Read, so both read paths see the same chatter.
    int ReadRaw(unsigned char* buf, int len) override { return Read(buf, len); }
    std::atomic<bool> m_answer{false}, m_stream{false};

private:
    bool Stream(unsigned char* buf, int len)
    {
        if (!m_stream)
            return false;
        // The 2 ms pause paces the stream.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Bytes t = Touch(0xB1, 40, 40);
        memcpy(buf, t.data(), (size_t)std::min(len, 16));
        return true;
    }
};

// The parameter picks answering (false) or streaming (true).
class IrEndless : public IrHandshake, public ::testing::WithParamInterface<bool> {};

TEST_P(IrEndless, AFrameThatNeverEndsTheConversationIsLeftAfterTheLimit)
{
    const bool stream = GetParam();
    // Static, so the device path stays valid for as long as the board uses it.
    static char path[] = "/devices/x";
    DeviceInfo info;
    info.nDevType = DEVTYPE_HID;
    info.nBoardType = 7;
    info.pDevPath = path;
    auto* board = new ChattyBoard(m_log, info);
    (stream ? board->m_stream : board->m_answer) = true;
    m_board = board;
    // The worker is built here rather than through StartIr, so InitWork can run and be timed on
    // this thread.
    m_worker = CZTBoardWorkBase::CreateWorkThread(7);
    m_exited = std::make_shared<wxSemaphore>(0, 1);
    m_worker->SetExitSignal(m_exited);
    ASSERT_EQ(wxTHREAD_NO_ERROR, m_worker->Create());

    // The limit's log line goes to stdout and is checked below.
    testing::internal::CaptureStdout();
    auto t0 = std::chrono::steady_clock::now();
    bool ok = m_worker->InitWork(board);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    std::string out = testing::internal::GetCapturedStdout();
    // The chatter stops once InitWork returns, so the read loop sees only the reports fed later.
    board->m_answer = false;
    board->m_stream = false;

    EXPECT_TRUE(ok);
    EXPECT_NE(std::string::npos, out.find("**ZTLog**DataHeadCheck: no end from the frame after 3000 ms; carrying on"));
    // Bounded by the limit (3 s here), not by the frame.
    EXPECT_GE(ms, 3000);
    EXPECT_LT(ms, 30000);
    // Two "post 4" events, as after a conversation that ended normally.
    EXPECT_EQ(2, m_log.Count("post 4"));
    // The worker runs as after any conversation.
    size_t from = Mark();
    ASSERT_EQ(wxTHREAD_NO_ERROR, m_worker->Run());
    Feed(Touch(0xB1, 60, 60));
    // The second report lifts the contact, as the press and release pair shows.
    Feed(Touch(0xAA, 60, 60));
    ASSERT_TRUE(Idle());
    EXPECT_EQ((Strings{"press 1", "release 1"}), Pointer(from));
}

INSTANTIATE_TEST_SUITE_P(Ir, IrEndless, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Streaming" : "Answering"; });

// A HID frame that refuses the HID command three times is not taken.
class DeafBoard : public zt::ScriptedHidBoard {
public:
    using zt::ScriptedHidBoard::ScriptedHidBoard;
    // Every write is recorded and then reported as failed with -3.
    int Write(const unsigned char* buf, int len) override
    {
        zt::ScriptedHidBoard::Write(buf, len);
        return -3;
    }
};

TEST_F(IrHandshake, AHidFrameRefusingTheHidCommandIsNotTaken)
{
    static char path[] = "/devices/x";
    DeviceInfo info;
    info.nDevType = DEVTYPE_HID;
    info.nBoardType = 7;
    info.pDevPath = path;
    auto* board = new DeafBoard(m_log, info);
    board->QueueResult(0);
    std::unique_ptr<CZTBoardWorkBase> w(CZTBoardWorkBase::CreateWorkThread(7));
    EXPECT_FALSE(w->InitWork(board));
    // Each command is tried three times: gesture off, then HID. InitWork then gives up, so only
    // the first "post 4" is seen.
    Strings expected(3, Sent(IR::CMD_GESTURE_OFF));
    expected.insert(expected.end(), 3, Sent(IR::CMD_HID));
    EXPECT_EQ(expected, Writes());
    EXPECT_EQ(Strings{"post 4"}, Events(0, {"post"}));
    board->Release();
}

// After the silence limit the next report brings the frame back on line; it
// is handled, nothing stays pressed while the conversation runs again, and
// the conversation reads into a buffer of its own.
TEST_F(IrHandshake, TheFrameSpeakingAfterASilenceIsAskedAgain)
{
    StartIr();
    // "offline" marks that the silence limit has passed.
    ASSERT_TRUE(WaitEvent("offline", 15000));
    size_t from = Mark();
    // A touch, an empty read, then the done reply that ends the second conversation.
    Queue(16, Touch(0xB1, 60, 60));
    Queue(0);
    Queue(16, Reply(IR::REPLY_DONE));
    // Four "post 4" events: two from the first start, two around the second conversation.
    ASSERT_TRUE(WaitCount("post 4", 4) && Idle());
    Strings expected = {"online", MoveTo(60, 60), "press 1", "release 1", "post 4", Sent(IR::CMD_HID), "post 4"};
    // The "write EECC40" filter keeps only the HID command. The touch is pressed and released
    // before the second conversation begins.
    EXPECT_EQ(expected, Events(from, {"online", "move", "press", "release", "post", "write EECC40"}));
}

TEST_F(IrHandshake, TheConversationAfterASilenceStopsWhenTheWorkerEnds)
{
    IR::HandshakePace slow = IR::GetHandshakePace();
    // A 120 s limit keeps the second conversation from ending by itself, so only Stop can end it.
    slow.nLimitMs = 120000;
    IR::SetHandshakePace(slow);
    StartIr();
    ASSERT_TRUE(WaitEvent("offline", 15000));
    Queue(16, Touch(0xB1, 60, 60));
    ASSERT_TRUE(WaitEvent("release 1"));
    // A second HID write shows that the conversation is running again.
    ASSERT_TRUE(WaitCount(Sent(IR::CMD_HID), 2));
    auto t0 = std::chrono::steady_clock::now();
    Stop();
    auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0).count();
    // Stopping in under 10 s shows that the worker does not wait out the 120 s limit.
    EXPECT_LT(s, 10);
    EXPECT_EQ(1, m_log.Count("press 1"));
    EXPECT_EQ(1, m_log.Count("release 1"));
}

} // namespace
