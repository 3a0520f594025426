/*
 * Checks which names LocalMediaPath accepts, using real files and links in a temporary folder. The
 * fixture points VELMORA_RESOURCES at that folder for the length of a test and then puts the old
 * value back. An accepted name gives the resolved path of the file, a refused one an empty path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/engine/Resources.h"
#include "platform/mpv/LocalMedia.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

/// A resource folder of its own: a file inside, a link inside pointing outside, and a file beside it.
class LocalMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The optional tells a variable that was unset from one that was empty, so TearDown can
        // restore either state.
        if (const char* previous = std::getenv("VELMORA_RESOURCES")) previous_ = previous;
        base_ = fs::temp_directory_path() / ("velmora_local_media_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "resources" / "audio");
        std::ofstream(base_ / "resources" / "audio" / "inside.ogg") << "x";
        std::ofstream(base_ / "outside.ogg") << "x";
        // The name of this link lies inside the folder but its target does not, so only resolving
        // the link shows that it must be refused.
        fs::create_symlink(base_ / "outside.ogg", base_ / "resources" / "audio" / "escape.ogg");
        fs::create_symlink(base_ / "resources" / "audio" / "inside.ogg", base_ / "resources" / "audio" / "alias.ogg");
        ::setenv("VELMORA_RESOURCES", (base_ / "resources").c_str(), 1);
    }
    void TearDown() override {
        if (previous_)
            ::setenv("VELMORA_RESOURCES", previous_->c_str(), 1);
        else
            ::unsetenv("VELMORA_RESOURCES");
        fs::remove_all(base_);
    }

    fs::path base_;
    std::optional<std::string> previous_;
};

TEST_F(LocalMediaTest, OnlyRegularFilesBelowTheResourceFolder) {
    // Resolved here as well, since the temporary folder may itself be reached through a link and
    // the comparison would then fail.
    fs::path inside = fs::canonical(base_ / "resources" / "audio" / "inside.ogg");
    EXPECT_EQ(LocalMediaPath("audio/inside.ogg"), inside);
    EXPECT_EQ(LocalMediaPath("audio/alias.ogg"), inside);  // a link that stays inside is fine
    // The file outside.ogg does exist, so its names are refused for where they lead, not for being
    // absent. "audio" is inside but is a folder.
    for (const char* name : {"audio/escape.ogg", "../outside.ogg", "audio/../../outside.ogg", "/etc/hostname", "audio",
                             "audio/missing.ogg", ""}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(LocalMediaPath(name).empty());
    }
}

}  // namespace
}  // namespace velmora
