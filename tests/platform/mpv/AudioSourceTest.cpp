/*
 * Plays clips through AudioSource inside a running engine, started from scene JSON or by Play, and
 * checks that bad clips and volumes are refused. mpv plays in real time, so the tests run frames
 * for a span of wall time and then look at IsPlaying. A clip that cannot play is seen through the
 * engine's log.
 */
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/mpv/AudioSource.h"

namespace velmora {
namespace {

using test::EngineFixture;
using test::PumpFor;
using test::PumpUntil;

class AudioSourceTest : public ::testing::Test {
protected:
    // Set before a test adds its first source, so the choice of output is in place when playback
    // starts.
    void SetUp() override { AudioOutput::SetHeadless(true); }
    EngineFixture fixture;
};

TEST_F(AudioSourceTest, StartUpChimeFromTheSceneFilePlaysOnceAndEnds) {
    fixture.LoadJson(R"({"objects": [{"name": "Loader", "components": [
        {"type": "AudioSource", "clip": "audio/startup.ogg", "playOnCreate": true, "volume": 0.8}]}]})");
    fixture.Frame();
    auto* source = fixture.scene().Find("Loader")->GetComponent<AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->IsPlaying());
    // The chime lasts 1.6 s of real time.
    EXPECT_TRUE(PumpUntil(
        fixture, [&] { return !source->IsPlaying(); }, 8.0));
    EXPECT_FALSE(fixture.LogContains("audio: cannot play"));
}

TEST_F(AudioSourceTest, StopEndsItAndPlayStartsItAgain) {
    Scene& scene = fixture.EmptyScene();
    auto& source = scene.CreateObject("Loader").AddComponent<AudioSource>();
    source.clip = "audio/startup.ogg";
    fixture.Frame();
    EXPECT_FALSE(source.IsPlaying());  // playOnCreate is off by default
    source.Play();
    EXPECT_TRUE(source.IsPlaying());
    source.Stop();
    EXPECT_FALSE(source.IsPlaying());
    // Runs frames for a while to show that nothing arriving late from the player turns the source
    // back on.
    PumpFor(fixture, 0.2);
    EXPECT_FALSE(source.IsPlaying());
    source.Play();
    PumpFor(fixture, 0.2);
    EXPECT_TRUE(source.IsPlaying());
}

TEST_F(AudioSourceTest, ClipOutsideTheResourcesIsRefused) {
    Scene& scene = fixture.EmptyScene();
    auto& source = scene.CreateObject("Loader").AddComponent<AudioSource>();
    fixture.Frame();
    // A path climbing out, an absolute path, a missing file and an empty name. The message quotes
    // the clip, so a line logged for one name cannot satisfy the check for the next.
    for (const char* clip : {"../CMakeLists.txt", "/etc/hostname", "audio/none.ogg", ""}) {
        SCOPED_TRACE(clip);
        source.clip = clip;
        source.Play();
        EXPECT_FALSE(source.IsPlaying());
        EXPECT_TRUE(fixture.LogContains(std::string("audio: cannot play clip \"") + clip + "\""));
    }
}

TEST_F(AudioSourceTest, VolumeOutsideZeroToOneRefusesTheScene) {
    // The clip is the one that loads in the first test, which leaves the volume of 1.5 as the
    // reason for the throw.
    EXPECT_ANY_THROW(fixture.LoadJson(R"({"objects": [{"name": "Loader", "components": [
        {"type": "AudioSource", "clip": "audio/startup.ogg", "volume": 1.5}]}]})"));
}

}  // namespace
}  // namespace velmora
