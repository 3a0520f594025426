#include "ride/GameManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "bicycle/BicyclePowerSim.h"
#include "controls/CheckOVRBackButton.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/mpv/ConnectivityCheck.h"
#include "platform/mpv/MusicPlayer.h"
#include "platform/mpv/RadioPlayer.h"
#include "platform/render/Cubemap.h"
#include "platform/render/ProceduralSky.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh3D.h"
#include "platform/time/CompositeFormat.h"
#include "platform/vr/VrRuntime.h"
#include "ride/SkyTime.h"
#include "ride/Target.h"
#include "route/BigWaypointCircuit.h"

namespace velmora {

namespace {

constexpr const char* TimerTag = "Timer";
constexpr const char* ClockTag = "Clock";
constexpr const char* SpeedTag = "Speed";
constexpr const char* LapTag = "Lap";
constexpr const char* InfoTag = "Info";
constexpr const char* AngleTag = "Angle";

constexpr const char* RecordPrefix = "               : ";
constexpr const char* RecordSuffix = " :";
constexpr const char* MuteText = "               : Mute :";
constexpr const char* AngleIndent = "   ";

// "Timer {0:D2}:{1:D2}:{2:D2}" with the components of the span (the hours wrap at 24).
std::string TimerText(const TimeSpan& span) {
    return std::string("Timer ") + FormatD2(span.Hours()) + ":" + FormatD2(span.Minutes()) + ":" +
           FormatD2(span.Seconds());
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

GameManager::GameManager() : superDateTime(2020, 2, 20), culture(&Culture::EnglishUnitedStates()) {}

GameManager::~GameManager() = default;

std::array<Color, WaterSlotCount> GameManager::WaterHorizonColors() {
    // Red, green, blue of 255 per slot; each channel n ÷ 255 in single precision.
    constexpr int Bytes[WaterSlotCount][3] = {{22, 58, 94}, {0, 48, 97}, {1, 44, 87},  {0, 37, 75},  {20, 30, 53},
                                              {9, 20, 45},  {1, 4, 13},  {0, 1, 4},    {0, 4, 11},   {1, 6, 18},
                                              {1, 14, 35},  {6, 15, 36}, {21, 33, 39}, {21, 42, 55}, {22, 58, 94}};
    std::array<Color, WaterSlotCount> colors;
    for (int i = 0; i < WaterSlotCount; ++i)
        colors[static_cast<std::size_t>(i)] =
            Color(static_cast<float>(Bytes[i][0]) / 255.0f, static_cast<float>(Bytes[i][1]) / 255.0f,
                  static_cast<float>(Bytes[i][2]) / 255.0f, 1.0f);
    return colors;
}

void GameManager::ApplyCubeMapsField(GameManager& manager, const nlohmann::json& value, SceneBuildContext& context) {
    std::vector<std::string> names;
    fields::Traits<std::vector<std::string>>::Apply(names, value, context, {});
    // Every water slot indexes this list.
    if (names.size() < static_cast<std::size_t>(WaterSlotCount))
        throw FieldError("expected at least 15 cubemap names (one per water slot), got " +
                         std::to_string(names.size()));
    std::vector<std::shared_ptr<const Cubemap>> loaded;
    for (std::size_t i = 0; i < names.size(); ++i) {
        loaded.push_back(LoadCubemap(names[i]));
        if (!loaded.back())
            throw FieldError("entry " + std::to_string(i) + ": no cubemap named \"" + names[i] +
                             "\" (six square PNG faces under cubemaps/" + names[i] + "/)");
    }
    manager.cubeMaps = std::move(names);
    manager.checkedCubeMaps_ = std::move(loaded);
}

std::vector<std::pair<std::string, TimeName>> GameManager::TimeNameFieldValues() {
    std::vector<std::pair<std::string, TimeName>> values;
    for (int i = 0; i <= static_cast<int>(TimeName::None); ++i) {
        const auto name = static_cast<TimeName>(i);
        values.emplace_back(std::string(ToString(name)), name);
    }
    return values;
}

void GameManager::OnCreate() {
    // The Back-button calls below must reach this engine whatever the creation order.
    CheckOVRBackButton::Bind(engine());

    if (djPlayer) djPlayer->Play();
    djIsPlaying = true;

    if (continuedDirection) {
        direction = *continuedDirection;
    } else if (backDirection) {
        direction = false;
    } else {
        std::mt19937 generator(engine().NextRandomSeed());
        std::uniform_int_distribution<int> draw(0, 9);
        const float d = static_cast<float>(draw(generator)) / 10.0f;
        direction = d <= 0.5f;
    }
    if (!direction && bicycleSim) bicycleSim->transform().Rotate(Vector3(0.0f, 180.0f, 0.0f));
    // The circuit reads the flag once, in its own creation handler, which runs after this one.
    if (track) track->setDirection(direction);

    std::string missing;
    if (!bicycleSim) missing += " bicycleSim";
    if (!djPlayer) missing += " djPlayer";
    if (!track) missing += " track";
    if (!targetBike) missing += " targetBike";
    if (!timController) missing += " timController";
    if (!waterMesh01) missing += " waterMesh01";
    if (!missing.empty()) engine().log().Error("GameManager on \"" + gameObject().name() + "\": not set:" + missing);
}

void GameManager::OnStart() {
    // B.1: recentre the view on the rider's head.
    if (auto* vr = engine().GetService<VrRuntime>()) {
        for (VrInputSubsystem* subsystem : vr->inputSubsystems()) {
            subsystem->RequestDeviceTrackingOrigin();
            subsystem->RequestRecenter();
        }
    }
    // B.2: a press left over from before the scene started does not count.
    CheckOVRBackButton::DropBackButtonFlag();

    // B.3: the water's renderer, and the cubemaps by name.
    rendComp = waterMesh01 ? waterMesh01->GetComponent<Renderer>() : nullptr;
    if (waterMesh01 && !rendComp)
        engine().log().Error("GameManager: the water object \"" + waterMesh01->name() + "\" has no Renderer");
    cubeMapResources_.clear();
    const bool checked = !cubeMaps.empty() &&
                         std::equal(cubeMaps.begin(), cubeMaps.end(), checkedCubeMaps_.begin(), checkedCubeMaps_.end(),
                                    [](const std::string& name, const auto& cubemap) { return cubemap->name == name; });
    if (checked) {
        cubeMapResources_ = checkedCubeMaps_;
    } else {
        for (const std::string& name : cubeMaps) {
            auto cubemap = LoadCubemap(name);
            if (!cubemap) engine().log().Error("GameManager: no cubemap named \"" + name + "\"");
            cubeMapResources_.push_back(std::move(cubemap));
        }
    }
    if (cubeMapResources_.size() < static_cast<std::size_t>(WaterSlotCount))
        engine().log().Error("GameManager: cubeMaps has " + std::to_string(cubeMapResources_.size()) +
                             " entries, the water needs 15");

    // B.4
    const auto colors = WaterHorizonColors();
    horizonColors.assign(colors.begin(), colors.end());

    // B.5
    StartTask(WaitSomeTime(1.0f));

    // B.6: the panels present now; later text objects are never painted.
    target = scene().FindComponents<TextMesh3D>();
    targetLifetimes_.clear();
    for (TextMesh3D* text : target) targetLifetimes_.push_back(text->lifetime());

    // B.7
    timeBegin = engine().Now();

    if (timController) {
        // B.8: the start time of day as a fraction of the day.
        float start = 0.0f;
        if (RandomStartTime) {
            std::mt19937 generator(engine().NextRandomSeed());
            std::uniform_int_distribution<int> draw(0, MinutesPerDay - 1);
            start = static_cast<float>(draw(generator)) / static_cast<float>(MinutesPerDay);
        } else {
            start = startTime / 24.0f;
        }
        timController->SetTime(start);

        // B.9: rounded down to 5 minutes.
        timeMinutes = SkyTime::MinutesRoundedDownTo5(timController->GetTime());

        // B.10: from here on the sky holds the virtual date plus the time of day, about 43881 in single
        // precision, which resolves 1/256 of a day.
        const double oaDate = superDateTime.AddMinutes(static_cast<double>(timeMinutes)).ToOADate();
        timController->SetTime(static_cast<float>(oaDate));

        // B.11: None forces the first application, whatever slot the scene stored.
        nameOfTime = TimeName::None;
        loadMaterial4Water(timController->GetTime());
    }

    // B.12
    StartTask(PaintPanels(1.0f));

    // B.13
    timeOfLastCount = engine().Now();
    leftover = 0.0f;

    if (!internetCheck) internetCheck = scene().FindComponent<ConnectivityCheck>();
    // Compared as a float: an interval beyond the int range is a long one, not one below 1.
    if (!(DeltaSeconds >= 1.0f))
        engine().log().Warning("GameManager: DeltaSeconds is below 1, the sky does not advance");
    if (!(timeBetweenUpdates > 0.0f))
        engine().log().Warning("GameManager: timeBetweenUpdates is not above 0, the frame rate is not measured");
}

void GameManager::OnUpdate() {
    // C.1
    CheckOVRBackButton::UIConfirmQuit(SceneLabel);

    // C.2
    currentTime = engine().Now();
    timeTimer = currentTime - timeBegin;

    // C.3: the sky advance, once in every timer second whose seconds component is a multiple of k. Any k of
    // 60 or more acts as 60 (the seconds component is below 60), so the clamp only keeps the cast defined.
    const int k = DeltaSeconds >= 60.0f ? 60 : static_cast<int>(DeltaSeconds);
    if (k >= 1) {
        timSecRem = timeTimer.Seconds() % k;
        if (timSecRem != 0) repeater = false;
        // With an interval of 1 every remainder is 0 and nothing above would ever re-arm the advance: a new
        // timer second does. For longer intervals the seconds in between re-arm it, exactly as above.
        const std::int64_t second = timeTimer.Ticks() / TimeSpan::TicksPerSecond;
        if (k == 1 && second != lastAdvanceSecond_) repeater = false;
        if (timSecRem == 0 && !repeater) {
            repeater = true;
            lastAdvanceSecond_ = second;
            if (timController) timController->SetTime(SkyTime::Advance(timController->GetTime(), DeltaMinutes));
        }
    }

    // C.4: the frame-rate meter; the rate is frames per nominal window, not per elapsed time.
    frameCount = frameCount + 1.0f;
    if (timeBetweenUpdates > 0.0f) {
        const float elapsed = static_cast<float>((engine().Now() - timeOfLastCount).TotalSeconds());
        const float window = leftover + elapsed;
        if (window > timeBetweenUpdates) {
            leftover = window - timeBetweenUpdates;
            timeOfLastCount = engine().Now();
            fps = frameCount * (1.0f / timeBetweenUpdates);
            frameCount = 0.0f;
        }
    }
}

Task GameManager::WaitSomeTime(float secs) {
    while (boolCond) {
        co_await WaitForSeconds{secs};
        cultStr = "Ru-ru";
        if (const Culture* found = Culture::FindByName(cultStr)) culture = found;
        boolCond = false;
    }
}

Task GameManager::PaintPanels(float secs) {
    for (;;) {
        co_await WaitForSeconds{secs};
        // One pass that fails (a text that cannot be formatted) is logged; the panels go on with the next.
        try {
            PaintPanelsPass();
        } catch (const std::exception& error) {
            engine().log().Error(std::string("GameManager: panel pass failed: ") + error.what());
        }
    }
}

void GameManager::PaintPanelsPass() {
    // 1: the water follows the sky on every pass, also one that paints nothing.
    if (timController) loadMaterial4Water(timController->GetTime());

    // 2-4: paint only when the timer's text has changed.
    strTimer = TimerText(timeTimer);
    if (strTimer == strCurrentTimer) return;
    strCurrentTimer = strTimer;

    // 5
    strClock = "Clock " + FormatShortTime(currentTime, *culture);

    // 6-8: the frame rate in the process's culture, not the display culture; the speed rounded half to even.
    const std::string fpsText = FormatWidth2RoundedSingle(fps, Culture::Current()) + "fps";
    const double speed2 = bicycleSim ? static_cast<double>(bicycleSim->speed2) : 0.0;
    // Bounded before the conversion, which is undefined for a value outside the int range.
    const int speed = static_cast<int>(std::nearbyint(std::clamp(std::isfinite(speed2) ? speed2 : 0.0, -1e6, 1e6)));
    strSpeed = fpsText + "V" + std::to_string(speed);

    // 9
    strLap = "Lap " + FormatD3(targetBike ? targetBike->cntLap : 0);

    // 10: first match wins; with none the text stays. A player without a station or record shows an empty name
    // (the radio falls back to its configured station name itself).
    if (radioIsPlaying) {
        strInfo = radioPlayer ? radioPlayer->CurrentStationName() : std::string();
    } else if (djIsPlaying) {
        strInfo = RecordPrefix + (djPlayer ? djPlayer->CurrentRecordName() : std::string()) + RecordSuffix;
    } else if (muteIsPlaying) {
        strInfo = MuteText;
    }

    // 11: the sky's time of day rounded down to 5 minutes, as a time on the virtual date.
    const float skyTime = timController ? timController->GetTime() : 0.0f;
    timeMinutes = SkyTime::MinutesRoundedDownTo5(skyTime);
    strSunAngle = FormatShortTime(superDateTime.AddMinutes(static_cast<double>(timeMinutes)), *culture);

    // 12: the shorter 24-hour text sits further right.
    const std::string angleText =
        Contains(strSunAngle, "AM") || Contains(strSunAngle, "PM") ? strSunAngle : AngleIndent + strSunAngle;
    WriteTargets(angleText);

    if (panelObserver_) {
        PanelPass pass;
        pass.panels = {{{TimerTag, strTimer},
                        {ClockTag, strClock},
                        {SpeedTag, strSpeed},
                        {LapTag, strLap},
                        {InfoTag, strInfo},
                        {AngleTag, angleText}}};
        pass.skyTime = skyTime;
        pass.waterSlot = nameOfTime;
        pass.rideTimer = timeTimer;
        panelObserver_(pass);
    }
}

void GameManager::WriteTargets(const std::string& angleText) {
    for (std::size_t i = 0; i < target.size(); ++i) {
        // A panel destroyed since the start is skipped.
        if (i >= targetLifetimes_.size() || targetLifetimes_[i].expired() || !target[i]) continue;
        TextMesh3D& text = *target[i];
        const std::string& tag = text.tag();
        if (tag == TimerTag) {
            text.SetText(strTimer);
        } else if (tag == ClockTag) {
            text.SetText(strClock);
        } else if (tag == SpeedTag) {
            text.SetText(strSpeed);
        } else if (tag == LapTag) {
            text.SetText(strLap);
        } else if (tag == InfoTag) {
            text.SetText(strInfo);
        } else if (tag == AngleTag) {
            text.SetText(angleText);
        }
    }
}

void GameManager::loadMaterial4Water(float skyTime) {
    TimeOfDay = SkyTime::FractionOfDay(skyTime);
    const TimeName slot = WaterSlotFor(TimeOfDay);
    if (slot == TimeName::None || slot == nameOfTime) return;
    const auto index = static_cast<std::size_t>(slot);
    if (rendComp) {
        if (index < horizonColors.size()) rendComp->material().SetColor("_HorizonColor", horizonColors[index]);
        // Read the material again for the texture, as a renderer may hand out a new instance.
        if (index < cubeMapResources_.size()) rendComp->material().SetTexture("_Cube", cubeMapResources_[index]);
    }
    nameOfTime = slot;
}

bool GameManager::RadioPath() const {
    // Tested in this order: a radio is present, the internet is there, and it is not switched off.
    if (!radioPlayer) return false;
    if (!internetCheck || !internetCheck->InternetAvailable()) return false;
    return !noInternet;
}

void GameManager::OnPause(bool paused) {
    // E.1
    CheckOVRBackButton::DropBackButtonFlag();
    currentTime = engine().Now();
    timeTimer = currentTime - timeBegin;

    const bool radio = RadioPath();
    if (paused) {
        pauseTime = engine().Now();
        pausePending_ = true;
        if (radio) {
            if (radioPlayer->isActiveAndEnabled()) radioPlayer->TogglePlayStop();
        } else if (djPlayer) {
            if (djPlayer->IsPlaying()) {
                djPlayer->TogglePause();
            } else {
                djPlayer->Stop();
            }
        }
        return;
    }

    // Resuming. Without a pause since the start there is no pause length: the timer origin stays.
    deltaTimer = pausePending_ ? engine().Now() - pauseTime : TimeSpan::Zero();
    pausePending_ = false;
    timeBegin = timeBegin + deltaTimer;
    currentTime = engine().Now();
    timeTimer = currentTime - timeBegin;
    if (radio) {
        radioPlayer->RestartAfter(RadioRestartDelay);
    } else if (djPlayer) {
        // Music that plays already is left playing; paused music resumes; stopped music starts again.
        if (djPlayer->IsPaused()) {
            djPlayer->TogglePause();
        } else if (!djPlayer->IsPlaying()) {
            djPlayer->Play();
        }
    }
}

}  // namespace velmora
