/*
 * Tests ConnectivityCheck against a small HTTP server on the loopback address, whose handler
 * decides each answer. A test sets the check's fields, runs a frame so that creation starts the
 * probe, then pumps frames until ChecksDone shows a finished one and reads InternetAvailable. The
 * server's request count shows how often the check really asked. Waiting has to go through frames,
 * since the check lives in the engine's scene.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "AudioTestSupport.h"
#include "platform/mpv/ConnectivityCheck.h"
#include "support/LoopbackHttpServer.h"

namespace velmora {
namespace {

using test::EngineFixture;
using test::HttpRequestSeen;
using test::HttpResponseSpec;
using test::LoopbackHttpServer;
using test::PumpUntil;

// Fills in only the status line; the remaining fields keep their defaults for the caller to
// change.
HttpResponseSpec Status(int status, const char* reason) {
    HttpResponseSpec answer;
    answer.status = status;
    answer.reason = reason;
    return answer;
}

class ConnectivityCheckTest : public ::testing::Test {
protected:
    /// A check on a fresh scene; its creation (first frame) starts the first probe.
    ConnectivityCheck& MakeCheck(const std::string& url, int expectedStatus = 204, float recheckSeconds = 30.0f) {
        Scene& scene = fixture.EmptyScene();
        auto& check = scene.CreateObject("Online").AddComponent<ConnectivityCheck>();
        // The fields are set before the first frame because the probe starts at creation and needs
        // them by then.
        check.probeUrl = url;
        check.expectedStatus = expectedStatus;
        check.recheckSeconds = recheckSeconds;
        check.timeoutSeconds = 3.0f;
        return check;
    }

    // The count is a total since the check was created, not a number of further checks. Returns
    // false after PumpUntil's default of 8 s, which leaves room for the 3 s probe timeout set
    // above.
    bool WaitForChecks(ConnectivityCheck& check, int count) {
        return PumpUntil(fixture, [&] { return check.ChecksDone() >= count; });
    }

    EngineFixture fixture;
};

// The probe's answer is held back until the frame has returned: the check must not wait for it.
TEST_F(ConnectivityCheckTest, ProbeRunsInTheBackgroundAndReportsA204) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    LoopbackHttpServer server([&](const HttpRequestSeen&) {
        std::unique_lock lock(mutex);
        // The limit of 5 s lets the handler return even if the test stops before releasing it. The
        // predicate covers a release that came before the wait began.
        released.wait_for(lock, std::chrono::seconds(5), [&] { return release; });
        return Status(204, "No Content");
    });
    ConnectivityCheck& check = MakeCheck(server.Url("/generate_204"));
    fixture.Frame();  // creation starts the probe
    EXPECT_TRUE(check.Checking());
    // Until a first answer is in, the check reports offline.
    EXPECT_FALSE(check.InternetAvailable());
    fixture.Frames(3);
    EXPECT_FALSE(check.InternetAvailable());
    {
        // Changing the flag under the mutex keeps the change from falling between the handler's
        // look at it and its going to sleep, where the notification would be lost.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(WaitForChecks(check, 1));
    EXPECT_TRUE(check.InternetAvailable());
    EXPECT_FALSE(check.Checking());
    ASSERT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(server.Requests()[0].method, "HEAD");
    EXPECT_TRUE(fixture.LogContains("connectivity: internet available"));
}

TEST_F(ConnectivityCheckTest, AnswersOtherThanTheExpectedStatusMeanOffline) {
    struct Case {
        int status;
        const char* reason;
        int expected;
        bool online;
    };
    // An expected status of 204 accepts nothing but 204, not even 200. With 0, both 200 and 204
    // count as online while 404 does not.
    for (const Case& c :
         {Case{204, "No Content", 204, true}, Case{200, "OK", 204, false}, Case{302, "Found", 204, false},
          Case{500, "Server Error", 204, false}, Case{200, "OK", 0, true}, Case{204, "No Content", 0, true},
          Case{404, "Not Found", 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.status << " expecting " << c.expected);
        LoopbackHttpServer server([&](const HttpRequestSeen&) {
            HttpResponseSpec answer = Status(c.status, c.reason);
            // A captive portal's way: send the browser elsewhere. The check must not follow it.
            if (c.status == 302) answer.headers = {{"Location", "/generate_204"}};
            return answer;
        });
        ConnectivityCheck& check = MakeCheck(server.Url("/probe"), c.expected);
        fixture.Frame();
        ASSERT_TRUE(WaitForChecks(check, 1));
        EXPECT_EQ(check.InternetAvailable(), c.online);
        // A second request would mean the redirect was followed. The 30 s recheck interval keeps a
        // timed probe from adding one here.
        EXPECT_EQ(server.RequestCount(), 1);
    }
}

TEST_F(ConnectivityCheckTest, UnreachableOrNonHttpProbeMeansOffline) {
    // A refused connection and two URLs whose scheme is not HTTP; each must still finish as a
    // completed check, or the wait below would run out.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/generate_204",
                                   std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/")}) {
        SCOPED_TRACE(url);
        // All three URLs lead to the same log line, so the one from the round before has to go
        // first.
        fixture.memory->Clear();
        ConnectivityCheck& check = MakeCheck(url);
        fixture.Frame();
        ASSERT_TRUE(WaitForChecks(check, 1));
        EXPECT_FALSE(check.InternetAvailable());
        EXPECT_TRUE(fixture.LogContains("connectivity: internet not available"));
    }
}

TEST_F(ConnectivityCheckTest, RechecksAndFollowsAChange) {
    // Atomic because the handler reads it on the server's side while the test changes it.
    std::atomic<int> status{204};
    LoopbackHttpServer server([&](const HttpRequestSeen&) {
        return status == 204 ? Status(204, "No Content") : Status(503, "Service Unavailable");
    });
    // A recheck after 1 s brings the second check well within the 8 s wait.
    ConnectivityCheck& check = MakeCheck(server.Url("/generate_204"), 204, 1.0f);
    fixture.Frame();
    ASSERT_TRUE(WaitForChecks(check, 1));
    EXPECT_TRUE(check.InternetAvailable());

    status = 503;
    ASSERT_TRUE(WaitForChecks(check, 2));
    EXPECT_FALSE(check.InternetAvailable());

    // CheckNow while a probe runs starts no second one.
    check.CheckNow();
    check.CheckNow();
    int checks = check.ChecksDone();
    ASSERT_TRUE(WaitForChecks(check, checks + 1));
    // With two checks done before, the requested probe makes three requests, and a timed recheck
    // during the wait may add a fourth.
    EXPECT_LE(server.RequestCount(), checks + 2);
}

// A probe that never gets an answer is given up when the component goes away, well before its timeout.
TEST_F(ConnectivityCheckTest, DestroyingTheCheckEndsAHangingProbe) {
    LoopbackHttpServer server([](const HttpRequestSeen&) {
        HttpResponseSpec answer;
        answer.neverAnswer = true;
        return answer;
    });
    {
        // A fixture in an inner scope, so that the scene and its check are destroyed while the
        // server is still up and holding the request.
        EngineFixture local;
        Scene& scene = local.EmptyScene();
        auto& check = scene.CreateObject("Online").AddComponent<ConnectivityCheck>();
        check.probeUrl = server.Url("/generate_204");
        // Far longer than the test may take, so an early end can only come from the destruction.
        check.timeoutSeconds = 600.0f;
        local.Frame();
        // Waits until the request has reached the server; the probe is then truly stuck waiting
        // for its answer when the scope closes.
        ASSERT_TRUE(PumpUntil(local, [&] { return server.RequestCount() == 1; }));
        EXPECT_TRUE(check.Checking());
        EXPECT_FALSE(check.InternetAvailable());
    }  // would wait ten minutes if the probe were not told to stop
}

}  // namespace
}  // namespace velmora
