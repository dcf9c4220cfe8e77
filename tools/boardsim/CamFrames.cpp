/*
 * Builds the frames of a simulated camera. RenderYuyv paints a CamPicture into a YUYV buffer, and
 * CamSequence stores each distinct frame once in m_frames, while m_order lists, for each shown
 * frame, which stored frame it is. Parse turns description text into pictures that it adds through
 * Add. Load reads either such text or a file of raw frames. Frame maps a running frame number onto
 * m_order, holding the last entry or wrapping when looping.
 */
#include "CamFrames.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace zt {
namespace sim {

std::vector<uint8_t> RenderYuyv(const CamPicture& pic, int width, int height)
{
    // Two bytes per pixel: even bytes are luma and odd bytes carry chroma, so 320x240 takes 153600
    // bytes.
    std::vector<uint8_t> f((size_t)width * height * 2);
    // The Y byte of pixel (x, y) sits at (y * width + x) * 2; the chroma bytes are never touched
    // after the fill below.
    auto luma = [&](int x, int y) -> uint8_t& { return f[((size_t)y * width + x) * 2]; };
    // Every Y byte gets the dark level and every chroma byte 128, which makes a colourless grey
    // picture.
    for (size_t i = 0; i < f.size(); i += 2) {
        f[i] = (uint8_t)pic.dark;
        f[i + 1] = 128;
    }
    // Spots are clipped to the frame, e.g. x = -5, w = 10 lights columns 0..4 only; a later spot
    // overwrites an earlier one where they overlap.
    for (const CamSpot& s : pic.spots)
        for (int y = std::max(0, s.y); y < std::min(height, s.y + s.h); ++y)
            for (int x = std::max(0, s.x); x < std::min(width, s.x + s.w); ++x)
                luma(x, y) = (uint8_t)s.luma;
    // A fixed seed gives the same noise pixels on every render. The noise is drawn after the
    // spots, so it may land on them.
    std::mt19937 rng(pic.seed);
    for (int i = 0; i < pic.noise; ++i) {
        int x = (int)(rng() % (uint32_t)width), y = (int)(rng() % (uint32_t)height);
        luma(x, y) = 255;
    }
    return f;
}

CamSequence::CamSequence(const CamPicture& pic, int width, int height)
    : m_width(width), m_height(height)
{
    Add(pic);
}

void CamSequence::Add(const std::vector<uint8_t>& frame, int count)
{
    // The frame is stored once however often it is shown; count 0 stores it but adds no entry to
    // m_order.
    m_frames.push_back(frame);
    for (int i = 0; i < count; ++i)
        m_order.push_back((uint32_t)m_frames.size() - 1);
}

void CamSequence::Add(const CamPicture& pic, int count)
{
    // Rendered at the sequence's own size, not at RenderYuyv's defaults.
    Add(RenderYuyv(pic, m_width, m_height), count);
}

const std::vector<uint8_t>* CamSequence::Frame(uint64_t n) const
{
    if (m_order.empty())
        return nullptr;
    // With 5 entries, n = 7 gives entry 2 when looping and entry 4 otherwise. The pointer refers
    // into m_frames, so a later Add that grows the vector leaves it dangling.
    uint64_t i = n < m_order.size() ? n : (m_bLoop ? n % m_order.size() : m_order.size() - 1);
    return &m_frames[m_order[i]];
}

// Appends to whatever the sequence already holds. pic carries the dark level from one show to the
// next, and pending records whether spots or noise were added since the last show.
bool CamSequence::Parse(const std::string& text, std::string* pError)
{
    std::istringstream in(text);
    std::string line;
    CamPicture pic;
    bool pending = false;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        if (pError)
            *pError = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // Drops everything from the first '#' on.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string cmd;
        // Blank and comment-only lines are skipped.
        if (!(words >> cmd))
            continue;
        if (cmd == "dark") {
            if (!(words >> pic.dark) || pic.dark < 0 || pic.dark > 255)
                return fail("dark needs a level 0..255");
        } else if (cmd == "spot") {
            CamSpot s;
            if (!(words >> s.x >> s.y >> s.w >> s.h >> s.luma) || s.w < 0 || s.h < 0 ||
                s.luma < 0 || s.luma > 255)
                return fail("spot needs x y w h and a level 0..255");
            pic.spots.push_back(s);
            pending = true;
        } else if (cmd == "noise") {
            if (!(words >> pic.noise >> pic.seed) || pic.noise < 0 || pic.noise > 1000000)
                return fail("noise needs a count and a seed");
            pending = true;
        } else if (cmd == "show") {
            int n = 0;
            if (!(words >> n) || n < 1 || n > 1000000)
                return fail("show needs a frame count of at least 1");
            // The dark level and the noise seed survive into the next picture; the spots and the
            // noise count do not.
            Add(pic, n);
            pic.spots.clear();
            pic.noise = 0;
            pending = false;
        } else if (cmd == "loop") {
            m_bLoop = true;
        } else {
            return fail("unknown command '" + cmd + "'");
        }
    }
    // A trailing picture with no "show" is shown once; a trailing "dark" alone does not set
    // pending, so it adds nothing.
    if (pending)
        Add(pic, 1);
    // For example, text holding only "dark 10" fails here, unless the sequence already had frames.
    if (m_order.empty())
        return fail("no frame described");
    return true;
}

bool CamSequence::Load(const std::string& path, std::string* pError)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (pError)
            *pError = "cannot read " + path;
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Only the ".yuyv" suffix selects raw frames; any other file is parsed as description text.
    const bool raw = path.size() > 5 && path.compare(path.size() - 5, 5, ".yuyv") == 0;
    if (!raw)
        return Parse(std::string(data.begin(), data.end()), pError);
    // The frame size comes from the sequence's current size: 320x240 gives 153600 bytes.
    const size_t frame = (size_t)m_width * m_height * 2;
    // 307200 bytes give two frames; 200000 bytes are rejected.
    if (data.empty() || data.size() % frame) {
        if (pError)
            *pError = path + " is not a whole number of " + std::to_string(frame) + "-byte frames";
        return false;
    }
    for (size_t off = 0; off < data.size(); off += frame)
        Add(std::vector<uint8_t>(data.begin() + off, data.begin() + off + frame));
    return true;
}

} // namespace sim
} // namespace zt
