/*
 * Draws the country screen and feeds it from a CountryDetection. Creation starts the first lookup;
 * each GUI pass then reads the detection's done flag and inputManually_ to choose between spinner,
 * result and code entry. Confirming a code, from the on-screen keyboard or with Return, starts
 * another lookup, and the spinner comes back once that lookup clears done.
 */
#include "country/DisplayCountry.h"

#include "country/CountryDetection.h"
#include "country/LoadingIndicator.h"
#include "country/ScreenCtrl.h"
#include "country/SingleGUIStyle.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/UnsetReference.h"
#include "platform/gui/Gui.h"
#include "platform/render/OnScreenKeyboardService.h"

namespace velmora {

namespace {

constexpr const char* FieldName = "CCField";

// Texts are UTF-8; lengths and cuts count characters, not bytes.
std::size_t CharacterCount(const std::string& text) {
    // UTF-8 continuation bytes have the bit form 10xxxxxx, so counting the other bytes counts
    // characters: "é" is two bytes but counts once.
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// Cuts at the lead byte of the first unwanted character, so none is split: with count 2, "DEU"
// stops at index 2 and gives "DE". Shorter text comes back whole.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

// Both cultures the program knows upper-case the Latin letters alike; other letters stay as typed.
std::string ToUpper(std::string text) {
    // Bytes of multi-byte characters lie outside a to z, so they pass through intact.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

const GuiStyle* StyleOf(const SingleGUIStyle* holder) { return holder ? &holder->style : nullptr; }

}  // namespace

Vector2 DisplayCountry::FlagDimensions() const {
    // The fallback equals the default of CountryDetection::flagDimensions; keep the two in step.
    return countryDetection ? countryDetection->flagDimensions : Vector2{56.0f, 42.0f};
}

// Needs a live ScreenCtrl, which OnGui checks before calling. The picture, its button and the code
// field all share this area.
Rect DisplayCountry::FlagArea() const {
    Vector2 size = FlagDimensions();
    return ScreenCtrl::instance()->ScaledRectTopLeft(offset.x, offset.y, size.x, size.y);
}

Rect DisplayCountry::LabelArea() const {
    Vector2 size = FlagDimensions();
    // With the default offset and flag size the label starts at x = 10 + 56 + 5 = 71.
    return ScreenCtrl::instance()->ScaledRectTopLeft(offset.x + size.x + 5.0f, offset.y, 400.0f, size.y);
}

// Centre of the flag in unscaled units; with the defaults (10 + 28, 10 + 21) = (38, 31).
Vector2 DisplayCountry::SpinnerPosition() const { return offset + FlagDimensions() * 0.5f; }

void DisplayCountry::OnCreate() {
    if (!countryDetection) WarnUnsetReference(*this, "countryDetection", "the screen shows nothing");
    if (!loadingIndicator) WarnUnsetReference(*this, "loadingIndicator", "no spinner is shown");
    if (!labelStyle) WarnUnsetReference(*this, "labelStyle", "labels use the default style");
    if (!inputfieldStyle) WarnUnsetReference(*this, "inputfieldStyle", "the code field uses the default style");
    if (loadingIndicator) loadingIndicator->Show(SpinnerPosition());
    // With no code given, this lookup takes the saved code if there is one and otherwise asks the
    // web service.
    if (countryDetection) countryDetection->StartTask(countryDetection->Locate());
}

void DisplayCountry::OnStart() {
    ScreenCtrl* screen = ScreenCtrl::instance();
    if (!screen) return;
    if (labelStyle) {
        // The wired style supplies only its object's name here. The member owns the loaded style
        // and labelStyle merely points to it, so the name has to be read before the pointer is
        // replaced.
        loadedLabelStyle_ = SingleGUIStyle::Load(screen->ResourcePath() + labelStyle->gameObject().name());
        labelStyle = loadedLabelStyle_.get();
    }
    if (inputfieldStyle) {
        loadedInputfieldStyle_ = SingleGUIStyle::Load(screen->ResourcePath() + inputfieldStyle->gameObject().name());
        inputfieldStyle = loadedInputfieldStyle_.get();
    }
}

void DisplayCountry::OnGui() {
    ScreenCtrl* screen = ScreenCtrl::instance();
    Gui* gui = GuiOf(engine());
    if (!screen || !gui || !countryDetection) return;

    // 1. The vignette, in every pass.
    gui->SetMatrix(screen->matrix);
    if (vignette) gui->DrawTexture(screen->FullScreenRect(), *vignette);

    // 2. Locating: only the spinner.
    if (!countryDetection->done) {
        // Acts only when the spinner is off, so a position set by OnCreate or ProcessManualInput
        // is kept.
        if (loadingIndicator && !loadingIndicator->on) loadingIndicator->Show({0.0f, -20.0f});
        return;
    }
    // 3.
    if (loadingIndicator && loadingIndicator->on) loadingIndicator->Hide();

    if (!inputManually_) {
        // 4. The result, with the flag as a button that opens the manual entry.
        if (countryDetection->flagTexture) gui->DrawTexture(FlagArea(), *countryDetection->flagTexture);
        // The status message appears only when the name is empty; a lookup that fills in "Unknown"
        // shows that name instead.
        std::string text = !countryDetection->countryName.empty()
                               ? countryDetection->countryName + ", " + countryDetection->continentName
                               : countryDetection->statusMessage;
        gui->Label(LabelArea(), text, StyleOf(labelStyle));
        // The button does not depend on flagTexture, so manual entry can be opened even when no
        // flag was loaded.
        if (gui->Button(FlagArea())) {
            inputManually_ = true;
            inputCC_.clear();
            // Without an on-screen keyboard (a headset without one) the code is typed with Return to confirm.
            auto* keyboards = engine().GetService<OnScreenKeyboardService>();
            keyboard = keyboards ? keyboards->Open("", OnScreenKeyboardOptions{false, false, false}) : nullptr;
        }
        return;
    }

    // 5. Manual entry.
    if (keyboard) {
        // While the keyboard is open, its text replaces inputCC_ in each manual-entry pass.
        inputCC_ = keyboard->text();
        if (keyboard->done()) {
            inputCC_ = keyboard->text();
            // Released before processing, so later passes no longer copy its text.
            keyboard.reset();
            ProcessManualInput();
        }
    }
    const GuiEvent& event = gui->currentEvent();
    if (event.type == GuiEventType::KeyDown && event.keyCode == KeyCode::Return) {
        ProcessManualInput();
        return;
    }
    // Set just before the field, so that FocusControl below can find the field by this name.
    gui->SetNextControlName(FieldName);
    inputCC_ = gui->TextField(FlagArea(), inputCC_, -1, StyleOf(inputfieldStyle));
    // Trimmed after each edit, so a third typed character is dropped again.
    if (CharacterCount(inputCC_) >= 3) inputCC_ = FirstCharacters(inputCC_, 2);
    gui->FocusControl(FieldName);
    gui->Label(LabelArea(), "Enter Country Code", StyleOf(labelStyle));
}

void DisplayCountry::ProcessManualInput() {
    engine().log().Write("ProcessManualInput");
    if (loadingIndicator) loadingIndicator->Show(SpinnerPosition());
    // Cuts again because keyboard text arrives here untrimmed: "deu" becomes "DE" and "d" becomes
    // "XX". Two characters that are not ASCII letters pass on, and Locate turns them into "XX".
    std::string code = CharacterCount(inputCC_) < 2 ? std::string("XX") : ToUpper(FirstCharacters(inputCC_, 2));
    // This overload ignores the saved code, so the typed one decides.
    if (countryDetection) countryDetection->StartTask(countryDetection->Locate(code));
    // Closes the entry; inputCC_ keeps its text until the flag is pressed again.
    inputManually_ = false;
}

}  // namespace velmora
