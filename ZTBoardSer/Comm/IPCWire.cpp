/*
 * Turns one connection's byte stream into messages and builds the two kinds of message the server
 * sends. Next walks a CCursor from the first unconsumed byte. The layout chosen from the code
 * decides which of text, format byte and data follow, and only a complete message moves the read
 * position. Feed drops consumed bytes before appending, so the buffer limit counts unparsed bytes
 * only.
 */
#include "IPCWire.h"

#include <cstring>

namespace ztipc {

namespace {

// Walks a message from its start; every step fails when the bytes run out.
class CCursor {
public:
    CCursor(const std::string& buf, size_t at) : m_buf(buf), m_at(at) {}
    bool Byte(int* p)
    {
        if (m_at >= m_buf.size())
            return false;
        *p = (unsigned char)m_buf[m_at++];
        return true;
    }
    bool U32(uint32_t* p)
    {
        // m_at never passes the size, so the subtraction cannot wrap.
        if (m_buf.size() - m_at < 4)
            return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= (uint32_t)(unsigned char)m_buf[m_at + i] << (8 * i);
        m_at += 4;
        *p = v;
        return true;
    }
    // A length-prefixed run of bytes. *pTooLong is set when the length
    // exceeds nMax, whether or not the bytes are there.
    bool Counted(std::string* p, uint32_t nMax, bool* pTooLong, uint32_t* pLen)
    {
        uint32_t n = 0;
        if (!U32(&n))
            return false;
        *pLen = n;
        if (n > nMax) {
            *pTooLong = true;
            return false;
        }
        if (m_buf.size() - m_at < n)
            return false;
        p->assign(m_buf, m_at, n);
        m_at += n;
        return true;
    }
    size_t At() const { return m_at; }

private:
    const std::string& m_buf;
    size_t m_at;
};

enum Layout { CODE_ONLY, TEXT, TEXT_FORMAT, TEXT_FORMAT_DATA, FORMAT_DATA };

// Example: IPC_CONNECT with topic "Orient" is TEXT, so 1 code byte, 4 length bytes and 6 text
// bytes make 11 in all. A code not listed is the code byte alone.
Layout LayoutOf(int code)
{
    switch (code) {
    case IPC_CONNECT:
    case IPC_ADVISE_START:
    case IPC_ADVISE_STOP:
        return TEXT;
    case IPC_REQUEST:
        return TEXT_FORMAT;
    case IPC_POKE:
    case IPC_ADVISE:
        return TEXT_FORMAT_DATA;
    case IPC_EXECUTE:
        return FORMAT_DATA;
    default:
        return CODE_ONLY;
    }
}

void PutLE32(std::string* s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s->push_back((char)((v >> (8 * i)) & 0xFF));
}

} // namespace

bool CIPCWireParser::Feed(const void* p, size_t n)
{
    if (m_pos > 0) {
        m_buf.erase(0, m_pos);
        m_pos = 0;
    }
    if (m_buf.size() + n > kMaxBuffered)
        return false;
    m_buf.append((const char*)p, n);
    return true;
}

CIPCWireParser::Result CIPCWireParser::Next(Message* pOut)
{
    if (m_bBroken)
        return TOO_LARGE;
    // Each call parses again from the message's first byte; NEED_MORE leaves m_pos where it was.
    CCursor c(m_buf, m_pos);
    Message m;
    bool bTooLong = false;
    uint32_t nLen = 0;
    if (!c.Byte(&m.code))
        return NEED_MORE;
    Layout layout = LayoutOf(m.code);
    bool ok = true;
    if (layout == TEXT || layout == TEXT_FORMAT || layout == TEXT_FORMAT_DATA)
        ok = c.Counted(&m.text, kMaxString, &bTooLong, &nLen);
    if (ok && layout != CODE_ONLY && layout != TEXT)
        ok = c.Byte(&m.format);
    if (ok && (layout == TEXT_FORMAT_DATA || layout == FORMAT_DATA))
        ok = c.Counted(&m.data, kMaxData, &bTooLong, &nLen);
    // Checked before ok, because Counted returns false for a refused length as well, and that must
    // not read as missing bytes.
    if (bTooLong) {
        m_bBroken = true;
        m_nRefused = nLen;
        return TOO_LARGE;
    }
    if (!ok)
        return NEED_MORE;
    m_pos = c.At();
    *pOut = std::move(m);
    return MESSAGE;
}

std::string EncodeCode(int code)
{
    return std::string(1, (char)code);
}

// Example: item "x" with 4 data bytes gives 1+4+1+1+4+4 = 15 bytes.
std::string EncodeAdvise(const std::string& item, const void* data, size_t size, int format)
{
    std::string s = EncodeCode(IPC_ADVISE);
    PutLE32(&s, (uint32_t)item.size());
    s += item;
    s.push_back((char)format);
    PutLE32(&s, (uint32_t)size);
    s.append((const char*)data, size);
    return s;
}

} // namespace ztipc
