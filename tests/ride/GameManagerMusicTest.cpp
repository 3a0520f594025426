/*
 * Checks what pausing and resuming the application does to a ride's sound, with players run
 * headless and a radio station served on the loopback interface. Start() builds a scene from JSON,
 * adds the DJ object and runs one frame; the radio fixture adds a radio and a connectivity probe
 * on top. Tests wait with PumpUntil for states that take time, then call SetPaused and check what
 * changed before another frame runs. With the probe answered and noInternet unset, a pause acts on
 * the radio and leaves the music player alone; otherwise it acts on the music player.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "RideTestScene.h"
#include "controls/CheckOVRBackButton.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/mpv/AudioTestSupport.h"
#include "platform/mpv/ConnectivityCheck.h"
#include "platform/mpv/MusicPlayer.h"
#include "platform/mpv/RadioPlayer.h"
#include "ride/Target.h"
#include "support/LoopbackHttpServer.h"

namespace velmora {
namespace {

using nlohmann::json;
using test::EngineFixture;
using test::HttpRequestSeen;
using test::HttpResponseSpec;
using test::LoopbackHttpServer;
using test::PumpFor;
using test::PumpUntil;
using test::ResponseWriter;
using test::RideScene;
using test::RideSceneJson;

/// A loopback radio station (an Ogg track sent over and over at about its playing pace) and, on the same
/// server, an internet probe that answers 204.
class LoopbackStation {
public:
    LoopbackStation()
        : audio_(test::ReadResource("audio/music/track1.ogg")),
          server_([this](const HttpRequestSeen& request) { return Answer(request); }) {}

    std::string StreamUrl() const { return server_.Url("/live.ogg"); }
    std::string ProbeUrl() const { return server_.Url("/generate_204"); }

private:
    // Runs for each request the server receives and tells the two uses apart by target alone: the
    // probe path gets an empty 204, and any other target gets the endless stream.
    HttpResponseSpec Answer(const HttpRequestSeen& request) {
        HttpResponseSpec answer;
        if (request.target == "/generate_204") {
            answer.status = 204;
            answer.reason = "No Content";
            return answer;
        }
        answer.headers = {{"Content-Type", "audio/ogg"}, {"icy-name", "Loopback FM"}};
        answer.stream = [this](ResponseWriter& writer) {
            // The 10.8 s track holds 108 tenths of a second, so a track of 1,080,000 bytes goes
            // out in chunks of 10,001. The added 1 rounds up and keeps the chunk above zero.
            const std::size_t chunk = audio_.size() / 108 + 1;  // a tenth of a second of the 10.8 s track
            std::size_t at = 0;
            for (int sent = 0;; ++sent) {
                // The last chunk of a round is cut at the end of the track, so at + length reaches
                // exactly the size and the modulo starts the next round at byte 0.
                const std::size_t length = std::min(chunk, audio_.size() - at);
                // A failed write is the only way out of this loop; without the return the stream
                // would go on after the listener has left.
                if (!writer.Write(std::string_view(audio_).substr(at, length))) return;
                at = (at + length) % audio_.size();
                // Chunks 0 to 11 leave without a wait between them, a little over a second of
                // sound to fill the player's buffer; from then on the pace is one tenth per tenth
                // of a second.
                if (sent > 10) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        };
        return answer;
    }

    // Declared before server_ so that it is built first and destroyed last: the server's answers
    // read it for as long as the server exists.
    std::string audio_;
    LoopbackHttpServer server_;
};

json MusicObject() {
    return {
        {"name", "DJ"},
        {"components", {{{"type", "MusicPlayer"}, {"tracks", {"audio/music/track1.ogg", "audio/music/track2.ogg"}}}}}};
}

class GameManagerMusicTest : public ::testing::Test {
protected:
    // These values are static and outlive an engine, so a pause time or lap state from an earlier
    // test would carry over into the next ride.
    void SetUp() override {
        AudioOutput::SetHeadless(true);
        CheckOVRBackButton::ResetForTests();
        Target::ResetForTests();
        GameManager::pauseTime = DateTime::MinValue();
    }

    // Takes both arguments by value because it adds to them: the manager's link to the DJ object
    // and that object itself. The one frame lets the components start before the test looks at
    // them.
    RideScene Start(json fields, json extra) {
        fields["djPlayer"] = "DJ";
        extra.push_back(MusicObject());
        RideScene ride{f.LoadJson(RideSceneJson(fields, extra))};
        f.Frame();
        return ride;
    }
    MusicPlayer& dj(const RideScene& ride) const { return *ride.scene.Find("DJ")->GetComponent<MusicPlayer>(); }

    EngineFixture f;
};

TEST_F(GameManagerMusicTest, MusicPlayerPausesWithTheApplicationAndResumes) {
    RideScene ride = Start(json::object(), json::array());
    MusicPlayer& music = dj(ride);
    // The manager started it when it was created.
    ASSERT_TRUE(PumpUntil(f, [&] { return music.IsPlaying(); }));
    // No frame runs between SetPaused and the checks, so the pause has to reach the player within
    // the call itself.
    f.engine->SetPaused(true);
    EXPECT_TRUE(music.IsPaused());
    EXPECT_FALSE(music.IsPlaying());
    f.engine->SetPaused(false);
    EXPECT_TRUE(music.IsPlaying());
    PumpFor(f, 0.3);
    EXPECT_TRUE(music.IsPlaying());
}

TEST_F(GameManagerMusicTest, StoppedMusicIsStoppedAtThePauseAndStartsAgainOnResume) {
    RideScene ride = Start(json::object(), json::array());
    MusicPlayer& music = dj(ride);
    ASSERT_TRUE(PumpUntil(f, [&] { return music.IsPlaying(); }));
    // Stopped differs from paused: the pause must not turn a stopped player into a paused one, yet
    // the resume starts it again. That start takes time, hence the wait.
    music.Stop();
    f.engine->SetPaused(true);
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_FALSE(music.IsPaused());
    f.engine->SetPaused(false);
    EXPECT_TRUE(PumpUntil(f, [&] { return music.IsPlaying(); }));
}

TEST_F(GameManagerMusicTest, AResumeWhileTheMusicPlaysLeavesItPlaying) {
    RideScene ride = Start(json::object(), json::array());
    MusicPlayer& music = dj(ride);
    ASSERT_TRUE(PumpUntil(f, [&] { return music.IsPlaying(); }));
    // A resume with no pause before it must neither restart nor pause the music.
    f.engine->SetPaused(false);
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_FALSE(music.IsPaused());
}

class GameManagerRadioTest : public GameManagerMusicTest {
protected:
    RideScene StartWithRadio(const std::string& probeUrl, json fields = json::object()) {
        fields["radioPlayer"] = "Radio";
        fields["internetCheck"] = "Net";
        json radio = {{"name", "Radio"},
                      {"components", {{{"type", "RadioPlayer"}, {"streamUrl", station.StreamUrl()}}}}};
        json net = {{"name", "Net"}, {"components", {{{"type", "ConnectivityCheck"}, {"probeUrl", probeUrl}}}}};
        RideScene ride = Start(fields, json::array({radio, net}));
        // The radio is set going by hand after the first frame; the callers then wait until it
        // plays.
        ride.scene.Find("Radio")->GetComponent<RadioPlayer>()->TogglePlayStop();
        return ride;
    }
    static RadioPlayer& radio(const RideScene& ride) { return *ride.scene.Find("Radio")->GetComponent<RadioPlayer>(); }
    static ConnectivityCheck& net(const RideScene& ride) {
        return *ride.scene.Find("Net")->GetComponent<ConnectivityCheck>();
    }

    LoopbackStation station;
};

TEST_F(GameManagerRadioTest, OnlineTheRadioStopsAtThePauseAndRestartsAfterTheResume) {
    RideScene ride = StartWithRadio(station.ProbeUrl());
    // Both conditions matter: the pause takes the radio path only once the probe has succeeded,
    // and a radio that is not yet playing would prove nothing about stopping.
    ASSERT_TRUE(PumpUntil(
        f, [&] { return net(ride).InternetAvailable() && radio(ride).IsPlaying(); }, 15.0));
    ASSERT_TRUE(PumpUntil(f, [&] { return dj(ride).IsPlaying(); }));

    f.engine->SetPaused(true);
    EXPECT_FALSE(radio(ride).IsActive());
    EXPECT_TRUE(dj(ride).IsPlaying());  // the music player is not the radio path's business

    f.engine->SetPaused(false);
    EXPECT_TRUE(radio(ride).IsActive());  // waiting 0.3 s to start again
    EXPECT_TRUE(PumpUntil(
        f, [&] { return radio(ride).IsPlaying(); }, 15.0));
    EXPECT_EQ(radio(ride).CurrentStationName(), "Loopback FM");
}

TEST_F(GameManagerRadioTest, ADisabledRadioIsNotToggledAtThePause) {
    RideScene ride = StartWithRadio(station.ProbeUrl());
    ASSERT_TRUE(PumpUntil(
        f, [&] { return net(ride).InternetAvailable() && radio(ride).IsPlaying(); }, 15.0));
    // With the radio disabled, the pause changes neither player: the radio stays active and the
    // music does not fall back to being paused.
    radio(ride).SetEnabled(false);
    f.engine->SetPaused(true);
    EXPECT_TRUE(radio(ride).IsActive());
    EXPECT_TRUE(dj(ride).IsPlaying());
}

TEST_F(GameManagerRadioTest, NoInternetOrOfflineUsesTheMusicPlayer) {
    // A port on which nothing listens makes the probe fail without depending on the machine's real
    // connection.
    const std::string closedProbe = "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/generate_204";
    struct Case {
        const char* name;
        std::string probe;
        bool noInternet;
    };
    for (const Case& c : {Case{"noInternet set", station.ProbeUrl(), true}, Case{"offline", closedProbe, false}}) {
        SCOPED_TRACE(c.name);
        // Each case is a ride of its own with engine g, so the static state is reset again here;
        // gtest calls SetUp only once for the whole test.
        SetUp();
        EngineFixture g;
        json fields = {
            {"radioPlayer", "Radio"}, {"internetCheck", "Net"}, {"noInternet", c.noInternet}, {"djPlayer", "DJ"}};
        json radioObject = {{"name", "Radio"},
                            {"components", {{{"type", "RadioPlayer"}, {"streamUrl", station.StreamUrl()}}}}};
        json netObject = {{"name", "Net"}, {"components", {{{"type", "ConnectivityCheck"}, {"probeUrl", c.probe}}}}};
        RideScene ride{g.LoadJson(RideSceneJson(fields, json::array({radioObject, netObject, MusicObject()})))};
        g.Frame();
        radio(ride).TogglePlayStop();
        // ChecksDone must be above zero, or an InternetAvailable of false could just mean that no
        // probe has finished yet.
        ASSERT_TRUE(PumpUntil(
            g, [&] { return net(ride).ChecksDone() > 0 && dj(ride).IsPlaying(); }, 15.0));
        // The two values agree only by the choice of cases: with noInternet set the probe does
        // succeed, which shows that the flag outweighs a working connection; in the offline case
        // it fails.
        EXPECT_EQ(net(ride).InternetAvailable(), c.noInternet);

        g.engine->SetPaused(true);
        EXPECT_TRUE(dj(ride).IsPaused());
        EXPECT_TRUE(radio(ride).IsActive());
        g.engine->SetPaused(false);
        EXPECT_TRUE(dj(ride).IsPlaying());
        EXPECT_TRUE(radio(ride).IsActive());
    }
}

}  // namespace
}  // namespace velmora
