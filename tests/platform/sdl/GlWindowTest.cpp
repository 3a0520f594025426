/*
 * Draws a red band over blue in a small window, reads the pixels back and saves them as PNG, to
 * prove that the picture stays the right way up at each step. GL and osg::Image count rows from
 * the bottom while WindowPixels counts from the top, so the same band is looked up with different
 * row numbers. The drawing test needs a display; the refusal of an empty picture does not.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <osg/Image>
#include <osgDB/ReadFile>

#include "platform/sdl/GlWindow.h"
#include "support/DisplayGuard.h"

namespace velmora {
namespace {

TEST(GlWindow, ReadsBackWhatWasDrawnTopRowFirstAndSavesItAsPng) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    GlWindow window({.title = "test", .width = 64, .height = 48, .fullscreen = false, .vsync = false});
    ASSERT_EQ(window.width(), 64);
    ASSERT_EQ(window.height(), 48);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Red in the top quarter only: a reader that forgets GL's bottom-up rows puts it at the bottom.
    glEnable(GL_SCISSOR_TEST);
    // Scissor rows count from the bottom: 36 to 47 of 48 are the top 12, so At() must find red in
    // rows 0 to 11.
    glScissor(0, 36, 64, 12);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    WindowPixels pixels = window.ReadPixels();
    ASSERT_EQ(pixels.width, 64);
    EXPECT_EQ(pixels.At(5, 2)[0], 255);
    EXPECT_EQ(pixels.At(5, 2)[2], 0);
    EXPECT_EQ(pixels.At(5, 40)[0], 0);
    EXPECT_EQ(pixels.At(5, 40)[2], 255);

    auto file = std::filesystem::temp_directory_path() / "velmora-glwindow-test" / "shot.png";
    // A picture left by an earlier run must not pass for this one.
    std::filesystem::remove(file);
    std::string error;
    ASSERT_TRUE(GlWindow::SavePng(pixels, file, &error)) << error;
    osg::ref_ptr<osg::Image> back = osgDB::readImageFile(file.string());
    ASSERT_TRUE(back.valid());
    EXPECT_EQ(back->s(), 64);
    EXPECT_EQ(back->t(), 48);
    // osg::Image rows are bottom-up: row t-1 is the top of the picture.
    EXPECT_EQ(back->data(5, back->t() - 3)[0], 255);
    EXPECT_EQ(back->data(5, 2)[0], 0);
    // Swapping comes last because the back buffer's contents are undefined after it.
    window.Swap();
}

TEST(GlWindow, SavePngRefusesAnEmptyPicture) {
    std::string error;
    EXPECT_FALSE(
        GlWindow::SavePng(WindowPixels{}, std::filesystem::temp_directory_path() / "velmora-empty.png", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace velmora
