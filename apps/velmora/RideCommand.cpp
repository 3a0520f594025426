#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "Commands.h"
#include "RideRecorder.h"
#include "RideSetup.h"
#include "bicycle/BicyclePowerSim.h"
#include "bicycle/BicycleSplineController.h"
#include "bicycle/GearShift.h"
#include "platform/engine/Scene.h"
#include "platform/text/FixedText.h"
#include "platform/text/SafeJson.h"
#include "ride/BestLapGhost.h"
#include "ride/GameManager.h"
#include "ride/Target.h"
#include "ride/TimeName.h"
#include "route/BigWaypointProgressTracker.h"

namespace velmora::app {

namespace {

// What the ride command watches on the bike, found again after every scene change.
struct BikeView {
    GameObject* bike = nullptr;
    BicyclePowerSim* model = nullptr;
    BicycleSplineController* controller = nullptr;
    BigWaypointProgressTracker* tracker = nullptr;
    GearShift* gears = nullptr;
    Target* laps = nullptr;
    BestLapGhost* ghost = nullptr;

    void Find(Scene* scene) {
        *this = {};
        if (!scene) return;
        bike = scene->Find("Bike");
        if (bike) {
            model = bike->GetComponent<BicyclePowerSim>();
            controller = bike->GetComponent<BicycleSplineController>();
            tracker = bike->GetComponent<BigWaypointProgressTracker>();
            gears = bike->GetComponent<GearShift>();
        }
        // The lap count is the one the ride manager shows; only a scene without a manager falls back to its
        // first lap counter.
        auto* manager = scene->FindComponent<GameManager>();
        laps = manager ? manager->targetBike : scene->FindComponent<Target>();
        ghost = scene->FindComponent<BestLapGhost>();
    }
    bool riding() const { return bike && model; }
};

// Running figures for the summary.
struct RideTotals {
    double rideSeconds = 0.0;
    double rideStart = 0.0;
    double distance = 0.0;
    float topSpeed = 0.0f;
    double climbing = 0.0;
    /// Power times frame time, summed over this run's frames, and the frame time summed (for the average).
    double energy = 0.0;
    double poweredSeconds = 0.0;
    std::optional<float> lastHeight;
    std::string unit = "km/h";
};

// The gap to the ghost with its sign, a tenth of a second: +2.2s behind, -1.2s ahead, 0.0s level.
std::string GapFigure(double seconds) {
    const double tenths = std::round(seconds * 10.0) / 10.0;
    if (tenths == 0.0) return "0.0s";
    return (tenths > 0.0 ? "+" : "") + Fixed(tenths, 1) + "s";
}

}  // namespace

int RunRide(const RideOptions& given) {
    RideOptions options = given;
    // Ride files and the journal: --export checked, an interrupted ride announced, resumed or dropped.
    RideRecorder recorder;
    if (auto code = recorder.Prepare(options)) return *code;
    RideSession session;
    if (!session.Start(options)) return session.exitCode();
    recorder.Announce();
    Engine& engine = session.engine();
    const bool json = options.json;

    BikeView view;
    Scene* watched = nullptr;
    RideTotals totals;
    double nextReport = 1.0;
    bool rode = false;

    // The per-second figures, also carried by every panel pass in JSON.
    auto figures = [&](double t) {
        Vector3 p = view.bike->transform().position();
        return nlohmann::json{{"t", t},
                              {"progress", view.tracker ? view.tracker->travelledDistance() : 0.0},
                              {"speed", view.model->speed2},
                              {"power", view.controller ? view.controller->power : 0.0f},
                              {"grade", view.model->slopeGrade},
                              {"position", {p.x, p.y, p.z}},
                              {"laps", view.laps ? view.laps->cntLap : 0},
                              {"level", view.controller ? view.controller->speedIndex : 0},
                              {"ghostGap", view.ghost && view.ghost->gap() ? nlohmann::json(*view.ghost->gap())
                                                                           : nlohmann::json(nullptr)}};
    };
    auto report = [&](double t) {
        if (!view.riding()) return;
        if (json) {
            session.Print(DumpJson(figures(t)));
            return;
        }
        // The same figures as the JSON line, straight from the objects.
        const Vector3 p = view.bike->transform().position();
        const double progress = view.tracker ? view.tracker->travelledDistance() : 0.0;
        const double power = view.controller ? view.controller->power : 0.0f;
        const auto gap = view.ghost ? view.ghost->gap() : std::nullopt;
        std::string text = "t=" + Fixed(t, 0) + "s  progress=" + Fixed(progress, 1) +
                           "m  speed=" + Fixed(view.model->speed2, 2) + " " + totals.unit +
                           "  power=" + Fixed(power, 1) + "W  grade=" + Fixed(view.model->slopeGrade, 2) +
                           "%  position=(" + Fixed(p.x, 1) + ", " + Fixed(p.y, 1) + ", " + Fixed(p.z, 1) +
                           ")  laps=" + std::to_string(view.laps ? view.laps->cntLap : 0) +
                           "  level=" + std::to_string(view.controller ? view.controller->speedIndex : 0);
        if (gap) text += "  ghost=" + GapFigure(*gap);
        session.Print(text);
    };

    double lastFixedTime = -1.0;
    session.runner().SetAfterFrame([&] {
        Scene* scene = engine.activeScene();
        if (scene != watched) {
            watched = scene;
            view.Find(scene);
            totals.lastHeight.reset();
            totals.rideStart = engine.time().timeAsDouble() - session.runner().pausedSeconds();
            if (view.model) totals.unit = view.model->useMPH ? "mph" : "km/h";
            // Every panel write as it happens: the six texts of each pass that painted.
            if (auto* manager = scene ? scene->FindComponent<GameManager>() : nullptr) {
                manager->SetPanelObserver([&](const GameManager::PanelPass& pass) {
                    if (json) {
                        double now = std::round(engine.time().timeAsDouble() * 1e6) / 1e6;
                        nlohmann::json line = view.riding() ? figures(now) : nlohmann::json::object();
                        nlohmann::json panels = nlohmann::json::object();
                        for (const auto& [tag, text] : pass.panels) panels[tag] = text;
                        line["panels"] = panels;
                        line["sky"] = pass.skyTime;
                        line["water"] = std::string(ToString(pass.waterSlot));
                        session.Print(DumpJson(line));
                    } else {
                        std::string text = "panels:";
                        for (const auto& [tag, value] : pass.panels) text += " " + tag + "=[" + value + "]";
                        text += " sky=" + Fixed(pass.skyTime, 5) + " water=" + std::string(ToString(pass.waterSlot));
                        session.Print(text);
                    }
                });
            }
        }
        // The recorder begins once the ride scene has had a fixed step: its first trigger contacts (the finish
        // line over the road at the start) are then counted, and a resumed ride's lap state is set after them.
        const double fixedTime = engine.time().fixedTime();
        const bool fixedStepRan = fixedTime != lastFixedTime;
        lastFixedTime = fixedTime;
        if (!view.riding()) return;
        rode = true;
        // Ride time leaves out the pauses, as the ride timer does.
        const double partSeconds = engine.time().timeAsDouble() - session.runner().pausedSeconds() - totals.rideStart;
        if (!recorder.begun() && fixedStepRan) {
            RideObjects objects{view.bike,
                                view.model,
                                view.controller,
                                view.tracker,
                                view.gears,
                                view.laps,
                                scene->FindComponent<GameManager>()};
            if (objects.manager && objects.manager->targetBike) objects.laps = objects.manager->targetBike;
            recorder.Begin(engine, objects, partSeconds, !session.windowed() && !options.realtime);
        }
        recorder.AfterFrame(partSeconds);
        totals.rideSeconds = recorder.resumedSeconds() + partSeconds;
        totals.topSpeed = std::max(totals.topSpeed, view.model->speed2);
        if (view.controller && std::isfinite(view.controller->power)) {
            totals.energy += static_cast<double>(view.controller->power) * engine.time().deltaTime();
            totals.poweredSeconds += engine.time().deltaTime();
        }
        float height = view.bike->transform().position().y;
        if (totals.lastHeight && height > *totals.lastHeight) totals.climbing += height - *totals.lastHeight;
        totals.lastHeight = height;
        if (view.tracker) totals.distance = view.tracker->travelledDistance();
        const double t = engine.time().timeAsDouble();
        // One line per ride second in which frames ran: a pause skips the seconds it spanned.
        if (t + 1e-6 >= nextReport) {
            double second = std::floor(t + 1e-6);
            report(second);
            nextReport = second + 1.0;
        }
    });

    session.runner().SetOnPause([&](bool paused) { recorder.OnPause(paused); });
    session.Run();
    // A ride that never began (its scene failed to load) has no summary: its one message is on standard error.
    // It writes no ride file, and a resumed ride's journal is left as it was.
    if (!rode && session.exitCode() != 0) return session.exitCode();
    const bool filesWritten = recorder.Finish();

    // Ride time at each level, as the gears counted it (levels never ridden are left out).
    nlohmann::json levelTimes = nlohmann::json::object();
    std::string levelText;
    if (view.gears)
        for (const auto& [level, seconds] : view.gears->secondsAtLevel()) {
            levelTimes[std::to_string(level)] = seconds;
            levelText += (levelText.empty() ? ", time at level " : ", level ") + std::to_string(level) + " " +
                         Fixed(seconds, 1) + " s";
        }
    const double average = totals.rideSeconds > 0.0 ? totals.distance / totals.rideSeconds : 0.0;
    const bool mph = totals.unit == "mph";
    const double averageDisplay = mph ? average / 0.44704 : average * 3.6;
    const double averagePower = totals.poweredSeconds > 0.0 ? totals.energy / totals.poweredSeconds : 0.0;
    if (json) {
        nlohmann::json summary = {{"distance", totals.distance},
                                  {"averageSpeed", averageDisplay},
                                  {"topSpeed", totals.topSpeed},
                                  {"climbing", totals.climbing},
                                  {"time", totals.rideSeconds},
                                  {"unit", totals.unit},
                                  {"laps", view.laps ? view.laps->cntLap : 0},
                                  {"averagePower", averagePower},
                                  {"levelTimes", levelTimes}};
        session.Print(DumpJson(nlohmann::json{{"summary", summary}}));
    } else {
        session.Print("summary: distance " + Fixed(totals.distance, 1) + " m, average " + Fixed(averageDisplay, 2) +
                      " " + totals.unit + ", top " + Fixed(totals.topSpeed, 2) + " " + totals.unit + ", climbing " +
                      Fixed(totals.climbing, 1) + " m, time " + Fixed(totals.rideSeconds, 1) + " s" + levelText);
    }
    // The window's end screen: the same figures, a few seconds or until a key.
    if (session.windowed() && rode) {
        const auto seconds = static_cast<long long>(std::llround(totals.rideSeconds));
        char time[32];
        std::snprintf(time, sizeof time, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
        const double distance = mph ? totals.distance / 1609.344 : totals.distance / 1000.0;
        EndScreen screen{"Ride complete",
                         {{"Time", time},
                          {"Distance", Fixed(distance, 2) + (mph ? " mi" : " km")},
                          {"Average speed", Fixed(averageDisplay, 1) + " " + totals.unit},
                          {"Top speed", Fixed(totals.topSpeed, 1) + " " + totals.unit},
                          {"Average power", Fixed(averagePower, 0) + " W"},
                          {"Climbing", Fixed(totals.climbing, 0) + " m"},
                          {"Laps", std::to_string(view.laps ? view.laps->cntLap : 0)}},
                         "Press any key to close"};
        session.ShowEndScreen(screen);
    }
    if (!filesWritten && session.exitCode() == 0) return 1;
    return session.exitCode();
}

void AddRideCommand(CLI::App& program, int& exitCode) {
    auto options = std::make_shared<RideOptions>();
    CLI::App* ride = program.add_subcommand("ride",
                                            "Ride the built-in route: in the OpenXR headset when there is one, else in "
                                            "a window when there is a display, else (or with --headless) headless");
    AddRideOptions(*ride, *options);
    ride->callback([options, ride, &exitCode] {
        options->durationGiven = ride->count("--duration") > 0;
        options->windowGiven = ride->count("--window") > 0;
        exitCode = RunRide(*options);
    });
}

}  // namespace velmora::app
