/*
 * Runs the shipped country scene in a headless engine and checks what it draws, how it takes input
 * and where the globe's locator turns. A loopback server plays the location service, either
 * answering or leaving the request open, while the manual entry tests run without HTTP. Input
 * given to the GUI recorder takes effect in a following frame, so the tests alternate between
 * input, frame and check. What is drawn can lag the state by one more frame, which is why some
 * tests run an extra one before reading labels or textures.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "CountryTestRig.h"
#include "country/DisplayCountry.h"
#include "country/LoadingIndicator.h"
#include "country/PlaceLocatorOnGlobe.h"
#include "platform/engine/Transform.h"
#include "platform/render/OnScreenKeyboardService.h"

namespace velmora {
namespace {

using test::Answer;
using test::CountryRig;
using test::GeoPluginAnswer;
using test::HttpRequestSeen;
using test::HttpResponseSpec;
using test::LoopbackHttpServer;

std::string SceneText() {
    std::ifstream in(std::string(VELMORA_RESOURCE_DIR) + "/scenes/country.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Leaves the request open, which holds the detection in its locating state for as long as the test
// needs.
HttpResponseSpec NeverAnswer() {
    HttpResponseSpec spec;
    spec.neverAnswer = true;
    return spec;
}

// The country scene on a 1080 x 1920 screen at high density (level 1, scale 2).
struct ScreenRig : CountryRig {
    // Services are added before the scene is loaded, and the service address is replaced before
    // the first frame, so no frame runs with the address from the scene file. The component
    // pointers are borrowed from the scene.
    explicit ScreenRig(const std::string& serviceUrl, bool withHttp = true, bool withKeyboard = false)
        : CountryRig(1080, 1920, 300.0f, withHttp) {
        if (withKeyboard) keyboards = &f.engine->AddService(std::make_unique<OnScreenKeyboardService>());
        Scene& scene = f.LoadJson(SceneText(), "country");
        detection = scene.Find("Screen")->GetComponent<CountryDetection>();
        display = scene.Find("Screen")->GetComponent<DisplayCountry>();
        spinner = scene.Find("Spinner")->GetComponent<LoadingIndicator>();
        locator = &scene.Find("Locator")->transform();
        detection->serviceUrl = serviceUrl;
        f.Frame();
    }

    // Names come in drawing order, so the vignette behind everything is first and the spinner or
    // flag follows.
    std::vector<std::string> RepaintTextures() const {
        std::vector<std::string> names;
        for (const auto& call : gui.RepaintCalls(GuiDrawKind::Texture)) names.push_back(call.texture);
        return names;
    }
    std::string RepaintLabel() const {
        auto labels = gui.RepaintCalls(GuiDrawKind::Label);
        return labels.empty() ? std::string("<none>") : labels.back().text;
    }
    // The flag area's centre on the screen: (10 + 28, 10 + 21) x 2.
    static Vector2 FlagCentre() { return {76.0f, 62.0f}; }

    CountryDetection* detection = nullptr;
    DisplayCountry* display = nullptr;
    LoadingIndicator* spinner = nullptr;
    Transform* locator = nullptr;
    OnScreenKeyboardService* keyboards = nullptr;
};

TEST(DisplayCountryTest, WhileLocatingOnlyTheVignetteAndTheSpinnerOverTheFlagAreaAreDrawn) {
    // The server is declared before the rig and so destroyed after it; the engine is gone before
    // its server is.
    LoopbackHttpServer server([](const HttpRequestSeen&) { return NeverAnswer(); });
    ScreenRig rig(server.Url("/json.gp"));
    ASSERT_FALSE(rig.detection->done);
    EXPECT_EQ(rig.RepaintTextures(), (std::vector<std::string>{"100percent/vignette", "200percent/spinner"}));
    // This looks at all recorded calls, not just the repaint ones, so a label, button or text
    // field would fail it.
    for (const auto& call : rig.gui.calls()) EXPECT_EQ(call.kind, GuiDrawKind::Texture);

    auto textures = rig.gui.RepaintCalls(GuiDrawKind::Texture);
    EXPECT_EQ(textures[0].screenBounds, Rect(0, 0, 1080, 1920));
    // The spinner: the scene's 32 x 32 image at scale 2, centred on the flag area.
    EXPECT_NEAR(textures[1].center.x, 76.0f, 1e-3f);
    EXPECT_NEAR(textures[1].center.y, 62.0f, 1e-3f);
    // The size is in unscaled GUI units: it stays 32 x 32 although the screen draws at scale 2.
    EXPECT_EQ(rig.spinner->texRect().Size(), Vector2(32, 32));

    // A click on the flag area is not taken while locating.
    rig.gui.Click(ScreenRig::FlagCentre());
    rig.f.Frame();
    EXPECT_FALSE(rig.display->inputManually());
    EXPECT_TRUE(rig.gui.RepaintCalls(GuiDrawKind::Button).empty());
}

TEST(DisplayCountryTest, ASpinnerHiddenWhileLocatingComesBackAboveTheTopLeftCorner) {
    LoopbackHttpServer server([](const HttpRequestSeen&) { return NeverAnswer(); });
    ScreenRig rig(server.Url("/json.gp"));
    rig.spinner->Hide();
    // The first frame switches the spinner on again and sets its offset; the second one below is
    // where the drawing at that offset is checked.
    rig.f.Frame();
    EXPECT_TRUE(rig.spinner->on);
    EXPECT_EQ(rig.spinner->offset(), Vector2(0, -20));
    rig.f.Frame();
    auto textures = rig.gui.RepaintCalls(GuiDrawKind::Texture);
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_NEAR(textures[1].center.x, 0.0f, 1e-3f);
    // The offset of -20 at scale 2 puts the centre at -40, above the screen's top edge.
    EXPECT_NEAR(textures[1].center.y, -40.0f, 1e-3f);
}

TEST(DisplayCountryTest, TheResultShowsFlagAndNameAndTheGlobeTurnsToTheCoordinates) {
    LoopbackHttpServer server([](const HttpRequestSeen&) { return Answer(GeoPluginAnswer("DE", "52.5", "13.4")); });
    ScreenRig rig(server.Url("/json.gp"));
    ASSERT_TRUE(rig.FramesUntil([&] { return rig.detection->done; }));
    // One more frame, so that the drawing checked below is made with the finished result.
    rig.f.Frame();
    EXPECT_FALSE(rig.spinner->on);
    EXPECT_EQ(rig.RepaintTextures(), (std::vector<std::string>{"100percent/vignette", "200percent/flags/DE"}));
    EXPECT_EQ(rig.RepaintLabel(), "Germany, Europe");
    auto labels = rig.gui.RepaintCalls(GuiDrawKind::Label);
    ASSERT_EQ(labels.size(), 1u);
    // The label's style is the high-density resource that replaced the scene's.
    EXPECT_EQ(labels[0].style, "LabelStyle");
    // Left edge: margin 10, flag width 56 and gap 5 make 71, which is 142 at scale 2.
    EXPECT_EQ(labels[0].screenBounds, Rect((10 + 56 + 5) * 2, 20, 800, 84));
    auto flag = rig.gui.RepaintCalls(GuiDrawKind::Texture)[1];
    // At scale 2 the flag is drawn at 112 x 84, the pixel size of the 200percent image.
    EXPECT_EQ(flag.screenBounds, Rect(20, 20, 112, 84));

    EXPECT_TRUE(rig.f.LogContains("PlaceLocator: Country Detected, Rotating Locator!"));
    // The shipped scene turns the locator smoothly: it gets there over the following seconds.
    rig.f.RunFor(5.0);
    // The target is minus the latitude about x and minus the longitude about y, so 52.5 and 13.4
    // become -52.5 and -13.4. Half a degree is allowed because the smooth turn may not have fully
    // settled.
    EXPECT_LT(Quaternion::Angle(rig.locator->localRotation(), Quaternion::Euler(-52.5f, -13.4f, 0.0f)), 0.5f);
}

TEST(DisplayCountryTest, TheGlobeLocatorStaysForACoordinateOfZero) {
    for (const char* answer : {"AQ", "XX"}) {
        LoopbackHttpServer server([&](const HttpRequestSeen&) {
            return Answer(GeoPluginAnswer(answer, "-90", "0"));  // on a meridian of 0: no point known
        });
        ScreenRig rig(server.Url("/json.gp"));
        // The start's own placement; the shipped scene's following of every change would place it anyway.
        auto* place = rig.locator->gameObject().GetComponent<PlaceLocatorOnGlobe>();
        place->updateAutomatically = false;
        place->smoothMovement = false;
        Quaternion before = rig.locator->localRotation();
        ASSERT_TRUE(rig.FramesUntil([&] { return rig.detection->done; }));
        rig.f.Frames(2);
        // The latitude and the log line show that the answer arrived and the locator reacted to
        // it. The unchanged rotation therefore comes from the zero longitude and not from a lookup
        // that never finished.
        EXPECT_FLOAT_EQ(rig.detection->lat, -90.0f);
        EXPECT_TRUE(rig.f.LogContains("PlaceLocator: Country Detected, Rotating Locator!"));
        EXPECT_EQ(rig.locator->localRotation(), before) << answer;
    }
}

// Without an HTTP service the first lookup ends at once as the unknown country; then the flag opens the entry.
struct ManualEntryRig : ScreenRig {
    // The click is only taken once the lookup is over, so the unknown label is checked first.
    // EXPECT is used because the ASSERT macros cannot be used in a constructor.
    explicit ManualEntryRig(bool withKeyboard = false) : ScreenRig("", false, withKeyboard) {
        f.Frame();
        EXPECT_EQ(RepaintLabel(), "Unknown, Unknown");
        gui.Click(FlagCentre());
        f.Frame();
        EXPECT_TRUE(display->inputManually());
    }
};

TEST(DisplayCountryTest, TouchingTheFlagOpensTheCodeEntry) {
    ManualEntryRig rig;
    // The rig's last frame took the click that opened the entry; this one draws the text field in
    // place of the flag.
    rig.f.Frame();
    auto fields = rig.gui.RepaintCalls(GuiDrawKind::TextField);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].controlName, "CCField");
    EXPECT_EQ(fields[0].style, "InputFieldStyle");
    EXPECT_EQ(fields[0].screenBounds, Rect(20, 20, 112, 84));
    EXPECT_EQ(rig.RepaintLabel(), "Enter Country Code");
    EXPECT_EQ(rig.gui.focusedControl(), "CCField");
}

TEST(DisplayCountryTest, TypingThreeLettersKeepsTwoAndReturnSendsThemInUpperCase) {
    ManualEntryRig rig;
    rig.f.Frame();  // the field takes focus
    rig.gui.Type("deu");
    rig.f.Frame();
    EXPECT_EQ(rig.display->inputCC(), "de");
    EXPECT_EQ(rig.gui.RepaintCalls(GuiDrawKind::TextField).at(0).text, "de");
    rig.gui.PressKey(KeyCode::Return);
    rig.f.Frame();
    EXPECT_TRUE(rig.f.LogContains("ProcessManualInput"));
    EXPECT_FALSE(rig.display->inputManually());
    // The field holds "de" and the lookup receives "DE": the case changes on sending, not while
    // typing.
    EXPECT_EQ(rig.detection->countryCode, "DE");
    rig.f.Frame();
    EXPECT_EQ(rig.RepaintLabel(), "Germany, Europe");
    // The globe turns to the code typed in: the view (carried by the locator) to Germany.
    rig.f.RunFor(5.0);
    // No server is involved, so the angles come from Germany's own point, lat 51.5 and lng 10.5,
    // rather than from the 52.5 and 13.4 of the service answer used earlier.
    EXPECT_LT(Quaternion::Angle(rig.locator->localRotation(), Quaternion::Euler(-51.5f, -10.5f, 0.0f)), 0.5f)
        << rig.locator->localEulerAngles();
}

TEST(DisplayCountryTest, OneCharacterAndReturnSendsTheUnknownCountry) {
    ManualEntryRig rig;
    rig.f.Frame();
    rig.detection->countryName = "stale";  // so the new lookup's result shows
    rig.gui.Type("d");
    // The letter and Return are both handled in the one frame that follows.
    rig.gui.PressKey(KeyCode::Return);
    rig.f.Frame();
    // The rig already started from the unknown country, so the code alone proves little; the label
    // below shows that "stale" was really replaced.
    EXPECT_EQ(rig.detection->countryCode, "XX");
    EXPECT_FALSE(rig.detection->success);
    rig.f.Frame();
    EXPECT_EQ(rig.RepaintLabel(), "Unknown, Unknown");
}

TEST(DisplayCountryTest, TheOnScreenKeyboardsConfirmedTextIsSent) {
    ManualEntryRig rig(true);
    // Touching the flag in the rig has already opened the keyboard, exactly once.
    ASSERT_EQ(rig.keyboards->openCount(), 1);
    const auto& keyboard = rig.keyboards->current();
    EXPECT_EQ(keyboard->text(), "");
    EXPECT_FALSE(keyboard->options().multiline);
    EXPECT_FALSE(keyboard->options().autocorrection);
    keyboard->Type("gbr");
    rig.f.Frame();
    // The field mirrors the keyboard's text each pass; its result is cut to two characters.
    EXPECT_EQ(rig.gui.RepaintCalls(GuiDrawKind::TextField).at(0).text, "gbr");
    EXPECT_EQ(rig.display->inputCC(), "gb");
    // Confirming takes the place of the Return key: the next frame sends "gb" as "GB" and lets go
    // of the keyboard.
    keyboard->Confirm();
    rig.f.Frame();
    EXPECT_EQ(rig.display->keyboard, nullptr);
    EXPECT_EQ(rig.detection->countryCode, "GB");
    EXPECT_TRUE(rig.detection->success);
}

}  // namespace
}  // namespace velmora
