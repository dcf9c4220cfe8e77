/*
 * Finds the board to record by matching udev's hidraw and tty nodes against the known-board table.
 * It then writes a header and one timed text line per read until a stop flag is set or the board
 * ends, and it can parse the serial form back. KnownTable builds the rows that FindKnownBoard
 * passes to ScanSubsystem, which tries hidraw first. The caller checks the node with IsHidrawNode
 * or SetupLine before calling RecordHid or RecordSerial, and both of these end in RecordLoop.
 * ParseSerialRecording reads the N:, I:, B: and S: lines that RecordSerial writes.
 */
#include "Recorder.h"

#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "ConfigXML.h"
#include "Device/KnownBoards.h"
#include "DeviceCom.h"

namespace zt {
namespace rec {

namespace {

// How long one wait for data lasts: a stop request is seen within this.
const int kPollMs = 200;
// Larger than any report or serial chunk a board sends.
const size_t kReadBuffer = 4096;

// ------------------------------------------------------------ known boards

std::vector<KnownBoard> KnownTable(const std::string& configPath)
{
    // Built-in rows come first, so FindRow, which takes the first match, prefers them over
    // settings-file rows with the same ids.
    std::vector<KnownBoard> rows = ZTBuiltinBoards();
    // A missing or unreadable file is not an error: the built-in rows alone are returned.
    if (access(configPath.c_str(), R_OK) != 0) {
        fprintf(stderr, "ztrecord: no settings file %s: built-in boards only\n", configPath.c_str());
        return rows;
    }
    CConfigXML cfg;
    if (cfg.Load(configPath.c_str())) {
        std::vector<KnownBoard> extra = ZTReadBoardRows(cfg);
        rows.insert(rows.end(), extra.begin(), extra.end());
    } else {
        fprintf(stderr, "ztrecord: %s cannot be read: built-in boards only\n", configPath.c_str());
    }
    return rows;
}

// The first row with these ids, as the service's watcher looks it up.
const KnownBoard* FindRow(const std::vector<KnownBoard>& rows, uint32_t vendor, uint32_t product)
{
    // A linear scan: a later row with the same ids is never reached.
    for (const KnownBoard& b : rows)
        if (b.info.nVendorID == vendor && b.info.nProductID == product)
            return &b;
    return nullptr;
}

// Looks through the nodes of one subsystem for a known board of the device
// type that such a node serves.
bool ScanSubsystem(struct udev* udev, const char* subsystem, uint32_t devType,
                   const std::vector<KnownBoard>& rows, Source* pOut)
{
    struct udev_enumerate* en = udev_enumerate_new(udev);
    if (!en)
        return false;
    // Only the nodes present at scan time are listed; a board plugged in later is not seen by this
    // call.
    udev_enumerate_add_match_subsystem(en, subsystem);
    udev_enumerate_scan_devices(en);
    bool found = false;
    // The loop stops at the first match, so with two known boards attached, the one udev lists
    // first is taken.
    for (struct udev_list_entry* e = udev_enumerate_get_list_entry(en); e && !found;
         e = udev_list_entry_get_next(e)) {
        struct udev_device* dev = udev_device_new_from_syspath(udev, udev_list_entry_get_name(e));
        if (!dev)
            continue;
        // The owning USB device carries the ids; a node with no such parent leaves v and p null
        // and is skipped.
        struct udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device");
        const char* v = usb ? udev_device_get_sysattr_value(usb, "idVendor") : nullptr;
        const char* p = usb ? udev_device_get_sysattr_value(usb, "idProduct") : nullptr;
        const char* node = udev_device_get_devnode(dev);
        // Sysfs ids are hex text without a prefix, e.g. "1a2b" parses to 0x1a2b.
        const KnownBoard* row =
            v && p && node ? FindRow(rows, (uint32_t)strtoul(v, nullptr, 16), (uint32_t)strtoul(p, nullptr, 16))
                           : nullptr;
        // A row of another device type is passed over even when the ids match, so a serial row
        // never claims a hidraw node, nor the other way round.
        if (row && row->info.nDevType == devType) {
            pOut->kind = devType == DEVTYPE_COM ? SourceKind::Serial : SourceKind::Hid;
            pOut->node = node;
            pOut->vendor = row->info.nVendorID;
            pOut->product = row->info.nProductID;
            pOut->boardType = (int)row->info.nBoardType;
            pOut->baud = row->info.nBaudRate;
            // usb is non-null here, since a row is found only when the ids were read from it.
            const char* name = udev_device_get_sysattr_value(usb, "product");
            pOut->name = name ? name : "";
            found = true;
        }
        // dev is released on every pass, match or not; the node text was already copied into the
        // std::string pOut->node.
        udev_device_unref(dev);
    }
    udev_enumerate_unref(en);
    return found;
}

// ------------------------------------------------------------ writing

struct Clock {
    // first is meaningful only once started is set; Stamp sets both on its first call.
    bool started = false;
    struct timespec first = {0, 0};

    // Microseconds since the first call.
    uint64_t Stamp()
    {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (!started) {
            first = now;
            started = true;
        }
        // E.g. first = 5 s 900000000 ns and now = 7 s 100000000 ns: 2*1000000 + (-800000000)/1000
        // = 1200000 us; a negative nanosecond difference is absorbed by the seconds term.
        int64_t us = (int64_t)(now.tv_sec - first.tv_sec) * 1000000 + (now.tv_nsec - first.tv_nsec) / 1000;
        // The clamp keeps a negative difference from wrapping in the unsigned result.
        return us < 0 ? 0 : (uint64_t)us;
    }
};

void WriteBytes(FILE* out, const uint8_t* p, size_t n)
{
    // Each byte is written as a space and two lowercase hex digits, the form ParseChunk reads
    // back.
    for (size_t i = 0; i < n; ++i)
        fprintf(out, " %02x", p[i]);
}

void WriteEvent(FILE* out, char kind, uint64_t us, const uint8_t* p, size_t n)
{
    // E.g. us = 1234567 with n = 5 gives "E: 000001.234567 5" followed by the bytes: seconds
    // padded to six digits, microseconds always six.
    fprintf(out, "%c: %06llu.%06llu %zu", kind, (unsigned long long)(us / 1000000),
            (unsigned long long)(us % 1000000), n);
    WriteBytes(out, p, n);
    fputc('\n', out);
    // Each line on its own: a recording ended by a kill is complete up to
    // its last report.
    fflush(out);
}

std::string OneLine(std::string s)
{
    // A line break inside a header value would start a new line of the recording; each one becomes
    // a space.
    for (char& c : s)
        if (c == '\n' || c == '\r')
            c = ' ';
    return s;
}

// What one wait for data found.
enum class Wait { Data, Nothing, Gone };

Wait WaitForData(int fd, const volatile sig_atomic_t* pStop)
{
    struct pollfd pfd = {fd, POLLIN, 0};
    // Waits at most kPollMs, so the caller's loop rechecks the stop flag at least that often.
    int r = poll(&pfd, 1, kPollMs);
    // A signal interrupting poll counts as Nothing, so the caller rechecks the stop flag instead
    // of ending.
    if (r < 0)
        return errno == EINTR ? Wait::Nothing : Wait::Gone;
    // Pending data is left unread once a stop is requested.
    if (r == 0 || *pStop)
        return Wait::Nothing;
    if (pfd.revents & POLLIN)
        return Wait::Data;
    return Wait::Gone;  // hang-up or error without data: unplugged
}

// The read loop of both forms: one line per read until a stop or the end of
// the board.
void RecordLoop(int fd, char kind, FILE* out, const volatile sig_atomic_t* pStop, Stats* pStats)
{
    // One Clock per recording, so the first chunk written is stamped 0.
    Clock clock;
    std::vector<uint8_t> buf(kReadBuffer);
    // Assumed until a read shows the board's end; a loop left through the stop flag keeps it.
    pStats->end = "stopped";
    while (!*pStop) {
        Wait w = WaitForData(fd, pStop);
        if (w == Wait::Nothing)
            continue;
        // Gone skips the read: n = -1 leads straight to the ending branch below.
        ssize_t n = w == Wait::Data ? read(fd, buf.data(), buf.size()) : -1;
        // An interrupted read, or one that found nothing on the non-blocking serial line, is
        // retried; this applies only after Data.
        if (n < 0 && (errno == EINTR || errno == EAGAIN) && w == Wait::Data)
            continue;
        // A read of 0 bytes after poll reported input is end of file, and is taken as the board
        // gone.
        if (n <= 0) {
            pStats->end = n < 0 ? std::string("board gone (") + strerror(errno) + ")" : "board gone";
            break;
        }
        uint64_t us = clock.Stamp();
        WriteEvent(out, kind, us, buf.data(), (size_t)n);
        ++pStats->chunks;
        pStats->bytes += (size_t)n;
        // seconds holds the time of the latest chunk, so a recording of one chunk reports 0.
        pStats->seconds = (double)us / 1e6;
    }
}

speed_t SpeedCode(uint32_t bps)
{
    static const struct {
        uint32_t bps;
        speed_t code;
    } table[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
                 {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
                 {230400, B230400}, {460800, B460800}, {921600, B921600}};
    // Only these exact rates map; any other value, e.g. 250000, gives B0, which IsSupportedBaud
    // and SetupLine treat as unsupported.
    for (const auto& e : table)
        if (e.bps == bps)
            return e.code;
    return B0;
}

} // namespace

std::string DefaultConfigPath()
{
    const char* env = getenv("ZTBOARD_WORKDIR");
    // An unset ZTBOARD_WORKDIR and an empty one both fall back to the built-in default directory.
    std::string dir = env && *env ? env : ZT_DEFAULT_WORKDIR;
    return dir + "/" + ZT_CONFIG_FILE;
}

bool FindKnownBoard(const std::string& configPath, Source* pOut, std::string* pWhy)
{
    // The table is rebuilt on every call; pOut is written only by a matching scan, so on failure
    // its fields are left as they were.
    std::vector<KnownBoard> rows = KnownTable(configPath);
    struct udev* udev = udev_new();
    if (!udev) {
        *pWhy = "udev is not available";
        return false;
    }
    // || short-circuits: tty nodes are scanned only when no hidraw node matched, so a HID board
    // wins over a serial one.
    bool found = ScanSubsystem(udev, "hidraw", DEVTYPE_HID, rows, pOut) ||
                 ScanSubsystem(udev, "tty", DEVTYPE_COM, rows, pOut);
    udev_unref(udev);
    if (!found)
        *pWhy = "no known board is attached (" + std::to_string(rows.size()) +
                " known: the built-in boards and the Board rows of " + configPath + ")";
    return found;
}

bool IsSupportedBaud(uint32_t baud) { return SpeedCode(baud) != B0; }

bool SetupLine(int fd, uint32_t baud, struct termios* pSaved, std::string* pWhy)
{
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0) {
        *pWhy = std::string("not a serial line: ") + strerror(errno);
        return false;
    }
    *pSaved = tio;
    cfmakeraw(&tio);
    // The service's own line settings, so that the board talks as it does
    // to the service.
    tio.c_cflag = (tcflag_t)CDeviceCom::LineFlags((unsigned int)tio.c_cflag);
    // Reads return what has arrived; the loop waits in poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    // baud 0 keeps the current speeds; a nonzero rate missing from the table is refused before the
    // line is touched.
    if (baud) {
        speed_t code = SpeedCode(baud);
        if (code == B0) {
            *pWhy = "unsupported line speed " + std::to_string(baud);
            return false;
        }
        cfsetispeed(&tio, code);
        cfsetospeed(&tio, code);
    }
    // TCSANOW applies the settings at once, without waiting for output to drain.
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        *pWhy = std::string("cannot set the line: ") + strerror(errno);
        return false;
    }
    return true;
}

bool IsHidrawNode(int fd, std::string* pWhy)
{
    int size = 0;
    // The size must fit 0..HID_MAX_DESCRIPTOR_SIZE, the capacity of the buffer that HIDIOCGRDESC
    // fills.
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) != 0 || size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        *pWhy = std::string("not a hidraw node (no report descriptor): ") + strerror(errno);
        return false;
    }
    return true;
}

bool RecordHid(int fd, const Source& src, FILE* out, const volatile sig_atomic_t* pStop,
               Stats* pStats, std::string* pWhy)
{
    int size = 0;
    struct hidraw_report_descriptor desc;
    memset(&desc, 0, sizeof desc);
    // The size is read again because IsHidrawNode keeps it local; HIDIOCGRDESC needs desc.size set
    // first.
    if (!IsHidrawNode(fd, pWhy) || ioctl(fd, HIDIOCGRDESCSIZE, &size) != 0)
        return false;
    desc.size = (uint32_t)size;
    if (ioctl(fd, HIDIOCGRDESC, &desc) != 0) {
        *pWhy = std::string("cannot read the report descriptor: ") + strerror(errno);
        return false;
    }
    struct hidraw_devinfo info;
    memset(&info, 0, sizeof info);
    // The Source's ids are the fallback when HIDIOCGRAWINFO fails; the kernel's values take
    // precedence when it succeeds.
    uint32_t bus = 3, vendor = src.vendor, product = src.product;
    if (ioctl(fd, HIDIOCGRAWINFO, &info) == 0) {
        bus = (uint32_t)info.bustype;
        // The struct holds the ids as signed 16-bit: going through uint16_t keeps 0xabcd (read as
        // -21555) from widening to 0xffffabcd.
        vendor = (uint16_t)info.vendor;
        product = (uint16_t)info.product;
    }
    char name[256] = {0}, phys[256] = {0};
    // The length sizeof - 1 keeps the last byte zero, so the name stays terminated; an empty
    // kernel name falls back to the Source name, which is empty for a node given by path.
    if (ioctl(fd, HIDIOCGRAWNAME(sizeof name - 1), name) < 0 || !name[0])
        snprintf(name, sizeof name, "%s", src.name.c_str());
    if (ioctl(fd, HIDIOCGRAWPHYS(sizeof phys - 1), phys) < 0)
        phys[0] = 0;

    // The header lines precede any E: line and are flushed before the loop, so a reader sees them
    // even if no report ever comes.
    fprintf(out, "# ztrecord of %s", src.node.c_str());
    if (src.boardType >= 0)
        fprintf(out, ", board type %d", src.boardType);
    fprintf(out, "\nN: %s\n", OneLine(name).c_str());
    if (phys[0])
        fprintf(out, "P: %s\n", OneLine(phys).c_str());
    fprintf(out, "I: %x %04x %04x\n", bus, vendor, product);
    fprintf(out, "R: %u", desc.size);
    WriteBytes(out, desc.value, desc.size);
    fputc('\n', out);
    fflush(out);
    // Returns true even when the board went away; that reason is left in pStats->end.
    RecordLoop(fd, 'E', out, pStop, pStats);
    return true;
}

bool RecordSerial(int fd, const Source& src, FILE* out, const volatile sig_atomic_t* pStop,
                  Stats* pStats, std::string* pWhy)
{
    // The line was checked and set up by SetupLine: nothing here can refuse.
    (void)pWhy;
    fprintf(out, "# ztrecord serial capture of %s", src.node.c_str());
    if (src.boardType >= 0)
        fprintf(out, ", board type %d", src.boardType);
    fprintf(out, "\n");
    if (!src.name.empty())
        fprintf(out, "N: %s\n", OneLine(src.name).c_str());
    // I: is written only when ids are known, i.e. for a board found in the table.
    if (src.vendor || src.product)
        fprintf(out, "I: 3 %04x %04x\n", src.vendor, src.product);
    // B: is always written, as 0 when the line kept its speed.
    fprintf(out, "B: %u\n", src.baud);
    fflush(out);
    RecordLoop(fd, 'S', out, pStop, pStats);
    return true;
}

// ------------------------------------------------------------ parsing

namespace {

bool ParseStamp(const std::string& stamp, uint64_t* pUs)
{
    size_t dot = stamp.find('.');
    // The stamp needs at least one digit, a dot, then one to six digits.
    if (dot == std::string::npos || dot == 0 || stamp.size() - dot - 1 < 1 || stamp.size() - dot - 1 > 6)
        return false;
    std::string sec = stamp.substr(0, dot), frac = stamp.substr(dot + 1);
    if (sec.find_first_not_of("0123456789") != std::string::npos ||
        frac.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // The fraction is right-padded, so "1.5" gives 1500000 us and "000002.004118" gives 2004118
    // us.
    frac.resize(6, '0');
    *pUs = strtoull(sec.c_str(), nullptr, 10) * 1000000ULL + strtoull(frac.c_str(), nullptr, 10);
    return true;
}

// The caller passes a fresh chunk, since the bytes are appended to pOut->data.
bool ParseChunk(std::istringstream& in, SerialChunk* pOut)
{
    std::string stamp;
    size_t len = 0;
    // A zero length is refused, so every chunk holds at least one byte.
    if (!(in >> stamp >> len) || !ParseStamp(stamp, &pOut->usec) || len == 0)
        return false;
    std::string tok;
    while (in >> tok) {
        char* end = nullptr;
        unsigned long v = strtoul(tok.c_str(), &end, 16);
        // Each token must be one or two hex digits with nothing after them: "1ff" and "g0" both
        // fail.
        if (!end || *end || v > 0xFF || tok.size() > 2)
            return false;
        pOut->data.push_back((uint8_t)v);
    }
    // The declared length must match the number of bytes, e.g. "3 aa 01" fails.
    return pOut->data.size() == len;
}

} // namespace

bool ParseSerialRecording(const std::string& text, SerialRecording* pOut, std::string* pError)
{
    // The text is parsed into a local copy, so pOut is written only when the whole text parses; on
    // failure pError names the line.
    SerialRecording rec;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // lineNo is captured by reference, so the message names the line being read when the failure
    // happened.
    auto fail = [&](const char* why) {
        *pError = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        // Blank lines and comments are skipped but still counted for messages.
        if (line.empty() || line[0] == '#')
            continue;
        if (line.size() < 2 || line[1] != ':')
            return fail("not a capture line");
        std::istringstream in(line.substr(2));
        switch (line[0]) {
        case 'N':
            // Skips the space after "N:"; the rest of the line, spaces included, is the name.
            rec.name = line.size() > 3 ? line.substr(3) : "";
            break;
        case 'I': {
            std::string bus, v, p;
            if (!(in >> bus >> v >> p))
                return fail("I: needs bus, vendor and product");
            // The bus field is read but not kept; ids are hex without checks, so a non-hex token
            // yields 0.
            rec.vendor = (uint32_t)strtoul(v.c_str(), nullptr, 16);
            rec.product = (uint32_t)strtoul(p.c_str(), nullptr, 16);
            break;
        }
        case 'B':
            if (!(in >> rec.baud))
                return fail("B: needs the line speed");
            break;
        case 'S': {
            SerialChunk c;
            if (!ParseChunk(in, &c))
                return fail("S: needs seconds.microseconds, a length and that many bytes");
            // Chunks keep their file order; their times are not checked to increase.
            rec.chunks.push_back(std::move(c));
            break;
        }
        // Any other kind, including the E: and R: lines of a HID recording, fails, so a HID
        // recording is never taken as a serial one.
        default:
            return fail("unknown line kind");
        }
    }
    *pOut = std::move(rec);
    return true;
}

} // namespace rec
} // namespace zt
