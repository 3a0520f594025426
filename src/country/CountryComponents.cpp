/*
 * Describes the country screen's components to the registry, so that scene data can fill their
 * fields by name. Plain values are bound straight to members, while textures, the country rows and
 * the GUI style go through custom readers that parse JSON. Those readers turn the failures they
 * expect into FieldError, with a text that says what was wrong with the value. Some types also
 * carry an order number, which matters because their creation handlers depend on one another.
 */
#include "country/CountryComponents.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "country/CountryData.h"
#include "country/CountryDetection.h"
#include "country/DisplayCountry.h"
#include "country/LoadingIndicator.h"
#include "country/PlaceLocatorOnGlobe.h"
#include "country/ScreenCtrl.h"
#include "country/SingleGUIStyle.h"
#include "platform/render/Texture.h"

namespace velmora {

namespace {

// A texture field: the resource path of a texture ("100percent/vignette"), or null for none.
std::shared_ptr<const Texture> TextureFromScene(const nlohmann::json& value) {
    // Null is a valid choice meaning no texture, unlike a path that finds nothing, which is an
    // error below.
    if (value.is_null()) return nullptr;
    // Checked before get<std::string>(), which would otherwise throw the JSON library's own
    // exception instead of a FieldError.
    if (!value.is_string()) throw FieldError("expected a texture resource path, got " + fields::Describe(value));
    auto texture = LoadTexture(value.get<std::string>());
    if (!texture) throw FieldError("no texture at \"" + value.get<std::string>() + "\" in the resources");
    return texture;
}

}  // namespace

// Names given here are the keys scene data must use, so renaming one breaks the scenes that
// contain it, even though the C++ member is unchanged.
void RegisterCountryComponents(ComponentRegistry& registry) {
    // The screen controller picks its level first and the locator wires its table before the display screen's
    // creation handler starts the first lookup.
    registry.Register<ScreenCtrl>("ScreenCtrl", -30)
        .Field("dpi", &ScreenCtrl::dpi, FieldLimits::Between(0.0, 10000.0))
        .Field("screenWidth", &ScreenCtrl::screenWidth, FieldLimits::Between(0, 100000))
        .Field("resourcePath", &ScreenCtrl::resourcePath)
        .Field("scaleFactor", &ScreenCtrl::scaleFactor)
        .Field("currentLevel", &ScreenCtrl::currentLevel, FieldLimits::Between(0, 1000))
        .Field("centerMatrixOnScreen", &ScreenCtrl::centerMatrixOnScreen)
        .Field("matrixAngle", &ScreenCtrl::matrixAngle)
        .Field("matrixCenter", &ScreenCtrl::matrixCenter)
        .Field("matrixCenterOffset", &ScreenCtrl::matrixCenterOffset)
        .Field("matrixScale", &ScreenCtrl::matrixScale)
        .Field("showDebugInfo", &ScreenCtrl::showDebugInfo);

    registry.Register<CountryData>("CountryData", -20)
        .Custom("countryInfo", [](CountryData& data, const nlohmann::json& value, SceneBuildContext&) {
            // Only an array is accepted; a single row must still be wrapped in a list.
            if (!value.is_array()) throw FieldError("expected a list of country rows, got " + fields::Describe(value));
            try {
                // Replaces the built-in table rather than adding to it. The new list is built in
                // full before the assignment, so a bad row leaves the earlier table untouched. Row
                // order matters, because a row's index is its country id: the third row gets id 2.
                // An empty list is accepted and makes each name lookup answer "Unknown".
                data.countryInfo = value.get<std::vector<CountryInfo>>();
            } catch (const nlohmann::json::exception& error) {
                // Covers a missing key or a wrong value type in a row, and keeps the library's
                // text as the detail.
                throw FieldError(std::string("a country row does not fit: ") + error.what());
            }
        });

    // The result fields, such as countryCode, done and success, are registered next to the
    // settings, so a scene can give them starting values. Longitude and latitude are bounded in
    // degrees, at 180 and 90 either side of zero.
    registry.Register<CountryDetection>("CountryDetection", -10)
        .Field("countryData", &CountryDetection::countryData)
        .Field("geonamesUsername", &CountryDetection::geonamesUsername)
        .Field("autoStart", &CountryDetection::autoStart)
        .Field("saveCountryCode", &CountryDetection::saveCountryCode)
        .Field("countryCode", &CountryDetection::countryCode)
        .Field("zeroLang", &CountryDetection::zeroLang)
        .Field("countryName", &CountryDetection::countryName)
        .Field("continentName", &CountryDetection::continentName)
        .Field("lng", &CountryDetection::lng, FieldLimits::Between(-180.0, 180.0))
        .Field("lat", &CountryDetection::lat, FieldLimits::Between(-90.0, 90.0))
        .Field("flagPath", &CountryDetection::flagPath)
        .Field("flagDimensions", &CountryDetection::flagDimensions, FieldLimits::Between(0.0, 10000.0))
        .Custom("flagTexture", [](CountryDetection& detection, const nlohmann::json& value,
                                  SceneBuildContext&) { detection.flagTexture = TextureFromScene(value); })
        .Field("statusMessage", &CountryDetection::statusMessage)
        .Field("done", &CountryDetection::done)
        .Field("success", &CountryDetection::success)
        .Field("serviceUrl", &CountryDetection::serviceUrl)
        .Method("LocateNow", &CountryDetection::LocateNow);

    registry.Register<SingleGUIStyle>("SingleGUIStyle")
        .Custom("style", [](SingleGUIStyle& holder, const nlohmann::json& value, SceneBuildContext&) {
            try {
                // The style is assigned only once parsing has succeeded, so a rejected value
                // leaves the holder's style as it was. Only std::invalid_argument is translated;
                // other exception types pass through unchanged.
                holder.style = GuiStyle::FromJson(value);
            } catch (const std::invalid_argument& error) {
                throw FieldError(error.what());
            }
        });

    registry.Register<LoadingIndicator>("LoadingIndicator")
        .Field("on", &LoadingIndicator::on)
        .Field("speedFactor", &LoadingIndicator::speedFactor)
        .Custom("loadingIndicatorTex",
                [](LoadingIndicator& indicator, const nlohmann::json& value, SceneBuildContext&) {
                    // Uses the same reader as flagTexture and vignette, so null clears the texture
                    // and an unknown path is an error.
                    indicator.loadingIndicatorTex = TextureFromScene(value);
                });

    registry.Register<DisplayCountry>("DisplayCountry")
        .Field("countryDetection", &DisplayCountry::countryDetection)
        .Field("labelStyle", &DisplayCountry::labelStyle)
        .Field("inputfieldStyle", &DisplayCountry::inputfieldStyle)
        .Field("loadingIndicator", &DisplayCountry::loadingIndicator)
        .Custom("vignette", [](DisplayCountry& display, const nlohmann::json& value,
                               SceneBuildContext&) { display.vignette = TextureFromScene(value); })
        .Field("offset", &DisplayCountry::offset)
        .Method("ProcessManualInput", &DisplayCountry::ProcessManualInput);

    registry.Register<PlaceLocatorOnGlobe>("PlaceLocatorOnGlobe")
        .Field("countryDetection", &PlaceLocatorOnGlobe::countryDetection)
        .Field("updateAutomatically", &PlaceLocatorOnGlobe::updateAutomatically)
        .Field("smoothMovement", &PlaceLocatorOnGlobe::smoothMovement);
}

}  // namespace velmora
