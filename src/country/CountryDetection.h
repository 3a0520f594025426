#pragma once

#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/math/Vector2.h"
#include "platform/render/Texture.h"

namespace velmora {

class CountryData;

/// Determines the user's country: from a code handed to the lookup, from the code saved by an earlier lookup, or
/// from an IP geolocation web service; completes it from the country table and loads its flag. The results are
/// public fields; a lookup is a task that may wait for the web request over several frames.
class CountryDetection : public Component {
public:
    /// The country table; taken from this object when not wired.
    CountryData* countryData = nullptr;
    /// Kept for scenes that set it; no operation reads it.
    std::string geonamesUsername;
    /// Start `Locate()` when created.
    bool autoStart = false;
    /// Allows reading and writing the saved code (setting "CountryCode").
    bool saveCountryCode = false;
    /// Working value during a lookup; afterwards the result, "XX" when the country could not be determined.
    std::string countryCode;
    /// Result: the country's first language.
    std::string zeroLang;
    /// Result: English country name.
    std::string countryName;
    /// Result: continent name.
    std::string continentName;
    /// Result: longitude in degrees, east positive.
    float lng = 0.0f;
    /// Result: latitude in degrees, north positive.
    float lat = 0.0f;
    /// Resource folder of the flags, below the density folder.
    std::string flagPath = "flags/";
    /// Width and height of the flag in unscaled GUI units.
    Vector2 flagDimensions{56.0f, 42.0f};
    /// Result: the country's flag; null when neither it nor the unknown country's flag exists.
    std::shared_ptr<const Texture> flagTexture;
    /// "Could not determine Location" after a lookup that found no country; empty otherwise.
    std::string statusMessage;
    /// False while a lookup runs, true once it has finished.
    bool done = false;
    /// Outcome of the last finished lookup.
    bool success = false;
    /// Address of the IP geolocation service. Its answer must carry `"countryCode":"CC"`, `"longitude":"x",` and
    /// `"latitude":"y",` (keys may have a prefix); geoPlugin's JSON answer has that form.
    std::string serviceUrl = DefaultServiceUrl;

    /// geoPlugin's JSON interface (free over plain HTTP).
    static constexpr const char* DefaultServiceUrl = "http://www.geoplugin.net/json.gp";
    /// The setting that holds the last located code.
    static constexpr const char* SettingKey = "CountryCode";
    /// The message of a lookup that found no country.
    static constexpr const char* NotLocatedMessage = "Could not determine Location";
    /// Game seconds the web request may take, and the time between two looks at it.
    static constexpr float RequestTimeoutSeconds = 8.0f;
    static constexpr float RequestPollSeconds = 0.2f;

    /// Starts `Locate("", true)` and returns at once.
    void LocateNow();
    /// A lookup with no code and saved data allowed; finishes when it has finished.
    Task Locate();
    /// A lookup of `useCountryCode` with saved data not allowed; finishes when it has finished.
    Task Locate(std::string useCountryCode);
    /// The lookup itself. A given code that is not two ASCII letters is looked up as "XX", the unknown country.
    Task Locate(std::string useCountryCode, bool loadSavedData);
    /// Puts the saved code into `countryCode` when saving is on and a code is saved; returns whether it did. A
    /// saved value that is not two ASCII letters is ignored with a warning.
    bool LoadSavedCountryCode();
    /// Fills name, continent, first language and flag for `useCountryCode`; true when that counts as located
    /// (a non-empty code other than "XX" with non-empty name and continent).
    bool LoadData(std::string useCountryCode);
    /// The flag texture of `cc` from the current density folder, or null.
    std::shared_ptr<const Texture> LoadFlag(const std::string& cc) const;
    /// Asks the web service; leaves the code in `countryCode` ("XX" on error, time-out or no body) and the
    /// coordinates in `lng` and `lat` (unchanged unless an answer came).
    Task GetCountryCodeViaIP();

    /// Whether the last lookup's code could not be written to the settings file (saving on, file not writable).
    bool saveFailed() const { return saveFailed_; }

    void OnCreate() override;

private:
    void SaveCountryCode();
    bool saveFailed_ = false;
};

}  // namespace velmora
