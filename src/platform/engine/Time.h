#pragma once

#include <cstdint>

namespace velmora {

/// The engine's clocks for the current frame. Game time runs on while the application is paused.
class Time {
public:
    static constexpr float FixedDeltaTime = 0.02f;

    /// Seconds since the previous frame (the fixed step while fixed-step handlers run).
    float deltaTime() const { return inFixedStep_ ? FixedDeltaTime : deltaTime_; }
    /// Game time in seconds at the start of the current frame.
    float time() const { return static_cast<float>(time_); }
    double timeAsDouble() const { return time_; }
    /// Frame time filtered over recent frames.
    float smoothDeltaTime() const { return smoothDeltaTime_; }
    float fixedDeltaTime() const { return FixedDeltaTime; }
    /// Game time of the fixed step being run (or last run).
    double fixedTime() const { return fixedTime_; }
    /// Frames begun so far; the first frame is number 0.
    std::uint64_t frameCount() const { return frameCount_; }
    bool inFixedStep() const { return inFixedStep_; }

private:
    friend class Engine;
    double time_ = 0.0;
    float deltaTime_ = 0.0f;
    float smoothDeltaTime_ = 0.0f;
    double fixedTime_ = 0.0;
    double nextFixedTime_ = 0.0;
    std::uint64_t frameCount_ = 0;
    bool started_ = false;
    bool inFixedStep_ = false;
};

}  // namespace velmora
