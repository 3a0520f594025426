#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/BackOVR.h"
#include "controls/CheckOVRBackButton.h"
#include "controls/ControlsEngine.h"
#include "controls/TriggerOVR.h"
#include "platform/engine/Engine.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "support/EngineFixture.h"

namespace velmora::test {

/// Stands in for a scene's main component (ride manager, loading animation): consumes the Back-button flag
/// once a frame with its label and drops it at every pause and resume.
class QuitCaller : public Component {
public:
    std::string label = "TestScene";
    /// When false the caller skips its per-frame call (but still drops the flag on pause events).
    bool confirming = true;

    void OnCreate() override { CheckOVRBackButton::Bind(engine()); }
    void OnUpdate() override {
        if (confirming) CheckOVRBackButton::UIConfirmQuit(label);
    }
    void OnPause(bool) override { CheckOVRBackButton::DropBackButtonFlag(); }
};

/// Counts, after all per-frame work, how many log lines each frame added.
class LinesPerFrame : public Component {
public:
    explicit LinesPerFrame(const MemoryLogSink& sink) : sink_(sink) {}
    struct Entry {
        double time;
        std::size_t added;
    };
    std::vector<Entry> frames;
    void OnLateUpdate() override {
        std::size_t now = sink_.Snapshot().size();
        frames.push_back({engine().time().timeAsDouble(), now - seen_});
        seen_ = now;
    }

private:
    const MemoryLogSink& sink_;
    std::size_t seen_ = 0;
};

/// A headless engine with a headless VR runtime and the headset controls' static state reset.
class ControlsFixture {
public:
    ControlsFixture() : vr(f.engine->AddService(std::make_unique<HeadlessVrRuntime>())) { ResetStatics(); }
    ~ControlsFixture() { ResetStatics(); }

    static void ResetStatics() {
        CheckOVRBackButton::ResetForTests();
        TriggerOVR::ResetForTests();
        ControlsEngine::Unbind();
    }

    /// Log lines exactly equal to `line`.
    int CountLines(const std::string& line) const {
        int count = 0;
        for (const auto& entry : f.memory->Snapshot()) count += entry == line ? 1 : 0;
        return count;
    }
    /// Log lines starting with `prefix`.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& entry : f.memory->Snapshot())
            if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
        return found;
    }

    EngineFixture f;
    HeadlessVrRuntime& vr;
};

/// The line `UIConfirmQuit` writes for a scene label.
inline std::string ConfirmQuitLine(const std::string& label) {
    return " VelmoraDbg CheckOVRBackButton.UIConfirmQuit backButtonFlag=False - " + label;
}

}  // namespace velmora::test
