// ztrecord's parts: finding the board to record by the service's own table
// of known boards, and writing what a board sends, with its timing, as text.
//
// A HID board is written in the hid-recorder text format that boardsim plays
// (N:, I:, P:, R: header lines, then "E: <sec>.<usec> <len> <bytes>" per
// report). A serial-bridge board is written in a text form of our own:
//
//   # ztrecord serial capture
//   N: CP2102 USB to UART Bridge Controller
//   I: 3 10c4 ea60
//   B: 115200
//   S: 000000.000000 5 aa 01 20 03 8a
//   S: 000000.004118 3 ee 02 10
//
// "B:" is the line speed in bits per second; each "S:" line is one chunk of
// bytes as one read returned it, at seconds.microseconds since the first
// chunk, with its length. A serial stream has no report boundaries, so only
// the byte sequence and the chunk times mean anything.
#pragma once
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <termios.h>
#include <vector>

namespace zt {
namespace rec {

using Bytes = std::vector<uint8_t>;

enum class SourceKind { Hid, Serial };

// What is recorded: a node and what is known of the board behind it.
struct Source {
    SourceKind kind = SourceKind::Hid;
    std::string node;          // "/dev/hidraw3", "/dev/ttyUSB0"
    uint32_t vendor = 0, product = 0;
    int boardType = -1;        // the board type code of its table row; -1 unknown
    uint32_t baud = 0;         // serial: the line speed to set
    std::string name;          // product name, when known
};

// The service's working directory's settings file: $ZTBOARD_WORKDIR or the
// installed working directory, then "Config/config.xml".
std::string DefaultConfigPath();

// The first attached board that the service would take: the built-in boards,
// then the "Board<n>" rows of the settings file at configPath (when it
// exists), matched against the hidraw and tty nodes of USB devices. Camera
// rows are passed over (a camera has no reports to record). False, with the
// reason in *pWhy, when none is attached.
bool FindKnownBoard(const std::string& configPath, Source* pOut, std::string* pWhy);

// Line speeds a serial line can be set to.
bool IsSupportedBaud(uint32_t baud);

// Statistics of one recording.
struct Stats {
    size_t chunks = 0;   // reports, or serial reads
    size_t bytes = 0;
    double seconds = 0;  // time of the last one
    std::string end;     // why the recording ended: "stopped", "board gone", ...
};

// Records from an open node until *pStop becomes non-zero (a signal handler
// sets it) or the board goes away, writing each report or chunk to out and
// flushing it at once. The header is written first. False when the node
// cannot be read at all (the reason in *pWhy); the recording is complete
// either way.
// Whether an open node is a hidraw node (it has a report descriptor); false
// with the reason.
bool IsHidrawNode(int fd, std::string* pWhy);
bool RecordHid(int fd, const Source& src, FILE* out, const volatile sig_atomic_t* pStop,
               Stats* pStats, std::string* pWhy);
bool RecordSerial(int fd, const Source& src, FILE* out, const volatile sig_atomic_t* pStop,
                  Stats* pStats, std::string* pWhy);

// Puts a tty into raw mode at a speed (0: keep the speed), 8 data bits, no
// parity, receiver on, modem lines ignored: the line as the service sets it.
// *pSaved gets the settings before, to be put back when done. False with
// the reason.
bool SetupLine(int fd, uint32_t baud, struct termios* pSaved, std::string* pWhy);

// A serial capture as written by RecordSerial.
struct SerialChunk {
    uint64_t usec = 0;
    Bytes data;
};
struct SerialRecording {
    std::string name;
    uint32_t vendor = 0, product = 0;
    uint32_t baud = 0;
    std::vector<SerialChunk> chunks;
};
bool ParseSerialRecording(const std::string& text, SerialRecording* pOut, std::string* pError);

} // namespace rec
} // namespace zt
