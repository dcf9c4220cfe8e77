// Pictures for a simulated camera: YUYV frames (U = V = 128) made from a
// small description, or read from a recording of raw frames.
//
// Description text, one command a line ("#" starts a comment):
//   dark <Y>                    background level of the pictures that follow
//   spot <x> <y> <w> <h> <Y>    a lit rectangle in the picture being built
//   noise <count> <seed>        isolated lit pixels (Y 255) at random places
//   show <frames>               the picture built so far is shown for that
//                               many frames; its spots and noise are then
//                               cleared (the dark level stays)
//   loop                        after the last frame start again (default:
//                               the last picture stays)
// A recording (file name ending in ".yuyv") is raw frames of width x height
// x 2 bytes one after the other, played in order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zt {
namespace sim {

struct CamSpot {
    int x = 0, y = 0, w = 0, h = 0;
    int luma = 255;
};

struct CamPicture {
    int dark = 4;
    std::vector<CamSpot> spots;
    int noise = 0;
    uint32_t seed = 1;
};

// YUYV frame of a picture; spots are cut to the frame.
std::vector<uint8_t> RenderYuyv(const CamPicture& pic, int width = 320, int height = 240);

// A sequence of frames: distinct pictures and the order they are shown in.
class CamSequence {
public:
    CamSequence() = default;
    // One picture shown for ever.
    explicit CamSequence(const CamPicture& pic, int width = 320, int height = 240);

    void Add(const std::vector<uint8_t>& frame, int count = 1);
    void Add(const CamPicture& pic, int count = 1);
    void SetLoop(bool loop) { m_bLoop = loop; }

    size_t Length() const { return m_order.size(); }
    bool Empty() const { return m_order.empty(); }
    // Frame n of the sequence: past the end the last one, or from the start
    // again when looping. Null when the sequence is empty.
    const std::vector<uint8_t>* Frame(uint64_t n) const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // From a description text or a recording; false with the reason (and the
    // line number of a description) in *pError.
    bool Parse(const std::string& text, std::string* pError);
    bool Load(const std::string& path, std::string* pError);

private:
    int m_width = 320, m_height = 240;
    std::vector<std::vector<uint8_t>> m_frames;
    std::vector<uint32_t> m_order;
    bool m_bLoop = false;
};

} // namespace sim
} // namespace zt
