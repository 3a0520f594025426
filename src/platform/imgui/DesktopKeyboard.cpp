/*
 * Routes SDL key and text events to the on-screen keyboard while the service's current one is
 * visible. That keyboard is looked up again on each call rather than stored, so a change of
 * keyboard or status takes effect with the next event.
 */
#include "platform/imgui/DesktopKeyboard.h"

#include <SDL2/SDL.h>

#include <string>

#include "platform/gui/Utf8Text.h"
#include "platform/render/OnScreenKeyboardService.h"

namespace velmora {

OnScreenKeyboard* DesktopKeyboard::visibleKeyboard() const {
    if (service_ == nullptr) return nullptr;
    const auto& current = service_->current();
    return current && current->status() == OnScreenKeyboard::Status::Visible ? current.get() : nullptr;
}

bool DesktopKeyboard::ProcessEvent(const SDL_Event& event) {
    OnScreenKeyboard* keyboard = visibleKeyboard();
    if (keyboard == nullptr) return false;
    switch (event.type) {
        case SDL_TEXTINPUT:
            keyboard->Type(event.text.text);
            return true;
        case SDL_KEYDOWN:
            switch (event.key.keysym.sym) {
                case SDLK_BACKSPACE: {
                    // The keyboard's text is replaced as a whole, so the shortened copy is handed
                    // back through SetText.
                    std::string text = keyboard->text();
                    RemoveLastUtf8Character(text);
                    keyboard->SetText(std::move(text));
                    break;
                }
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    keyboard->Confirm();
                    break;
                case SDLK_ESCAPE:
                    keyboard->Cancel();
                    break;
                default:
                    // Printable keys arrive again as text input.
                    break;
            }
            // Keys without an action here are claimed as well, so they cannot trigger something
            // behind the keyboard.
            return true;
        case SDL_KEYUP:
            return true;
        default:
            return false;
    }
}

void DesktopKeyboard::UpdateTextInput(bool textFieldFocused) {
    bool wanted = textFieldFocused || visibleKeyboard() != nullptr;
    // SDL's own state is asked, so repeated calls start or stop text input just when the wanted
    // state differs.
    bool active = SDL_IsTextInputActive() == SDL_TRUE;
    if (wanted && !active) SDL_StartTextInput();
    if (!wanted && active) SDL_StopTextInput();
}

}  // namespace velmora
