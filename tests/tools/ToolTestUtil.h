// What the tests of the calibration program and the notice see of the X
// display: a screenshot, the live target found in it, the window that holds
// the keyboard.
#pragma once
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace zt {

// The whole root window, 0xRRGGBB per pixel.
struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned> px;
    bool Ok() const { return w > 0; }
    unsigned At(int x, int y) const { return px[(size_t)y * (size_t)w + (size_t)x]; }
    // Writes a binary PPM when ZT_SHOT_DIR is set (for the documentation's
    // pictures); name without extension.
    void Keep(const std::string& name) const;
};

class Screen {
public:
    Screen();
    ~Screen();
    bool Ok() const { return m_pDpy != nullptr; }
    Shot Take();
    // Presses and releases a key on the server, as a keyboard would.
    void Key(const char* keysym);
    unsigned long Focus();
    // Asks every mapped top-level window at least w x h to close, as a
    // window manager's close button does; returns how many were asked.
    int CloseWindowsCovering(int w, int h);
    Display* Dpy() { return m_pDpy; }

private:
    Display* m_pDpy = nullptr;
};

// Centre of the pixels of exactly colour rgb; false when fewer than
// minPixels have it.
bool FindColour(const Shot& s, unsigned rgb, int minPixels, double* pX, double* pY);
// Bounding box of the pixels of exactly colour rgb.
bool Bounds(const Shot& s, unsigned rgb, int* pX0, int* pY0, int* pX1, int* pY1);

} // namespace zt
