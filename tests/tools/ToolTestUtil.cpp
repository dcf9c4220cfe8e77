/*
 * Captures and drives an X display for the tests. Screen opens the display that DISPLAY names when
 * it is built. Take copies the root window into a Shot of 0xRRGGBB pixels, which FindColour and
 * Bounds then scan for one exact colour and Keep can write to disk. Key, Focus and
 * CloseWindowsCovering act on the open display, so callers check Ok first.
 */
#include "ToolTestUtil.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zt {

void Shot::Keep(const std::string& name) const
{
    // Nothing is written when the variable is unset or empty, or when the shot has no pixels.
    const char* dir = getenv("ZT_SHOT_DIR");
    if (!dir || !*dir || !Ok())
        return;
    std::string path = std::string(dir) + "/" + name + ".ppm";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    // P6 header with width, height and a maximum sample of 255, then three bytes per pixel in row
    // order; for example, 0xC81E1E is written as C8 1E 1E.
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (unsigned p : px) {
        unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
        fwrite(rgb, 1, 3, f);
    }
    fclose(f);
}

Screen::Screen() : m_pDpy(XOpenDisplay(nullptr)) {}

Screen::~Screen()
{
    if (m_pDpy)
        XCloseDisplay(m_pDpy);
}

Shot Screen::Take()
{
    Shot s;
    if (!m_pDpy)
        return s;
    Window root = DefaultRootWindow(m_pDpy);
    XWindowAttributes a;
    XGetWindowAttributes(m_pDpy, root, &a);
    // ZPixmap format lets XGetPixel read each pixel's value at (x, y).
    XImage* img = XGetImage(m_pDpy, root, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!img)
        return s;
    s.w = a.width;
    s.h = a.height;
    s.px.resize((size_t)s.w * (size_t)s.h);
    // The mask keeps the low 24 bits, so pixels compare directly with constants such as 0xFF0000.
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            s.px[(size_t)y * (size_t)s.w + (size_t)x] = (unsigned)XGetPixel(img, x, y) & 0xFFFFFFu;
    XDestroyImage(img);
    return s;
}

void Screen::Key(const char* keysym)
{
    KeyCode k = XKeysymToKeycode(m_pDpy, XStringToKeysym(keysym));
    // A press and then a release with no delay; XSync makes the server handle both before the call
    // returns.
    XTestFakeKeyEvent(m_pDpy, k, True, 0);
    XTestFakeKeyEvent(m_pDpy, k, False, 0);
    XSync(m_pDpy, False);
}

unsigned long Screen::Focus()
{
    Window w = 0;
    int revert = 0;
    XGetInputFocus(m_pDpy, &w, &revert);
    return w;
}

int Screen::CloseWindowsCovering(int w, int h)
{
    Window root = DefaultRootWindow(m_pDpy), parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(m_pDpy, root, &root, &parent, &kids, &n))
        return 0;
    Atom protocols = XInternAtom(m_pDpy, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(m_pDpy, "WM_DELETE_WINDOW", False);
    int asked = 0;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        // Only viewable children of the root at least w by h are asked; on a 1280x800 screen, a
        // 200x100 window is skipped.
        if (!XGetWindowAttributes(m_pDpy, kids[i], &a) || a.map_state != IsViewable || a.width < w ||
            a.height < h)
            continue;
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = kids[i];
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        // l[0] names the requested protocol and l[1] carries the timestamp, as WM_DELETE_WINDOW
        // messages do.
        e.xclient.data.l[0] = (long)del;
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_pDpy, kids[i], False, NoEventMask, &e);
        ++asked;
    }
    if (kids)
        XFree(kids);
    XSync(m_pDpy, False);
    return asked;
}

bool FindColour(const Shot& s, unsigned rgb, int minPixels, double* pX, double* pY)
{
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.At(x, y) == rgb) {
                // Pixel (x, y) covers [x, x + 1): its centre is x + 0.5.
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
    // Worked example: matches at (10, 20) and (11, 20) give a centre of (11.0, 20.5).
    if (n < minPixels)
        return false;
    *pX = sx / (double)n;
    *pY = sy / (double)n;
    return true;
}

bool Bounds(const Shot& s, unsigned rgb, int* pX0, int* pY0, int* pX1, int* pY1)
{
    // The start box is inverted so that the first match sets all four corners; x1 stays -1 when
    // nothing matches. The corners are inclusive.
    int x0 = s.w, y0 = s.h, x1 = -1, y1 = -1;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.At(x, y) == rgb) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return false;
    *pX0 = x0, *pY0 = y0, *pX1 = x1, *pY1 = y1;
    return true;
}

} // namespace zt
