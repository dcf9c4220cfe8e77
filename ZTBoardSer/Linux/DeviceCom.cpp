/*
 * Drives a board over a CP210x serial bridge found by the vendor and product ids of its
 * DeviceInfo. Open takes the handle; Init enables the interface and sets the line to 8 data bits,
 * no parity, one stop bit, receiver on, modem lines ignored, no hardware flow control, at the
 * row's baud rate. Read and Write refuse until both Open and Init have run; Close clears the
 * handle and the init flag together.
 */
#include "DeviceCom.h"

#include <termios.h>

#include "Cp210x.h"
#include "Debug.h"

CDeviceCom::CDeviceCom(const DeviceInfo& info) : CDeviceBase(info), m_hCom(nullptr) {}

CDeviceCom::~CDeviceCom()
{
    // The owner closes before deleting; a handle still held here would be
    // a descriptor lost for the rest of the process.
    if (m_hCom)
        cp210x_close(m_hCom);
}

unsigned int CDeviceCom::LineFlags(unsigned int current)
{
    const unsigned int cleared = CSIZE | CSTOPB | CREAD | PARENB | PARODD | CLOCAL | CRTSCTS;
    // For example, a current value with PARENB and CRTSCTS set keeps its other bits but loses
    // those two, and gains CS8, CREAD and CLOCAL.
    return (current & ~cleared) | CS8 | CREAD | CLOCAL;
}

bool CDeviceCom::Open()
{
    m_hCom = cp210x_open(m_devInfo.nVendorID, m_devInfo.nProductID, 0);
    return m_hCom != nullptr;
}

bool CDeviceCom::Init()
{
    // The results of these calls are not checked, so Init always reports success.
    cp210x_set_IFC(m_hCom, 1);
    unsigned int flags = 0;
    cp210x_get_termios(m_hCom, &flags);
    cp210x_set_termios(m_hCom, LineFlags(flags), m_devInfo.nBaudRate);
    m_bInit = true;
    return true;
}

void CDeviceCom::Close()
{
    m_bInit = false;
    if (!m_hCom)
        return;
    cp210x_close(m_hCom);
    m_hCom = nullptr;
    ZTPrintLine("[Server].........com closed!");
}

int CDeviceCom::Read(unsigned char* pBuf, int nLen)
{
    if (!m_hCom || !m_bInit) {
        ZTPrintLine("[Server]can not read:com not open or init");
        // Read refuses with -2 and Write with -1, so a caller can tell a refused read from a
        // failed transfer.
        return -2;
    }
    int n = cp210x_read(m_hCom, pBuf, nLen);
    if (ZTDebugOn() && n > 0)
        ZTDebugReport((int)m_devInfo.nBoardType, pBuf, n);
    return n;
}

int CDeviceCom::Write(const unsigned char* pBuf, int nLen)
{
    if (!m_hCom || !m_bInit) {
        ZTPrintLine("[Server]can not write:com not open or init");
        return -1;
    }
    return cp210x_write(m_hCom, pBuf, nLen);
}
