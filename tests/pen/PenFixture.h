// The board fixture with what the pen tests add: waiting for a condition,
// the button state of the log, and editing one section of the settings.
#pragma once
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "BoardFixture.h"
#include "PenReports.h"

namespace zt {
namespace pen {

using Strings = std::vector<std::string>;

class PenFixture : public BoardFixture {
protected:
    static bool WaitFor(const std::function<bool()>& pred, int ms = 10000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    static bool IsDown(const Strings& events, const std::string& button = "1")
    {
        bool down = false;
        for (const std::string& e : events) {
            if (e == "press " + button)
                down = true;
            else if (e == "release " + button)
                down = false;
        }
        return down;
    }
    bool Down() { return IsDown(Events()); }

    std::string Dump(size_t from = 0)
    {
        std::string s;
        for (const std::string& e : Events(from))
            s += "  " + e + "\n";
        return s;
    }

    // The shipped settings with attributes of one element of a section
    // replaced: {"VALUE1_T", "50"}, ...
    void SetAttributes(const std::string& section, const std::string& element,
                       std::initializer_list<std::pair<const char*, std::string>> attrs)
    {
        std::string text = m_edited.empty() ? ShippedConfig() : m_edited;
        size_t begin = text.find("<" + section + ">");
        size_t end = text.find("</" + section + ">");
        ASSERT_NE(std::string::npos, begin);
        std::string sec = text.substr(begin, end - begin);
        size_t eb = sec.find("<" + element + " ");
        ASSERT_NE(std::string::npos, eb);
        size_t ee = sec.find("/>", eb);
        std::string el = sec.substr(eb, ee - eb);
        for (const auto& a : attrs) {
            std::regex re(std::string(" ") + a.first + "=\"[^\"]*\"");
            std::string with = std::string(" ") + a.first + "=\"" + a.second + "\"";
            if (std::regex_search(el, re))
                el = std::regex_replace(el, re, with);
            else
                el += with;
        }
        m_edited = text.substr(0, begin) + sec.substr(0, eb) + el + sec.substr(ee) + text.substr(end);
        WriteConfig(m_edited);
    }

    // Runs a command on the worker as the command threads do.
    bool Command(int nCmd, int nMid)
    {
        bool r = false;
        m_worker->Serialised([&] { r = m_worker->SetWorkMode(nCmd, nMid); });
        return r;
    }

    std::string m_edited;
};

} // namespace pen
} // namespace zt
