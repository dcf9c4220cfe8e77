// Doubles shared by the board fuzz targets: the pointer output and host keep
// only what the invariant checks (buttons on the X server, the peer's
// pointer and touches), and a board that the target feeds itself.
#pragma once
#include <set>
#include <string>

#include "App/ZTBoardHost.h"
#include "Common.h"
#include "Device/DeviceBase.h"
#include "Pointer/MouseCtrlBase.h"

class CZTBoardWorkBase;

namespace ztfuzz {

// The start of every board target: the toolkit, quiet output, assertions
// printed, no real sleeps, a working directory of its own, the host.
void StartBoardTarget(const char* pName, int* argc, char*** argv, CZTBoardHost* pHost);

// The modes a target's header chooses.
enum { MODE_COMMON, MODE_SPLIT, MODE_FULL, MODE_ORIENT };
// The commands the whiteboard software and the calibration tool send for a
// mode: out of the dual modes and of calibration first, then into the mode
// (the split line as well when one is given).
void EnterMode(CZTBoardWorkBase& w, int mode, int orientPoints, int orientKind, const int* pSplitMid = nullptr);

// The attributes key0 ... key27 of a HOTKEY element: two strips of side
// keys at X left and right, from Y top every step.
std::string HotkeyAttributes(int left, int right, int top, int step);

// Button state on the X server as the pointer primitives would leave it.
struct XButtons {
    bool left = false, right = false;
};

class ButtonMouse : public CMouseCtrlBase {
public:
    ButtonMouse(XButtons& x, const wxString& workType) : CMouseCtrlBase(workType), m_x(x) {}
    int LeftDown() override { return m_x.left = true; }
    int RightDown() override { return m_x.right = true; }
    int LeftUp() override
    {
        m_x.left = false;
        return 1;
    }
    int RightUp() override
    {
        m_x.right = false;
        return 1;
    }
    int LeftDownEx() override { return m_x.left = true; }
    int MoveTo(int, int) override { return 1; }

private:
    XButtons& m_x;
};

// The peer's pointer and begun touches; everything else does nothing.
class PeerHost : public CZTBoardQuietHost {
public:
    bool StartDualSock(int) override { return true; }
    void SendDualPoint(int action, int, int) override
    {
        if (action == 0)
            peerDown = true;
        else if (action == 2)
            peerDown = false;
    }
    void SendDualData(int id, int state, int, int) override
    {
        if (state == TOUCH_END)
            touches.erase(id);
        else
            touches.insert(id);
    }
    bool IsWorkRun() override { return true; }
    bool IsKeyTimerRunning() override { return false; }
    void GetScreenSize(int* w, int* h) override { *w = 1920, *h = 1080; }
    void Reset()
    {
        peerDown = false;
        touches.clear();
    }

    bool peerDown = false;
    std::set<int> touches;
};

// Reads fail (the target hands reports to the worker itself); writes go
// nowhere.
class NullBoard : public CDeviceBase {
public:
    explicit NullBoard(const DeviceInfo& info) : CDeviceBase(info) {}
    bool Open() override { return true; }
    bool Init() override { return m_bInit = true; }
    void Close() override {}
    int Read(unsigned char*, int) override { return -1; }
    int Write(const unsigned char*, int n) override { return n; }
    int ReadRaw(unsigned char*, int) override { return -1; }
    int WriteRaw(const unsigned char*, int n) override { return n; }
    int SendFeature(const unsigned char*, int n) override { return n; }
    int QueryBoardType() override { return 8; }
    bool DetectBoardType() override { return true; }
};

} // namespace ztfuzz
