/*
 * Runs a worker thread that reads fixed-length reports from a board device, validates and parses
 * each one, and dispatches it by report type to virtual handlers that subclasses override.
 * InitWork must run before Entry: it creates the coordinate conversion, pointer, orientation and
 * side-key objects and the report buffer that the read loop fills. Entry handles each read result
 * inside Serialised, together with the start command and the worker's exit. Anything still pressed
 * is released on a time-out, a failed read, a mode change, the end of dual-screen mode and thread
 * exit, so a lost lift report never leaves a button down.
 */
#include "ZTBoardWorkBase.h"
#include "ThreadEnd.h"

#include <algorithm>
#include <cstring>
#include <wx/utils.h>

#include "App/ZTBoardHost.h"
#include "ConfigXML.h"
#include "Debug.h"
#include "Device/DeviceBase.h"
#include "MouseCtrlLinux.h"
#include "Pointer/Conversion.h"
#include "Pointer/MouseCtrlBase.h"
#include "Pointer/OrientProcess.h"
#include "Pointer/SidekeyProcess.h"
#include "Work/Engine/SideKeyLatch.h"

// Static and shared by every worker; -1 means not yet derived, and the first Entry to run computes
// it.
std::atomic<int> CZTBoardWorkBase::s_nTimeLimit{-1};

CZTBoardWorkBase::CZTBoardWorkBase()
    : wxThread(wxTHREAD_DETACHED), m_pMouse(nullptr), m_pDev(nullptr), m_pConversion(nullptr),
      m_pOrient(nullptr), m_pSidekey(nullptr), m_x(0), m_y(0), m_iScreenX(0), m_iScreenY(0),
      m_pData(nullptr), m_iDataLen(8), m_bKeyDown1(0), m_bKeyDown2(0), m_state(0),
      m_bDualFull(false), m_bDualSplit(false), m_nLastMode(MODE_COMMON)
{
}

CZTBoardWorkBase::~CZTBoardWorkBase()
{
    // Closes and deletes the device and every owned helper before signalling that the thread has
    // ended.
    ReleaseWork();
    ZTPostThreadEnd(m_exitSignal);
}

void CZTBoardWorkBase::OnExit()
{
    // Runs on the ending worker thread and takes the same serialised path as report handling to
    // release whatever is down.
    Serialised([this] { ReturnToNeutral("worker ending"); });
}

bool CZTBoardWorkBase::AnythingDown() const
{
    if (m_pMouse && (m_pMouse->IsPressed() || m_pMouse->IsDualPressed()))
        return true;
    return m_bKeyDown1 || m_bKeyDown2;
}

void CZTBoardWorkBase::ReleaseContacts()
{
    // Sends MOUSE_UP at the last screen point for each pointer still pressed, then clears both
    // side-key latches.
    if (m_pMouse && m_pMouse->IsPressed())
        m_pMouse->MouseEvent(m_iScreenX, m_iScreenY, MOUSE_UP);
    if (m_pMouse && m_pMouse->IsDualPressed())
        m_pMouse->DualMouseEvent(m_iScreenX, m_iScreenY, MOUSE_UP);
    m_bKeyDown1 = 0;
    m_bKeyDown2 = 0;
}

void CZTBoardWorkBase::ReturnToNeutral(const char* pWhy)
{
    // Logs only when something was actually down, so the frequent time-out reads do not fill the
    // log.
    if (!AnythingDown())
        return;
    ZTPrintLine("**ZTLog**%s: released what was down", pWhy);
    ReleaseContacts();
}

CZTBoardWorkBase::WorkModeKind CZTBoardWorkBase::CurrentMode() const
{
    // Orientation states take precedence over dual modes, and dual-full wins over dual-split; both
    // flags can be set after FULL then SPLIT without an OFF in between.
    int state = m_state.load();
    if (state == 1 || state == 2)
        return MODE_ORIENT;
    if (m_bDualFull)
        return MODE_FULL;
    return m_bDualSplit ? MODE_SPLIT : MODE_COMMON;
}

bool CZTBoardWorkBase::DualModeCommand(int nCmd, int nMid)
{
    switch (nCmd) {
    case WM_DUAL_FULL:
        m_bDualFull = true;
        ZTHost()->StartDualSock(nMid);
        return true;
    case WM_DUAL_SPLIT:
        m_bDualSplit = true;
        ZTHost()->StartDualSock(nMid);
        return true;
    case WM_DUAL_OFF:
        // The peer hears the end of its pointer and touches before its
        // socket goes.
        ReturnToNeutral("dual-screen mode ended");
        m_bDualFull = false;
        m_bDualSplit = false;
        ZTHost()->StopDualSock();
        return true;
    case WM_WORK_RECT_MID:
        m_iMid = nMid;
        ZTPrintLine("mid = %d", nMid);
        return true;
    default:
        return false;
    }
}

void CZTBoardWorkBase::NoteMode()
{
    WorkModeKind mode = CurrentMode();
    // Called for every valid report, so a mode switch releases the old mode's pointers before the
    // new mode's handler sees the report.
    if (mode == m_nLastMode)
        return;
    ReturnToNeutral("mode change");
    m_nLastMode = mode;
}

CZTBoardWorkBase::MouseFactory CZTBoardWorkBase::s_mouseFactory = nullptr;
void* CZTBoardWorkBase::s_mouseContext = nullptr;

void CZTBoardWorkBase::SetMouseFactory(MouseFactory fn, void* pContext)
{
    s_mouseFactory = fn;
    s_mouseContext = pContext;
}

CMouseCtrlBase* CZTBoardWorkBase::CreateMouse()
{
    // An installed factory takes precedence; otherwise the debug setting picks the debug or the
    // Linux pointer.
    if (s_mouseFactory)
        return s_mouseFactory(m_strWorkType, s_mouseContext);
    if (ZTDebugOn())
        return new CMouseCtrlDebug(m_strWorkType);
    return new CMouseCtrlLinux(m_strWorkType);
}

void CZTBoardWorkBase::SaveDevicePath()
{
    if (!m_pDev || !m_pDev->GetPath())
        return;
    CConfigXML cfg;
    cfg.Load(ZT_CONFIG_FILE);
    // The file is saved only when SetStr reports that the stored path changed.
    if (cfg.SetStr("Global", "Device", "path", m_pDev->GetPath()))
        cfg.Save();
    cfg.Close();
}

bool CZTBoardWorkBase::InitWork(CDeviceBase* pDev)
{
    m_pDev = pDev;
    // Looked up once: the read loop asks for every report.
    m_pTraits = &ZTBoardTraits(m_strWorkType);
    SaveDevicePath();
    ZTPrintLine("---------------------m_strWorkType: %s", (const char*)m_strWorkType.utf8_str());

    m_pConversion = CreateConversion(m_strWorkType, "coordinate");
    InitConversion(m_pConversion);
    m_pMouse = CreateMouse();
    m_pMouse->LoadConstants();
    m_pOrient = new COrientProcess(m_strWorkType);
    bool bHadHand = m_pDev && m_pDev->m_bHadHand;
    m_pSidekey = new CSidekeyProcess(bHadHand, m_strWorkType);
    // The "back" key right-clicks at the last screen point from the main
    // thread (key timer); the worker keeps writing it meanwhile, and a click
    // at the point of one report earlier is as good.
    m_pSidekey->AttachPointer(m_pMouse, [this] { return ScreenPoint{m_iScreenX, m_iScreenY}; });
    m_pSidekey->LoadConfig();

    CConfigXML cfg;
    cfg.Load(ZT_CONFIG_FILE);
    bool changed = cfg.SetStr("Global", "CurrentRun", "TYPE", m_strWorkType.utf8_str());
    changed = cfg.SetInt(m_strWorkType.utf8_str(), "Flag", "Is_Had_Hand", bHadHand ? 1 : 0) || changed;
    if (changed)
        cfg.Save();
    cfg.Close();

    // Allocated last, at the length a subclass may have set; Entry clears and reads into exactly
    // m_iDataLen bytes.
    m_pData = new unsigned char[m_iDataLen];
    memset(m_pData, 0, m_iDataLen);
    return true;
}

int CZTBoardWorkBase::ReadData(unsigned char* pBuf, int nLen)
{
    if (!m_pDev)
        return -1;
    // Boards whose traits mark whole reports use the device's raw read path.
    return Traits().bWholeReports ? m_pDev->ReadRaw(pBuf, nLen) : m_pDev->Read(pBuf, nLen);
}

int CZTBoardWorkBase::WriteData(const unsigned char* pBuf, int nLen)
{
    if (!m_pDev) {
        ZTPrintLine("m_pDev = NULL");
        return -1;
    }
    return Traits().bWholeReports ? m_pDev->WriteRaw(pBuf, nLen) : m_pDev->Write(pBuf, nLen);
}

int CZTBoardWorkBase::SendWorkMode()
{
    return m_pDev ? m_pDev->QueryBoardType() : -1;
}

bool CZTBoardWorkBase::CheckData()
{
    // Header byte 0xEE or 0xAA, and byte 7 is the XOR of bytes 0–6: for EE 01 02 03 00 00 00 the
    // XOR runs EF, ED, EE, so byte 7 must be EE.
    if (m_iDataLen < 8 || (m_pData[0] != 0xEE && m_pData[0] != 0xAA))
        return false;
    unsigned char x = 0;
    for (int i = 0; i < 7; ++i)
        x ^= m_pData[i];
    return x == m_pData[7];
}

void CZTBoardWorkBase::PauseAfterFailedRead()
{
    PauseHandling(m_pDev ? m_pDev->GetTimeout() : 500);
}

bool CZTBoardWorkBase::Ending()
{
    // True only on the worker thread itself, because TestDestroy is only meaningful when called by
    // the thread being stopped.
    return wxThread::This() == this && TestDestroy();
}

void CZTBoardWorkBase::PauseHandling(int ms)
{
    // If this thread holds the handling lock, it is released for the wait so other threads' calls
    // can proceed, then retaken with its owner recorded again.
    bool held = HandlingHere();
    if (held) {
        m_handlingOwner = std::thread::id();
        m_handling.unlock();
    }
    // Sleeps in steps of at most 50 ms and stops early when the worker is ending: 120 ms sleeps
    // 50, 50 and 20.
    for (int waited = 0; waited < ms && !Ending(); waited += 50)
        wxMilliSleep(std::min(50, ms - waited));
    if (held) {
        m_handling.lock();
        m_handlingOwner = std::this_thread::get_id();
    }
}

void CZTBoardWorkBase::DispatchReport()
{
    int t = GetDataType();
    switch (t) {
    case RC_PRESS_T: OnPressT(); break;
    case RC_PRESS_S: OnPressS(); break;
    case RC_RELEASE_T: OnReleaseT(); break;
    case RC_RELEASE_S: OnReleaseS(); break;
    case RC_KEY_FRONT: OnKeyFront(); break;
    case RC_KEY_BACK: OnKeyBack(); break;
    case RC_EXT: OnExtData(); break;
    case RC_RESERVED7: OnReserved7(); break;
    case RC_RESERVED8: OnReserved8(); break;
    case RC_RESERVED9: OnReserved9(); break;
    default:
        // Higher type codes are key commands and run only on boards that have hand keys.
        if (t >= RC_KEYS && m_pDev && m_pDev->m_bHadHand)
            RunKeyCommand();
        break;
    }
}

wxThread::ExitCode CZTBoardWorkBase::Entry()
{
    if (s_nTimeLimit.load() < 0) {
        int timeout = m_pDev ? m_pDev->GetTimeout() : 500;
        int expected = -1;
        // Counts about two seconds of silent reads, minus one: a 500 ms timeout gives 3 and 100 ms
        // gives 19; a non-positive timeout falls back to 500, and compare_exchange lets only the
        // first worker set it.
        s_nTimeLimit.compare_exchange_strong(expected, 2000 / (timeout > 0 ? timeout : 500) - 1);
    }
    ZTPrintLine("**ZTLog**WorkBase::Entry()>>%d", s_nTimeLimit.load());
    if (Traits().bStartCommand)
        Serialised([this] { SendWorkMode(); });

    int silent = 0;
    bool online = true;
    while (!TestDestroy()) {
        // Cleared before each read so a short read leaves zeros instead of the previous report's
        // bytes.
        memset(m_pData, 0, m_iDataLen);
        int r = ReadData(m_pData, m_iDataLen);
        Serialised([&] { OnBaseRead(r, &silent, &online); });
    }
    return 0;
}

void CZTBoardWorkBase::OnBaseRead(int nRead, int* pSilent, bool* pOnline)
{
    // Any result other than a full report counts as silence.
    if (nRead != m_iDataLen) {
        // A pen board reports only while touched: its lift report may be
        // the one that was lost, so nothing may stay down over a silence.
        ReturnToNeutral(nRead < 0 ? "board read failed" : "no report");
        if (nRead < 0) {
            PauseAfterFailedRead();
            // Failing because the worker is being stopped: not a silence.
            if (Ending())
                return;
        }
        if (Traits().bSilenceRule)
            OnSilentRead(pSilent, pOnline);
        return;
    }
    // First full report after the board was declared offline: a returned command is sent where the
    // traits ask for it, and the software is told it is connected again.
    if (!*pOnline) {
        if (Traits().bReturnCommand)
            SetWorkMode(WM_BOARD_RETURNED, 0);
        ZTHost()->SendConnectToSoft(true);
        *pOnline = true;
    }
    *pSilent = 0;
    if (CheckData() && ParseData()) {
        NoteMode();
        DispatchReport();
    }
}

void CZTBoardWorkBase::OnSilentRead(int* pSilent, bool* pOnline)
{
    const int L = s_nTimeLimit.load();
    int n = ++*pSilent;
    wxMilliSleep(1);
    // With L = 3, silent reads 1 to 3 only sleep, from read 4 onward each one queries the board,
    // and read 9 announces the offline state; the counter keeps rising, so that happens only once
    // per streak.
    if (n <= L)
        return;
    SendWorkMode();
    if (n == 3 * L) {
        ZTHost()->SendConnectToSoft(false);
        ZTPrintLine("TIME_LIMIT");
        g_bSoftOnline = false;
        *pOnline = false;
    }
}

void CZTBoardWorkBase::RunKeyCommand()
{
    // Byte 2 of the report selects the soft key command.
    auto it = m_mapKeyCmd.find(m_pData[2]);
    if (it != m_mapKeyCmd.end() && m_pSidekey)
        m_pSidekey->StartSoftKey(wxString(it->second));
}

bool CZTBoardWorkBase::CheckSideKey(int x, int y, int nKind)
{
    if (!m_pSidekey)
        return false;
    int k = m_pSidekey->HitTest(x, y);
    if (k < 0)
        return false;
    // Kind 0 only tests.
    CSideKeyLatch latch(m_bKeyDown1, m_bKeyDown2);
    // The soft key acts only for kinds 1 and 2 and only when the latch's Press returns true; a hit
    // still returns true otherwise.
    if ((nKind == 1 || nKind == 2) && latch.Press(nKind))
        m_pSidekey->OnSoftKey(k, nKind);
    return true;
}

bool CZTBoardWorkBase::SetWorkMode(int nCmd, int nMid)
{
    switch (nCmd) {
    case WM_END_ORIENT:
        // Orientation ends only when nMid is 0; other values leave the state unchanged.
        if (nMid == 0)
            m_state = 0;
        return true;
    case WM_ORIENT:
    case WM_SIDEKEY_ORIENT:
        m_state = nCmd;
        if (m_pOrient)
            m_pOrient->StartOrient(nMid, nCmd);
        return true;
    case WM_RELOAD_SOFTKEY:
        if (m_pSidekey)
            m_pSidekey->LoadSoftKeyFlag();
        return true;
    default:
        return false;
    }
}

void CZTBoardWorkBase::ReloadConversion()
{
    CConversionBase* pNew = CreateConversion(m_strWorkType, "coordinate");
    // The new conversion is fully initialised before the swap, so m_pConversion never points at an
    // uninitialised object; the old one is deleted after.
    InitConversion(pNew);
    CConversionBase* pOld = m_pConversion;
    m_pConversion = pNew;
    delete pOld;
}

void CZTBoardWorkBase::ReleaseWork()
{
    {
        CConfigXML cfg;
        cfg.Load(ZT_CONFIG_FILE);
        // Clears the running type that InitWork recorded.
        if (cfg.SetStr("Global", "CurrentRun", "TYPE", ""))
            cfg.Save();
        cfg.Close();
    }
    if (m_pDev) {
        m_pDev->Close();
        delete m_pDev;
        m_pDev = nullptr;
    }
    delete m_pMouse;
    m_pMouse = nullptr;
    delete m_pConversion;
    m_pConversion = nullptr;
    delete m_pOrient;
    m_pOrient = nullptr;
    delete m_pSidekey;
    m_pSidekey = nullptr;
    delete[] m_pData;
    m_pData = nullptr;
}
