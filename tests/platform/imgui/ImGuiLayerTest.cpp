/*
 * Draws labels and textures into a real window and judges them by the pixels read back. Callbacks
 * passed to Frame issue the GUI calls, and the tests then count coloured pixels, take the bounds
 * of the ink or probe single points. Label tests mostly go through SettledFrame, which draws twice
 * so that fonts are built before the picture is kept. Texture tests use a small picture with a
 * different colour in each quadrant, which makes flips, rotations and scaling visible at a few
 * points. The last test covers the GUI matrix's reset between passes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <osg/Image>
#include <osgDB/WriteFile>
#include <random>
#include <string>
#include <vector>

#include "ImGuiTestWindow.h"
#include "platform/gui/GuiStyle.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Quaternion.h"
#include "platform/render/Texture.h"
#include "support/DisplayGuard.h"

namespace velmora {
namespace {

using test::CountPixels;
using test::CountPixelsOutside;
using test::ImGuiTestWindow;
using test::InkBounds;
using test::Lit;

// The limits leave room for antialiasing: half-covered red over black, about (128, 0, 0), still
// counts, while white and grey do not.
bool Reddish(int r, int g, int b) { return r > 120 && g < 70 && b < 70; }

// Leaves everything else at GuiStyle's defaults; tests that need padding, a background or italics
// set them on the returned copy.
GuiStyle TextStyle(int size, Color color, TextAnchor alignment = TextAnchor::UpperLeft, bool bold = false) {
    GuiStyle style;
    style.name = "test";
    style.fontSize = size;
    style.fontStyle = bold ? FontStyle::Bold : FontStyle::Normal;
    style.textColor = color;
    style.alignment = alignment;
    return style;
}

/// Two frames of the same drawing: the first asks for the fonts, the second draws with them built.
WindowPixels SettledFrame(ImGuiTestWindow& w, const std::function<void(ImGuiLayer&)>& draw) {
    // The first picture is thrown away. `draw` runs in every pass of both frames, so it must give
    // the same result however often it is called.
    w.Frame(draw);
    return w.Frame(draw);
}

// ---- Labels ----

TEST(ImGuiLayerLabel, DrawsTextInTheStyleColourInsideItsRectAndNothingOutside) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    GuiStyle style = TextStyle(20, {1, 0, 0, 1});
    const Rect rect(40, 50, 200, 40);
    WindowPixels pixels = SettledFrame(*w, [&](ImGuiLayer& gui) { gui.Label(rect, "Hello World", &style); });
    EXPECT_GT(CountPixels(pixels, rect, Reddish), 100);
    EXPECT_EQ(CountPixelsOutside(pixels, rect, Lit), 0);
    // Nothing but the text colour (and its blend with black at glyph edges).
    EXPECT_EQ(CountPixels(pixels, rect, [](int, int g, int b) { return g > 24 || b > 24; }), 0);
}

TEST(ImGuiLayerLabel, TextLongerThanItsRectIsClippedToTheRect) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    GuiStyle style = TextStyle(24, {1, 1, 1, 1});
    // At font size 24 the text is too large for this rect in both directions, so the right and the
    // lower edge both have to clip.
    const Rect rect(20, 20, 60, 20);
    WindowPixels pixels =
        SettledFrame(*w, [&](ImGuiLayer& gui) { gui.Label(rect, "A rather long line of text", &style); });
    EXPECT_GT(CountPixels(pixels, rect, Lit), 50);
    EXPECT_EQ(CountPixelsOutside(pixels, rect, Lit), 0);
}

TEST(ImGuiLayerLabel, AlignmentAndPaddingPlaceTheText) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    const Rect rect(20, 20, 280, 200);
    struct Case {
        TextAnchor alignment;
        float expectedX;  // where the ink's horizontal reference lies
        float expectedY;
        const char* what;
    };
    // Padding 10 on every side: the content box is (30, 30) to (290, 210).
    const std::vector<Case> cases{
        {TextAnchor::UpperLeft, 30, 30, "ink starts at the content's top-left"},
        {TextAnchor::MiddleCenter, 160, 120, "ink is centred on the content"},
        {TextAnchor::LowerRight, 290, 210, "ink ends at the content's bottom-right"},
    };
    for (const Case& c : cases) {
        GuiStyle style = TextStyle(20, {1, 1, 1, 1}, c.alignment);
        style.padding = {10, 10, 10, 10};
        WindowPixels pixels = SettledFrame(*w, [&](ImGuiLayer& gui) { gui.Label(rect, "HHH", &style); });
        // The bounds of the lit pixels have zero width when nothing was drawn, which the next
        // check rules out before positions are compared.
        Rect ink = InkBounds(pixels, Lit);
        ASSERT_GT(ink.width, 0.0f) << c.what;
        // Picks the side of the ink that the alignment pins down: the left edge for UpperLeft, the
        // centre for MiddleCenter and the right edge for LowerRight. The vertical choice below
        // works the same way.
        float x = c.alignment == TextAnchor::UpperLeft      ? ink.x
                  : c.alignment == TextAnchor::MiddleCenter ? ink.Center().x
                                                            : ink.xMax();
        float y = c.alignment == TextAnchor::UpperLeft      ? ink.y
                  : c.alignment == TextAnchor::MiddleCenter ? ink.Center().y
                                                            : ink.yMax();
        // The slack covers the small gap that glyphs keep at their sides.
        EXPECT_NEAR(x, c.expectedX, 3.0f) << c.what;
        // The line box is taller than capital letters: allow for ascent and descent.
        EXPECT_NEAR(y, c.expectedY, 7.0f) << c.what;
    }
}

TEST(ImGuiLayerLabel, FontSizeScalesTheTextBoldIsHeavierItalicSlants) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    // Large enough for "HHHH" at size 40, since clipped ink would spoil the ratios below.
    const Rect rect(10, 10, 300, 200);
    auto inkOf = [&](const GuiStyle& style) {
        return SettledFrame(*w, [&](ImGuiLayer& gui) { gui.Label(rect, "HHHH", &style); });
    };
    GuiStyle small = TextStyle(20, {1, 1, 1, 1});
    GuiStyle large = TextStyle(40, {1, 1, 1, 1});
    GuiStyle bold = TextStyle(20, {1, 1, 1, 1}, TextAnchor::UpperLeft, true);
    Rect smallInk = InkBounds(inkOf(small), Lit);
    Rect largeInk = InkBounds(inkOf(large), Lit);
    ASSERT_GT(smallInk.height, 0.0f);
    EXPECT_NEAR(largeInk.height / smallInk.height, 2.0f, 0.2f);
    EXPECT_NEAR(largeInk.width / smallInk.width, 2.0f, 0.2f);
    // Counts only pixels brighter than half, so faint antialiased edges don't blur the comparison
    // of stroke weight.
    int normalInk = CountPixels(inkOf(small), rect, [](int r, int, int) { return r > 128; });
    int boldInk = CountPixels(inkOf(bold), rect, [](int r, int, int) { return r > 128; });
    // At least a quarter more ink: 400 normal pixels would require more than 500 bold ones.
    // Multiplying first keeps the integer division from losing the fraction.
    EXPECT_GT(boldInk, normalInk * 5 / 4);
    // Italic slants the same letters: a different picture, lighter than bold.
    GuiStyle italic = small;
    italic.fontStyle = FontStyle::Italic;
    WindowPixels slanted = inkOf(italic);
    // Being different is not enough, as a bold face would pass too; the ink count after it rules
    // that out.
    EXPECT_NE(slanted.rgba, inkOf(small).rgba);
    EXPECT_LT(CountPixels(slanted, rect, [](int r, int, int) { return r > 128; }), boldInk);
}

TEST(ImGuiLayerLabel, CyrillicAndLatin1TextHaveTheirOwnGlyphs) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    GuiStyle style = TextStyle(24, {1, 1, 1, 1});
    const Rect rect(10, 10, 300, 40);
    // Returns the raw pixels of the whole window, so two texts compare equal only if they were
    // drawn identically.
    auto picture = [&](const char* text) {
        return SettledFrame(*w, [&](ImGuiLayer& gui) { gui.Label(rect, text, &style); }).rgba;
    };
    // A missing glyph is drawn as ImGui's fallback "?".
    const auto fallback = picture("???");
    EXPECT_NE(picture("ЖЖЖ"), fallback);
    EXPECT_NE(picture("ééé"), fallback);
}

TEST(ImGuiLayerLabel, TheDefaultStyleWrapsLongTextAtWords) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    const Rect rect(10, 10, 120, 200);
    const char* text = "several words that need more than one line";
    WindowPixels wrapped = SettledFrame(*w, [&](ImGuiLayer& gui) { gui.Label(rect, text); });
    GuiStyle oneLine = GuiStyle::DefaultLabel();
    // Changes nothing but the wrapping, so the difference in height comes from that alone.
    oneLine.wordWrap = false;
    WindowPixels clipped = SettledFrame(*w, [&](ImGuiLayer& gui) { gui.Label(rect, text, &oneLine); });
    const float line = static_cast<float>(ImGuiLayer::DefaultFontSize);
    // Ink taller than two font sizes means the text went on past a second line, while a single
    // line stays below one and a half.
    EXPECT_GT(InkBounds(wrapped, Lit).height, 2.0f * line);
    EXPECT_LT(InkBounds(clipped, Lit).height, 1.5f * line);
}

TEST(ImGuiLayerLabel, DrawsOnlyInTheRepaintPassEvenWithInputEvents) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    GuiStyle style = TextStyle(14, {1, 1, 1, 1});
    style.backgroundColor = {1.0f, 1.0f, 1.0f, 0.5f};
    const Rect rect(100, 100, 50, 50);
    auto draw = [&](ImGuiLayer& gui) { gui.Label(rect, "", &style); };
    // Lets the style settle with a frame free of input before the events are queued.
    w->Frame(draw);
    // The click lies outside the label. Together with the Return key it adds four passes between
    // Layout and Repaint.
    test::Click(w->layer, 10, 10);
    test::PressKey(w->layer, SDLK_RETURN);
    WindowPixels pixels = w->Frame(draw);
    // Half white over black, once: drawn in each of the six passes it would be close to white.
    EXPECT_NEAR(pixels.At(125, 125)[0], 128, 6);
}

// ---- Textures ----

/// A PNG file in a folder of its own: four quadrants, red top-left, green top-right, blue bottom-left, white
/// bottom-right.
class QuadrantPicture {
public:
    // A random folder name keeps runs side by side from overwriting each other's picture. The
    // folder must exist before Write is called.
    QuadrantPicture() {
        std::random_device random;
        dir_ = std::filesystem::temp_directory_path() / ("velmora-imgui-" + std::to_string(random()));
        std::filesystem::create_directories(dir_);
        Write({{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}});
    }
    ~QuadrantPicture() {
        // The overload with an error code reports failure instead of throwing, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    /// Writes the four quadrant colours (top-left, top-right, bottom-left, bottom-right).
    void Write(const std::array<std::array<unsigned char, 3>, 4>& colors) {
        osg::ref_ptr<osg::Image> image = new osg::Image;
        // Three unsigned bytes per pixel, matching the three-byte colours copied in below.
        image->allocateImage(Size, Size, 1, GL_RGB, GL_UNSIGNED_BYTE);
        for (int t = 0; t < Size; ++t)
            for (int s = 0; s < Size; ++s) {
                // osg rows go up from the bottom.
                bool top = t >= Size / 2;
                bool right = s >= Size / 2;
                // Turns the quadrant into an index from 0 to 3. With Size 16, s = 0 and t = 15 is
                // top-left and gives 0, while s = 15 and t = 0 is bottom-right and gives 2 + 1 =
                // 3.
                const auto& color = colors[(top ? 0 : 2) + (right ? 1 : 0)];
                std::copy(color.begin(), color.end(), image->data(s, t));
            }
        // osgDB chooses the writer by the file's extension. ASSERT_TRUE returns from the function
        // it is in, so Write has to return void, and a failure here does not stop the caller by
        // itself.
        ASSERT_TRUE(osgDB::writeImageFile(*image, file().string()));
    }
    std::filesystem::path file() const { return dir_ / "quadrants.png"; }
    // Only describes the file; its pixels are not read here.
    Texture texture() const { return Texture{"quadrants", "test/quadrants", file(), Size, Size, true}; }
    static constexpr int Size = 16;

private:
    std::filesystem::path dir_;
};

struct Rgb {
    int r, g, b;
};

::testing::AssertionResult ColourNear(const WindowPixels& pixels, float x, float y, Rgb expected) {
    const std::uint8_t* p = pixels.At(static_cast<int>(x), static_cast<int>(y));
    // Each channel may be off by up to 8, which absorbs rounding and filtering but still tells the
    // quadrant colours apart.
    if (std::abs(p[0] - expected.r) <= 8 && std::abs(p[1] - expected.g) <= 8 && std::abs(p[2] - expected.b) <= 8)
        return ::testing::AssertionSuccess();
    // Carries the actual and the expected colour, so a failing EXPECT_TRUE shows more than
    // "false".
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << ", " << int(p[1])
                                         << ", " << int(p[2]) << "; expected " << expected.r << ", " << expected.g
                                         << ", " << expected.b;
}

constexpr Rgb Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255}, White{255, 255, 255}, Black{0, 0, 0};

TEST(ImGuiLayerTexture, DrawsThePictureUprightInItsRectAndReadsTheFileOnce) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    QuadrantPicture picture;
    auto w = std::make_unique<ImGuiTestWindow>();
    Texture texture = picture.texture();
    // The rect runs from (100, 60) to (180, 120). The four probes sit at the centres of its
    // quadrants, away from the middle lines where filtering mixes neighbouring colours.
    const Rect rect(100, 60, 80, 60);
    auto draw = [&](ImGuiLayer& gui) { gui.DrawTexture(rect, texture); };
    WindowPixels pixels = w->Frame(draw);
    EXPECT_TRUE(ColourNear(pixels, 120, 75, Red));
    EXPECT_TRUE(ColourNear(pixels, 160, 75, Green));
    EXPECT_TRUE(ColourNear(pixels, 120, 105, Blue));
    EXPECT_TRUE(ColourNear(pixels, 160, 105, White));
    EXPECT_EQ(CountPixelsOutside(pixels, rect, Lit), 0);

    // A changed file is not read again: the GPU copy of the first read stays.
    picture.Write({{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}});
    pixels = w->Frame(draw);
    EXPECT_TRUE(ColourNear(pixels, 120, 75, Red));
}

TEST(ImGuiLayerTexture, AMissingFileDrawsNothing) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    Texture missing{"nothing", "test/nothing", "/nonexistent/velmora/nothing.png", 8, 8, true};
    WindowPixels pixels = w->Frame([&](ImGuiLayer& gui) { gui.DrawTexture({0, 0, 320, 240}, missing); });
    EXPECT_EQ(CountPixels(pixels, {0, 0, 320, 240}, Lit), 0);
}

TEST(ImGuiLayerTexture, TheGuiMatrixRotatesThePictureAboutItsCentre) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    QuadrantPicture picture;
    auto w = std::make_unique<ImGuiTestWindow>();
    Texture texture = picture.texture();
    // Centred on the GUI origin, as the spinner is; the matrix puts the origin at (160, 120) and turns it by 90
    // degrees about the viewing axis, which on a y-down screen takes right to down.
    Matrix4x4 matrix = Matrix4x4::TRS({160, 120, 0}, Quaternion::AngleAxis(90.0f, Vector3::Forward()), Vector3::One());
    WindowPixels pixels = w->Frame([&](ImGuiLayer& gui) {
        gui.SetMatrix(matrix);
        gui.DrawTexture({-40, -40, 80, 80}, texture);
    });
    EXPECT_TRUE(ColourNear(pixels, 180, 100, Red));    // top-left quadrant, now top-right
    EXPECT_TRUE(ColourNear(pixels, 180, 140, Green));  // top-right, now bottom-right
    EXPECT_TRUE(ColourNear(pixels, 140, 140, White));  // bottom-right, now bottom-left
    EXPECT_TRUE(ColourNear(pixels, 140, 100, Blue));   // bottom-left, now top-left
    // The turned square covers (120, 80) to (200, 160); the rect tested here is one pixel larger
    // on every side to allow for edge rounding.
    EXPECT_EQ(CountPixelsOutside(pixels, {119, 79, 82, 82}, Lit), 0);
}

TEST(ImGuiLayerTexture, TheGuiMatrixScalesThePicture) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    QuadrantPicture picture;
    auto w = std::make_unique<ImGuiTestWindow>();
    Texture texture = picture.texture();
    WindowPixels pixels = w->Frame([&](ImGuiLayer& gui) {
        gui.SetMatrix(Matrix4x4::Scale({2, 2, 1}));
        gui.DrawTexture({10, 10, 40, 30}, texture);
    });
    // (10, 10, 40, 30) doubled covers (20, 20) to (100, 80).
    EXPECT_TRUE(ColourNear(pixels, 22, 22, Red));
    // Three pixels inside the bottom-right corner, where the two probes after it lie three pixels
    // beyond the right and the lower edge.
    EXPECT_TRUE(ColourNear(pixels, 97, 77, White));
    EXPECT_TRUE(ColourNear(pixels, 103, 50, Black));
    EXPECT_TRUE(ColourNear(pixels, 60, 83, Black));
    EXPECT_EQ(CountPixelsOutside(pixels, {20, 20, 80, 60}, Lit), 0);
}

TEST(ImGuiLayerMatrix, EveryPassStartsWithThePlainMatrix) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    std::vector<bool> identityAtStart;
    w->Frame([&](ImGuiLayer& gui) {
        // Looks at the matrix before changing it, so the translation set in the Layout pass would
        // show up in Repaint if it were carried over.
        identityAtStart.push_back(gui.matrix() == Matrix4x4::Identity());
        gui.SetMatrix(Matrix4x4::Translate({50, 0, 0}));
    });
    // Two entries, because a frame without input has just Layout and Repaint.
    EXPECT_EQ(identityAtStart, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace velmora
