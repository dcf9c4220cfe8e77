// The tools' conversation protocol as the framework's own IPC clients speak
// it over TCP: a code byte, then per code strings (little-endian 32-bit
// length and UTF-8 bytes), a format byte and data (32-bit size and bytes).
//
// The parser takes bytes as they arrive and hands out only complete
// messages; every length is checked against a small maximum as soon as it
// is known, so an announced length costs nothing before it is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ztipc {

enum Code {
    IPC_EXECUTE = 1,
    IPC_REQUEST = 2,
    IPC_POKE = 3,
    IPC_ADVISE_START = 4,
    IPC_ADVISE_REQUEST = 5,
    IPC_ADVISE = 6,
    IPC_ADVISE_STOP = 7,
    IPC_REQUEST_REPLY = 8,
    IPC_FAIL = 9,
    IPC_CONNECT = 10,
    IPC_DISCONNECT = 11,
};

// Topics, items and data of the tools are a few bytes; anything longer is
// not one of them.
const uint32_t kMaxString = 4096;
const uint32_t kMaxData = 4096;
// Bytes a connection may have received but not yet had parsed.
const size_t kMaxBuffered = 2 * (kMaxString + kMaxData) + 64;

struct Message {
    int code = 0;
    std::string text; // topic or item
    int format = 0;
    std::string data;
};

class CIPCWireParser {
public:
    enum Result { NEED_MORE, MESSAGE, TOO_LARGE };

    // Keeps the bytes; false (and nothing kept) when that would exceed
    // kMaxBuffered.
    bool Feed(const void* p, size_t n);
    // The next complete message, if the bytes hold one. After TOO_LARGE the
    // stream cannot be followed any more and the parser stays in that state.
    Result Next(Message* pOut);
    // Bytes of a message begun but not complete.
    size_t Buffered() const { return m_buf.size() - m_pos; }
    // What TOO_LARGE was about, for the diagnostic line.
    uint32_t RefusedLength() const { return m_nRefused; }

private:
    std::string m_buf;
    size_t m_pos = 0;
    bool m_bBroken = false;
    uint32_t m_nRefused = 0;
};

// Encoders for what the server sends.
std::string EncodeCode(int code);
std::string EncodeAdvise(const std::string& item, const void* data, size_t size, int format);

} // namespace ztipc
