// What the service did during a replay, as one plain text form that can be
// stored and compared: one line per event, no times unless asked for.
//
// Each source (the X server, the whiteboard software's UDP port, the
// dual-screen peer's TCP connection) keeps its own order, which the service
// fixes. How events of different sources interleave within a few
// milliseconds is not fixed (a word sent just before a press may arrive after
// it), so the events are cut into groups at every pause of kGroupPauseMs with
// nothing from any source, and a group lists its UDP words first, then its X
// events, its TCP records, and the IPC server's advises. Runs of X motions
// to one and the same point become one line before the grouping.
#pragma once
#include <string>
#include <vector>

namespace zt {
namespace replay {

enum class Source { Udp = 0, X = 1, Tcp = 2, Ipc = 3 };

struct Event {
    double ms = 0;       // from the start of the replay, on one clock
    Source source = Source::X;
    std::string text;    // "motion 475 279", "press 1", "elfc", "touch 1 0 10 20", "data 12"
};

const double kGroupPauseMs = 150;

// The transcript's lines ("x motion 475 279", "udp elfc", "tcp touch ...");
// with times, each line starts with the event's seconds ("  3.133 ").
std::vector<std::string> Normalise(std::vector<Event> events, bool bTimes);

// A unified-style diff of two line lists (3 lines of context); empty when
// they are equal.
std::string UnifiedDiff(const std::vector<std::string>& expected, const std::vector<std::string>& got,
                        const std::string& expectedName, const std::string& gotName);

// Bytes of a datagram as text: printable ASCII as it is, others as \xNN.
std::string Printable(const std::string& bytes);

} // namespace replay
} // namespace zt
