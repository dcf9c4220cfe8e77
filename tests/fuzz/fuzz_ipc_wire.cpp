// The IPC server's message parser on arbitrary byte streams, cut into
// arbitrary pieces as the network may deliver them.
//
// Input: one byte that seeds the piece sizes, then the stream. The stream is
// parsed twice: one byte at a time, and in pieces of 1 to 4096 bytes (the
// server's read size). Both must yield the same messages and the same end,
// no piece may overflow the parser's buffer, and no message may carry more
// than the limits allow.
#include <string>
#include <vector>

#include "Comm/IPCWire.h"
#include "FuzzSupport.h"

namespace {

struct Outcome {
    std::vector<ztipc::Message> messages;
    bool bTooLarge = false;
};

bool Same(const ztipc::Message& a, const ztipc::Message& b)
{
    return a.code == b.code && a.text == b.text && a.format == b.format && a.data == b.data;
}

// Takes messages until the parser needs more; false once the stream is
// refused.
bool Drain(ztipc::CIPCWireParser* p, Outcome* o)
{
    for (;;) {
        ztipc::Message m;
        ztipc::CIPCWireParser::Result r = p->Next(&m);
        if (r == ztipc::CIPCWireParser::NEED_MORE)
            return true;
        if (r == ztipc::CIPCWireParser::TOO_LARGE) {
            o->bTooLarge = true;
            ZT_FUZZ_CHECK(p->RefusedLength() > ztipc::kMaxData || p->RefusedLength() > ztipc::kMaxString,
                          "refused a length of %u", p->RefusedLength());
            return false;
        }
        ZT_FUZZ_CHECK(m.text.size() <= ztipc::kMaxString && m.data.size() <= ztipc::kMaxData,
                      "message of %zu/%zu bytes", m.text.size(), m.data.size());
        if (m.code == ztipc::IPC_ADVISE) {
            std::string again = ztipc::EncodeAdvise(m.text, m.data.data(), m.data.size(), m.format);
            ztipc::CIPCWireParser q;
            ztipc::Message back;
            ZT_FUZZ_CHECK(q.Feed(again.data(), again.size()) &&
                              q.Next(&back) == ztipc::CIPCWireParser::MESSAGE && Same(back, m) &&
                              q.Buffered() == 0,
                          "an advise does not read back as itself");
        }
        o->messages.push_back(std::move(m));
        ZT_FUZZ_CHECK(o->messages.size() <= 1u << 20, "too many messages");
    }
}

Outcome Parse(const std::string& stream, uint8_t seed, bool bBytewise)
{
    Outcome o;
    ztipc::CIPCWireParser p;
    uint32_t state = seed * 2654435761u + 1;
    size_t at = 0;
    while (at < stream.size()) {
        size_t n = 1;
        if (!bBytewise) {
            state = state * 1103515245u + 12345u;
            n = 1 + (state >> 8) % (seed & 1 ? 4096 : 17);
        }
        if (n > stream.size() - at)
            n = stream.size() - at;
        ZT_FUZZ_CHECK(p.Feed(stream.data() + at, n), "a piece of %zu bytes overflowed with %zu buffered", n,
                      p.Buffered());
        at += n;
        if (!Drain(&p, &o))
            return o;
        ZT_FUZZ_CHECK(p.Buffered() < ztipc::kMaxBuffered, "%zu bytes buffered", p.Buffered());
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ztfuzz::QuietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t seed = data[0];
    std::string stream((const char*)data + 1, size - 1);
    Outcome whole = Parse(stream, seed, true);
    Outcome pieces = Parse(stream, seed, false);
    ZT_FUZZ_CHECK(whole.bTooLarge == pieces.bTooLarge, "the pieces changed the end of the stream");
    ZT_FUZZ_CHECK(whole.messages.size() == pieces.messages.size(), "%zu messages against %zu",
                  whole.messages.size(), pieces.messages.size());
    for (size_t i = 0; i < whole.messages.size(); ++i)
        ZT_FUZZ_CHECK(Same(whole.messages[i], pieces.messages[i]), "message %zu differs", i);
    return 0;
}
