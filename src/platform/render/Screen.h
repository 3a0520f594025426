#pragma once

#include "platform/engine/EngineService.h"

namespace velmora {

/// The screen the 2D GUI draws on: size in pixels and density. Headless the program or a test sets it; the
/// window will keep it up to date. A density of 0 means the screen does not report one.
class Screen : public EngineService {
public:
    Screen(int width = 1080, int height = 1920, float dpi = 0.0f) : width_(width), height_(height), dpi_(dpi) {}

    /// Width in pixels.
    int width() const { return width_; }
    /// Height in pixels.
    int height() const { return height_; }
    /// Dots per inch; 0 when unknown.
    float dpi() const { return dpi_; }

    void SetSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    void SetDpi(float dpi) { dpi_ = dpi; }

private:
    int width_;
    int height_;
    float dpi_;
};

}  // namespace velmora
