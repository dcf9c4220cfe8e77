#include "CameraBase.h"

#include <cstring>

CCameraBase::~CCameraBase() {}

namespace {

// Clamping to 0..255 by table: the sums lie in -258..510, and a load is
// cheaper than two compares per channel on the 76800 pixels of a frame.
struct ClampTable {
    static constexpr int kBias = 384;
    unsigned char v[1024];
    ClampTable()
    {
        for (int i = 0; i < 1024; ++i)
            v[i] = (unsigned char)(i < kBias ? 0 : (i - kBias > 255 ? 255 : i - kBias));
    }
};
const ClampTable g_clamp;

} // namespace

void ZTYuyvToRGB(const unsigned char* src, int width, int height, unsigned char* dst)
{
    const int pairs = width / 2 * height;
    const unsigned char* clamp = g_clamp.v + ClampTable::kBias;
    for (int i = 0; i < pairs; ++i, src += 4, dst += 6) {
        const int y0 = src[0], u = src[1] - 128, y1 = src[2], v = src[3] - 128;
        // Arithmetic shifts of negative values: what the camera's own
        // conversion does, and what the thresholds were tuned against.
        const int r = (3 * v) >> 1;
        const int g = (3 * u + 6 * v) >> 3;
        const int b = (129 * u) >> 6;
        dst[0] = clamp[y0 + r];
        dst[1] = clamp[y0 - g];
        dst[2] = clamp[y0 + b];
        dst[3] = clamp[y1 + r];
        dst[4] = clamp[y1 - g];
        dst[5] = clamp[y1 + b];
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
