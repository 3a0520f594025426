#include "platform/render/OnScreenKeyboardService.h"

namespace velmora {

// Replaces the current keyboard without changing the earlier one's status; that one lives on while
// someone holds it.
std::shared_ptr<OnScreenKeyboard> OnScreenKeyboardService::Open(std::string text, OnScreenKeyboardOptions options) {
    current_ = std::make_shared<OnScreenKeyboard>(std::move(text), options);
    ++openCount_;
    return current_;
}

}  // namespace velmora
