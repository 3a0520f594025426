#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/Component.h"
#include "platform/math/Color.h"

namespace velmora {

/// A text shown in the 3D world at its object's transform (an in-world panel). The object's tag says what the
/// text is for; find every one with `scene().FindComponents<TextMesh3D>()`. Headless it draws nothing.
class TextMesh3D : public Component {
public:
    /// The text shown.
    std::string text;
    /// Height of a line in world units.
    float characterSize = 0.1f;
    Color color = Color::White();

    /// Replaces the text; counts as one write even when the text stays the same.
    void SetText(std::string value) {
        text = std::move(value);
        ++writes_;
    }
    /// SetText calls so far.
    std::uint64_t writeCount() const { return writes_; }
    /// The object's tag ("Timer", "Clock", ...).
    const std::string& tag() const;

private:
    std::uint64_t writes_ = 0;
};

}  // namespace velmora
