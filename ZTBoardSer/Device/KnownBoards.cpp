/*
 * Builds the watcher's board table. ZTBuiltinBoards returns fixed rows, and ZTReadBoardRows walks
 * Board0, Board1 and so on in section Global, handing each element's attributes to
 * ZTParseBoardRow. That function checks the ids, the device type, the line speed and the board
 * code in that order, and stops at the first failure with a one-sentence reason. Rows read from
 * the file always get a point count of 0.
 */
#include "KnownBoards.h"

#include <tinyxml2.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ConfigXML.h"
#include "Work/BoardTypes.h"

namespace {

// Only the ids, the two type codes and the point count are set here; ZTParseBoardRow sets the baud
// rate afterwards.
KnownBoard Row(uint32_t vendor, uint32_t product, uint32_t devType, uint32_t code, int points)
{
    KnownBoard b;
    b.info.nVendorID = vendor;
    b.info.nProductID = product;
    b.info.nDevType = devType;
    b.info.nBoardType = code;
    b.nPointCount = points;
    return b;
}

// Hexadecimal as lsusb prints it: 1-4 digits, any case, no prefix.
bool ParseHexId(const char* s, uint32_t* pOut)
{
    // A null attribute counts as length 0 and fails. Example: "1a2B" gives 0x1A2B, "0x12" fails
    // because x is no hex digit, and "12345" is too long.
    size_t n = s ? strlen(s) : 0;
    if (n < 1 || n > 4)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!isxdigit((unsigned char)s[i]))
            return false;
    *pOut = (uint32_t)strtoul(s, nullptr, 16);
    return true;
}

bool ParseDecimal(const char* s, long* pOut)
{
    // Only bare digits pass, so a sign, a space or an empty string fails, and no negative value
    // ever reaches the range checks.
    if (!s || !*s)
        return false;
    for (const char* p = s; *p; ++p)
        if (!isdigit((unsigned char)*p))
            return false;
    errno = 0;
    long v = strtol(s, nullptr, 10);
    // errno catches values beyond long's range, and the INT_MAX bound keeps the later cast to int
    // exact. Example: "99999999999" fails by errno with a 32-bit long and by INT_MAX with a 64-bit
    // one.
    if (errno || v > INT_MAX)
        return false;
    *pOut = v;
    return true;
}

// Always returns false, so a check can end with return Fail(...).
bool Fail(std::string* pWhy, const std::string& why)
{
    *pWhy = why;
    return false;
}

std::string Quoted(const char* s)
{
    // A missing attribute reads as the word missing, and a present one appears in quotes, so an
    // empty value shows as a pair of quotes.
    return s ? "\"" + std::string(s) + "\"" : std::string("missing");
}

bool CheckCode(long devType, long code, std::string* pWhy)
{
    // Codes 17 and 18 must match camera rows in both directions: a camera row needs one of them,
    // and no other row may use them.
    if (devType == DEVTYPE_CAMERA && code != 17 && code != 18)
        return Fail(pWhy, "a camera row needs boardtype 17 or 18");
    if (devType != DEVTYPE_CAMERA && (code == 17 || code == 18))
        return Fail(pWhy, "boardtype " + std::to_string(code) + " is a camera board (devtype 3)");
    // Provisional codes pass without a worker class, because DetectBoardType replaces them once
    // the board answers.
    if (!ZTHasWorkerClass((int)code) && !ZTIsProvisional((int)code))
        return Fail(pWhy, "boardtype " + std::to_string(code) + " has no worker class");
    return true;
}

} // namespace

std::vector<KnownBoard> ZTBuiltinBoards()
{
    return {
        Row(0x1314, 0x1104, DEVTYPE_HID, 12, 4),
        Row(0x1314, 0x1106, DEVTYPE_HID, 12, 6),
        Row(0x1314, 0x110A, DEVTYPE_HID, 14, 0),
        Row(0x1314, 0x1116, DEVTYPE_HID, 15, 0),
        Row(0x1314, 0x1136, DEVTYPE_HID, 13, 0),
    };
}

bool ZTParseBoardRow(const char* vid, const char* pid, const char* devtype, const char* boardtype,
                     const char* baud, KnownBoard* pOut, std::string* pWhy)
{
    uint32_t vendor = 0, product = 0;
    if (!ParseHexId(vid, &vendor))
        return Fail(pWhy, "vid " + Quoted(vid) + " is not 1-4 hexadecimal digits");
    if (!ParseHexId(pid, &product))
        return Fail(pWhy, "pid " + Quoted(pid) + " is not 1-4 hexadecimal digits");
    long devType = 0, code = 0, speed = 0;
    // The device type is checked first because the baud test depends on it. Example: devtype "2"
    // needs a baud such as "9600", while a HID or camera row ignores its baud attribute and is
    // stored with speed 0.
    if (!ParseDecimal(devtype, &devType) || devType < DEVTYPE_HID || devType > DEVTYPE_CAMERA)
        return Fail(pWhy, "devtype " + Quoted(devtype) + " is not 1, 2 or 3");
    if (devType == DEVTYPE_COM && (!ParseDecimal(baud, &speed) || speed <= 0))
        return Fail(pWhy, "a serial row needs a baud above 0, not " + Quoted(baud));
    if (!ParseDecimal(boardtype, &code))
        return Fail(pWhy, "boardtype " + Quoted(boardtype) + " is not a number");
    if (!CheckCode(devType, code, pWhy))
        return false;
    *pOut = Row(vendor, product, (uint32_t)devType, (uint32_t)code, 0);
    pOut->info.nBaudRate = devType == DEVTYPE_COM ? (uint32_t)speed : 0;
    return true;
}

std::vector<KnownBoard> ZTReadBoardRows(const CConfigXML& cfg)
{
    std::vector<KnownBoard> rows;
    for (int i = 0; i < kMaxBoardRows; ++i) {
        std::string name = "Board" + std::to_string(i);
        const tinyxml2::XMLElement* e = cfg.FindElement("Global", name.c_str());
        // Reading stops at the first missing index, so Board0, Board1 and Board3 yield only the
        // first two. A malformed row is skipped without ending the walk.
        if (!e)
            break;
        KnownBoard b;
        std::string why;
        if (!ZTParseBoardRow(e->Attribute("vid"), e->Attribute("pid"), e->Attribute("devtype"),
                             e->Attribute("boardtype"), e->Attribute("baud"), &b, &why)) {
            ZTPrintLine("**ZTLog**%s skipped: %s", name.c_str(), why.c_str());
            continue;
        }
        // Ids print as four hexadecimal digits, the lsusb form that ParseHexId accepts.
        ZTPrintLine("**ZTLog**%s: %04x:%04x devtype %u boardtype %u baud %u", name.c_str(),
                    b.info.nVendorID, b.info.nProductID, b.info.nDevType, b.info.nBoardType,
                    b.info.nBaudRate);
        rows.push_back(b);
    }
    return rows;
}
