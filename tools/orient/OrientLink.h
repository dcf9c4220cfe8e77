// The calibration program's conversation with the service's IPC server: a
// topic, one advise loop on the number of points, and "fin" for each point
// the service has taken.
#pragma once
#include <wx/ipc.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Every call into the framework's client blocks the main thread until the
// service answers; a service that accepted the connection and then froze
// would freeze this program with it. The watchdog ends the process with a
// message instead.
class COrientWatchdog {
public:
    COrientWatchdog();
    ~COrientWatchdog();
    void Arm(int ms, const std::string& message, int exitCode);
    void Disarm();

private:
    void Run();
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_armed = false;
    bool m_quit = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_message;
    int m_exitCode = 0;
    std::thread m_thread;
};

class COrientLink {
public:
    enum Result { LINK_OK, LINK_NO_SERVICE, LINK_REFUSED, LINK_NO_BOARD };

    // Callbacks run on the main thread, after the framework's IPC callback
    // has returned.
    COrientLink(std::function<void()> onFin, std::function<void()> onGone);
    ~COrientLink();

    Result Start(const wxString& port, const wxString& topic, const wxString& item);
    // Ends the advise loop (the board returns to normal use) and the
    // conversation. Safe to call more than once.
    void Stop();
    bool IsOpen() const { return m_pConn != nullptr; }

    // Longest wait for one answer of the service.
    static constexpr int kAnswerMs = 15000;

private:
    class CConnection;
    class CClient;
    void Lost();

    std::function<void()> m_onFin;
    std::function<void()> m_onGone;
    CConnection* m_pConn = nullptr;
    wxString m_topic, m_item;
    bool m_bAdvising = false;
    COrientWatchdog m_watchdog;
};
