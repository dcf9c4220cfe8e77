// The simulated board a recording is played through: a HID board for a
// hid-recorder capture, a USB camera for a camera recording. Each says
// which settings row the service needs to take it.
#pragma once
#include <memory>
#include <string>

namespace zt {
namespace replay {

class CPresenter {
public:
    virtual ~CPresenter() {}
    // Reads the recording; false with the reason in *pError.
    virtual bool Load(const std::string& path, int boardType, std::string* pError) = 0;
    // The Board0 row the settings need (empty: the ids are a built-in board).
    virtual std::string Row() const = 0;
    // A note for the user about how the board is presented (may be empty).
    virtual std::string Note() const = 0;
    virtual bool Plug() = 0;
    // Starts playing (speed 2: twice as fast); Played() is true once the
    // whole recording has reached the service.
    virtual bool Play(double speed) = 0;
    virtual bool Played() = 0;
    // How long the recording lasts at its own timing.
    virtual double LengthMs() const = 0;
    virtual void Unplug() = 0;
};

// By the recording's file name: ".campic" and ".yuyv" are camera pictures.
std::unique_ptr<CPresenter> MakePresenter(const std::string& path);

// The board code of a recording: the line "# boardtype N" in it, else the
// first line "board N" of the in-process expectation "<name>.expect" beside
// it; -1 when neither says.
int RecordedBoardType(const std::string& path);

} // namespace replay
} // namespace zt
