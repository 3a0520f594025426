/*
 * Exercises WriteFileAtomically on real files in a throwaway folder: a write must replace the
 * whole file or leave the old one as it was. Temporaries are named after the target plus ".tmp-"
 * and the writer's process id, and the tests plant such names to imitate dead, living and
 * unrelated writers.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/settings/AtomicFile.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-atomic-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the string holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(AtomicFileTest, ReplacesTheFileWholeAndClearsTheLeftoversOfDeadWritersOnly) {
    const fs::path file = folder / "deep" / "laps.json";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(file, "first", error)) << error;
    EXPECT_EQ(ReadFile(file), "first") << "the folders are made";

    // A writer that died before its rename, and one that still lives (this process's parent).
    const pid_t child = ::fork();
    // _exit ends the child at once, without running the test program's exit handlers or flushing
    // its copied buffers.
    if (child == 0) ::_exit(0);
    // The child must also be waited for: until it is reaped, its process id still exists and its
    // temporary would look like a living writer's.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const fs::path dead = file.string() + ".tmp-" + std::to_string(child);
    const fs::path living = file.string() + ".tmp-" + std::to_string(::getppid());
    const fs::path other = folder / "deep" / "other.json.tmp-1";
    for (const fs::path& leftover : {dead, living, other}) std::ofstream(leftover) << "half";

    ASSERT_TRUE(WriteFileAtomically(file, "second", error)) << error;
    EXPECT_EQ(ReadFile(file), "second");
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(living));
    EXPECT_TRUE(fs::exists(other)) << "another file's temporary is not this write's business";
    EXPECT_FALSE(fs::exists(file.string() + ".tmp-" + std::to_string(::getpid())));
}

TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    const fs::path file = folder / "laps.json";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(file, "old", error));
    // A link planted at the temporary's name is not written through.
    const fs::path target = folder / "elsewhere";
    // This process's own id makes the link sit exactly where the next write wants its temporary.
    // The link's target does not exist, so a write that followed the link would create it.
    fs::create_symlink(target, file.string() + ".tmp-" + std::to_string(::getpid()));
    EXPECT_FALSE(WriteFileAtomically(file, "new", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(ReadFile(file), "old");
}

}  // namespace
}  // namespace velmora
