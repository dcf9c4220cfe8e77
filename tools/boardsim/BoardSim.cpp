/*
 * Simulates USB boards and cameras for tests inside a single umockdev testbed shared by the whole
 * process. ZTSimEnsurePreload re-executes the process under the umockdev preload so that the
 * testbed is seen at all. CBoardSim::Plug then writes a sysfs tree into the testbed: a USB device
 * and interface, followed by either HID and hidraw records or an optional tty. For HID it attaches
 * an ioctl handler whose read, write and ioctl callbacks serve a report queue, record writes and
 * features, and run a responder. A pseudo-terminal stands in as the node, and each queued report
 * rings one doorbell byte on it so that poll() wakes. Recordings are parsed from text and fed into
 * the same queue by a playback thread, and Unplug tears all of this down in reverse order.
 */
#include "BoardSim.h"

#include <umockdev.h>

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace zt {
namespace sim {

namespace {

// Library prepended to LD_PRELOAD. The check in ZTSimEnsurePreload looks for the name without its
// version suffix, so any version already preloaded is accepted.
const char kPreload[] = "libumockdev-preload.so.0";

// The testbed of this process. One per process: each testbed costs
// descriptors that umockdev never gives back, and every simulated device
// of the process must be visible in the same /sys.
UMockdevTestbed* Bed()
{
    static std::once_flag once;
    static UMockdevTestbed* bed = nullptr;
    // call_once makes creation race-free when the first plugs come from several threads at once.
    // The testbed is never freed, so the pointer stays valid for the life of the process.
    std::call_once(once, [] { bed = umockdev_testbed_new(); });
    return bed;
}

// Serialises changes of the testbed's tree: devices of several simulators
// may be plugged from several threads.
std::mutex& BedLock()
{
    // Function-local static, so bed::Lock callers in other translation units get the same mutex
    // whatever the order of static initialisation.
    static std::mutex m;
    return m;
}

// Every plug gets fresh sysfs names and a fresh node number, so that a board
// plugged again never meets what is left of its previous self.
int NextSlot()
{
    static std::atomic<int> next{1};
    // The counter starts at 1 and increments atomically, so concurrent plugs get distinct slots.
    // The first plug becomes hidraw1 under usb1/1-1, the second hidraw2 under 1-2, and so on.
    return next++;
}

// Lower-case hex, two digits per byte, no separators: {0x06, 0xFF} gives "06ff". It is used for
// the H: report_descriptor line.
std::string Hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size(); ++i) {
        snprintf(buf, sizeof buf, "%02x", b[i]);
        s += buf;
    }
    return s;
}

// A vendor-defined descriptor with 64-byte input, output and feature
// reports: enough for hidapi and for boards that number no reports.
Bytes DefaultDescriptor()
{
    return {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
            0x75, 0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01,
            0x91, 0x02, 0x95, 0x40, 0x09, 0x01, 0xB1, 0x02, 0xC0};
}

// A newline would end an attribute line of the umockdev text early and begin a bogus record.
// Replacing newlines with spaces keeps each value on its own line: "Pad\nPro" becomes "Pad Pro".
std::string SysfsSafe(const std::string& s)
{
    std::string r = s;
    std::replace(r.begin(), r.end(), '\n', ' ');
    return r;
}

// BedLock is held only around the add itself; the error is printed and the GError freed after the
// lock is released. Returns false when umockdev rejects the text.
bool AddFromString(const std::string& text)
{
    GError* err = nullptr;
    bool ok;
    {
        std::lock_guard<std::mutex> guard(BedLock());
        ok = umockdev_testbed_add_from_string(Bed(), text.c_str(), &err);
    }
    if (!ok) {
        fprintf(stderr, "boardsim: cannot add device: %s\n", err ? err->message : "?");
        if (err)
            g_error_free(err);
    }
    return ok;
}

// Removal as the kernel does it: "remove" for every device deepest first,
// then the devices themselves deepest first (removing only the parent
// would leave links behind that break a later plug).
void RemoveDevices(const std::vector<std::string>& deepestFirst)
{
    // Both loops run under one hold of the lock, so no other plug can slip in between the remove
    // events and the removals.
    std::lock_guard<std::mutex> guard(BedLock());
    for (const auto& sys : deepestFirst)
        umockdev_testbed_uevent(Bed(), sys.c_str(), "remove");
    for (const auto& sys : deepestFirst)
        umockdev_testbed_remove_device(Bed(), sys.c_str());
}

std::string RootDir()
{
    // The returned string is newly allocated and must be released with g_free. A null result
    // becomes an empty string.
    gchar* root = umockdev_testbed_get_root_dir(Bed());
    std::string s = root ? root : "";
    g_free(root);
    return s;
}

// Wait helper: cond.wait_for with a predicate and a millisecond budget.
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, int ms, Pred pred)
{
    // A negative budget becomes zero, so the predicate is checked once and the call returns at
    // once.
    return cv.wait_for(lk, std::chrono::milliseconds(ms < 0 ? 0 : ms), pred);
}

} // namespace

// ---------------------------------------------------------------- recordings

static bool ParseBytes(std::istringstream& in, size_t count, Bytes* out)
{
    // Reads exactly count hex tokens of at most 0xFF each. It fails when a token is not fully hex,
    // when fewer than count tokens exist, or when any token follows them. For count 2, "0a ff"
    // passes while "0a ff 01" and "0a" fail; count 0 with nothing left passes.
    out->clear();
    std::string tok;
    while (out->size() < count && in >> tok) {
        char* end = nullptr;
        unsigned long v = strtoul(tok.c_str(), &end, 16);
        if (!end || *end || v > 0xFF)
            return false;
        out->push_back((uint8_t)v);
    }
    return out->size() == count && !(in >> tok);
}

// Parses the line-based recorder text, where each line is a kind letter, a colon, and arguments.
// On failure it returns false with "line N: reason" in pError and leaves *pOut untouched. On
// success the whole HidRecording is moved into *pOut.
bool ParseHidRecording(const std::string& text, HidRecording* pOut, std::string* pError)
{
    HidRecording rec;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    int device = -1;
    auto fail = [&](const char* why) {
        if (pError)
            *pError = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        // Accepts CRLF files by dropping the carriage return before any other check.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Every line that is neither blank nor a comment must have the form "K:"; a line such as
        // "XY" fails here.
        if (line.size() < 2 || line[1] != ':')
            return fail("not a recorder line");
        char kind = line[0];
        std::string rest = line.size() > 2 ? line.substr(2) : "";
        // Leading spaces after the colon are stripped, so "N:  Pad" and "N:Pad" give the same
        // name.
        size_t first = rest.find_first_not_of(' ');
        rest = first == std::string::npos ? "" : rest.substr(first);
        std::istringstream in(rest);
        // The first D line fixes the device index. A later D line with another index ends parsing
        // successfully, keeping everything read so far. Lines before any D line are accepted as
        // they stand.
        if (kind == 'D') {
            int d = -1;
            if (!(in >> d))
                return fail("bad device index");
            if (device < 0)
                device = d;
            else if (d != device)
                break;  // only the first device of a capture is played
            continue;
        }
        switch (kind) {
        case 'N':
            // The name is the rest of the line, inner spaces included.
            rec.name = rest;
            break;
        case 'P':
            break;
        case 'I': {
            std::string b, v, p;
            if (!(in >> b >> v >> p))
                return fail("I: needs bus, vendor and product");
            // Values are read as hex without validation, so a token that is not hex yields 0.
            rec.bus = (uint32_t)strtoul(b.c_str(), nullptr, 16);
            rec.vendor = (uint32_t)strtoul(v.c_str(), nullptr, 16);
            rec.product = (uint32_t)strtoul(p.c_str(), nullptr, 16);
            break;
        }
        case 'R': {
            size_t len = 0;
            // The declared length must equal the number of bytes that follow, or the line fails.
            if (!(in >> len) || !ParseBytes(in, len, &rec.descriptor))
                return fail("R: length does not match its bytes");
            break;
        }
        case 'E': {
            std::string stamp;
            size_t len = 0;
            if (!(in >> stamp >> len))
                return fail("E: needs a time and a length");
            // The timestamp must be whole seconds, a dot, and 1 to 6 fraction digits.
            size_t dot = stamp.find('.');
            char* end = nullptr;
            unsigned long long sec = strtoull(stamp.c_str(), &end, 10);
            // strtoull must stop exactly at the dot. "12.5" passes; ".5" (no digits) and "12x.5"
            // fail.
            if (end == stamp.c_str() || dot == std::string::npos || end != stamp.c_str() + dot)
                return fail("E: time is not seconds.microseconds");
            std::string frac = stamp.substr(dot + 1);
            if (frac.empty() || frac.size() > 6 ||
                frac.find_first_not_of("0123456789") != std::string::npos)
                return fail("E: time is not seconds.microseconds");
            // The fraction is right-padded to microseconds, so "12.5" becomes 12,500,000 µs and
            // "12.000123" becomes 12,000,123 µs.
            frac.resize(6, '0');
            HidEvent ev;
            ev.usec = sec * 1000000ULL + strtoull(frac.c_str(), nullptr, 10);
            if (!ParseBytes(in, len, &ev.data))
                return fail("E: length does not match its bytes");
            // Playback pushes event data straight into the queue, so an empty report is refused
            // here, just as QueueReport drops empty reports.
            if (ev.data.empty())
                return fail("E: empty report");
            rec.events.push_back(std::move(ev));
            break;
        }
        default:
            return fail("unknown line kind");
        }
    }
    *pOut = std::move(rec);
    return true;
}

bool LoadHidRecording(const std::string& path, HidRecording* pOut, std::string* pError)
{
    // Reads the whole file into memory and parses it as one string. Only an unopenable file is
    // reported with its path; parse errors carry line numbers.
    std::ifstream f(path);
    if (!f) {
        if (pError)
            *pError = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return ParseHidRecording(ss.str(), pOut, pError);
}

// ------------------------------------------------------------------ preload

void ZTSimEnsurePreload(int argc, char** argv)
{
    (void)argc;
    // Only the environment is looked at: asking umockdev whether it is in a
    // mock environment before a testbed exists caches the answer "no".
    const char* pre = getenv("LD_PRELOAD");
    // Already running under the preload, which is also true after the re-execution below, so the
    // process never re-executes twice.
    if (pre && strstr(pre, "libumockdev-preload")) {
        // The testbed must exist before anything of this process creates a
        // udev monitor, or the monitor never hears of simulated devices.
        Bed();
        return;
    }
    // Keeps any existing preload chain behind ours, joined with ':'.
    std::string value = kPreload;
    if (pre && *pre)
        value += std::string(":") + pre;
    setenv("LD_PRELOAD", value.c_str(), 1);
    // A testbed of its own: not one that a parent left in the environment.
    unsetenv("UMOCKDEV_DIR");
    // Re-runs this same binary with the same arguments in the new environment. execv returns only
    // on failure, and the process then exits with 127.
    execv("/proc/self/exe", argv);
    fprintf(stderr, "boardsim: cannot re-execute %s under the preload: %s\n", argv[0],
            strerror(errno));
    exit(127);
}

// -------------------------------------------------------------------- board

struct CBoardSim::Impl {
    // Everything below is shared between the caller's thread, umockdev's
    // handler thread and the playback thread: guarded by m_lock.
    mutable std::mutex m_lock;
    // Notified when a report is read, a write or feature is recorded, or playback ends. The Wait*
    // methods sleep on it.
    mutable std::condition_variable m_cv;
    // Reports waiting for the client's reads, oldest first. Each entry has one doorbell byte rung
    // for it.
    std::deque<Bytes> m_queue;
    // Every write the client made, in order, kept until ClearSent.
    std::vector<Bytes> m_sent;
    // Every buffer passed through HIDIOCSFEATURE, report id byte included.
    std::vector<Bytes> m_features;
    // Called for each write without m_lock held; its answers are queued as input reports.
    Responder m_responder;
    bool m_bPlugged = false;
    // While set, every read fails with EIO.
    bool m_bReadError = false;
    bool m_bPlaying = false;
    bool m_bStopPlay = false;

    // Written by Plug under m_lock; the handler thread copies them under
    // m_lock (a client of an earlier plug may still be calling).
    uint16_t m_vendor = 0, m_product = 0;
    std::string m_name;
    Bytes m_descriptor;
    // m_devnode is the path the client opens; its link in the testbed's /dev points at the pty
    // slave.
    std::string m_devnode, m_node;  // "/dev/hidraw7", "hidraw7"
    // Removal and non-"add" announcements walk this list reversed, deepest device first.
    std::vector<std::string> m_sysPaths;  // parents first, with "/sys"
    std::string m_ifacePath, m_usbPath;  // udev devpaths (no "/sys")
    // A write here appears on the slave, so a client polling the node sees it as readable while
    // reports are pending.
    int m_master = -1;  // doorbell: one byte per queued report
    int m_slave = -1;   // our own end of the node, to take doorbells back
    // Equals m_master for a plain plug with a tty, and -1 otherwise. It is never closed on its
    // own.
    int m_serialFd = -1;
    // Holds one reference, dropped in Unplug after the handler is detached.
    UMockdevIoctlBase* m_handler = nullptr;
    // Playback thread. It must be joined before it is destroyed, which StopPlayer does.
    std::thread m_player;

    bool MakePtyNode(const std::string& node, struct stat* pSt);
    bool PlugHid(const SimOptions& opt);
    bool PlugPlain(const SimOptions& opt);
    std::string UsbTree(int slot, const SimOptions& opt, std::string* pUsb, std::string* pIface);
    void Ring();
    void TakeDoorbell();
    void CloseFds();
    // Each callback holds its own reference to this object, released by
    // GLib only after the last emission that uses it has returned.
    // The callbacks of one plug: a client still holding the node of an
    // earlier plug is answered as unplugged, whatever this object holds now.
    struct Closure {
        // Keeps the Impl alive while GLib still holds this closure, even after the CBoardSim is
        // gone.
        std::shared_ptr<Impl> impl;
        // Plug count captured at Connect. Callbacks compare it with m_gen so that a client of an
        // earlier plug gets ENODEV.
        int gen;
    };
    void Connect(const char* signal, GCallback cb)
    {
        // m_self.lock() is valid because the constructor set m_self before any plug. GLib deletes
        // the Closure through the destroy notify once the signal is disconnected.
        g_signal_connect_data(m_handler, signal, cb, new Closure{m_self.lock(), m_gen},
                              [](gpointer p, GClosure*) { delete (Closure*)p; },
                              (GConnectFlags)0);
    }
    // Under m_lock: whether a callback of plug gen may act.
    bool Live(int gen) const { return m_bPlugged && gen == m_gen; }
    // Weak, so the Impl does not own itself. The closures take strong references from it.
    std::weak_ptr<Impl> m_self;
    // Incremented in Plug before PlugHid runs, so Connect captures the new number.
    int m_gen = 0;  // plug count; changed under m_lock
    void StopPlayer();

    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer self);
    static gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer self);
    static gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer self);
    gboolean HandleIoctl(UMockdevIoctlClient* c, int gen);
    gboolean HandleRead(UMockdevIoctlClient* c, int gen);
    gboolean HandleWrite(UMockdevIoctlClient* c, int gen);
};

// m_self can only be set after make_shared has produced the owning pointer.
CBoardSim::CBoardSim() : m_p(std::make_shared<Impl>()) { m_p->m_self = m_p; }

CBoardSim::~CBoardSim()
{
    Unplug();
    // Unplug returns early when nothing is plugged. This call joins a playback thread that ended
    // on its own, since destroying a joinable std::thread calls std::terminate.
    m_p->StopPlayer();
}

// Builds two umockdev records, the USB device and its interface, under a slot-based devpath. Each
// record is a P: line, E: and A: lines, and a blank line. The devpaths without "/sys" are returned
// through pUsb and pIface.
std::string CBoardSim::Impl::UsbTree(int slot, const SimOptions& opt, std::string* pUsb,
                                     std::string* pIface)
{
    char usb[128], iface[160];
    snprintf(usb, sizeof usb, "/devices/pci0000:00/0000:00:14.0/usb1/1-%d", slot);
    snprintf(iface, sizeof iface, "%s/1-%d:1.0", usb, slot);
    *pUsb = usb;
    *pIface = iface;
    char vp[64];
    // Vendor and product in unpadded hex: vendor 0x1234 with product 0xab gives "1234/ab/100".
    snprintf(vp, sizeof vp, "%x/%x/100", m_vendor, m_product);
    std::ostringstream t;
    char ids[64];
    snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\n", m_vendor, m_product);
    t << "P: " << usb << "\n"
      << "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
      << "E: PRODUCT=" << vp << "\n"
      << "E: BUSNUM=001\nE: DEVNUM=" << (100 + slot % 100) << "\n"
      << ids << "A: bcdDevice=0100\n"
      << "A: product=" << SysfsSafe(m_name) << "\n"
      << "A: manufacturer=" << SysfsSafe(opt.manufacturer) << "\n";
    if (!opt.serial.empty())
        t << "A: serial=" << SysfsSafe(opt.serial) << "\n";
    t << "A: busnum=1\nA: devnum=" << (100 + slot % 100) << "\n\n";
    // The class appears twice: decimal in INTERFACE (3 or 255) and as two hex digits in the
    // bInterfaceClass attribute ("03" or "ff").
    int cls = opt.hid ? 3 : 0xFF;
    t << "P: " << iface << "\n"
      << "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
      << "E: PRODUCT=" << vp << "\n"
      << "E: INTERFACE=" << cls << "/0/0\n"
      << "A: bInterfaceNumber=00\nA: bInterfaceClass=" << (opt.hid ? "03" : "ff") << "\n"
      << "A: bAlternateSetting= 0\nA: bNumEndpoints=02\n\n";
    return t.str();
}

// Opens a pty pair and links /dev/<node> in the testbed to the slave. *pSt receives the slave's
// stat, so the records carry the pts major and minor numbers. On failure any descriptors already
// opened stay open; Plug closes them through CloseFds.
bool CBoardSim::Impl::MakePtyNode(const std::string& node, struct stat* pSt)
{
    // The node is a pseudo-terminal of our own: poll() on it is real (the
    // preload does not intercept it), and closing our end at unplug hangs
    // it up, so that a reader wakes at once as after a real unplug.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        perror("boardsim: posix_openpt");
        return false;
    }
    const char* pts = ptsname(m_master);
    // Non-blocking, so TakeDoorbell returns EAGAIN rather than stalling a read callback when no
    // byte is pending.
    m_slave = pts ? open(pts, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (m_slave < 0 || fstat(m_slave, pSt) != 0) {
        perror("boardsim: open pts");
        return false;
    }
    struct termios tio;
    tcgetattr(m_slave, &tio);
    // Raw mode makes each single doorbell byte readable at once. In canonical mode the slave would
    // wait for a newline.
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);

    m_node = node;
    m_devnode = "/dev/" + node;
    std::string root = RootDir();
    // Fails harmlessly when the directory already exists.
    mkdir((root + "/dev").c_str(), 0755);
    std::string link = root + m_devnode;
    // Drops a stale link left under the same name.
    unlink(link.c_str());
    if (symlink(pts, link.c_str()) != 0) {
        perror("boardsim: symlink node");
        return false;
    }
    return true;
}

bool CBoardSim::Impl::PlugHid(const SimOptions& opt)
{
    int slot = NextSlot();
    {
        std::lock_guard<std::mutex> lk(m_lock);
        // Set under m_lock because the handler thread copies the descriptor from there.
        m_descriptor = opt.descriptor.empty() ? DefaultDescriptor() : opt.descriptor;
    }

    char node[32];
    snprintf(node, sizeof node, "hidraw%d", slot);
    struct stat st;
    if (!MakePtyNode(node, &st))
        return false;

    // The handler must be in place before the "add" event: a watcher may
    // open the node the moment it hears of it.
    m_handler = umockdev_ioctl_base_new();
    Connect("handle-ioctl", G_CALLBACK(OnIoctl));
    Connect("handle-read", G_CALLBACK(OnRead));
    Connect("handle-write", G_CALLBACK(OnWrite));
    GError* err = nullptr;
    if (!umockdev_testbed_attach_ioctl(Bed(), m_devnode.c_str(), m_handler, &err)) {
        fprintf(stderr, "boardsim: attach ioctl: %s\n", err ? err->message : "?");
        if (err)
            g_error_free(err);
        return false;
    }

    std::string usb, iface;
    std::string tree = UsbTree(slot, opt, &usb, &iface);
    char hidName[64], hidId[64];
    // Slot in four upper-case hex digits: slot 10 gives "0003:VVVV:PPPP.000A". HID_ID pads each id
    // to eight digits.
    snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", m_vendor, m_product, slot);
    snprintf(hidId, sizeof hidId, "0003:%08X:%08X", m_vendor, m_product);
    std::string hid = iface + "/" + hidName;
    std::string raw = hid + "/hidraw/" + m_node;
    std::ostringstream t;
    t << tree;
    t << "P: " << hid << "\n"
      << "E: SUBSYSTEM=hid\nE: DRIVER=hid-generic\n"
      << "E: HID_ID=" << hidId << "\n"
      << "E: HID_NAME=" << SysfsSafe(m_name) << "\n"
      << "E: HID_PHYS=usb-0000:00:14.0-" << slot << "/input0\n"
      << "E: HID_UNIQ=" << SysfsSafe(opt.serial) << "\n"
      << "E: MODALIAS=hid:b0003g0001v" << hidId + 5 << "\n"
      << "H: report_descriptor=" << Hex(m_descriptor) << "\n\n";
    t << "P: " << raw << "\n"
      << "E: SUBSYSTEM=hidraw\n"
      << "E: DEVNAME=" << m_devnode << "\n"
      << "E: MAJOR=" << major(st.st_rdev) << "\nE: MINOR=" << minor(st.st_rdev) << "\n"
      << "A: dev=" << major(st.st_rdev) << ":" << minor(st.st_rdev) << "\n"
      << "L: device=../../../" << hidName << "\n";
    if (!AddFromString(t.str()))
        return false;
    // Paths are recorded only after the testbed accepted the text, so Unplug removes only devices
    // that exist.
    m_usbPath = usb;
    m_ifacePath = iface;
    m_sysPaths = {"/sys" + usb, "/sys" + iface, "/sys" + hid, "/sys" + raw};
    return true;
}

// A USB device with no ioctl handler. With opt.tty set it also gets a tty whose other end the test
// drives through SerialFd.
bool CBoardSim::Impl::PlugPlain(const SimOptions& opt)
{
    int slot = NextSlot();
    std::string usb, iface;
    std::ostringstream t;
    t << UsbTree(slot, opt, &usb, &iface);
    m_usbPath = usb;
    m_ifacePath = iface;
    m_sysPaths = {"/sys" + usb, "/sys" + iface};
    if (!opt.tty.empty()) {
        // A serial bridge: its tty is a pseudo-terminal, which is what a
        // serial line is (a byte stream with line settings); line settings
        // and modem ioctls reach the real terminal.
        struct stat st;
        if (!MakePtyNode(opt.tty, &st))
            return false;
        // The test reads and writes the master end while the client opens the node, which is the
        // slave.
        m_serialFd = m_master;
        std::string tty = iface + "/" + opt.tty + "/tty/" + opt.tty;
        t << "P: " << tty << "\n"
          << "E: SUBSYSTEM=tty\nE: DEVNAME=" << m_devnode << "\n"
          << "E: MAJOR=" << major(st.st_rdev) << "\nE: MINOR=" << minor(st.st_rdev) << "\n"
          << "A: dev=" << major(st.st_rdev) << ":" << minor(st.st_rdev) << "\n\n";
        m_sysPaths.push_back("/sys" + tty);
    }
    return AddFromString(t.str());
}

bool CBoardSim::Plug(uint16_t vendor, uint16_t product, const std::string& name,
                     const SimOptions& options)
{
    // The testbed must exist before the records are added.
    Bed();
    {
        std::lock_guard<std::mutex> lk(m_p->m_lock);
        if (m_p->m_bPlugged)
            return false;
        // Reports left from an earlier plug never reach the new client.
        m_p->m_queue.clear();
        m_p->m_bReadError = false;
        // Bumped before PlugHid, so the new callbacks capture this plug's number.
        ++m_p->m_gen;
        m_p->m_vendor = vendor;
        m_p->m_product = product;
        m_p->m_name = name;
    }
    // m_bPlugged becomes true only after the whole plug succeeded. Until then, Live rejects
    // callbacks.
    bool ok = options.hid ? m_p->PlugHid(options) : m_p->PlugPlain(options);
    if (!ok)
        m_p->CloseFds();
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    m_p->m_bPlugged = ok;
    return ok;
}

// Teardown order: mark unplugged so callbacks answer ENODEV and playback stops; join the player;
// hang up the pty; emit remove events and remove the devices; detach the handler; unlink the node;
// close what is left. Returns false when nothing was plugged.
bool CBoardSim::Unplug()
{
    {
        std::lock_guard<std::mutex> lk(m_p->m_lock);
        if (!m_p->m_bPlugged)
            return false;
        m_p->m_bPlugged = false;
        m_p->m_queue.clear();
        m_p->m_bStopPlay = true;
        m_p->m_cv.notify_all();
    }
    // Joined outside m_lock, because the player needs that lock to finish.
    m_p->StopPlayer();
    {
        // Closing our end hangs the node up: a reader blocked in poll()
        // wakes with POLLHUP at once, as after a real unplug.
        std::lock_guard<std::mutex> lk(m_p->m_lock);
        if (m_p->m_master >= 0)
            close(m_p->m_master);
        m_p->m_master = -1;
    }
    // m_sysPaths is parents first; reversing it gives the deepest-first order RemoveDevices
    // expects.
    std::vector<std::string> paths(m_p->m_sysPaths.rbegin(), m_p->m_sysPaths.rend());
    RemoveDevices(paths);
    if (m_p->m_handler) {
        std::lock_guard<std::mutex> guard(BedLock());
        // Detached under BedLock like every other change to the testbed.
        umockdev_testbed_detach_ioctl(Bed(), m_p->m_devnode.c_str(), nullptr);
        g_object_unref(m_p->m_handler);
        m_p->m_handler = nullptr;
    }
    if (!m_p->m_node.empty())
        unlink((RootDir() + m_p->m_devnode).c_str());
    m_p->CloseFds();
    m_p->m_sysPaths.clear();
    m_p->m_node.clear();
    return true;
}

// Re-sends a uevent for each device of the plug: parents first for "add", deepest first for any
// other action. Returns false when unplugged.
bool CBoardSim::Announce(const std::string& action)
{
    if (!IsPlugged())
        return false;
    std::vector<std::string> paths = m_p->m_sysPaths;
    if (action != "add")
        std::reverse(paths.begin(), paths.end());
    std::lock_guard<std::mutex> guard(BedLock());
    for (const auto& sys : paths)
        umockdev_testbed_uevent(Bed(), sys.c_str(), action.c_str());
    return true;
}

bool CBoardSim::IsPlugged() const
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    return m_p->m_bPlugged;
}

void CBoardSim::Impl::CloseFds()
{
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_master >= 0)
        close(m_master);
    if (m_slave >= 0)
        close(m_slave);
    m_master = m_slave = -1;
    m_serialFd = -1;
}

void CBoardSim::Impl::Ring()
{
    // Called with m_lock held. One byte per report keeps the unread byte count equal to the queue
    // length, so poll stays ready exactly while reports remain.
    if (m_master >= 0) {
        char b = 1;
        if (write(m_master, &b, 1) != 1)
            perror("boardsim: doorbell");
    }
}

void CBoardSim::Impl::TakeDoorbell()
{
    char b;
    // EAGAIN means no byte was pending, for example on an error read with no report queued.
    if (m_slave >= 0 && read(m_slave, &b, 1) != 1 && errno != EAGAIN)
        perror("boardsim: take doorbell");
}

void CBoardSim::QueueReport(const Bytes& report)
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    // Dropped silently when unplugged or empty. An empty report could never be read back.
    if (!m_p->m_bPlugged || report.empty())
        return;
    m_p->m_queue.push_back(report);
    m_p->Ring();
}

size_t CBoardSim::PendingReports() const
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    return m_p->m_queue.size();
}

bool CBoardSim::WaitDrained(int timeoutMs) const
{
    std::unique_lock<std::mutex> lk(m_p->m_lock);
    // True when the client read every queued report within the budget; HandleRead notifies on each
    // pop.
    return WaitFor(m_p->m_cv, lk, timeoutMs, [this] { return m_p->m_queue.empty(); });
}

bool CBoardSim::PlayRecording(const std::string& path, double speed)
{
    HidRecording rec;
    std::string err;
    // Parse errors go to stderr with the path; nothing is played.
    if (!LoadHidRecording(path, &rec, &err)) {
        fprintf(stderr, "boardsim: %s: %s\n", path.c_str(), err.c_str());
        return false;
    }
    return PlayRecording(rec, speed);
}

// Sets the stop flag, wakes the player and joins it outside the lock. The flags are then reset so
// the next playback starts clean. Without a running player the join is skipped.
void CBoardSim::Impl::StopPlayer()
{
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_bStopPlay = true;
        m_cv.notify_all();
    }
    if (m_player.joinable())
        m_player.join();
    std::lock_guard<std::mutex> lk(m_lock);
    m_bStopPlay = false;
    m_bPlaying = false;
}

bool CBoardSim::PlayRecording(const HidRecording& rec, double speed)
{
    // A new playback always replaces the current one.
    m_p->StopPlayer();
    {
        std::lock_guard<std::mutex> lk(m_p->m_lock);
        if (!m_p->m_bPlugged)
            return false;
        m_p->m_bPlaying = true;
    }
    // Copied into the thread, so rec may go away as soon as this returns.
    std::vector<HidEvent> events = rec.events;
    m_p->m_player = std::thread([this, events, speed] {
        auto start = std::chrono::steady_clock::now();
        uint64_t base = events.empty() ? 0 : events.front().usec;
        std::unique_lock<std::mutex> lk(m_p->m_lock);
        for (const HidEvent& ev : events) {
            if (speed > 0) {
                // Offsets count from the first event and are divided by speed. At speed 2, an
                // event recorded 1 s after the first is queued after 0.5 s. With speed 0 or below
                // there is no waiting, and all events are queued at once.
                auto at = start + std::chrono::microseconds((uint64_t)((ev.usec - base) / speed));
                // wait_until returns true only when a stop was asked for.
                if (m_p->m_cv.wait_until(lk, at, [this] { return m_p->m_bStopPlay; }))
                    break;
            }
            // Also stops when the board was unplugged.
            if (m_p->m_bStopPlay || !m_p->m_bPlugged)
                break;
            m_p->m_queue.push_back(ev.data);
            m_p->Ring();
        }
        // Notifies WaitPlayed, also after a stop.
        m_p->m_bPlaying = false;
        m_p->m_cv.notify_all();
    });
    return true;
}

bool CBoardSim::WaitPlayed(int timeoutMs) const
{
    std::unique_lock<std::mutex> lk(m_p->m_lock);
    return WaitFor(m_p->m_cv, lk, timeoutMs, [this] { return !m_p->m_bPlaying; });
}

std::vector<Bytes> CBoardSim::SentReports() const
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    return m_p->m_sent;
}

std::vector<Bytes> CBoardSim::SentFeatures() const
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    return m_p->m_features;
}

bool CBoardSim::WaitSentReports(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lk(m_p->m_lock);
    // Counts writes since the last ClearSent, not writes made after this call.
    return WaitFor(m_p->m_cv, lk, timeoutMs, [&] { return m_p->m_sent.size() >= count; });
}

bool CBoardSim::WaitSentFeatures(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lk(m_p->m_lock);
    return WaitFor(m_p->m_cv, lk, timeoutMs, [&] { return m_p->m_features.size() >= count; });
}

void CBoardSim::ClearSent()
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    m_p->m_sent.clear();
    m_p->m_features.clear();
}

void CBoardSim::SetResponder(Responder responder)
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    // HandleWrite copies the responder and calls it without m_lock held, so a responder may itself
    // call CBoardSim methods that take that lock.
    m_p->m_responder = std::move(responder);
}

void CBoardSim::SetReadError(bool bFail)
{
    std::lock_guard<std::mutex> lk(m_p->m_lock);
    m_p->m_bReadError = bFail;
    // A reader waiting in poll() must wake up to meet the error.
    if (bFail && m_p->m_bPlugged)
        m_p->Ring();
}

// Read without m_lock. Empty before the first plug, and kept after Unplug until the next plug
// overwrites it.
std::string CBoardSim::InterfaceDevPath() const { return m_p->m_ifacePath; }
std::string CBoardSim::UsbDevPath() const { return m_p->m_usbPath; }
std::string CBoardSim::DevNode() const { return m_p->m_devnode; }
// -1 unless a plain plug with a tty is active.
int CBoardSim::SerialFd() const { return m_p->m_serialFd; }

// ------------------------------------------------------- umockdev callbacks

gboolean CBoardSim::Impl::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer self)
{
    auto* cl = static_cast<Closure*>(self);
    // Each trampoline unpacks its Closure and passes the plug number along.
    return cl->impl->HandleIoctl(c, cl->gen);
}

gboolean CBoardSim::Impl::OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer self)
{
    auto* cl = static_cast<Closure*>(self);
    return cl->impl->HandleRead(c, cl->gen);
}

gboolean CBoardSim::Impl::OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer self)
{
    auto* cl = static_cast<Closure*>(self);
    return cl->impl->HandleWrite(c, cl->gen);
}

static void* Resolve(UMockdevIoctlClient* c, size_t len)
{
    // Maps the client's pointer argument to len bytes readable and writable here; returns null
    // when that fails.
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(c);
    UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, len, nullptr);
    return d ? d->data : nullptr;
}

static void CopyString(UMockdevIoctlClient* c, size_t len, const std::string& s)
{
    char* p = (char*)Resolve(c, len);
    if (!p) {
        umockdev_ioctl_client_complete(c, -1, EFAULT);
        return;
    }
    // Copies the string with its NUL, cut to len: name "Pad" with len 256 copies 4 bytes and
    // returns 4.
    size_t n = std::min(len, s.size() + 1);
    memcpy(p, s.c_str(), n);
    if (len)
        p[len - 1] = p[len - 1] && n == len ? '\0' : p[len - 1];
    umockdev_ioctl_client_complete(c, (glong)n, 0);
}

gboolean CBoardSim::Impl::HandleIoctl(UMockdevIoctlClient* c, int gen)
{
    // Values the handler needs are snapshotted under m_lock, and the answers are written after it
    // is released.
    unsigned long req = umockdev_ioctl_client_get_request(c);
    // For the length-carrying requests, the size encoded in the request is the size of the
    // client's buffer.
    size_t len = _IOC_SIZE(req);
    Bytes descriptor;
    std::string name;
    uint16_t vendor, product;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        if (!Live(gen)) {
            umockdev_ioctl_client_complete(c, -1, ENODEV);
            return TRUE;
        }
        descriptor = m_descriptor;
        name = m_name;
        vendor = m_vendor;
        product = m_product;
    }
    if (req == HIDIOCGRDESCSIZE) {
        int* p = (int*)Resolve(c, sizeof(int));
        if (p)
            *p = (int)descriptor.size();
        umockdev_ioctl_client_complete(c, p ? 0 : -1, p ? 0 : EFAULT);
        return TRUE;
    }
    if (req == HIDIOCGRDESC) {
        auto* p = (struct hidraw_report_descriptor*)Resolve(c, sizeof(struct hidraw_report_descriptor));
        if (p) {
            // Capped at the size of the value array of hidraw_report_descriptor.
            size_t n = std::min<size_t>(descriptor.size(), HID_MAX_DESCRIPTOR_SIZE);
            p->size = (uint32_t)n;
            memcpy(p->value, descriptor.data(), n);
        }
        umockdev_ioctl_client_complete(c, p ? 0 : -1, p ? 0 : EFAULT);
        return TRUE;
    }
    if (req == HIDIOCGRAWINFO) {
        auto* p = (struct hidraw_devinfo*)Resolve(c, sizeof(struct hidraw_devinfo));
        if (p) {
            // 3 matches the bus written as 0003 in HID_ID.
            p->bustype = 3;
            p->vendor = (int16_t)vendor;
            p->product = (int16_t)product;
        }
        umockdev_ioctl_client_complete(c, p ? 0 : -1, p ? 0 : EFAULT);
        return TRUE;
    }
    if (_IOC_TYPE(req) == 'H' && _IOC_NR(req) == 0x04) {  // HIDIOCGRAWNAME(len)
        CopyString(c, len, name);
        return TRUE;
    }
    if (_IOC_TYPE(req) == 'H' && _IOC_NR(req) == 0x05) {  // HIDIOCGRAWPHYS(len)
        CopyString(c, len, "usb-0000:00:14.0-1/input0");
        return TRUE;
    }
    if (_IOC_TYPE(req) == 'H' && _IOC_NR(req) == 0x06) {  // HIDIOCSFEATURE(len)
        uint8_t* p = (uint8_t*)Resolve(c, len);
        if (!p || len == 0) {
            umockdev_ioctl_client_complete(c, -1, p ? EINVAL : EFAULT);
            return TRUE;
        }
        {
            std::lock_guard<std::mutex> lk(m_lock);
            // Liveness is checked again, since the plug may have ended while the buffer was being
            // resolved.
            if (!Live(gen)) {
                umockdev_ioctl_client_complete(c, -1, ENODEV);
                return TRUE;
            }
            // The whole buffer is recorded, report id byte included.
            m_features.emplace_back(p, p + len);
            m_cv.notify_all();
        }
        umockdev_ioctl_client_complete(c, (glong)len, 0);
        return TRUE;
    }
    if (_IOC_TYPE(req) == 'H' && _IOC_NR(req) == 0x07) {  // HIDIOCGFEATURE(len)
        // The board answers with the report id it was asked for and zeros.
        uint8_t* p = (uint8_t*)Resolve(c, len);
        if (!p || len == 0) {
            umockdev_ioctl_client_complete(c, -1, p ? EINVAL : EFAULT);
            return TRUE;
        }
        memset(p + 1, 0, len - 1);
        // Reports the whole buffer as transferred.
        umockdev_ioctl_client_complete(c, (glong)len, 0);
        return TRUE;
    }
    // Any other request fails as an unsupported ioctl.
    umockdev_ioctl_client_complete(c, -1, ENOTTY);
    return TRUE;
}

// Serves one queued report per read. An empty queue gives EAGAIN instead of blocking, since
// clients wait through poll on the node. A report longer than the buffer is cut: 64 bytes into a
// 32-byte buffer returns 32, and the rest is lost.
gboolean CBoardSim::Impl::HandleRead(UMockdevIoctlClient* c, int gen)
{
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(c);
    std::unique_lock<std::mutex> lk(m_lock);
    if (!Live(gen)) {
        lk.unlock();
        umockdev_ioctl_client_complete(c, -1, ENODEV);
        return TRUE;
    }
    if (m_bReadError) {
        TakeDoorbell();
        lk.unlock();
        umockdev_ioctl_client_complete(c, -1, EIO);
        return TRUE;
    }
    if (m_queue.empty()) {
        lk.unlock();
        umockdev_ioctl_client_complete(c, -1, EAGAIN);
        return TRUE;
    }
    // The doorbell is taken and waiters are woken while the lock is still held, so the byte count
    // stays in step with the queue.
    Bytes report = std::move(m_queue.front());
    m_queue.pop_front();
    TakeDoorbell();
    m_cv.notify_all();
    lk.unlock();
    size_t n = std::min<size_t>(report.size(), (size_t)arg->data_len);
    memcpy(arg->data, report.data(), n);
    umockdev_ioctl_client_complete(c, (glong)n, 0);
    return TRUE;
}

gboolean CBoardSim::Impl::HandleWrite(UMockdevIoctlClient* c, int gen)
{
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(c);
    // Copied before locking; this copy is what m_sent and the responder get.
    Bytes sent(arg->data, arg->data + arg->data_len);
    Responder responder;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        if (!Live(gen)) {
            umockdev_ioctl_client_complete(c, -1, ENODEV);
            return TRUE;
        }
        m_sent.push_back(sent);
        responder = m_responder;
        m_cv.notify_all();
    }
    if (responder) {
        std::vector<Bytes> answers = responder(sent);
        std::lock_guard<std::mutex> lk(m_lock);
        for (auto& a : answers) {
            // Liveness is checked again because an Unplug may have run while the responder worked.
            // Empty answers are dropped, as in QueueReport.
            if (!a.empty() && Live(gen)) {
                m_queue.push_back(std::move(a));
                Ring();
            }
        }
    }
    // The write always reports its full length as sent.
    umockdev_ioctl_client_complete(c, (glong)sent.size(), 0);
    return TRUE;
}

// ------------------------------------------------------------------- camera

struct CCameraSim::Impl {
    // Only sysfs records: the camera has no handler and no pty, and nothing locks these fields.
    std::vector<std::string> m_sysPaths;
    std::string m_devnode, m_devpath;
};

CCameraSim::CCameraSim() : m_p(new Impl) {}
CCameraSim::~CCameraSim() { Unplug(); }

bool CCameraSim::Plug(uint16_t vendor, uint16_t product, const std::string& productName)
{
    // A second plug without an Unplug in between is refused.
    if (!m_p->m_sysPaths.empty())
        return false;
    Bed();
    int slot = NextSlot();
    char usb[128], iface[160], node[32];
    snprintf(usb, sizeof usb, "/devices/pci0000:00/0000:00:14.0/usb1/1-%d", slot);
    snprintf(iface, sizeof iface, "%s/1-%d:1.0", usb, slot);
    snprintf(node, sizeof node, "video%d", slot);
    std::string video = std::string(iface) + "/video4linux/" + node;
    char ids[64];
    snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\n", vendor, product);
    std::ostringstream t;
    t << "P: " << usb << "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
      << ids << "A: product=" << SysfsSafe(productName) << "\n\n"
      << "P: " << iface << "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
      << "A: bInterfaceNumber=00\nA: bInterfaceClass=0e\n\n"
      << "P: " << video << "\nE: SUBSYSTEM=video4linux\nE: DEVNAME=/dev/" << node << "\n"
      << "A: name=" << SysfsSafe(productName) << "\nN: " << node << "\n";
    if (!AddFromString(t.str()))
        return false;
    // Set only after the testbed accepted the records.
    m_p->m_sysPaths = {"/sys" + std::string(usb), "/sys" + std::string(iface), "/sys" + video};
    m_p->m_devnode = std::string("/dev/") + node;
    m_p->m_devpath = video;
    return true;
}

bool CCameraSim::Unplug()
{
    if (m_p->m_sysPaths.empty())
        return false;
    // Parents first reversed into deepest first, as for boards.
    std::vector<std::string> paths(m_p->m_sysPaths.rbegin(), m_p->m_sysPaths.rend());
    RemoveDevices(paths);
    // The node and devpath stay readable after unplug.
    m_p->m_sysPaths.clear();
    return true;
}

std::string CCameraSim::DevNode() const { return m_p->m_devnode; }
std::string CCameraSim::DevPath() const { return m_p->m_devpath; }

Responder ReplyByPrefix(std::vector<ReplyRule> rules)
{
    // Every rule whose prefix starts the sent report adds its replies, in rule order, and an empty
    // prefix matches every report. With rules {01}->A and {01 02}->B, sending 01 02 03 gives A
    // then B, while sending 01 05 gives only A.
    return [rules = std::move(rules)](const Bytes& sent) {
        std::vector<Bytes> out;
        for (const ReplyRule& r : rules)
            if (sent.size() >= r.prefix.size() &&
                std::equal(r.prefix.begin(), r.prefix.end(), sent.begin()))
                out.insert(out.end(), r.replies.begin(), r.replies.end());
        return out;
    };
}

} // namespace sim
} // namespace zt

// ------------------------------------------------- the testbed, exported

#include "SimBed.h"

namespace zt {
namespace sim {
namespace bed {

// The testbed and helpers shared with other simulators, so that all their devices appear in the
// one /sys.
UMockdevTestbed* Testbed() { return Bed(); }
// Lock and Unlock must pair around any direct change to the testbed made through Testbed().
void Lock() { BedLock().lock(); }
void Unlock() { BedLock().unlock(); }
int NextSlot() { return zt::sim::NextSlot(); }
bool Add(const std::string& text) { return AddFromString(text); }
void Remove(const std::vector<std::string>& deepestFirst) { RemoveDevices(deepestFirst); }
std::string RootDir() { return zt::sim::RootDir(); }

} // namespace bed
} // namespace sim
} // namespace zt
