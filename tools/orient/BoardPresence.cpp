/*
 * Finds a plugged-in USB device that matches a known board row, then reports, without blocking,
 * whether that device has been removed. Find opens a udev netlink monitor before it scans existing
 * devices, so a removal during the scan is still queued. It saves the device's syspath and board
 * type. Removed then reads the queued events and latches m_bRemoved. If Find matched nothing,
 * Removed stays false.
 */
#include "BoardPresence.h"

#include <libudev.h>

#include <cstdlib>
#include <cstring>

namespace {
unsigned HexAttr(struct udev_device* d, const char* name)
{
    const char* v = udev_device_get_sysattr_value(d, name);
    // A missing attribute yields 0xFFFFFFFF rather than 0; a value such as "04b4" is parsed as
    // hex, giving 0x4B4.
    return v ? (unsigned)strtoul(v, nullptr, 16) : 0xFFFFFFFFu;
}
} // namespace

CBoardPresence::CBoardPresence() : m_pUdev(udev_new()) {}

CBoardPresence::~CBoardPresence()
{
    if (m_pMon)
        udev_monitor_unref(m_pMon);
    if (m_pUdev)
        udev_unref(m_pUdev);
}

bool CBoardPresence::Find(const std::vector<KnownBoard>& rows)
{
    if (!m_pUdev)
        return false;
    // Listening first: a board pulled between the enumeration and the
    // monitor's start is still heard.
    m_pMon = udev_monitor_new_from_netlink(m_pUdev, "udev");
    if (m_pMon) {
        udev_monitor_filter_add_match_subsystem_devtype(m_pMon, "usb", "usb_device");
        udev_monitor_enable_receiving(m_pMon);
    }
    struct udev_enumerate* e = udev_enumerate_new(m_pUdev);
    udev_enumerate_add_match_subsystem(e, "usb");
    udev_enumerate_add_match_property(e, "DEVTYPE", "usb_device");
    udev_enumerate_scan_devices(e);
    struct udev_list_entry* item;
    udev_list_entry_foreach(item, udev_enumerate_get_list_entry(e))
    {
        struct udev_device* d = udev_device_new_from_syspath(m_pUdev, udev_list_entry_get_name(item));
        if (!d)
            continue;
        unsigned vid = HexAttr(d, "idVendor"), pid = HexAttr(d, "idProduct");
        for (const KnownBoard& b : rows) {
            // Camera rows are skipped even when their vendor and product IDs match.
            if (b.info.nDevType == DEVTYPE_CAMERA || b.info.nVendorID != vid || b.info.nProductID != pid)
                continue;
            m_strSysPath = udev_device_get_syspath(d);
            m_nBoardType = (int)b.info.nBoardType;
            break;
        }
        udev_device_unref(d);
        // The first matching device ends the scan, so enumeration order decides among several
        // boards.
        if (!m_strSysPath.empty())
            break;
    }
    udev_enumerate_unref(e);
    return !m_strSysPath.empty();
}

bool CBoardPresence::Removed()
{
    // Without a monitor or a found board, no events are read and the latched flag is returned as
    // it stands.
    if (!m_pMon || m_strSysPath.empty())
        return m_bRemoved;
    // The monitor's socket is non-blocking: this returns at once when
    // nothing is queued.
    while (struct udev_device* d = udev_monitor_receive_device(m_pMon)) {
        const char* action = udev_device_get_action(d);
        const char* path = udev_device_get_syspath(d);
        // Only a removal with the exact saved syspath counts; events for other devices are read
        // and dropped.
        if (action && path && strcmp(action, "remove") == 0 && m_strSysPath == path)
            m_bRemoved = true;
        udev_device_unref(d);
    }
    return m_bRemoved;
}
