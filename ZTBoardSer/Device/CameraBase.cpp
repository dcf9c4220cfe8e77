#include "CameraBase.h"

#include <cstring>

CCameraBase::~CCameraBase() {}

namespace {

inline unsigned char Clamp(int v)
{
    return (unsigned char)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

void ZTYuyvToRGB(const unsigned char* src, int width, int height, unsigned char* dst)
{
    const int pairs = width / 2 * height;
    for (int i = 0; i < pairs; ++i, src += 4, dst += 6) {
        const int y0 = src[0], u = src[1] - 128, y1 = src[2], v = src[3] - 128;
        // Arithmetic shifts of negative values: what the camera's own
        // conversion does, and what the thresholds were tuned against.
        const int r = (3 * v) >> 1;
        const int g = (3 * u + 6 * v) >> 3;
        const int b = (129 * u) >> 6;
        dst[0] = Clamp(y0 + r);
        dst[1] = Clamp(y0 - g);
        dst[2] = Clamp(y0 + b);
        dst[3] = Clamp(y1 + r);
        dst[4] = Clamp(y1 - g);
        dst[5] = Clamp(y1 + b);
    }
}

void ZTYuyvToGrey(const unsigned char* src, int width, int height, unsigned char* dst)
{
    const int pairs = width / 2 * height;
    for (int i = 0; i < pairs; ++i, src += 4, dst += 6) {
        dst[0] = dst[1] = dst[2] = src[0];
        dst[3] = dst[4] = dst[5] = src[2];
    }
}
