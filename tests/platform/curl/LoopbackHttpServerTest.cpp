/*
 * Runs the test server against the real HttpClient and checks that stopping it ends responses
 * which would never end by themselves, and that two servers keep separate ports and request
 * records. A handler turns a request into a response spec while the test thread polls the client.
 * Every polling loop has a deadline, so a request that never finishes gives a failed check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/curl/HttpClient.h"
#include "support/LoopbackHttpServer.h"

namespace velmora {
namespace {

using test::HttpRequestSeen;
using test::HttpResponseSpec;
using test::LoopbackHttpServer;

// The test server must let go of connections it holds open, or every test using it could hang at its end.
TEST(LoopbackHttpServer, StopsWhileConnectionsAreHeldOpen) {
    LoopbackHttpServer server([](const HttpRequestSeen& seen) {
        HttpResponseSpec spec;
        if (seen.target == "/silent") {
            spec.neverAnswer = true;
        } else {
            // A failed Write is the only way out of this loop, so the response lasts until its
            // connection is gone.
            spec.stream = [](test::ResponseWriter& writer) {
                while (writer.Write("tick\n")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
        }
        return spec;
    });
    // At most 5 bytes a millisecond for five seconds is about 25 kB, far below this limit of 1
    // GiB, so the stream does not end early by outgrowing it.
    HttpClient client(HttpLimits{.maxBodyBytes = std::size_t{1} << 30});
    const auto silent = client.Get(server.Url("/silent"));
    const auto stream = client.Get(server.Url("/stream"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A counted request may not have received its first bytes yet, so the body is awaited too; the
    // stream is then really running when Stop is called.
    while ((server.RequestCount() < 2 || stream->Body().empty()) && std::chrono::steady_clock::now() < end) {
        client.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server.RequestCount(), 2);
    ASSERT_FALSE(silent->Done());
    ASSERT_FALSE(stream->Done());

    server.Stop();
    server.Stop();  // a second stop is harmless

    while ((!silent->Done() || !stream->Done()) && std::chrono::steady_clock::now() < end) {
        client.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The silent one got an empty reply, which is an error; the stream ended when the connection closed.
    EXPECT_TRUE(silent->Done());
    EXPECT_FALSE(silent->Succeeded());
    EXPECT_TRUE(stream->Done());
    EXPECT_EQ(stream->Body().substr(0, 5), "tick\n");
}

TEST(LoopbackHttpServer, RecordsRequestsAndAnswersOnItsOwnPort) {
    LoopbackHttpServer first([](const HttpRequestSeen&) { return HttpResponseSpec{}; });
    LoopbackHttpServer second([](const HttpRequestSeen&) { return HttpResponseSpec{}; });
    EXPECT_GT(first.Port(), 0);
    EXPECT_NE(first.Port(), second.Port());
    EXPECT_EQ(first.Url("/x"), "http://127.0.0.1:" + std::to_string(first.Port()) + "/x");

    HttpClient client;
    const auto request = client.Get(first.Url("/path?q=1"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!request->Done() && std::chrono::steady_clock::now() < end) {
        client.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(first.RequestCount(), 1);
    EXPECT_EQ(second.RequestCount(), 0);
    const auto seen = first.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/path?q=1");
    EXPECT_EQ(seen[0].Header("HOST"), "127.0.0.1:" + std::to_string(first.Port()));
    // A header that was not sent gives nullopt, not an empty text.
    EXPECT_EQ(seen[0].Header("X-Missing"), std::nullopt);
}

}  // namespace
}  // namespace velmora
