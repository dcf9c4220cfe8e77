// Capture interface of the camera boards: the image processing thread sees a
// camera only through it, so that it runs the same over a V4L2 node and over
// frames fed in process.
#pragma once

class CCameraBase {
public:
    CCameraBase() = default;
    virtual ~CCameraBase();
    CCameraBase(const CCameraBase&) = delete;
    CCameraBase& operator=(const CCameraBase&) = delete;

    // Packed RGB (3 bytes a pixel, rows of the frame's width) of the last
    // frame fetched by WaitFrame.
    virtual void ToRGB(unsigned char* dst) {}
    virtual void ToGrey(unsigned char* dst) {}
    virtual bool Open(const char* path, int width, int height, int fps) { return true; }
    virtual bool SetControl(int index, int value) { return true; }
    // True when a frame was fetched within totalMs, waiting selectUs at a time.
    virtual bool WaitFrame(int selectUs, int totalMs) { return true; }
    virtual int GetControlMin(int index) { return 0; }
    virtual int GetControlMax(int index) { return 0; }
    virtual int GetControlDefault(int index) { return 0; }
    // Counts the starts of the capture: it changes when a camera that had
    // stopped has been opened again, whose controls and picture must then
    // be set up anew.
    virtual int Generation() const { return 0; }
};

// Indexes of the seven controls the image processing sets.
enum {
    CAMCTRL_BRIGHTNESS = 0,
    CAMCTRL_CONTRAST = 1,
    CAMCTRL_SATURATION = 2,
    CAMCTRL_HUE = 3,
    CAMCTRL_SHARPNESS = 4,
    CAMCTRL_GAIN = 5,
    CAMCTRL_EXPOSURE = 6,
    CAMCTRL_COUNT = 7,
};

// The frame every camera board delivers.
constexpr int kCamWidth = 320;
constexpr int kCamHeight = 240;
constexpr int kCamFps = 90;

// YUYV (Y0 U Y1 V per two pixels) to packed RGB and to grey RGB, integer
// only; width must be even. Shared by every capture implementation.
void ZTYuyvToRGB(const unsigned char* src, int width, int height, unsigned char* dst);
void ZTYuyvToGrey(const unsigned char* src, int width, int height, unsigned char* dst);
