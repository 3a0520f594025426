#include "country/CountryDetection.h"

#include <utility>

#include "country/CountryData.h"
#include "country/GeolocationAnswer.h"
#include "country/ScreenCtrl.h"
#include "platform/curl/HttpService.h"
#include "platform/engine/Engine.h"
#include "platform/engine/UnsetReference.h"
#include "platform/settings/SettingsService.h"

namespace velmora {

void CountryDetection::OnCreate() {
    if (!countryData) countryData = GetComponent<CountryData>();
    if (!countryData)
        WarnUnsetReference(*this, "countryData (and the object has no CountryData)",
                           "every lookup ends on the unknown country");
    if (autoStart) StartTask(Locate());
}

void CountryDetection::LocateNow() { StartTask(Locate(std::string(), true)); }

Task CountryDetection::Locate() { co_await Locate(std::string(), true); }

Task CountryDetection::Locate(std::string useCountryCode) { co_await Locate(std::move(useCountryCode), false); }

Task CountryDetection::Locate(std::string useCountryCode, bool loadSavedData) {
    // 1. Reset; the coordinates keep the previous lookup's values.
    countryCode = useCountryCode;
    zeroLang.clear();
    countryName.clear();
    continentName.clear();
    flagTexture.reset();
    statusMessage.clear();
    done = false;
    success = false;
    saveFailed_ = false;
    // Only a code of two ASCII letters is a code; anything else (a path, a control byte, half a character)
    // is the unknown country, is never saved and cannot reach a file name.
    if (!countryCode.empty() && !IsCountryCodeShape(countryCode)) countryCode = "XX";
    if (!countryData) countryData = GetComponent<CountryData>();
    if (!countryData) {
        // Without a table nothing can be named: the unknown country, as for a code the table lacks.
        countryCode = "XX";
        countryName = continentName = zeroLang = "Unknown";
        statusMessage = NotLocatedMessage;
        flagTexture = LoadFlag(countryCode);
        done = true;
        co_return;
    }

    // 2. A given code: its point and first language from the table.
    if (!countryCode.empty()) {
        if (countryCode == "UK") countryCode = "GB";
        int id = countryData->GetCountryID(countryCode);
        if (id >= 0) {
            const CountryInfo& row = countryData->countryInfo[static_cast<std::size_t>(id)];
            lng = row.lng;
            lat = row.lat;
            zeroLang = row.languages.empty() ? std::string() : row.languages.front();
        }
    }

    // 3. A saved code replaces a given one and goes straight to the result, without the "XX" check.
    bool useSaved = loadSavedData && LoadSavedCountryCode() && !useCountryCode.empty();
    if (!useSaved) {
        // 4. Nothing given and nothing saved: ask the web service.
        if (countryCode.empty()) co_await GetCountryCodeViaIP();
        // 5.
        if (countryCode.empty() || countryCode == "XX") {
            statusMessage = NotLocatedMessage;
            countryCode = "XX";
        }
    }

    // 6.
    success = LoadData(countryCode);
    done = true;
    if (success && saveCountryCode) SaveCountryCode();
}

bool CountryDetection::LoadSavedCountryCode() {
    if (!saveCountryCode) return false;
    auto* settings = engine().GetService<SettingsService>();
    if (!settings) return false;
    std::optional<std::string> saved = settings->store().GetString(SettingKey);
    if (!saved) return false;
    if (!IsCountryCodeShape(*saved)) {
        engine().log().Warning("CountryDetection: ignoring the saved country code, which is not two letters");
        return false;
    }
    countryCode = *saved;
    return true;
}

void CountryDetection::SaveCountryCode() {
    auto* settings = engine().GetService<SettingsService>();
    if (!settings) {
        engine().log().Warning("CountryDetection: no settings store, the country code is not saved");
        saveFailed_ = true;
        return;
    }
    if (!IsCountryCodeShape(countryCode)) return;
    settings->store().SetString(SettingKey, countryCode);
    // The store warns on its own when the file cannot be written; the lookup's result stands either way.
    saveFailed_ = !settings->store().Save();
}

bool CountryDetection::LoadData(std::string useCountryCode) {
    countryCode = std::move(useCountryCode);
    continentName = countryData->GetContinentName(countryCode);
    countryName = countryData->GetCountryName(countryCode);
    zeroLang = countryData->GetCountryZeroLang(countryCode);
    flagTexture = LoadFlag(countryCode);
    if (!flagTexture) flagTexture = LoadFlag("XX");
    return !continentName.empty() && !countryName.empty() && !countryCode.empty() && countryCode != "XX";
}

std::shared_ptr<const Texture> CountryDetection::LoadFlag(const std::string& cc) const {
    ScreenCtrl* screen = ScreenCtrl::instance();
    const std::string folder = screen ? screen->ResourcePath() : std::string("100percent/");
    // LoadTexture refuses absolute paths and "..", so a code from the service or the settings file cannot
    // reach outside the resources.
    std::shared_ptr<const Texture> texture = LoadTexture(folder + flagPath + cc);
    if (!texture || !texture->is2D) return nullptr;
    return texture;
}

Task CountryDetection::GetCountryCodeViaIP() {
    auto* http = engine().GetService<HttpService>();
    if (!http) {
        engine().log().Warning("CountryDetection: no HTTP service, the country cannot be looked up");
        countryCode = "XX";
        co_return;
    }
    std::shared_ptr<HttpRequest> request = http->client().Get(serviceUrl);
    float startTime = engine().time().time();

    while (!request->Done() && request->Error().empty() && engine().time().time() - startTime <= RequestTimeoutSeconds)
        co_await WaitForSeconds{RequestPollSeconds};

    // A request that timed out is left to run out on its own; nothing reads it any more.
    if (request->Done() && request->Succeeded() && !request->Body().empty()) {
        GeolocationAnswer answer = ParseGeolocationAnswer(request->Body());
        countryCode = answer.countryCode;
        lng = answer.lng;
        lat = answer.lat;
    } else {
        countryCode = "XX";
    }
}

}  // namespace velmora
