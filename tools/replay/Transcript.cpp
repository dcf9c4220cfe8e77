#include "Transcript.h"

#include <algorithm>
#include <cstdio>

namespace zt {
namespace replay {

namespace {

const char* Prefix(Source s)
{
    switch (s) {
    case Source::Udp: return "udp ";
    case Source::X: return "x ";
    case Source::Tcp: return "tcp ";
    case Source::Ipc: return "ipc ";
    }
    return "? ";
}

std::string Line(const Event& e, bool bTimes)
{
    std::string line = Prefix(e.source) + e.text;
    if (!bTimes)
        return line;
    char t[32];
    snprintf(t, sizeof t, "%7.3f ", e.ms / 1000.0);
    return t + line;
}

// One group, source by source, each in its own order.
void EmitGroup(const std::vector<Event>& group, bool bTimes, std::vector<std::string>* pOut)
{
    for (Source s : {Source::Udp, Source::X, Source::Tcp, Source::Ipc})
        for (const Event& e : group)
            if (e.source == s)
                pOut->push_back(Line(e, bTimes));
}

// Drops each motion to the point of the X event before it. A still contact
// moves the pointer to its point once per report or once in a while, and
// how many of those reach the server depends on the pace; dropping them
// before grouping also keeps a stall within a still hold from making a
// pause that would cut it.
std::vector<Event> WithoutStillMotions(const std::vector<Event>& events)
{
    std::vector<Event> out;
    const Event* pLastX = nullptr;
    for (const Event& e : events) {
        if (e.source == Source::X) {
            bool bStill = pLastX && pLastX->text == e.text && e.text.rfind("motion", 0) == 0;
            pLastX = &e;
            if (bStill)
                continue;
        }
        out.push_back(e);
    }
    return out;
}

} // namespace

std::vector<std::string> Normalise(std::vector<Event> events, bool bTimes)
{
    // Stable: events of one source with equal times keep their order.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.ms < b.ms; });
    std::vector<std::string> out;
    std::vector<Event> group;
    for (const Event& e : WithoutStillMotions(events)) {
        if (!group.empty() && e.ms - group.back().ms >= kGroupPauseMs) {
            EmitGroup(group, bTimes, &out);
            group.clear();
        }
        group.push_back(e);
    }
    EmitGroup(group, bTimes, &out);
    return out;
}

std::string Printable(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += (char)c;
        } else {
            char b[8];
            snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        }
    }
    return out;
}

namespace {

// One line of an edit script: ' ' both, '-' expected only, '+' got only.
struct Edit {
    char op;
    size_t a, b; // line indexes (of expected, of got) before this edit
    std::string text;
};

// Longest common subsequence by dynamic programming; the transcripts are a
// few hundred lines.
std::vector<Edit> EditScript(const std::vector<std::string>& x, const std::vector<std::string>& y)
{
    size_t n = x.size(), m = y.size();
    std::vector<unsigned> lcs((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> unsigned& { return lcs[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            at(i, j) = x[i] == y[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<Edit> out;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && x[i] == y[j]) {
            out.push_back({' ', i, j, x[i]});
            ++i, ++j;
        } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
            out.push_back({'-', i, j, x[i]});
            ++i;
        } else {
            out.push_back({'+', i, j, y[j]});
            ++j;
        }
    }
    return out;
}

std::string Hunk(const std::vector<Edit>& es, size_t from, size_t to)
{
    size_t a0 = es[from].a, b0 = es[from].b, na = 0, nb = 0;
    std::string body;
    for (size_t k = from; k < to; ++k) {
        na += es[k].op != '+';
        nb += es[k].op != '-';
        body += es[k].op + es[k].text + "\n";
    }
    char head[96];
    snprintf(head, sizeof head, "@@ -%zu,%zu +%zu,%zu @@\n", na ? a0 + 1 : a0, na, nb ? b0 + 1 : b0, nb);
    return head + body;
}

} // namespace

std::string UnifiedDiff(const std::vector<std::string>& expected, const std::vector<std::string>& got,
                        const std::string& expectedName, const std::string& gotName)
{
    if (expected == got)
        return "";
    const size_t kContext = 3;
    std::vector<Edit> es = EditScript(expected, got);
    std::string out = "--- " + expectedName + "\n+++ " + gotName + "\n";
    size_t k = 0;
    while (k < es.size()) {
        while (k < es.size() && es[k].op == ' ')
            ++k;
        if (k == es.size())
            break;
        size_t from = k > kContext ? k - kContext : 0, last = k;
        // A hunk goes on while the next change is within twice the context.
        for (size_t t = k; t < es.size() && t - last <= 2 * kContext; ++t)
            if (es[t].op != ' ')
                last = t;
        size_t to = std::min(es.size(), last + 1 + kContext);
        out += Hunk(es, from, to);
        k = to;
    }
    return out;
}

} // namespace replay
} // namespace zt
