#include "CameraBase.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZT_CAMERA_SSSE3 1
#endif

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

namespace {

void PairsToRGB(const unsigned char* src, int pairs, unsigned char* dst)
{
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

#ifdef ZT_CAMERA_SSSE3
// Eight pixel pairs at a time: the same integer formula on 16-bit lanes
// (every intermediate fits), clamped by the saturating pack, then the three
// channel planes interleaved by byte shuffles. About four times the scalar
// speed; the conversion is most of the per-frame cost.
__attribute__((target("ssse3"))) void PairsToRGBSsse3(const unsigned char* src, int pairs,
                                                     unsigned char* dst)
{
    const char Z = (char)0x80;
    const __m128i yEven = _mm_setr_epi8(0, Z, 2, Z, 4, Z, 6, Z, 8, Z, 10, Z, 12, Z, 14, Z);
    const __m128i uLow = _mm_setr_epi8(1, Z, 5, Z, 9, Z, 13, Z, Z, Z, Z, Z, Z, Z, Z, Z);
    const __m128i uHigh = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 1, Z, 5, Z, 9, Z, 13, Z);
    const __m128i vLow = _mm_setr_epi8(3, Z, 7, Z, 11, Z, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z);
    const __m128i vHigh = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 3, Z, 7, Z, 11, Z, 15, Z);
    // Output byte k of a 48-byte group is channel k % 3 of pixel k / 3.
    __m128i mask[3][3];
    for (int chunk = 0; chunk < 3; ++chunk) {
        for (int ch = 0; ch < 3; ++ch) {
            alignas(16) char m[16];
            for (int i = 0; i < 16; ++i) {
                int k = chunk * 16 + i;
                m[i] = k % 3 == ch ? (char)(k / 3) : Z;
            }
            mask[chunk][ch] = _mm_load_si128((const __m128i*)m);
        }
    }
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i c3 = _mm_set1_epi16(3), c6 = _mm_set1_epi16(6), c129 = _mm_set1_epi16(129);
    int i = 0;
    for (; i + 8 <= pairs; i += 8, src += 32, dst += 48) {
        const __m128i a = _mm_loadu_si128((const __m128i*)src);
        const __m128i b = _mm_loadu_si128((const __m128i*)(src + 16));
        const __m128i yLo = _mm_shuffle_epi8(a, yEven), yHi = _mm_shuffle_epi8(b, yEven);
        const __m128i u = _mm_sub_epi16(
            _mm_or_si128(_mm_shuffle_epi8(a, uLow), _mm_shuffle_epi8(b, uHigh)), c128);
        const __m128i v = _mm_sub_epi16(
            _mm_or_si128(_mm_shuffle_epi8(a, vLow), _mm_shuffle_epi8(b, vHigh)), c128);
        const __m128i r = _mm_srai_epi16(_mm_mullo_epi16(v, c3), 1);
        const __m128i g = _mm_srai_epi16(
            _mm_add_epi16(_mm_mullo_epi16(u, c3), _mm_mullo_epi16(v, c6)), 3);
        const __m128i bl = _mm_srai_epi16(_mm_mullo_epi16(u, c129), 6);
        const __m128i R = _mm_packus_epi16(_mm_add_epi16(yLo, _mm_unpacklo_epi16(r, r)),
                                           _mm_add_epi16(yHi, _mm_unpackhi_epi16(r, r)));
        const __m128i G = _mm_packus_epi16(_mm_sub_epi16(yLo, _mm_unpacklo_epi16(g, g)),
                                           _mm_sub_epi16(yHi, _mm_unpackhi_epi16(g, g)));
        const __m128i B = _mm_packus_epi16(_mm_add_epi16(yLo, _mm_unpacklo_epi16(bl, bl)),
                                           _mm_add_epi16(yHi, _mm_unpackhi_epi16(bl, bl)));
        for (int chunk = 0; chunk < 3; ++chunk) {
            __m128i out = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(R, mask[chunk][0]),
                                                    _mm_shuffle_epi8(G, mask[chunk][1])),
                                       _mm_shuffle_epi8(B, mask[chunk][2]));
            _mm_storeu_si128((__m128i*)(dst + 16 * chunk), out);
        }
    }
    PairsToRGB(src, pairs - i, dst);
}

bool HaveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

} // namespace

void ZTYuyvToRGB(const unsigned char* src, int width, int height, unsigned char* dst)
{
    const int pairs = width / 2 * height;
#ifdef ZT_CAMERA_SSSE3
    if (HaveSsse3()) {
        PairsToRGBSsse3(src, pairs, dst);
        return;
    }
#endif
    PairsToRGB(src, pairs, dst);
}

void ZTYuyvToGrey(const unsigned char* src, int width, int height, unsigned char* dst)
{
    const int pairs = width / 2 * height;
    for (int i = 0; i < pairs; ++i, src += 4, dst += 6) {
        dst[0] = dst[1] = dst[2] = src[0];
        dst[3] = dst[4] = dst[5] = src[2];
    }
}
