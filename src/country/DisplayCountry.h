#pragma once

#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/math/Rect.h"
#include "platform/math/Vector2.h"
#include "platform/render/OnScreenKeyboard.h"
#include "platform/render/Texture.h"

namespace velmora {

class CountryDetection;
class LoadingIndicator;
class SingleGUIStyle;

/// The country screen: a vignette over the whole screen, the located country's flag at the top left with its
/// name and continent beside it, a spinner while a lookup runs, and a manual code entry opened by touching the flag.
class DisplayCountry : public Component {
public:
    /// Source of the results.
    CountryDetection* countryDetection = nullptr;
    /// Style of the labels; replaced at scene start by the resource of the density folder named after its object.
    SingleGUIStyle* labelStyle = nullptr;
    /// Style of the code field; replaced likewise.
    SingleGUIStyle* inputfieldStyle = nullptr;
    /// The spinner.
    LoadingIndicator* loadingIndicator = nullptr;
    /// Drawn over the whole screen in every GUI pass.
    std::shared_ptr<const Texture> vignette;
    /// Top-left corner of the flag area: distance from the screen's top-left corner, unscaled units.
    Vector2 offset{10.0f, 10.0f};
    /// The on-screen keyboard while it is open for manual entry.
    std::shared_ptr<OnScreenKeyboard> keyboard;

    /// Sends the typed code (or "XX" when shorter than 2 characters) to a new lookup.
    void ProcessManualInput();

    /// Whether the manual entry is shown, and the code typed so far.
    bool inputManually() const { return inputManually_; }
    const std::string& inputCC() const { return inputCC_; }

    void OnCreate() override;
    void OnStart() override;
    void OnGui() override;

private:
    Vector2 FlagDimensions() const;
    Rect FlagArea() const;
    Rect LabelArea() const;
    Vector2 SpinnerPosition() const;

    bool inputManually_ = false;
    std::string inputCC_;
    // Styles loaded from the density folder; labelStyle and inputfieldStyle point at them after the start.
    std::unique_ptr<SingleGUIStyle> loadedLabelStyle_;
    std::unique_ptr<SingleGUIStyle> loadedInputfieldStyle_;
};

}  // namespace velmora
