#include <gtest/gtest.h>

#include <cstdlib>

#include "AudioTestSupport.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/mpv/MusicPlayer.h"

namespace velmora {
namespace {

using test::EngineFixture;
using test::PumpFor;
using test::PumpUntil;

class MusicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { AudioOutput::SetHeadless(true); }
    void TearDown() override {
        AudioOutput::SetSilent(false);
        AudioOutput::SetMuted(false);
        AudioOutput::SetMusicVolume(1.0f);
    }

    /// A player on a fresh scene, with the scene not yet started.
    MusicPlayer& MakePlayer(std::vector<std::string> tracks, bool loop = true) {
        Scene& scene = fixture.EmptyScene();
        auto& player = scene.CreateObject("DJ").AddComponent<MusicPlayer>();
        player.tracks = std::move(tracks);
        player.loop = loop;
        return player;
    }

    EngineFixture fixture;
};

// The loudness mpv plays at is the scene's volume scaled by the program's music volume; a mute reaches mpv.
TEST_F(MusicPlayerTest, VolumeIsTheScenesTimesTheProgramsAndMuteSilencesThePlayer) {
    AudioOutput::SetMusicVolume(0.5f);
    MusicPlayer& player = MakePlayer({"audio/music/track1.ogg"});
    player.volume = 0.8f;
    fixture.Frame();
    player.Play();
    ASSERT_NE(player.mpvPlayer(), nullptr);
    auto loudness = [&] { return std::stod(player.mpvPlayer()->GetString("volume").value_or("-1")); };
    EXPECT_NEAR(loudness(), 40.0, 1e-6);
    player.SetVolume(0.25f);
    EXPECT_NEAR(loudness(), 12.5, 1e-6);
    EXPECT_EQ(player.mpvPlayer()->GetFlag("mute"), false);

    AudioOutput::SetMuted(true);
    MusicPlayer& muted = MakePlayer({"audio/music/track1.ogg"});
    fixture.Frame();
    muted.Play();
    ASSERT_NE(muted.mpvPlayer(), nullptr);
    EXPECT_EQ(muted.mpvPlayer()->GetFlag("mute"), true);
    // Muted music still plays, unheard: the ride's state and panels do not change.
    EXPECT_TRUE(PumpUntil(fixture, [&] { return muted.IsPlaying(); }));
}

// The system's own output on a machine without a sound device (as the test machines are): the sound libraries
// under mpv print nothing of their own, and the music plays on through the null output, with its title.
TEST_F(MusicPlayerTest, WithoutASoundDeviceTheLibrariesStayQuietAndTheMusicPlaysOnSilently) {
    AudioOutput::SetHeadless(false);
    setenv("VELMORA_AUDIO", "alsa", 1);
    testing::internal::CaptureStderr();
    MusicPlayer& player = MakePlayer({"audio/music/track1.ogg", "audio/music/track2.ogg"});
    fixture.Frame();
    player.Play();
    const bool playing = PumpUntil(fixture, [&] { return player.IsPlaying(); });
    PumpFor(fixture, 0.3);
    const std::string printed = testing::internal::GetCapturedStderr();
    unsetenv("VELMORA_AUDIO");
    EXPECT_TRUE(playing);
    EXPECT_EQ(player.CurrentRecordName(), "Morning Ride");
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    EXPECT_LE(printed.size(), 0u) << printed;
}

// Without any audio library the player keeps its state at once and names the track by its title tag; it
// never makes an mpv player.
TEST_F(MusicPlayerTest, ASilentPlayerKeepsItsStateWithoutLibmpv) {
    AudioOutput::SetSilent(true);
    MusicPlayer& player = MakePlayer({"audio/nothing-here.ogg", "audio/music/track1.ogg", "audio/music/track2.ogg"});
    fixture.Frame();
    EXPECT_EQ(player.CurrentRecordName(), "");
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.CurrentRecordName(), "Morning Ride");
    EXPECT_TRUE(fixture.LogContains("skipping track \"audio/nothing-here.ogg\""));
    player.TogglePause();
    EXPECT_TRUE(player.IsPaused());
    EXPECT_FALSE(player.IsPlaying());
    fixture.Frames(10);
    EXPECT_TRUE(player.IsPaused());
    player.Play();  // resumes
    EXPECT_TRUE(player.IsPlaying());
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.CurrentRecordName(), "");
    EXPECT_EQ(player.mpvPlayer(), nullptr);

    // A track without a title tag is named by its file.
    MusicPlayer& untitled = MakePlayer({"audio/test/untagged_tone.ogg"});
    fixture.Frame();
    untitled.Play();
    EXPECT_EQ(untitled.CurrentRecordName(), "untagged_tone.ogg");
}

TEST_F(MusicPlayerTest, PlayPauseResumeAndStopAnswerAtOnce) {
    MusicPlayer& player = MakePlayer({"audio/music/track1.ogg", "audio/music/track2.ogg"});
    fixture.Frame();
    player.Play();
    ASSERT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
    EXPECT_FALSE(player.IsPaused());

    player.TogglePause();
    EXPECT_TRUE(player.IsPaused());
    EXPECT_FALSE(player.IsPlaying());
    PumpFor(fixture, 0.3);
    EXPECT_TRUE(player.IsPaused());
    EXPECT_FALSE(player.IsPlaying());

    player.TogglePause();
    EXPECT_FALSE(player.IsPaused());
    EXPECT_TRUE(player.IsPlaying());

    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsPaused());
    PumpFor(fixture, 0.3);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsPaused());
    EXPECT_EQ(player.CurrentRecordName(), "");

    // Stopped, a pause toggle does nothing; Play starts again.
    player.TogglePause();
    EXPECT_FALSE(player.IsPaused());
    player.Play();
    EXPECT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
}

TEST_F(MusicPlayerTest, PlayWhilePausedResumes) {
    MusicPlayer& player = MakePlayer({"audio/music/track1.ogg"});
    fixture.Frame();
    player.Play();
    ASSERT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
    player.TogglePause();
    player.Play();
    EXPECT_FALSE(player.IsPaused());
    EXPECT_TRUE(player.IsPlaying());
}

// Another component may start the player from its own creation handler, before this one is created.
TEST_F(MusicPlayerTest, PlaysWhenStartedBeforeTheSceneRuns) {
    MusicPlayer& player = MakePlayer({"audio/music/track3.ogg"});
    player.Play();
    EXPECT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
}

TEST_F(MusicPlayerTest, RecordNameIsTheTitleTagElseTheFileName) {
    struct Case {
        const char* track;
        const char* name;
    };
    for (const Case& c :
         {Case{"audio/music/track1.ogg", "Morning Ride"}, Case{"audio/music/track2.ogg", "Lakeside Loop"},
          Case{"audio/test/untagged_tone.ogg", "untagged_tone.ogg"},
          // A Latin-1 tag: the byte that is not UTF-8 becomes U+FFFD, so the name can go into JSON output.
          Case{"audio/test/latin1_title.ogg", "Caf\xEF\xBF\xBD Ride"}}) {
        SCOPED_TRACE(c.track);
        MusicPlayer& player = MakePlayer({c.track});
        fixture.Frame();
        player.Play();
        ASSERT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
        EXPECT_TRUE(PumpUntil(
            fixture, [&] { return player.CurrentRecordName() == c.name; }, 3.0))
            << player.CurrentRecordName();
        player.Stop();
    }
}

TEST_F(MusicPlayerTest, NamesOutsideTheResourcesAreSkipped) {
    MusicPlayer& player =
        MakePlayer({"../CMakeLists.txt", "/etc/hostname", "audio/music/missing.ogg", "audio/../../CMakeLists.txt", ""});
    fixture.Frame();
    player.Play();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsPaused());
    EXPECT_TRUE(fixture.LogContains("music: skipping track \"../CMakeLists.txt\""));
    EXPECT_TRUE(fixture.LogContains("music: skipping track \"/etc/hostname\""));
    EXPECT_TRUE(fixture.LogContains("music: skipping track \"audio/music/missing.ogg\""));
    EXPECT_TRUE(fixture.LogContains("music: nothing to play"));
    PumpFor(fixture, 0.3);
    EXPECT_FALSE(player.IsPlaying());

    // The good names of a mixed list still play.
    player.tracks = {"/etc/hostname", "audio/music/track2.ogg"};
    player.Play();
    EXPECT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
    EXPECT_TRUE(PumpUntil(
        fixture, [&] { return player.CurrentRecordName() == "Lakeside Loop"; }, 3.0));
}

TEST_F(MusicPlayerTest, ListWithoutLoopStopsAtItsEnd) {
    MusicPlayer& player = MakePlayer({"audio/test/untagged_tone.ogg"}, false);
    fixture.Frame();
    player.Play();
    ASSERT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
    // The clip lasts 2.4 s of real time.
    ASSERT_TRUE(PumpUntil(
        fixture, [&] { return !player.IsPlaying(); }, 10.0));
    EXPECT_FALSE(player.IsPaused());
    EXPECT_TRUE(fixture.LogContains("music: playlist ended"));
    EXPECT_EQ(player.CurrentRecordName(), "");
}

TEST_F(MusicPlayerTest, LoopedListKeepsPlayingPastItsEnd) {
    MusicPlayer& player = MakePlayer({"audio/test/untagged_tone.ogg"}, true);
    fixture.Frame();
    player.Play();
    ASSERT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
    PumpFor(fixture, 3.5);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_FALSE(fixture.LogContains("music: playlist ended"));
}

}  // namespace
}  // namespace velmora
