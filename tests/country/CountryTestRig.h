#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "country/CountryData.h"
#include "country/CountryDetection.h"
#include "country/ScreenCtrl.h"
#include "platform/curl/HttpService.h"
#include "platform/gui/GuiRecorder.h"
#include "platform/render/Screen.h"
#include "platform/settings/SettingsService.h"
#include "support/EngineFixture.h"
#include "support/LoopbackHttpServer.h"

namespace velmora::test {

/// A settings folder of its own under the system's temp folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("velmora-country-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// A headless engine with the services the country screen uses: HTTP, settings in a temp folder, a screen and
/// the GUI recorder.
struct CountryRig {
    explicit CountryRig(int width = 1080, int height = 1920, float dpi = 0.0f, bool withHttp = true) {
        if (withHttp) http = &f.engine->AddService(std::make_unique<HttpService>());
        settings =
            &f.engine->AddService(std::make_unique<SettingsService>(settingsDir.path(), [](std::string_view) {}));
        screen = &f.engine->AddService(std::make_unique<Screen>(width, height, dpi));
        f.engine->SetGuiDriver(&gui);
    }
    ~CountryRig() { f.engine->SetGuiDriver(nullptr); }

    /// A scene with one object "Screen" carrying ScreenCtrl, CountryData and CountryDetection.
    CountryDetection& LocatorScene(const std::string& serviceUrl = "") {
        Scene& scene = f.EmptyScene();
        GameObject& object = scene.CreateObject("Screen");
        object.AddComponent<ScreenCtrl>();
        object.AddComponent<CountryData>();
        auto& detection = object.AddComponent<CountryDetection>();
        detection.serviceUrl = serviceUrl;
        return detection;
    }

    /// Frames until `predicate` holds, giving the loopback server real time between frames (a frame is only
    /// 1/72 s of game time, but runs in microseconds). Returns whether it holds.
    template <class P>
    bool FramesUntil(P predicate, int maxFrames = 2000) {
        for (int i = 0; i < maxFrames && !predicate(); ++i) {
            f.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return predicate();
    }

    /// The saved code as a fresh store reads it from the file.
    std::optional<std::string> SavedOnDisk() const {
        return SettingsStore(settingsDir.path()).GetString("CountryCode");
    }
    void SaveOnDisk(const std::string& code) {
        settings->store().SetString("CountryCode", code);
        ASSERT_TRUE(settings->store().Save());
    }

    TempDir settingsDir;
    EngineFixture f;
    GuiRecorder gui;
    HttpService* http = nullptr;
    SettingsService* settings = nullptr;
    Screen* screen = nullptr;
};

/// A geoPlugin-shaped answer.
inline std::string GeoPluginAnswer(const std::string& code, const std::string& lat, const std::string& lng) {
    return "{\n  \"geoplugin_request\":\"203.0.113.7\",\n  \"geoplugin_status\":200,\n  \"geoplugin_countryCode\":\"" +
           code + "\",\n  \"geoplugin_latitude\":\"" + lat + "\",\n  \"geoplugin_longitude\":\"" + lng +
           "\",\n  \"geoplugin_timezone\":\"Europe\\/Berlin\"\n}";
}

inline HttpResponseSpec Answer(std::string body, int status = 200) {
    HttpResponseSpec spec;
    spec.status = status;
    spec.reason = status == 200 ? "OK" : "Error";
    spec.body = std::move(body);
    return spec;
}

}  // namespace velmora::test
