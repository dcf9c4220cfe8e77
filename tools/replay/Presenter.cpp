/*
 * Turns a recording file into a simulated board the replay can plug, play and unplug.
 * MakePresenter picks a camera presenter for picture files and a HID presenter for everything
 * else. Load resolves the board code and builds the Board0 settings row, checking it with the
 * service's own row parser. Row and Note are then read for the settings and the user, before Plug,
 * Play, Played and Unplug drive the simulated device. RecordedBoardType finds the code when no
 * option gives one.
 */
#include "Presenter.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "BoardSim.h"
#include "Device/KnownBoards.h"
#include "VideoSim.h"
#include "Work/IR/ZTBoardWorkIR.h"

namespace zt {
namespace replay {

namespace {

bool EndsWith(const std::string& s, const std::string& tail)
{
    // False when tail is longer than s, so the compare never starts before position 0; an empty
    // tail always matches.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Hex4(uint32_t v)
{
    char b[8];
    // Only the low 16 bits are printed, zero-padded to four digits: 0x1A becomes "001a" and
    // 0x12345 becomes "2345"; eight bytes hold the digits and the terminator.
    snprintf(b, sizeof b, "%04x", v & 0xFFFF);
    return b;
}

std::string BoardRow(uint32_t vendor, uint32_t product, int devType, int code)
{
    // Baud is always 0; this file's calls pass devtype 1 for the HID presenter and 3 for the
    // camera one.
    return "<Board0 vid=\"" + Hex4(vendor) + "\" pid=\"" + Hex4(product) + "\" devtype=\"" +
           std::to_string(devType) + "\" boardtype=\"" + std::to_string(code) + "\" baud=\"0\"/>";
}

// Whether the service takes the row (else it would only skip it and the
// replay would wait for a board that never comes); says why not.
bool CheckRow(uint32_t vendor, uint32_t product, int devType, int code, std::string* pError)
{
    KnownBoard board;
    std::string why;
    // The row is parsed from the same text fields BoardRow writes, so a row accepted here is the
    // one the settings file will carry.
    if (ZTParseBoardRow(Hex4(vendor).c_str(), Hex4(product).c_str(), std::to_string(devType).c_str(),
                        std::to_string(code).c_str(), "0", &board, &why))
        return true;
    *pError = "the service would skip the board's settings row: " + why;
    return false;
}

// The code of the built-in board with these ids, or -1.
int BuiltinCode(uint32_t vendor, uint32_t product)
{
    // The first match wins, and ids are compared in full rather than masked to 16 bits as Hex4
    // does.
    for (const KnownBoard& b : ZTBuiltinBoards())
        if (b.info.nVendorID == vendor && b.info.nProductID == product)
            return (int)b.info.nBoardType;
    return -1;
}

// What a board says at start-up beyond its reports: the infrared frame
// answers each mode command of its start-up conversation with "done".
sim::Responder StartUpAnswers(int code)
{
    // Only board code 7 gets answers; every other code plugs with no responder.
    if (code != 7)
        return nullptr;
    return [](const sim::Bytes& sent) {
        std::vector<sim::Bytes> out;
        // Two header bytes (02 10) before the 16-byte command frame.
        if (sent.size() == 18 && sent[0] == 0x02 && sent[1] == 0x10 && sent[4] == CZTBoardWorkIR::CMD_MODE) {
            sim::Bytes r = {0x01, 0x10};
            sim::Bytes frame(16, 0);
            frame[2] = CZTBoardWorkIR::REPLY_DONE;
            // The last frame byte is the XOR of the first 15; since all of them are zero except
            // byte 2, it equals REPLY_DONE.
            for (int i = 0; i < 15; ++i)
                frame[15] ^= frame[i];
            r.insert(r.end(), frame.begin(), frame.end());
            // A command that does not match gets an empty list, that is, no answer.
            out.push_back(r);
        }
        return out;
    };
}

class CHidPresenter : public CPresenter {
public:
    bool Load(const std::string& path, int code, std::string* pError) override
    {
        if (!sim::LoadHidRecording(path, &m_rec, pError))
            return false;
        m_product = m_rec.product;
        int builtin = BuiltinCode(m_rec.vendor, m_rec.product);
        // A board code from the caller is needed only when the ids are not built in.
        if (code < 0 && builtin < 0) {
            *pError = "the recording's ids " + Hex4(m_rec.vendor) + ":" + Hex4(m_rec.product) +
                      " are no built-in board: give its board code with --boardtype N or a line "
                      "\"# boardtype N\" in the recording";
            return false;
        }
        m_code = code < 0 ? builtin : code;
        // There are three outcomes. Ids of a built-in board with a different code are remapped and
        // get a row. Ids of no built-in board get a row under their own ids. Ids of a built-in
        // board with the same code need no row, so m_row stays empty.
        if (builtin >= 0 && builtin != m_code)
            Remap(builtin);
        else if (builtin < 0)
            m_row = BoardRow(m_rec.vendor, m_product, 1, m_code);
        // An empty row leaves the service nothing to skip, so only a built row is checked.
        return m_row.empty() || CheckRow(m_rec.vendor, m_product, 1, m_code, pError);
    }
    std::string Row() const override { return m_row; }
    std::string Note() const override { return m_note; }
    bool Plug() override
    {
        m_board.SetResponder(StartUpAnswers(m_code));
        sim::SimOptions opt;
        opt.descriptor = m_rec.descriptor;
        // Ids are narrowed to 16 bits for the USB device; m_product is the remapped id when Remap
        // ran.
        return m_board.Plug((uint16_t)m_rec.vendor, (uint16_t)m_product,
                            m_rec.name.empty() ? "Simulated board" : m_rec.name, opt);
    }
    bool Play(double speed) override { return m_board.PlayRecording(m_rec, speed); }
    bool Played() override { return m_board.WaitPlayed(0) && m_board.WaitDrained(0); }
    void Unplug() override { m_board.Unplug(); }
    // Event times are in microseconds; the last event's time is the length, and an empty recording
    // lasts 0.
    double LengthMs() const override { return m_rec.events.empty() ? 0 : m_rec.events.back().usec / 1000.0; }

private:
    // A built-in board wins over a settings row with its ids: the board is
    // presented under a product id of its own instead.
    void Remap(int builtin)
    {
        // The new product id is 0x2F00 plus the wanted code, e.g. code 12 gives 0x2F0C; the vendor
        // id is kept.
        uint32_t product = 0x2F00 + (uint32_t)m_code;
        m_note = "the ids " + Hex4(m_rec.vendor) + ":" + Hex4(m_rec.product) + " are the built-in board of code " +
                 std::to_string(builtin) + "; presenting the recording as " + Hex4(m_rec.vendor) + ":" +
                 Hex4(product) + " with a Board0 row of code " + std::to_string(m_code);
        m_product = product;
        m_row = BoardRow(m_rec.vendor, m_product, 1, m_code);
    }

    sim::HidRecording m_rec;
    sim::CBoardSim m_board;
    uint32_t m_product = 0;
    int m_code = -1;
    std::string m_row, m_note;
};

class CCameraPresenter : public CPresenter {
public:
    bool Load(const std::string& path, int code, std::string* pError) override
    {
        // When a code is given, only 17 and 18 are accepted; with none, 17 is used.
        if (code >= 0 && code != 17 && code != 18) {
            *pError = "a camera recording needs board code 17 or 18, not " + std::to_string(code);
            return false;
        }
        m_code = code < 0 ? 17 : code;
        // The row is checked before the pictures are read, so a bad code fails without loading any
        // frames.
        return CheckRow(m_opt.vendor, m_opt.product, 3, m_code, pError) && m_frames.Load(path, pError);
    }
    // The row is built from the simulator options' ids each time, so a camera row is never empty.
    std::string Row() const override { return BoardRow(m_opt.vendor, m_opt.product, 3, m_code); }
    std::string Note() const override { return ""; }
    bool Plug() override { return m_cam.Plug(m_frames, m_opt); }
    // The pictures run at the camera's frame rate from the first frame the
    // service takes: the vision counts frames, so no speed applies.
    bool Play(double) override { return true; }
    // Played is true once as many frames as the sequence holds have been delivered.
    bool Played() override { return m_cam.FramesDelivered() >= m_frames.Length(); }
    void Unplug() override { m_cam.Unplug(); }
    // E.g. 90 frames at 30 fps last 3000 ms.
    double LengthMs() const override { return m_frames.Length() * 1000.0 / m_opt.fps; }

private:
    sim::CamSequence m_frames;
    sim::VideoSimOptions m_opt;
    sim::CVideoSim m_cam;
    int m_code = 17;
};

} // namespace

std::unique_ptr<CPresenter> MakePresenter(const std::string& path)
{
    // Any other name, whatever its extension, is taken as a HID recording.
    if (EndsWith(path, ".campic") || EndsWith(path, ".yuyv"))
        return std::unique_ptr<CPresenter>(new CCameraPresenter);
    return std::unique_ptr<CPresenter>(new CHidPresenter);
}

int RecordedBoardType(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    int code = -1;
    // Only lines before the first one starting with "E:" are scanned, and the first "# boardtype
    // N" among them wins.
    while (std::getline(in, line) && line.rfind("E:", 0) != 0)
        if (sscanf(line.c_str(), "# boardtype %d", &code) == 1)
            return code;
    // E.g. "dir/pen.hidrec" looks for "dir/pen.expect"; a path with no dot has ".expect" appended
    // to the whole path.
    std::string base = path.substr(0, path.rfind('.'));
    std::ifstream expect(base + ".expect");
    if (std::getline(expect, line) && sscanf(line.c_str(), "board %d", &code) == 1)
        return code;
    return -1;
}

} // namespace replay
} // namespace zt
