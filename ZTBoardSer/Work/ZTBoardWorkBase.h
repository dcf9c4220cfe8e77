// Base of every board worker: a detached thread that owns one board and its
// per-board components, reads the board's reports and dispatches them.
#pragma once
#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "Common.h"
#include "Work/BoardTypes.h"
#include "Work/WorkCommands.h"

class CMouseCtrlBase;
class CDeviceBase;
class CConversionBase;
class COrientProcess;
class CSidekeyProcess;

class CZTBoardWorkBase : public wxThread {
public:
    CZTBoardWorkBase();
    ~CZTBoardWorkBase() override;

    // Worker of the class for a board type code, or null when the code has
    // none. Neither created as a thread nor initialised.
    static CZTBoardWorkBase* CreateWorkThread(int nBoardType);

    void OnExit() override;
    ExitCode Entry() override;
    virtual void SetPointCount(int n) {}
    virtual bool InitWork(CDeviceBase* pDev);
    virtual bool CheckData();
    virtual int GetDataType() = 0;
    virtual bool ParseData() = 0;
    virtual int ReadData(unsigned char* pBuf, int nLen);
    virtual int WriteData(const unsigned char* pBuf, int nLen);
    virtual int SendWorkMode();
    virtual bool ReadDriverSet() { return false; }
    virtual bool ReadPenKeySet() { return false; }
    virtual void OnOrient() {}
    virtual void OnCommon() {}
    virtual void OnDualFull() {}
    virtual void OnDualSplit() {}
    virtual void OnPressT() {}
    virtual void OnPressS() {}
    virtual void OnReleaseT() {}
    virtual void OnReleaseS() {}
    virtual void OnKeyFront() {}
    virtual void OnKeyBack() {}
    virtual void OnExtData() {}
    virtual void OnReserved7() {}
    virtual void OnReserved9() {}
    virtual void OnReserved8() {}
    virtual bool CheckSideKey(int x, int y, int nKind);
    virtual bool SetWorkMode(int nCmd, int nMid);

    void ReleaseWork();
    void SaveDevicePath();
    void RunKeyCommand();
    void ReloadConversion();

    CDeviceBase* GetDevice() const { return m_pDev; }
    const BoardTraits& Traits() const { return m_pTraits ? *m_pTraits : ZTBoardTraits(m_strWorkType); }

    // Runs fn serialised with the handling of reports: what other threads do
    // to a worker (commands, the release and key timers, the contact count)
    // never interleaves with a half-handled report, and a group of settings
    // changes in one step. The read itself runs unlocked, so a caller waits
    // at most for the report being handled. On the worker's own thread (a
    // handler calling back into the worker) fn runs at once.
    template <class F>
    void Serialised(F&& fn)
    {
        if (HandlingHere()) {
            fn();
            return;
        }
        std::lock_guard<std::mutex> g(m_handling);
        HandlingOwner owner(this);
        fn();
    }

    // Posted once the worker has released everything it owns, so that whoever
    // asked it to end knows when nothing of it is touched any more.
    void SetExitSignal(std::shared_ptr<wxSemaphore> sig) { m_exitSignal = std::move(sig); }

    // Makes the pointer output of every worker created from now on (null:
    // the X server's). For tests that run factory-made workers with a
    // recording pointer; set before workers start, never while one runs.
    using MouseFactory = CMouseCtrlBase* (*)(const wxString& strWorkType, void* pContext);
    static void SetMouseFactory(MouseFactory fn, void* pContext);

    // The read loop's silence limit, computed by the first worker that runs
    // the base loop and kept for the whole process.
    static int TimeLimit() { return s_nTimeLimit.load(); }

    CMouseCtrlBase* m_pMouse;
    CDeviceBase* m_pDev;
    // The work type's traits, set by InitWork before the thread starts and
    // only read afterwards.
    const BoardTraits* m_pTraits = nullptr;
    CConversionBase* m_pConversion;
    COrientProcess* m_pOrient;
    CSidekeyProcess* m_pSidekey;
    std::map<unsigned char, wxString> m_mapKeyCmd;
    double m_x, m_y;
    int m_iScreenX, m_iScreenY;
    unsigned char* m_pData;
    int m_iDataLen;
    int m_bKeyDown1;
    int m_bKeyDown2;
    // Written by SetWorkMode, which other threads reach only through
    // Serialised; atomic as well because the pointer output's tests and
    // diagnostics read it without the lock.
    std::atomic<int> m_state;
    wxString m_strWorkType;
    std::atomic<bool> m_bDualFull;
    std::atomic<bool> m_bDualSplit;
    // Horizontal centre of the work rectangle (the split line), -1 until the
    // whiteboard software names it. Written like m_state.
    std::atomic<int> m_iMid{-1};

protected:
    // Component factories; a test replaces them with recording fakes.
    virtual CMouseCtrlBase* CreateMouse();

    // Return to neutral: every button, the peer's pointer, touch slot and key
    // latch released, the peer told. One place for every cause: a read
    // time-out or failed read with anything down, a change of mode, and the
    // worker's end. Models with more contact state extend both.
    virtual bool AnythingDown() const;
    virtual void ReleaseContacts();
    // Releases (with one line naming the cause) when anything is down.
    void ReturnToNeutral(const char* pWhy);
    // The dual-screen commands (WM_DUAL_FULL, WM_DUAL_SPLIT, WM_DUAL_OFF,
    // WM_WORK_RECT_MID) for the boards that have the modes: the mode flags,
    // the peer's socket and the split line. False for any other command.
    bool DualModeCommand(int nCmd, int nMid);
    // Mode of the worker as the handlers see it; a change between two
    // reports returns the board to neutral first, since the new mode's
    // handlers know nothing of the old one's contacts.
    enum WorkModeKind { MODE_COMMON, MODE_SPLIT, MODE_FULL, MODE_ORIENT };
    WorkModeKind CurrentMode() const;
    void NoteMode();

    // After a failed read (an unplugged board fails at once) wait as long as
    // a timed-out read would, so that no read loop spins.
    void PauseAfterFailedRead();
    // Sleeps in steps, with the handling lock released meanwhile, ending
    // early when the worker is asked to end.
    void PauseHandling(int ms);
    // True when the worker is asked to end and this is its own thread: a
    // handler run on another thread (a test's, a timer's) never ends it.
    bool Ending();
    // One read's result of the base loop, serialised with other threads.
    void OnBaseRead(int nRead, int* pSilent, bool* pOnline);
    void DispatchReport();

    bool HandlingHere() const { return m_handlingOwner.load() == std::this_thread::get_id(); }

private:
    struct HandlingOwner {
        explicit HandlingOwner(CZTBoardWorkBase* w) : m_w(w) { w->m_handlingOwner = std::this_thread::get_id(); }
        ~HandlingOwner() { m_w->m_handlingOwner = std::thread::id(); }
        CZTBoardWorkBase* m_w;
    };
    void OnSilentRead(int* pSilent, bool* pOnline);

    static std::atomic<int> s_nTimeLimit;
    static MouseFactory s_mouseFactory;
    static void* s_mouseContext;
    std::shared_ptr<wxSemaphore> m_exitSignal;
    // Held while a report is handled and while another thread calls in.
    std::mutex m_handling;
    // The thread holding m_handling, so that calls back into the worker from
    // its own handlers do not wait for themselves.
    std::atomic<std::thread::id> m_handlingOwner;
    WorkModeKind m_nLastMode;
};
