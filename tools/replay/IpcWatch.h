// A settings tool on the service's IPC server: connects with a topic,
// starts advising on an item and collects the advises the service sends.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace zt {
namespace replay {

class CIpcWatch {
public:
    // Starts the toolkit's base for the client; once per process.
    static bool InitToolkit();

    CIpcWatch();
    ~CIpcWatch();
    // port: the service's IPC port; "TOPIC:ITEM", e.g. "DriversSet:data".
    bool Connect(int port, const std::string& topicItem, std::string* pError);
    // Handles what arrived; returns the advise data texts since the last call.
    std::vector<std::string> Take();

    struct Impl;

private:
    std::unique_ptr<Impl> m_p;
};

} // namespace replay
} // namespace zt
