/*
 * Tests an HTTP client against a loopback server whose lambda picks the reply. A test calls Get,
 * which hands back a shared request at once, then keeps calling Poll on the client until that
 * request is done; transfers advance through this polling, so results are read only afterwards.
 * Results come from both ends: the request gives status, body and error, while the server gives
 * what it received. Servers are declared before clients, so the client is destroyed first and its
 * connections end while the server still exists.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/curl/HttpClient.h"
#include "support/LoopbackHttpServer.h"

namespace velmora {
namespace {

using test::HttpRequestSeen;
using test::HttpResponseSpec;
using test::LoopbackHttpServer;

// Polls until the request is done; the deadline only keeps a broken client from hanging the suite.
void PollUntilDone(HttpClient& client, const HttpRequest& request,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    // Passing the deadline is not reported here, so a test has to check Done() or the results
    // itself. The steady clock keeps changes of the system time from stretching or shortening the
    // wait.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!request.Done() && std::chrono::steady_clock::now() < end) {
        client.Poll();
        // Done() is checked again so that the poll that finishes the request is not followed by a
        // needless sleep.
        if (!request.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpResponseSpec Body(std::string body, int status = 200, std::string reason = "OK") {
    HttpResponseSpec spec;
    spec.status = status;
    spec.reason = std::move(reason);
    spec.body = std::move(body);
    return spec;
}

TEST(HttpClient, GetReturnsBodyAndSendsOwnUserAgent) {
    LoopbackHttpServer server([](const HttpRequestSeen&) {
        auto spec = Body(R"({"countryCode":"DE"})");
        spec.headers.emplace_back("Content-Type", "application/json");
        return spec;
    });
    HttpClient client;
    const auto request = client.Get(server.Url("/json/?fields=countryCode"));
    // The URL is readable before the first Poll.
    EXPECT_EQ(request->Url(), server.Url("/json/?fields=countryCode"));
    PollUntilDone(client, *request);

    ASSERT_TRUE(request->Done());
    EXPECT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(request->Body(), R"({"countryCode":"DE"})");
    // A finished transfer leaves the active count even though the test still holds its request.
    EXPECT_EQ(client.ActiveCount(), 0u);

    const auto seen = server.Requests();
    // This has to be an ASSERT, because the lines below index seen[0] and would read past an empty
    // list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/json/?fields=countryCode");
    EXPECT_EQ(seen[0].Header("user-agent"), "VelmoraRide/1");
}

TEST(HttpClient, StatusOutsideTwoHundredsFailsWithStatus) {
    struct Case {
        int status;
        const char* reason;
        bool succeeds;
    };
    // Success covers the 2xx range and not just 200, so 299 passes while 404 fails with the error
    // "HTTP 404". The status stays readable in both cases.
    for (const Case& c : {Case{404, "Not Found", false}, Case{500, "Internal Server Error", false},
                          Case{204, "No Content", true}, Case{299, "Odd", true}}) {
        SCOPED_TRACE(c.status);
        LoopbackHttpServer server(
            [&](const HttpRequestSeen&) { return Body(c.succeeds ? "" : "page", c.status, c.reason); });
        HttpClient client;
        const auto request = client.Get(server.Url());
        PollUntilDone(client, *request);
        ASSERT_TRUE(request->Done());
        EXPECT_EQ(request->Succeeded(), c.succeeds);
        EXPECT_EQ(request->Status(), c.status);
        EXPECT_EQ(request->Error(), c.succeeds ? "" : "HTTP " + std::to_string(c.status));
    }
}

// "/hop/N" redirects to "/hop/N-1"; "/hop/0" answers "arrived".
class RedirectChain : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the request count starts from zero. For
    // "/hop/3" the text after the prefix gives 3, and the reply redirects to "/hop/2". A target
    // without a number there makes stoi throw.
    LoopbackHttpServer server{[](const HttpRequestSeen& seen) {
        const std::string prefix = "/hop/";
        const int hops = std::stoi(seen.target.substr(prefix.size()));
        if (hops == 0) return Body("arrived");
        return HttpResponseSpec::Redirect(prefix + std::to_string(hops - 1));
    }};
    HttpClient client{HttpLimits{.maxRedirects = 3}};
};

TEST_F(RedirectChain, FollowsRedirectsUpToTheLimit) {
    const auto request = client.Get(server.Url("/hop/3"));
    PollUntilDone(client, *request);
    ASSERT_TRUE(request->Done());
    EXPECT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(request->Body(), "arrived");
    // Three redirects are within the limit: the server sees /hop/3, /hop/2, /hop/1 and /hop/0.
    EXPECT_EQ(server.RequestCount(), 4);
}

TEST_F(RedirectChain, FailsBeyondTheLimit) {
    // One hop more than the limit: /hop/4, /hop/3, /hop/2 and /hop/1 are requested, and the
    // redirect to /hop/0 has to end in an error.
    const auto request = client.Get(server.Url("/hop/4"));
    PollUntilDone(client, *request);
    ASSERT_TRUE(request->Done());
    EXPECT_FALSE(request->Succeeded());
    EXPECT_NE(request->Error(), "");
    EXPECT_NE(request->Body(), "arrived");
    EXPECT_EQ(server.RequestCount(), 4);  // the fourth redirect is not followed
}

TEST(HttpClient, RedirectToAnotherSchemeIsRefused) {
    LoopbackHttpServer server([](const HttpRequestSeen&) { return HttpResponseSpec::Redirect("file:///etc/passwd"); });
    HttpClient client;
    const auto request = client.Get(server.Url());
    PollUntilDone(client, *request);
    ASSERT_TRUE(request->Done());
    EXPECT_FALSE(request->Succeeded());
    EXPECT_NE(request->Error(), "");
    // On Unix-like systems this file normally has a "root:" entry, so finding that text would show
    // that the redirect had been followed to the local file.
    EXPECT_EQ(request->Body().find("root:"), std::string::npos);
}

TEST(HttpClient, BodyOverTheCapIsCutWithAnError) {
    struct Case {
        std::size_t bodyBytes;
        bool sendLength;
        bool succeeds;
    };
    constexpr std::size_t cap = 1000;
    // The cap is inclusive: exactly 1000 bytes succeed. Sizes are tried with and without a
    // declared length, since a client can reject a declared 5000 up front but must otherwise count
    // bytes as they arrive.
    for (const Case& c : {Case{5000, false, false}, Case{200000, false, false}, Case{5000, true, false},
                          Case{cap, false, true}, Case{cap, true, true}}) {
        SCOPED_TRACE(std::to_string(c.bodyBytes) + (c.sendLength ? " with length" : " without length"));
        LoopbackHttpServer server([&](const HttpRequestSeen&) {
            auto spec = Body(std::string(c.bodyBytes, 'x'));
            spec.sendLength = c.sendLength;
            return spec;
        });
        HttpClient client(HttpLimits{.maxBodyBytes = cap});
        const auto request = client.Get(server.Url());
        PollUntilDone(client, *request);
        ASSERT_TRUE(request->Done());
        EXPECT_EQ(request->Succeeded(), c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(request->Body().size(), c.bodyBytes);
        } else {
            // The number in this text is the cap, so the two must be changed together.
            EXPECT_EQ(request->Error(), "body larger than 1000 bytes");
            // A failed request may keep part of the body, but never more than the cap.
            EXPECT_LE(request->Body().size(), cap);
        }
    }
}

TEST(HttpClient, EndlessStreamIsCutAtTheCap) {
    LoopbackHttpServer server([](const HttpRequestSeen&) {
        HttpResponseSpec spec;
        spec.headers.emplace_back("icy-name", "Test Radio");
        spec.stream = [](test::ResponseWriter& writer) {
            const std::string chunk(512, 'a');
            // The loop ends only when Write returns false, so the response has no end of its own
            // and the client has to stop the transfer. With 512-byte chunks, 128 of them fill the
            // 65536-byte cap exactly and the next one exceeds it.
            while (writer.Write(chunk)) {
            }
        };
        return spec;
    });
    HttpClient client(HttpLimits{.maxBodyBytes = 64 * 1024});
    const auto request = client.Get(server.Url("/stream"));
    PollUntilDone(client, *request);
    ASSERT_TRUE(request->Done());
    EXPECT_EQ(request->Error(), "body larger than 65536 bytes");
}

TEST(HttpClient, ServerThatNeverAnswersEndsByTheTotalTimeout) {
    LoopbackHttpServer server([](const HttpRequestSeen&) {
        HttpResponseSpec spec;
        spec.neverAnswer = true;
        return spec;
    });
    // The 300 ms total is far below the ten seconds PollUntilDone allows, so it is the client's
    // own limit that ends the request.
    HttpClient client(HttpLimits{.connectTimeoutMs = 200, .totalTimeoutMs = 300});
    const auto request = client.Get(server.Url());
    client.Poll();
    // Poll came back although the server has not answered: it does not wait for the transfer.
    EXPECT_FALSE(request->Done());
    EXPECT_EQ(client.ActiveCount(), 1u);

    PollUntilDone(client, *request);
    ASSERT_TRUE(request->Done());
    EXPECT_FALSE(request->Succeeded());
    EXPECT_NE(request->Error(), "");
    // No status line ever arrived, so the status stays 0.
    EXPECT_EQ(request->Status(), 0);
    EXPECT_EQ(client.ActiveCount(), 0u);
}

TEST(HttpClient, OnlyHttpAndHttpsAreAllowed) {
    LoopbackHttpServer server([](const HttpRequestSeen&) { return Body("served"); });
    for (const std::string& url :
         {std::string("file:///etc/hostname"), "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/",
          std::string("gopher://127.0.0.1/"), std::string("http://[::1"), std::string("")}) {
        SCOPED_TRACE(url);
        HttpClient client;
        // Get must return a request object even for a URL it refuses, because the result is
        // dereferenced right away and carries the error.
        const auto request = client.Get(url);
        PollUntilDone(client, *request, std::chrono::seconds(2));
        ASSERT_TRUE(request->Done());
        EXPECT_FALSE(request->Succeeded());
        EXPECT_NE(request->Error(), "");
        EXPECT_EQ(request->Body(), "");
    }
}

TEST(HttpClient, TransfersRunSideBySide) {
    LoopbackHttpServer server([](const HttpRequestSeen& seen) { return Body("body of " + seen.target); });
    HttpClient client;
    const auto first = client.Get(server.Url("/a"));
    const auto second = client.Get(server.Url("/b"));
    // Both transfers count as active straight after Get, before any Poll.
    EXPECT_EQ(client.ActiveCount(), 2u);
    // Poll takes no request and serves the whole client, so the second transfer can advance, or
    // even finish, while this waits for the first.
    PollUntilDone(client, *first);
    PollUntilDone(client, *second);
    EXPECT_EQ(first->Body(), "body of /a");
    EXPECT_EQ(second->Body(), "body of /b");
    EXPECT_EQ(client.ActiveCount(), 0u);
}

TEST(HttpClient, DestroyingTheClientAbortsTransfersInFlight) {
    LoopbackHttpServer server([](const HttpRequestSeen&) {
        HttpResponseSpec spec;
        spec.neverAnswer = true;
        return spec;
    });
    // Declared outside the block so that the request outlives the client and can be inspected
    // after its destruction.
    std::shared_ptr<HttpRequest> request;
    {
        HttpClient client;
        request = client.Get(server.Url());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Waits until the server has seen the request, so that the client is destroyed with a
        // transfer really under way and not one still unsent.
        while (server.RequestCount() == 0 && std::chrono::steady_clock::now() < end) {
            client.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(request->Done());
    }
    // With the client gone nothing can poll any more, so its destructor must have marked the
    // request done; otherwise a holder would wait forever.
    EXPECT_TRUE(request->Done());
    EXPECT_FALSE(request->Succeeded());
    EXPECT_EQ(request->Error(), "aborted");
}

}  // namespace
}  // namespace velmora
