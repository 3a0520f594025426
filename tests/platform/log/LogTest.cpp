/*
 * Checks that lines written to a Log reach its sinks with the right text, order and completeness,
 * and that the single sinks keep their own rules. The usual path is Write, Warning or Error on the
 * log, which passes the finished line to the sinks added before; the tests then compare what a
 * sink kept with the expected lines. Sinks are held by shared pointers, so a test can go on
 * reading one after handing it to the log. File tests work in a directory of their own and read
 * the file back through a second stream.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/CallbackLogSink.h"
#include "platform/log/FileLogSink.h"
#include "platform/log/Log.h"
#include "platform/log/MemoryLogSink.h"
#include "platform/log/StderrLogSink.h"

namespace velmora {
namespace {

// A file that cannot be opened gives an empty list, since getline fails at once, so a caller sees
// a mismatch instead of an exception. Line breaks are dropped: a last line with or without one
// reads the same.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream stream(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A fresh directory under the system's temporary folder, removed afterwards.
class LogFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the test name does
        // the same for tests within one program.
        directory_ =
            std::filesystem::temp_directory_path() / ("velmora-log-test-" + std::to_string(::getpid()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown may have left under the same name; old
        // lines would otherwise show up in the appending test.
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }
    std::filesystem::path directory_;
};

TEST(LogTest, EveryLineReachesEverySinkInOrder) {
    Log log;
    auto first = std::make_shared<MemoryLogSink>();
    auto second = std::make_shared<MemoryLogSink>();
    log.AddSink(first);
    log.AddSink(second);
    log.Write(" VelmoraDbg TestScene isDone=False");
    log.Warning("slow frame");
    log.Error("no scene");
    // Write passes its text on unchanged, leading space included, while Warning and Error put
    // their prefix in front before the sinks see the line.
    const std::vector<std::string> expected = {" VelmoraDbg TestScene isDone=False", "warning: slow frame",
                                               "error: no scene"};
    EXPECT_EQ(first->Lines(), expected);
    EXPECT_EQ(second->Lines(), expected);
}

TEST(LogTest, RemovedSinksGetNoMoreLines) {
    Log log;
    auto kept = std::make_shared<MemoryLogSink>();
    auto removed = std::make_shared<MemoryLogSink>();
    log.AddSink(kept);
    log.AddSink(removed);
    log.Write("one");
    // Removal only stops later lines: "one" stays in the removed sink, which the test still owns.
    log.RemoveSink(removed);
    log.RemoveSink(std::make_shared<MemoryLogSink>());  // never added: ignored
    log.Write("two");
    EXPECT_EQ(kept->Lines(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(removed->Lines(), (std::vector<std::string>{"one"}));
}

TEST(LogTest, ALogWithoutSinksDropsLines) {
    Log log;
    // A null sink must not be called by the write that follows.
    log.AddSink(nullptr);
    EXPECT_NO_THROW(log.Write("nobody listens"));
}

TEST(MemoryLogSinkTest, ContainsFindsPartsOfLinesAndClearForgets) {
    MemoryLogSink sink;
    // With no lines there is nothing to search, so even the empty text, which is part of every
    // string, is not found.
    EXPECT_FALSE(sink.Contains(""));
    sink.Write("[PlatformUI-ConfirmQuit] Showing @ 12.5");
    sink.Write("second");
    EXPECT_TRUE(sink.Contains("Showing @ 12.5"));
    EXPECT_TRUE(sink.Contains("second"));
    EXPECT_FALSE(sink.Contains("Showing @ 13"));
    // The search looks at one line at a time: "12.5" ends the first and "second" is the next, but
    // text spanning both is not found.
    EXPECT_FALSE(sink.Contains("12.5\nsecond"));
    sink.Clear();
    EXPECT_TRUE(sink.Lines().empty());
    EXPECT_FALSE(sink.Contains("second"));
}

TEST(CallbackLogSinkTest, HandsEachLineToTheFunction) {
    Log log;
    std::vector<std::string> seen;
    // The line arrives as a view, so it is copied into a string to outlast the call.
    log.AddSink(std::make_shared<CallbackLogSink>([&seen](std::string_view line) { seen.emplace_back(line); }));
    log.Write("a");
    log.Error("b");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "error: b"}));
}

TEST(CallbackLogSinkTest, ASinkMayWriteToTheLogItself) {
    Log log;
    auto memory = std::make_shared<MemoryLogSink>();
    log.AddSink(memory);
    // The nested Write runs on a thread that is already inside Write, so a lock held across the
    // sink calls must let its own thread in again. The comparison with "ping" ends the recursion:
    // "pong" comes back to this callback and gets no answer.
    log.AddSink(std::make_shared<CallbackLogSink>([&log](std::string_view line) {
        if (line == "ping") {
            log.Write("pong");
        }
    }));
    log.Write("ping");
    EXPECT_EQ(memory->Lines(), (std::vector<std::string>{"ping", "pong"}));
}

TEST(LogTest, LinesFromManyThreadsArriveWholeAndComplete) {
    Log log;
    auto memory = std::make_shared<MemoryLogSink>();
    std::ostringstream joined;
    log.AddSink(memory);
    // The callback appends without a lock of its own; only the log's lock keeps the stream consistent.
    log.AddSink(std::make_shared<CallbackLogSink>([&joined](std::string_view line) { joined << line << '\n'; }));
    constexpr int Threads = 8;
    constexpr int LinesPerThread = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < LinesPerThread; ++i) {
                log.Write("thread " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    // All writers must be done before the results are read, because the test reads the joined
    // stream without a lock.
    for (auto& writer : writers) {
        writer.join();
    }
    // 8 threads with 500 lines each make 4000. The check is fatal because the comparison at the
    // end indexes into this list.
    ASSERT_EQ(memory->Lines().size(), static_cast<size_t>(Threads * LinesPerThread));
    std::vector<int> nextLine(Threads, 0);
    for (const std::string& line : memory->Lines()) {
        int t = -1, i = -1;
        // A result of 2 means both numbers were read. Stopping otherwise keeps a t of -1 from
        // being used as an index below.
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_EQ(i, nextLine[t]++) << "lines of one thread out of order";
    }
    // Both sinks must have seen the same overall order, not just the same lines.
    std::istringstream stream(joined.str());
    size_t count = 0;
    for (std::string line; std::getline(stream, line); ++count) {
        ASSERT_EQ(line, memory->Lines()[count]);
    }
    EXPECT_EQ(count, memory->Lines().size());
}

TEST_F(LogFileTest, FileSinkAppendsOneLinePerWriteAndFlushesAtOnce) {
    const auto path = directory_ / "velmora.log";
    { std::ofstream(path) << "earlier run\n"; }
    // The file already holds a line, so the sink has to open it for appending; truncating would
    // lose "earlier run".
    auto sink = std::make_shared<FileLogSink>(path);
    Log log;
    log.AddSink(sink);
    log.Write(" VelmoraDbg TestScene progress=0,9");
    log.Warning("ä ∞ не число");
    // Flushed: readable while the sink is still open.
    EXPECT_EQ(ReadLines(path),
              (std::vector<std::string>{"earlier run", " VelmoraDbg TestScene progress=0,9", "warning: ä ∞ не число"}));
    EXPECT_EQ(sink->Path(), path);
}

TEST_F(LogFileTest, FileSinkThatCannotOpenNamesThePath) {
    // The folder "missing" is never made, so the open fails and the constructor has to throw.
    const auto path = directory_ / "missing" / "velmora.log";
    try {
        FileLogSink sink(path);
        FAIL() << "opened a file in a folder that does not exist";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
}

TEST(StderrLogSinkTest, WritesTheLineAndABreakToStandardError) {
    testing::internal::CaptureStderr();
    StderrLogSink sink;
    sink.Write("to stderr");
    sink.Write("");
    // The empty line still gives its break, hence two in a row at the end.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n\n");
}

}  // namespace
}  // namespace velmora
