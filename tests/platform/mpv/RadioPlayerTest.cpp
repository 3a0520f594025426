/*
 * Plays radio streams from small HTTP servers run inside the test and checks what the player
 * reports, which requests it makes and what it logs. The player moves forward only as the tests
 * pump engine frames, while the server writes its answer alongside, so results are polled with a
 * time limit. Game time and wall time differ here: restart and reconnect delays count game time,
 * while network traffic needs wall time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "AudioTestSupport.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/mpv/RadioPlayer.h"
#include "support/LoopbackHttpServer.h"

namespace velmora {
namespace {

using test::EngineFixture;
using test::HttpRequestSeen;
using test::HttpResponseSpec;
using test::LoopbackHttpServer;
using test::PumpFor;
using test::PumpUntil;
using test::ResponseWriter;

/// A live-radio imitation: the Ogg bytes of a track, sent over and over at about the pace they play, with
/// an icy-name header when one is given. `DropStream` ends the current answer once (the next request is
/// served normally again).
class LoopbackStation {
public:
    explicit LoopbackStation(std::string icyName = "Loopback FM")
        : audio_(test::ReadResource("audio/music/track1.ogg")),
          icyName_(std::move(icyName)),
          server_([this](const HttpRequestSeen&) { return Answer(); }) {}

    std::string Url() const { return server_.Url("/live.ogg"); }
    int RequestCount() const { return server_.RequestCount(); }
    void DropStream() { drop_ = true; }

private:
    // The returned answer captures `this`, so the station must outlive every answer still being
    // streamed.
    HttpResponseSpec Answer() {
        HttpResponseSpec answer;
        answer.headers = {{"Content-Type", "audio/ogg"}};
        // With an empty name the header is left out altogether, so the client sees a station that
        // names nothing.
        if (!icyName_.empty()) answer.headers.emplace_back("icy-name", icyName_);
        answer.stream = [this](ResponseWriter& writer) {
            // The track is 10.8 s long: a tenth of a second of it every 100 ms, after a short head start.
            const std::size_t chunk = audio_.size() / 108 + 1;
            std::size_t at = 0;
            int sent = 0;
            for (;;) {
                // Reading the flag also clears it, so one drop ends one answer. It is looked at
                // between chunks, so an answer may run about 100 ms longer; a drop set while
                // nothing streams ends the next answer before its first byte.
                if (drop_.exchange(false)) return;
                // The last piece of a pass is cut at the end of the track. With 108,000 bytes the
                // chunk is 1,001: after 107 chunks `at` is 107,107, the next piece is 893 bytes,
                // and `at` wraps to exactly 0.
                std::size_t length = std::min(chunk, audio_.size() - at);
                // A failed write is the only other way out of this endless loop.
                if (!writer.Write(std::string_view(audio_).substr(at, length))) return;
                at = (at + length) % audio_.size();
                // The pauses begin after the eleventh chunk, so about 1.1 s of sound goes out at
                // once. `sent` belongs to one answer, so a reopened stream gets its head start
                // too.
                if (++sent > 10) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        };
        return answer;
    }

    std::string audio_;
    std::string icyName_;
    std::atomic<bool> drop_{false};
    // Declared last on purpose: the handler uses the members above, so they must be built before
    // the server and destroyed after it.
    LoopbackHttpServer server_;
};

class RadioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { AudioOutput::SetHeadless(true); }

    // The address and name are set before the first frame runs, so the component has them from its
    // first update. Nothing plays until a test toggles or restarts it.
    RadioPlayer& MakePlayer(const std::string& url, const std::string& name = "Configured FM") {
        Scene& scene = fixture.EmptyScene();
        auto& player = scene.CreateObject("Radio").AddComponent<RadioPlayer>();
        player.streamUrl = url;
        player.stationName = name;
        fixture.Frame();
        return player;
    }

    // Counts matching lines, not matches, so two counts taken at different times show whether
    // anything new was logged.
    int LinesContaining(const std::string& text) const {
        auto lines = fixture.memory->Snapshot();
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    EngineFixture fixture;
};

TEST_F(RadioPlayerTest, PlaysTheStreamAndShowsItsIcyName) {
    LoopbackStation station;
    RadioPlayer& player = MakePlayer(station.Url());
    EXPECT_EQ(player.CurrentStationName(), "Configured FM");
    EXPECT_FALSE(player.IsActive());

    player.TogglePlayStop();
    EXPECT_TRUE(player.IsActive());  // connecting counts as active
    ASSERT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
    // The station's name may arrive after playing has begun, so it is polled for instead of
    // checked once.
    EXPECT_TRUE(PumpUntil(
        fixture, [&] { return player.CurrentStationName() == "Loopback FM"; }, 3.0))
        << player.CurrentStationName();

    player.TogglePlayStop();
    EXPECT_FALSE(player.IsActive());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.CurrentStationName(), "Configured FM");
}

// A station that names itself in Latin-1: the byte that is not UTF-8 becomes U+FFFD, so the name can be shown
// and written as JSON.
TEST_F(RadioPlayerTest, AStationNameThatIsNotUtf8IsMadeValid) {
    // E9 opens a three-byte sequence in UTF-8, but a space follows, so that single byte is
    // invalid. Its replacement U+FFFD takes three bytes, EF BF BD. The space also ends the hex
    // escape, which would otherwise swallow a following F.
    LoopbackStation station("Caf\xE9 FM");
    RadioPlayer& player = MakePlayer(station.Url());
    player.TogglePlayStop();
    ASSERT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
    EXPECT_TRUE(PumpUntil(
        fixture, [&] { return player.CurrentStationName() == "Caf\xEF\xBF\xBD FM"; }, 3.0))
        << player.CurrentStationName();
}

TEST_F(RadioPlayerTest, StationWithoutIcyNameShowsTheConfiguredName) {
    LoopbackStation station("");
    RadioPlayer& player = MakePlayer(station.Url());
    player.TogglePlayStop();
    ASSERT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
    // Leaves time for a late name change, which an immediate check would miss.
    PumpFor(fixture, 0.5);
    EXPECT_EQ(player.CurrentStationName(), "Configured FM");
}

TEST_F(RadioPlayerTest, DroppedStreamIsReopenedUntilStopped) {
    LoopbackStation station;
    RadioPlayer& player = MakePlayer(station.Url());
    player.TogglePlayStop();
    ASSERT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));
    int requestsBefore = station.RequestCount();

    station.DropStream();
    ASSERT_TRUE(PumpUntil(
        fixture, [&] { return fixture.LogContains("radio: stream ended, reconnecting in 1 s"); }, 15.0));
    EXPECT_TRUE(player.IsActive());  // waiting to reconnect
    ASSERT_TRUE(PumpUntil(fixture, [&] { return station.RequestCount() > requestsBefore; }));
    EXPECT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));

    // Stopped, it neither plays nor asks again, also when the stream ends under it.
    player.TogglePlayStop();
    station.DropStream();
    // Both baselines are read after the stop. The pumping below outlasts the first reconnect delay
    // of 1 s, so a reconnect left pending would show up as a new request.
    int requestsAtStop = station.RequestCount();
    int reconnectLines = LinesContaining("reconnecting in");
    PumpFor(fixture, 2.0);  // more than 3 s of game time at 72 frames a second
    EXPECT_FALSE(player.IsActive());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(station.RequestCount(), requestsAtStop);
    EXPECT_EQ(LinesContaining("reconnecting in"), reconnectLines);
}

TEST_F(RadioPlayerTest, RestartWaitsItsDelayOfGameTime) {
    LoopbackStation station;
    RadioPlayer& player = MakePlayer(station.Url());
    player.RestartAfter(0.3f);
    EXPECT_TRUE(player.IsActive());
    // 0.2 s of the 0.3 s delay passes in frames. The sleep then adds wall time without frames,
    // which must not count towards the delay, and gives a request sent too early time to reach the
    // server.
    fixture.RunFor(0.2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(station.RequestCount(), 0);
    ASSERT_TRUE(PumpUntil(fixture, [&] { return station.RequestCount() == 1; }));
    EXPECT_TRUE(PumpUntil(fixture, [&] { return player.IsPlaying(); }));

    // Stop during a pending restart cancels it.
    player.RestartAfter(0.3f);
    EXPECT_FALSE(player.IsPlaying());
    // A waiting player counts as active, so the toggle stops it instead of starting it.
    player.TogglePlayStop();
    EXPECT_FALSE(player.IsActive());
    PumpFor(fixture, 0.5);
    EXPECT_EQ(station.RequestCount(), 1);
}

// A station that keeps failing is asked again after 1, 2, 4, 8, 16 and then every 30 s of game time.
TEST(RadioPlayerBackOffTest, RetriesOfAFailingStationBackOffToThirtySeconds) {
    AudioOutput::SetHeadless(true);
    LoopbackHttpServer server([](const HttpRequestSeen&) {
        HttpResponseSpec answer;
        answer.status = 503;
        answer.reason = "Service Unavailable";
        answer.body = "busy";
        return answer;
    });
    // The seventh message comes after waits of 1+2+4+8+16+30 = 61 s, about 305 frames at this rate
    // against some 4,400 at 72 a second.
    EngineFixture fixture(DateTime(2024, 5, 1, 10, 0, 0), 5.0f);  // 0.2 s of game time a frame
    Scene& scene = fixture.EmptyScene();
    auto& player = scene.CreateObject("Radio").AddComponent<RadioPlayer>();
    player.streamUrl = server.Url("/down");
    fixture.Frame();
    player.TogglePlayStop();

    const std::vector<std::string> expected = {"in 1 s", "in 2 s", "in 4 s", "in 8 s", "in 16 s", "in 30 s", "in 30 s"};
    ASSERT_TRUE(PumpUntil(
        fixture,
        [&] {
            int count = 0;
            for (const auto& line : fixture.memory->Snapshot())
                if (line.find("radio: ") == 0 && line.find("reconnecting") != std::string::npos) ++count;
            // One round of pumping may log more than the expected lines, hence at least and not
            // exactly.
            return count >= static_cast<int>(expected.size());
        },
        30.0));
    std::vector<std::string> delays;
    for (const auto& line : fixture.memory->Snapshot()) {
        if (line.find("radio: ") != 0) continue;
        auto at = line.find("reconnecting ");
        // "reconnecting " is 13 characters long, so "in 1 s" is what remains.
        if (at != std::string::npos) delays.push_back(line.substr(at + 13));
    }
    // Cuts off surplus lines only; the assertion above ensures there are at least this many.
    delays.resize(expected.size());
    EXPECT_EQ(delays, expected);
    EXPECT_TRUE(player.IsActive());
    // The first attempt and six retries come before the seventh message.
    EXPECT_GE(server.RequestCount(), 7);

    player.TogglePlayStop();
    int requests = server.RequestCount();
    // 40 s outlasts the longest delay of 30 s; the short pumping after it gives a stray request
    // wall time to arrive.
    fixture.RunFor(40.0);
    PumpFor(fixture, 0.3);
    EXPECT_EQ(server.RequestCount(), requests);
}

TEST_F(RadioPlayerTest, AddressesOtherThanHttpAreRefused) {
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x.ogg", "rtsp://127.0.0.1/live", "http:///nohost",
                            "lavfi://sine", "", "http://127.0.0.1/with space", "/etc/hostname"}) {
        SCOPED_TRACE(url);
        // Without this, the refusal logged for the previous address would satisfy the check for
        // this one.
        fixture.memory->Clear();
        RadioPlayer& player = MakePlayer(url);
        player.TogglePlayStop();
        EXPECT_FALSE(player.IsActive());
        EXPECT_TRUE(fixture.LogContains("radio: refusing stream"));
        PumpFor(fixture, 0.2);
        EXPECT_FALSE(player.IsPlaying());
    }
}

}  // namespace
}  // namespace velmora
