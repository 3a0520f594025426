/*
 * Feeds SDL events to the GUI layer and checks what the next frame makes of them. ProcessEvent
 * queues an event and answers whether the GUI wants it; the following Frame then runs the drawing
 * callback once for Layout, once for each queued input event and once for Repaint. Text fields add
 * focus, which carries over from one frame to the next and decides whether typing changes the
 * text. An open on-screen keyboard comes before all this: it takes typed characters and keys
 * itself until it is confirmed or canceled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImGuiTestWindow.h"
#include "platform/gui/GuiStyle.h"
#include "platform/math/Matrix4x4.h"
#include "platform/render/OnScreenKeyboardService.h"
#include "support/DisplayGuard.h"

namespace velmora {
namespace {

using test::Click;
using test::CountPixels;
using test::ImGuiTestWindow;
using test::Key;
using test::MouseButton;
using test::PressKey;
using test::TextInput;

// One run of the drawing callback: the event it saw and whether the button reported a press. The
// defaulted comparison lets whole frames be compared as vectors.
struct Pass {
    GuiEventType type;
    bool pressed;
    friend bool operator==(const Pass&, const Pass&) = default;
};

// Lets googletest print a pass as its event number, with "+pressed" when it applies, instead of a
// dump of bytes.
std::ostream& operator<<(std::ostream& out, const Pass& pass) {
    return out << static_cast<int>(pass.type) << (pass.pressed ? "+pressed" : "");
}

// ---- Buttons and the passes of a frame ----

TEST(ImGuiLayerInput, AClickGivesLayoutMouseDownMouseUpRepaintAndPressesTheButtonInTheMouseDownPass) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    std::vector<Pass> passes;
    auto draw = [&](ImGuiLayer& gui) {
        GuiEventType type = gui.currentEvent().type;
        bool pressed = gui.Button({50, 50, 60, 40});
        passes.push_back({type, pressed});
    };
    // Both halves of the click are queued before the frame starts, so press and release become two
    // passes of the same frame.
    Click(w->layer, 70, 60);
    w->Frame(draw);
    EXPECT_EQ(passes, (std::vector<Pass>{{GuiEventType::Layout, false},
                                         {GuiEventType::MouseDown, true},
                                         {GuiEventType::MouseUp, false},
                                         {GuiEventType::Repaint, false}}));
    // The click belongs to that frame only.
    passes.clear();
    w->Frame(draw);
    EXPECT_EQ(passes, (std::vector<Pass>{{GuiEventType::Layout, false}, {GuiEventType::Repaint, false}}));
}

TEST(ImGuiLayerInput, AButtonIsPressedOnlyByAClickInsideItsRectAsTheMatrixPlacesIt) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    // GUI rect (50, 50, 60, 40) moved 10 px right: on the screen (60..120, 50..90).
    const Matrix4x4 matrix = Matrix4x4::Translate({10, 0, 0});
    // The first and third cases tell the moved rect from the unmoved one: x = 115 is inside only
    // after the move, as the plain rect ends at 110, and x = 55 is inside only before it. (61, 89)
    // lies just within the left and bottom edges; the rest miss to the right, above and below.
    struct Case {
        int x, y;
        bool pressed;
    };
    const std::vector<Case> cases{{115, 60, true},  {61, 89, true},  {55, 60, false},
                                  {125, 60, false}, {80, 45, false}, {80, 95, false}};
    for (const Case& c : cases) {
        int presses = 0;
        Click(w->layer, c.x, c.y);
        w->Frame([&](ImGuiLayer& gui) {
            // Set inside the callback because each pass starts again with the identity matrix.
            gui.SetMatrix(matrix);
            if (gui.Button({50, 50, 60, 40})) ++presses;
        });
        EXPECT_EQ(presses, c.pressed ? 1 : 0) << "click at " << c.x << ", " << c.y;
    }
}

TEST(ImGuiLayerInput, APressTakenByOneButtonIsNotSeenByTheNextOnTop) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    int first = 0, second = 0;
    Click(w->layer, 60, 60);
    w->Frame([&](ImGuiLayer& gui) {
        // Both buttons cover the same rect, so the order of the calls decides: the earlier one
        // takes the press, although the later one is drawn over it.
        if (gui.Button({50, 50, 40, 40})) ++first;
        if (gui.Button({50, 50, 40, 40})) ++second;
    });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(ImGuiLayerInput, ProcessEventSaysTheGuiWantsThePointerOnlyOverAControl) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    // A frame has to run first: ProcessEvent is asked between frames, when the layer can only know
    // the button from the frame before.
    w->Frame([&](ImGuiLayer& gui) { gui.Button({50, 50, 60, 40}); });
    EXPECT_TRUE(w->layer.ProcessEvent(MouseButton(true, 70, 60)));
    EXPECT_TRUE(w->layer.ProcessEvent(MouseButton(false, 70, 60)));
    EXPECT_FALSE(w->layer.ProcessEvent(MouseButton(true, 200, 200)));
    EXPECT_FALSE(w->layer.ProcessEvent(MouseButton(false, 200, 200)));
    // Keys are not wanted while no text field has focus.
    EXPECT_FALSE(w->layer.ProcessEvent(Key(true, SDLK_RETURN)));
}

// ---- Text fields ----

struct FieldRig {
    FieldRig() : w(std::make_unique<ImGuiTestWindow>()) {}

    /// One frame of a field named "F" in (40, 40, 200, 40) with `maxLength`; focused by name when `focus`.
    WindowPixels Frame(int maxLength = -1, bool focus = true) {
        // Repeats the immediate-mode pattern in every pass. The name is set right before the field
        // it belongs to, and the returned text is stored so that the next pass starts from the
        // edited value. Focus asked for here is in place for events sent after this frame.
        return w->Frame([&](ImGuiLayer& gui) {
            gui.SetNextControlName("F");
            text = gui.TextField(Field, text, maxLength, &style);
            if (focus) gui.FocusControl("F");
        });
    }

    static constexpr Rect Field{40, 40, 200, 40};
    std::unique_ptr<ImGuiTestWindow> w;
    std::string text;
    // Pure blue behind pure red text lets the drawing test count background and ink separately by
    // colour.
    GuiStyle style = [] {
        GuiStyle s;
        s.name = "field";
        s.fontSize = 20;
        s.textColor = {1, 0, 0, 1};
        s.backgroundColor = {0, 0, 1, 1};
        s.alignment = TextAnchor::MiddleLeft;
        s.padding = {4, 4, 2, 2};
        return s;
    }();
};

TEST(ImGuiLayerTextField, TypesCharactersRemovesWithBackspaceAndHonoursMaxLength) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    FieldRig rig;
    // Gives the field focus; text sent before this frame would be ignored.
    rig.Frame(3);
    ASSERT_EQ(rig.w->layer.focusedControl(), "F");
    EXPECT_TRUE(rig.w->layer.ProcessEvent(TextInput("ab")));
    rig.Frame(3);
    EXPECT_EQ(rig.text, "ab");
    PressKey(rig.w->layer, SDLK_BACKSPACE);
    rig.Frame(3);
    EXPECT_EQ(rig.text, "a");
    // Characters, not bytes, count toward the limit; Backspace removes a whole character.
    rig.w->layer.ProcessEvent(TextInput("é€xyz"));
    rig.Frame(3);
    EXPECT_EQ(rig.text, "aé€");
    PressKey(rig.w->layer, SDLK_BACKSPACE);
    rig.Frame(3);
    EXPECT_EQ(rig.text, "aé");
}

TEST(ImGuiLayerTextField, ReturnIsLeftToTheCaller) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    FieldRig rig;
    rig.Frame();
    PressKey(rig.w->layer, SDLK_RETURN);
    std::vector<KeyCode> keysAfterField;
    // Draws the field itself instead of calling rig.Frame, because it has to look at the event
    // after the field has handled the same pass.
    rig.w->Frame([&](ImGuiLayer& gui) {
        gui.SetNextControlName("F");
        rig.text = gui.TextField(FieldRig::Field, rig.text);
        gui.FocusControl("F");
        // Still seeing KeyDown here shows that the field did not use up Return, so a caller can
        // treat it as "submit".
        if (gui.currentEvent().type == GuiEventType::KeyDown) keysAfterField.push_back(gui.currentEvent().keyCode);
    });
    EXPECT_EQ(keysAfterField, (std::vector<KeyCode>{KeyCode::Return}));
    EXPECT_EQ(rig.text, "");
}

TEST(ImGuiLayerTextField, AFieldWithoutFocusIgnoresTypingUntilClicked) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    FieldRig rig;
    rig.Frame(-1, false);
    rig.w->layer.ProcessEvent(TextInput("x"));
    rig.Frame(-1, false);
    EXPECT_EQ(rig.text, "");
    // (100, 60) lies inside the field, which spans (40, 40) to (240, 80).
    Click(rig.w->layer, 100, 60);
    rig.Frame(-1, false);
    EXPECT_EQ(rig.w->layer.focusedControl(), "F");
    rig.w->layer.ProcessEvent(TextInput("y"));
    rig.Frame(-1, false);
    // The earlier "x" is dropped, not saved up until the field gets focus; otherwise this would be
    // "xy".
    EXPECT_EQ(rig.text, "y");
}

TEST(ImGuiLayerTextField, DrawsItsBackgroundTextAndACaretWhenFocused) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    FieldRig rig;
    rig.text = "WW";
    // This frame asks for focus at its end; the next one is drawn with the focus already in place.
    rig.Frame();
    WindowPixels focused = rig.Frame();
    auto blue = [](int r, int g, int b) { return b > 200 && r < 40 && g < 40; };
    auto red = [](int r, int g, int b) { return r > 200 && b < 60 && g < 40; };
    // The field covers 200 x 40 = 8000 pixels, so more than half of it must show plain background.
    EXPECT_GT(CountPixels(focused, FieldRig::Field, blue), 4000);
    EXPECT_EQ(test::CountPixelsOutside(focused, FieldRig::Field, test::Lit), 0);
    int focusedInk = CountPixels(focused, FieldRig::Field, red);
    EXPECT_GT(focusedInk, 60);
    // Without focus the same text has no caret: less ink.
    rig.Frame(-1, false);
    // Passing false to Frame merely stops asking for focus. The focus from the earlier frames
    // lasts until it is changed here, before the picture is taken.
    rig.w->layer.FocusControl("");
    WindowPixels unfocused = rig.Frame(-1, false);
    int unfocusedInk = CountPixels(unfocused, FieldRig::Field, red);
    EXPECT_GT(unfocusedInk, 40);
    // Both pictures hold the same "WW", so the caret alone has to supply the extra red pixels.
    EXPECT_GT(focusedInk, unfocusedInk + 10);
}

TEST(ImGuiLayerTextField, ProcessEventSaysTheGuiWantsKeysWhileAFieldHasFocus) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    FieldRig rig;
    rig.Frame();
    // The answers rest on the focus set by the frame above, as no field is being drawn at this
    // moment.
    EXPECT_TRUE(rig.w->layer.ProcessEvent(Key(true, SDLK_BACKSPACE)));
    EXPECT_TRUE(rig.w->layer.ProcessEvent(TextInput("q")));
    EXPECT_TRUE(rig.w->layer.ProcessEvent(MouseButton(true, 50, 50)));
}

// ---- The on-screen keyboard on the desktop ----

struct KeyboardRig {
    // The layer receives the address of a member, so the rig must stay where it was built.
    KeyboardRig() : w(std::make_unique<ImGuiTestWindow>()) { w->layer.SetKeyboardService(&service); }
    std::unique_ptr<ImGuiTestWindow> w;
    OnScreenKeyboardService service;
};

TEST(DesktopKeyboard, TypingGoesToTheOpenKeyboardNotToTheGuiAndReturnConfirms) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    KeyboardRig rig;
    auto keyboard = rig.service.Open("");
    EXPECT_TRUE(rig.w->layer.ProcessEvent(TextInput("dé")));
    EXPECT_TRUE(rig.w->layer.ProcessEvent(TextInput("u")));
    EXPECT_EQ(keyboard->text(), "déu");
    PressKey(rig.w->layer, SDLK_BACKSPACE);
    // The second Backspace removes "é", which is two bytes in UTF-8, in one step and leaves "d".
    PressKey(rig.w->layer, SDLK_BACKSPACE);
    EXPECT_EQ(keyboard->text(), "d");
    rig.w->layer.ProcessEvent(TextInput("e"));
    PressKey(rig.w->layer, SDLK_RETURN);
    EXPECT_TRUE(keyboard->done());
    EXPECT_EQ(keyboard->text(), "de");
    // None of it became a GUI event: the frame has only Layout and Repaint... and the Return key's release,
    // which came after the keyboard had closed.
    std::vector<GuiEventType> passes;
    rig.w->Frame([&](ImGuiLayer& gui) { passes.push_back(gui.currentEvent().type); });
    EXPECT_EQ(passes, (std::vector<GuiEventType>{GuiEventType::Layout, GuiEventType::KeyUp, GuiEventType::Repaint}));
}

TEST(DesktopKeyboard, EscapeCancelsAndLaterTypingReachesTheGuiAgain) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    KeyboardRig rig;
    auto keyboard = rig.service.Open("ab");
    // Sends just the key press, so no release is left over for the frame below.
    rig.w->layer.ProcessEvent(Key(true, SDLK_ESCAPE));
    EXPECT_EQ(keyboard->status(), OnScreenKeyboard::Status::Canceled);
    EXPECT_EQ(keyboard->text(), "ab");
    // The canceled keyboard no longer takes input, so this character goes to the GUI and arrives
    // as a KeyDown event.
    rig.w->layer.ProcessEvent(TextInput("z"));
    EXPECT_EQ(keyboard->text(), "ab");
    std::vector<char32_t> typed;
    rig.w->Frame([&](ImGuiLayer& gui) {
        if (gui.currentEvent().type == GuiEventType::KeyDown) typed.push_back(gui.currentEvent().character);
    });
    EXPECT_EQ(typed, (std::vector<char32_t>{U'z'}));
}

TEST(DesktopKeyboard, TextInputIsOnWhileAKeyboardIsVisible) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    KeyboardRig rig;
    auto draw = [](ImGuiLayer&) {};
    // SDL's text input state is brought up to date by running a frame, so each check below follows
    // one.
    rig.w->Frame(draw);
    EXPECT_FALSE(SDL_IsTextInputActive());
    auto keyboard = rig.service.Open("");
    rig.w->Frame(draw);
    EXPECT_TRUE(SDL_IsTextInputActive());
    keyboard->Confirm();
    rig.w->Frame(draw);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST(DesktopKeyboard, WithoutAServiceTypingIsAGuiEvent) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    auto w = std::make_unique<ImGuiTestWindow>();
    // With no keyboard service set, the character goes straight into the layer's queue.
    w->layer.ProcessEvent(TextInput("k"));
    std::vector<char32_t> typed;
    w->Frame([&](ImGuiLayer& gui) {
        if (gui.currentEvent().type == GuiEventType::KeyDown) typed.push_back(gui.currentEvent().character);
    });
    EXPECT_EQ(typed, (std::vector<char32_t>{U'k'}));
}

}  // namespace
}  // namespace velmora
