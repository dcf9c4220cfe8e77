// The basic infrared touch frame: one contact per 16-byte report, given as
// the start and end beam of its shadow on each axis with a weight byte at
// each end that places the contact between two beams. Reports arrive over
// USB HID or as a byte stream behind a serial bridge; the frame needs a
// start-up conversation (the handshake) that also sets its module layout.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>

#include "Work/Engine/StrokeClassifier.h"
#include "Work/ZTBoardWorkBase.h"

class CZTBoardWorkIR : public CZTBoardWorkBase {
public:
    static constexpr int kReportLen = 16;
    static constexpr int kAutoSamples = 30;

    // Report codes (byte 2).
    enum : unsigned char {
        CODE_STROKE = 0xB1,
        CODE_HOLD = 0xB2,
        CODE_RELEASE = 0xAA,
        REPLY_RESET = 0xC0,
        REPLY_DONE = 0xCF,
        REPLY_MODULES = 0xD0,
        REPLY_STATE = 0xF8,
    };
    // Command codes (byte 2 of a command frame).
    enum : unsigned char {
        CMD_MODE = 0xF0,
        CMD_HID = 0x40,
        CMD_ACCEPT = 0xEB,
        CMD_SPLIT = 0xF5,
        CMD_GESTURE_ON = 0xAB,
        CMD_GESTURE_OFF = 0xAC,
    };

    // How long the handshake pauses before and after its conversation, and
    // how long the conversation may last before the worker carries on
    // without its end. Process-wide; tests shorten the pauses.
    struct HandshakePace {
        int nBeforeMs = 1000;
        int nAfterMs = 2000;
        int nLimitMs = 5000;
    };
    static void SetHandshakePace(const HandshakePace& pace);
    static HandshakePace GetHandshakePace();

    CZTBoardWorkIR();

    bool InitWork(CDeviceBase* pDev) override;
    bool CheckData() override;
    int GetDataType() override;
    bool ParseData() override;
    int ReadData(unsigned char* pBuf, int nLen) override;
    int WriteData(const unsigned char* pBuf, int nLen) override;
    int SendWorkMode() override;
    bool ReadDriverSet() override;
    void OnPressT() override;
    void OnReleaseT() override;
    void OnExtData() override;
    bool SetWorkMode(int nCmd, int nMid) override;

    // The start-up conversation with the frame. False only when a HID frame
    // refuses all three 0x40 writes.
    bool DataHeadCheck();

    // One report decoded: board point in 1/256 beam, contact size in beams.
    struct Decoded {
        double x = 0, y = 0;
        int size = 0;
    };
    static Decoded Decode(const unsigned char* pReport);
    static bool ChecksumOk(const unsigned char* pReport);
    // A 16-byte command frame with parameters p3, p4 and its checksum.
    static void MakeCommand(unsigned char code, unsigned char* pFrame, unsigned char p3 = 0,
                            unsigned char p4 = 0);
    // The module split to send for a module count n when the frame reports
    // its current split (w4, w5): true with the parameters in *pP3, *pP4
    // when a 0xF5 frame goes out. *pP3, *pP4 carry over between calls of
    // one handshake; bSentBefore: a split was sent earlier in it.
    static bool ModuleSplit(int n, int w4, int w5, bool bSentBefore, int* pP3, int* pP4);

    // Settings (DriverSet) and modes; commands from the driver IPC server
    // change them on the main thread (serialised with the handlers), the
    // handshake reads them unserialised on the worker thread: the three
    // DriverSet values are one group, replaced in one step.
    CStrokeClassifier m_classifier;
    std::atomic<bool> m_bSizeReport;

    // Stroke state, under the handling lock.
    bool m_bNewStroke;
    bool m_bHoldRun;
    int m_iAutoMode;
    int m_iAutoCount;
    int m_iAutoMax;
    int m_iAutoMin;
    int m_iAutoSize[kAutoSamples];
    int m_iTouchSize;

protected:
    bool AnythingDown() const override;
    void ReleaseContacts() override;

private:
    struct Handshake;
    enum CycleEnd { CYCLE_NEXT, CYCLE_FINISH };

    bool IsHid() const;
    bool IsSerial() const;
    // One report from the board; on a serial line a report whose checksum
    // fails is slid byte by byte until one holds (a byte lost on the line
    // would otherwise put every later report out of step).
    int ReadReport(unsigned char* pBuf, int nLen);
    int Resynchronise(unsigned char* pBuf, int nLen);
    int SendCommand(unsigned char code, unsigned char p3 = 0, unsigned char p4 = 0);
    bool SendCommandTries(unsigned char code);
    void Pause(int ms);

    using Deadline = std::chrono::steady_clock::time_point;
    bool Drain(unsigned char* pBuf, const Deadline& deadline);
    bool Overdue(const Deadline& deadline);
    int CycleRead(unsigned char* pBuf);
    CycleEnd OnReply(Handshake& hs, const unsigned char* pBuf);
    void OnModules(Handshake& hs, const unsigned char* pBuf);
    bool FinishHandshake();

    void ToScreen();
    void OnStroke();
    void MeasureSize();
    void ClassifyStroke();
    void OnHold();
    void OnOrientPoint();
    void EndOrientPoint();
    void Advise(int value);

    // Set by command 14 (the frame answered after a silence); the
    // handshake then runs before the next read, outside the handling lock,
    // so that commands of other threads are not held up by it.
    std::atomic<bool> m_bHandshakeDue;
    // After the last calibration point: reports of the same contact are
    // dropped until it ends.
    bool m_bOrientLift;
    // Commands go out from the worker (handshake, mode command) and from
    // the main thread (driver settings saved); the HID device's transmit
    // buffer takes one at a time.
    std::mutex m_writeLock;
    bool m_bResyncReported;

    static std::atomic<int> s_nHoldRun;
};
