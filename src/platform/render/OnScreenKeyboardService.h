#pragma once

#include <memory>
#include <string>

#include "platform/engine/EngineService.h"
#include "platform/render/OnScreenKeyboard.h"

namespace velmora {

/// The platform's on-screen keyboard. Without this service (a headset that has none) opening gives nothing.
class OnScreenKeyboardService : public EngineService {
public:
    /// Opens a keyboard showing `text`; it becomes the current one. The caller and the service share it.
    std::shared_ptr<OnScreenKeyboard> Open(std::string text, OnScreenKeyboardOptions options = {});
    /// The keyboard opened last, or null; what a test types into.
    const std::shared_ptr<OnScreenKeyboard>& current() const { return current_; }
    /// How many keyboards were opened.
    int openCount() const { return openCount_; }

private:
    std::shared_ptr<OnScreenKeyboard> current_;
    int openCount_ = 0;
};

}  // namespace velmora
