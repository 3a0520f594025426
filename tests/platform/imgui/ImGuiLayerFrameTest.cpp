/*
 * Follows whole GUI frames from input to pixels. Queued SDL events enter through ProcessEvent, the
 * frame runs as a series of passes (Layout, input events, Repaint), and Render puts the collected
 * drawing on the window. The first test lets the engine run the passes for a component, while the
 * others drive the layer through ImGuiTestWindow or by hand. Rendering without passes is covered
 * too, where the layer has to repeat its last GUI drawing.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "ImGuiTestWindow.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/gui/GuiStyle.h"
#include "platform/math/Matrix4x4.h"
#include "support/DisplayGuard.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

using test::CountPixels;
using test::ImGuiTestWindow;

/// Keeps the event of every GUI pass and presses of a button at (50, 50, 60, 40).
class PassLog : public Component {
public:
    // Runs once per pass, so one frame with a click adds four entries. The type is logged before
    // the button gets a chance to act on the event.
    void OnGui() override {
        Gui* gui = GuiOf(engine());
        if (gui == nullptr) return;
        passes.push_back(gui->currentEvent().type);
        if (gui->Button({50, 50, 60, 40})) ++presses;
    }
    // Grows across frames until the test clears it.
    std::vector<GuiEventType> passes;
    int presses = 0;
};

/// Hands every queued SDL event to the layer, as the desktop loop does before each engine frame.
void PumpInto(ImGuiLayer& layer) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) layer.ProcessEvent(event);
}

TEST(ImGuiLayerFrame, TheEngineRunsLayoutTheClickAndRepaintPassesFromQueuedSdlEvents) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    test::EngineFixture f;
    // The engine gets a plain pointer to a layer that `w` owns. `w` is declared before `f`, so the
    // fixture is destroyed first.
    f.engine->SetGuiDriver(&w->layer);
    PassLog& log = f.EmptyScene().CreateObject("Gui").AddComponent<PassLog>();
    // Drains whatever opening the window left in the queue, so that the first frame has no input
    // passes.
    PumpInto(w->layer);
    f.Frame();
    w->RenderOver(0, 0, 0);
    ASSERT_EQ(log.passes, (std::vector<GuiEventType>{GuiEventType::Layout, GuiEventType::Repaint}));

    log.passes.clear();
    SDL_Event down = test::MouseButton(true, 70, 60);
    SDL_Event up = test::MouseButton(false, 70, 60);
    // SDL events name the window they belong to, so both are stamped with the test window's id
    // before they are queued.
    down.button.windowID = up.button.windowID = SDL_GetWindowID(w->window.window());
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    PumpInto(w->layer);
    f.Frame();
    w->RenderOver(0, 0, 0);
    EXPECT_EQ(log.passes, (std::vector<GuiEventType>{GuiEventType::Layout, GuiEventType::MouseDown,
                                                     GuiEventType::MouseUp, GuiEventType::Repaint}));
    // OnGui called the button in all four passes, yet only one of them may report the press.
    EXPECT_EQ(log.presses, 1);
    f.engine->SetGuiDriver(nullptr);
}

TEST(ImGuiLayerFrame, FontsAskedForInTheLayoutPassAreReadyForTheFirstRepaint) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    GuiStyle style;
    style.fontSize = 37;
    style.fontStyle = FontStyle::Bold;
    // This runs in the Layout pass as well as in Repaint, and the Layout call is what makes the
    // font known in time. Were it built only after the first Repaint, the first picture would
    // differ from the second.
    auto draw = [&](ImGuiLayer& gui) { gui.Label({10, 10, 300, 60}, "Sizes", &style); };
    auto w = std::make_unique<ImGuiTestWindow>();
    WindowPixels first = w->Frame(draw);
    WindowPixels second = w->Frame(draw);
    EXPECT_GT(CountPixels(first, {10, 10, 300, 60}, test::Lit), 100);
    EXPECT_EQ(first.rgba, second.rgba);
}

TEST(ImGuiLayerFrame, TheOverlayDrawsOverTheComponentsGuiAndAFrameWithoutPassesKeepsTheLastGui) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    GuiStyle red;
    red.backgroundColor = {1, 0, 0, 1};
    // A green window from (20, 20) to (120, 100): the probe at (70, 60) lies in it, the one at
    // (200, 200) does not.
    auto overlay = [] {
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(100, 80));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 1, 0, 1));
        ImGui::Begin("Quit?", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::End();
        ImGui::PopStyleColor();
    };
    // The passes are run by hand because the overlay has to be handed to Render.
    int passes = w->layer.BeginFrame();
    for (int pass = 0; pass < passes; ++pass) {
        w->layer.BeginEvent(pass);
        w->layer.Label({0, 0, 320, 240}, "", &red);
    }
    w->layer.EndFrame();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    w->layer.Render(overlay);
    // Pixels are read before the swap, since the back buffer's content is undefined after it.
    WindowPixels pixels = w->window.ReadPixels();
    w->window.Swap();
    EXPECT_EQ(pixels.At(70, 60)[1], 255);
    EXPECT_EQ(pixels.At(70, 60)[0], 0);
    EXPECT_EQ(pixels.At(200, 200)[0], 255);

    // A frame in which the engine ran no GUI passes (paused) shows the overlay over the last GUI frame's drawing.
    glClear(GL_COLOR_BUFFER_BIT);
    // The buffer was just cleared to black, so red at (200, 200) can only come from the kept
    // drawing.
    w->layer.Render(overlay);
    pixels = w->window.ReadPixels();
    w->window.Swap();
    EXPECT_EQ(pixels.At(70, 60)[1], 255);
    EXPECT_EQ(pixels.At(200, 200)[0], 255);

    // Once a GUI frame draws nothing, nothing of the earlier one is kept.
    pixels = w->Frame([](ImGuiLayer&) {});
    EXPECT_EQ(pixels.At(200, 200)[0], 0);
    glClear(GL_COLOR_BUFFER_BIT);
    w->layer.Render();
    pixels = w->window.ReadPixels();
    EXPECT_EQ(pixels.At(200, 200)[0], 0);
}

TEST(ImGuiLayerFrame, AFrameWithoutPassesShowsTheLastGuiExactly) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    GuiStyle style;
    style.fontSize = 22;
    style.textColor = {1.0f, 0.8f, 0.2f, 1.0f};
    w->Frame([&](ImGuiLayer& gui) { gui.Label({10, 10, 300, 60}, "Kept while paused", &style); });
    WindowPixels drawn = w->Frame([&](ImGuiLayer& gui) {
        // Moving the second frame's label makes it differ from the first, so the replay must come
        // from the latest frame and include its matrix.
        gui.SetMatrix(Matrix4x4::Translate({5, 30, 0}));
        gui.Label({10, 10, 300, 60}, "Kept while paused", &style);
    });
    ASSERT_GT(CountPixels(drawn, {0, 0, 320, 240}, test::Lit), 100);
    // Renders over black without running any passes.
    WindowPixels replayed = w->RenderOver(0, 0, 0);
    EXPECT_EQ(replayed.rgba, drawn.rgba);
}

}  // namespace
}  // namespace velmora
