#pragma once

typedef union SDL_Event SDL_Event;

namespace velmora {

class OnScreenKeyboard;
class OnScreenKeyboardService;

/// The on-screen keyboard on a desktop: while a component has a keyboard open through the service, the
/// physical keyboard types into it. Text input (SDL_TEXTINPUT) appends, Backspace removes the last character,
/// Return or keypad Enter confirms, Escape cancels.
class DesktopKeyboard {
public:
    /// `service` may be null (no on-screen keyboard); not owned, must outlive this object or be replaced.
    explicit DesktopKeyboard(OnScreenKeyboardService* service = nullptr) : service_(service) {}

    void SetService(OnScreenKeyboardService* service) { service_ = service; }
    OnScreenKeyboardService* service() const { return service_; }
    /// The keyboard being typed into: the service's current one while it is visible, else null.
    OnScreenKeyboard* visibleKeyboard() const;
    /// Feeds one event. True when it went to the open keyboard (every key and text event does while one is
    /// visible), so nothing else should act on it.
    bool ProcessEvent(const SDL_Event& event);
    /// Keeps SDL's text input on while a keyboard is visible or `textFieldFocused`, off otherwise.
    void UpdateTextInput(bool textFieldFocused);

private:
    OnScreenKeyboardService* service_;
};

}  // namespace velmora
