#pragma once

#include "platform/engine/ComponentRegistry.h"

namespace velmora {

/// Registers the country screen's component types: CountryData, CountryDetection, ScreenCtrl, DisplayCountry,
/// LoadingIndicator, SingleGUIStyle and PlaceLocatorOnGlobe.
void RegisterCountryComponents(ComponentRegistry& registry);

}  // namespace velmora
