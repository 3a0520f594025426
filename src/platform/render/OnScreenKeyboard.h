#pragma once

#include <string>
#include <utility>

namespace velmora {

/// How an on-screen keyboard is opened.
struct OnScreenKeyboardOptions {
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
};

/// One opened on-screen keyboard: the text being edited and whether the user confirmed it. Shared between the
/// platform (which fills it in) and the component that opened it. Headless, a test or the program plays the
/// user: `Type`, `SetText`, `Confirm`, `Cancel`.
class OnScreenKeyboard {
public:
    enum class Status { Visible, Done, Canceled };

    explicit OnScreenKeyboard(std::string text, OnScreenKeyboardOptions options = {})
        : text_(std::move(text)), options_(options) {}

    /// The text as the user has typed it so far.
    const std::string& text() const { return text_; }
    Status status() const { return status_; }
    /// The user confirmed the input.
    bool done() const { return status_ == Status::Done; }
    const OnScreenKeyboardOptions& options() const { return options_; }

    // The user's side.
    /// Appends `characters` (UTF-8) while the keyboard is visible.
    void Type(const std::string& characters) {
        if (status_ == Status::Visible) text_ += characters;
    }
    void SetText(std::string text) { text_ = std::move(text); }
    void Confirm() { status_ = Status::Done; }
    /// Closes the keyboard without confirming; the text stays as it was.
    void Cancel() { status_ = Status::Canceled; }

private:
    std::string text_;
    OnScreenKeyboardOptions options_;
    Status status_ = Status::Visible;
};

}  // namespace velmora
