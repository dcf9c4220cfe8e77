/*
 * Chooses the device class by info.nDevType (HID, serial or camera); any other type yields null,
 * which the caller must check.
 */
#include "DeviceBase.h"
#include "DeviceCam.h"
#include "DeviceCom.h"
#include "DeviceHid.h"

CDeviceBase* CreateDevice(const DeviceInfo& info)
{
    switch (info.nDevType) {
    case DEVTYPE_HID:
        return new CDeviceHid(info);
    case DEVTYPE_COM:
        return new CDeviceCom(info);
    case DEVTYPE_CAMERA:
        return new CDeviceCam(info);
    default:
        return nullptr;
    }
}
