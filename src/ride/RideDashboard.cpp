/*
 * Draws the rider's dashboard as child objects of this component's own object and keeps its
 * figures current. OnStart builds the plate, texts, bars and marker, then shapes the bars from the
 * circuit, then fills in the texts; that order matters, because the later steps write through the
 * pointers the build stores. After that, OnUpdate adds up ride time, notes when the lap count
 * changes, and calls Refresh at a limited rate. Refresh reads the simulation, controller, tracker,
 * circuit and lap counter afresh, and puts zeros or neutral values where one of them is null.
 */
#include "ride/RideDashboard.h"

#include <algorithm>
#include <cmath>

#include "bicycle/BicyclePowerSim.h"
#include "bicycle/BicycleSplineController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/log/Log.h"
#include "platform/render/Model.h"
#include "platform/render/TextMesh3D.h"
#include "platform/text/FixedText.h"
#include "ride/Target.h"
#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"

namespace velmora {

namespace {

// Lives as long as the program, so text() can return a reference to it when a line has no mesh.
const std::string Empty;

// Colours of the plate and its parts: light on dark, the profile in the road-sign green of a climb chart,
// the rider's place in orange.
constexpr Color PlateColor{0.05f, 0.07f, 0.09f, 1.0f};
constexpr Color FigureColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color LabelColor{0.7f, 0.8f, 0.9f, 1.0f};
constexpr Color ProfileColor{0.25f, 0.75f, 0.45f, 1.0f};
constexpr Color MarkerColor{1.0f, 0.55f, 0.1f, 1.0f};

}  // namespace

// LineCount and larger values are turned away before the array is indexed. Before Build has run
// the pointers are still null, so the caller gets the fallback string.
const std::string& RideDashboard::text(Line line) const {
    const TextMesh3D* mesh = line < LineCount ? texts_[line] : nullptr;
    return mesh ? mesh->text : Empty;
}

void RideDashboard::OnStart() {
    // A figure whose source is missing shows as zero; the log says once which.
    std::string missing;
    if (!bicycleSim) missing += " bicycleSim";
    if (!controller) missing += " controller";
    if (!tracker) missing += " tracker";
    if (!circuit) missing += " circuit";
    if (!laps) missing += " laps";
    if (!missing.empty()) engine().log().Error("RideDashboard on \"" + gameObject().name() + "\": not set:" + missing);
    Build();
    BuildProfile();
    // Fills the texts at once, so they are not blank until the first update.
    Refresh();
}

void RideDashboard::Build() {
    Scene& world = scene();
    Transform& plate = transform();
    // Makes a named child on the plate's layer. The position is in the plate's own space and is
    // set after the parent, so the child follows the plate wherever it is moved.
    auto child = [&](const std::string& name, Vector3 position) -> GameObject& {
        GameObject& object = world.CreateObject(gameObject().name() + " " + name);
        object.SetLayer(gameObject().layer());
        object.transform().SetParent(&plate, false);
        object.transform().SetLocalPosition(position);
        return object;
    };
    // The plate just behind the texts (the viewer is on the -z side).
    auto& back = child("Plate", {0.0f, 0.0f, 0.012f}).AddComponent<Model>();
    back.shape = "Box";
    back.color = PlateColor;
    back.size = {PlateWidth, PlateHeight, 0.01f};

    struct Place {
        const char* name;
        Vector3 position;
        float size;
        Color color;
    };
    // The rows must stay in the order of the Line enum: the loop below stores each mesh under its
    // row's index, and Show and text() look it up by enum value.
    const Place places[LineCount] = {
        {"Speed", {-0.39f, 0.055f, 0.0f}, 0.11f, FigureColor},
        {"Unit", {-0.39f, -0.035f, 0.0f}, 0.04f, LabelColor},
        {"Power", {-0.39f, -0.11f, 0.0f}, 0.05f, FigureColor},
        {"Level", {-0.04f, 0.12f, 0.0f}, 0.042f, LabelColor},
        {"Distance", {-0.04f, 0.05f, 0.0f}, 0.05f, FigureColor},
        {"Elevation", {-0.04f, -0.03f, 0.0f}, 0.042f, FigureColor},
        {"Lap", {-0.04f, -0.11f, 0.0f}, 0.042f, FigureColor},
    };
    for (int line = 0; line < LineCount; ++line) {
        auto& mesh = child(places[line].name, places[line].position).AddComponent<TextMesh3D>();
        mesh.characterSize = places[line].size;
        mesh.color = places[line].color;
        mesh.text.reserve(32);
        texts_[static_cast<std::size_t>(line)] = &mesh;
    }

    // The profile: bars standing on a base line in the right part of the plate, and the marker across them.
    const int count = std::max(2, static_cast<int>(profileBars));
    // The left end of the profile in plate space: 0.55 - 0.03 - 0.3 = 0.22. With 40 bars each gets
    // 0.3 / 40 = 0.0075, and the first one is centred at 0.22375. Refresh uses the same left end
    // to place the marker.
    profileLeft_ = PlateWidth * 0.5f - 0.03f - ProfileWidth;
    const float barWidth = ProfileWidth / static_cast<float>(count);
    bars_.clear();
    for (int k = 0; k < count; ++k) {
        GameObject& bar = child("Profile " + std::to_string(k), {profileLeft_ + barWidth * (k + 0.5f), -0.1f, 0.004f});
        auto& model = bar.AddComponent<Model>();
        model.shape = "Box";
        model.color = ProfileColor;
        // The height is 1 so that the y scale set in BuildProfile is the bar's height in plate
        // units. Four fifths of the width leaves a gap between neighbours.
        model.size = {barWidth * 0.8f, 1.0f, 0.004f};
        bars_.push_back(&bar.transform());
    }
    // Centred at -0.1 + 0.075 + 0.005 = -0.02 and 0.18 tall, the marker runs from -0.11 to 0.07
    // and so overlaps the tallest bar (-0.1 to 0.05) at both ends. Its smaller z puts it in front
    // of the bars for a viewer on the -z side.
    GameObject& marker = child("Marker", {profileLeft_, -0.1f + ProfileHeight * 0.5f + 0.005f, -0.002f});
    auto& model = marker.AddComponent<Model>();
    model.shape = "Box";
    model.color = MarkerColor;
    model.size = {0.012f, ProfileHeight + 0.03f, 0.004f};
    marker_ = &marker.transform();
}

void RideDashboard::BuildProfile() {
    // Heights of the lap in travel order at the middle of each bar's stretch, scaled to the profile's height.
    std::vector<float> heights(bars_.size(), 0.0f);
    if (circuit && circuit->numPoints() >= 2) {
        circuit->GetRoutePosition(0.0f);
        const float length = circuit->Length();
        // On a lap of 1000 m with 40 bars each bar stands for 25 m, sampled at 12.5, 37.5 and so
        // on.
        for (std::size_t k = 0; k < heights.size(); ++k)
            heights[k] =
                circuit->GetRoutePosition(length * (static_cast<float>(k) + 0.5f) / static_cast<float>(heights.size()))
                    .y;
    }
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    // With no bars the iterators point at the end and must not be read, hence the test for empty.
    const float range = heights.empty() ? 0.0f : *high - *low;
    const float base = 0.1f * ProfileHeight;  // the lowest bar still shows
    for (std::size_t k = 0; k < bars_.size(); ++k) {
        // Maps the lowest sample to 0.015 and the highest to 0.15. A flat lap, or one without a
        // usable circuit, has a range of 0; it skips the division and gives every bar 0.015 + 0.5
        // * 0.135 = 0.0825.
        const float h = base + (range > 0.0f ? (heights[k] - *low) / range : 0.5f) * (ProfileHeight - base);
        bars_[k]->SetLocalScale({1.0f, h, 1.0f});
        Vector3 at = bars_[k]->localPosition();
        // Scaling works about the bar's middle, so the middle is raised by half the height to keep
        // the foot at -0.1.
        bars_[k]->SetLocalPosition({at.x, -0.1f + h * 0.5f, at.z});
    }
}

void RideDashboard::Show(Line line, std::string_view text) {
    TextMesh3D* mesh = texts_[static_cast<std::size_t>(line)];
    // The mesh is only given a text that differs from the one it shows, so a steady figure costs a
    // comparison and no SetText call.
    if (mesh && mesh->text != text) mesh->SetText(std::string(text));
}

void RideDashboard::OnUpdate() {
    rideSeconds_ += engine().time().deltaTime();
    // Checked ahead of the rate limit, so a lap starts on the frame its count changes and not at
    // the next refresh. lastLapCount_ begins at -1, so a counter at 0 also sets the start on the
    // first update.
    if (laps && laps->cntLap != lastLapCount_) {
        lastLapCount_ = laps->cntLap;
        lapStart_ = rideSeconds_;
    }
    // The small allowance keeps a rounding error in the summed time from putting a due refresh off
    // by a whole frame.
    if (rideSeconds_ + 1e-9 < nextRefresh_) return;
    // Counted from now and not from the missed due time, so a long frame is not followed by a
    // burst of refreshes. A rate of 5 gives 0.2 s; rates below 0.5, zero included, give 2 s.
    nextRefresh_ = rideSeconds_ + 1.0 / std::max(0.5f, refreshRate);
    Refresh();
}

void RideDashboard::Refresh() {
    // Built in one string (short enough to stay out of the heap) with the digits printf's "%.1f" and the like
    // would give.
    std::string text;
    const bool mph = bicycleSim && bicycleSim->useMPH;
    const float speed = bicycleSim ? bicycleSim->speed2 : 0.0f;
    // speed2 is printed without conversion; useMPH changes only the unit text for it. The distance
    // below is converted here.
    AppendFixed(text, std::isfinite(speed) ? std::max(0.0f, speed) : 0.0f, 1);
    Show(Speed, text);
    Show(Unit, mph ? "mph" : "km/h");
    text.clear();
    AppendFixed(text, controller ? std::max(0.0f, controller->power) : 0.0f, 0);
    text += " W";
    Show(Power, text);
    text = "Level ";
    AppendInteger(text, controller ? static_cast<int>(controller->speedIndex) : 0);
    Show(Level, text);

    const double distance = tracker ? std::max(0.0, tracker->travelledDistance()) : 0.0;
    text.clear();
    // The tracker's distance is taken as metres: 5000 gives "5.00 km" or "3.11 mi".
    AppendFixed(text, mph ? distance / 1609.344 : distance / 1000.0, 2);
    text += mph ? " mi" : " km";
    Show(Distance, text);

    // Above sea level when the route is on the map: the origin's elevation at waypoint 0's height.
    double elevation = transform().parent() ? transform().parent()->position().y : transform().position().y;
    // With an origin elevation of 400, waypoint 0 at y = 2 and the parent at y = 14, this gives
    // 400 + (14 - 2) = 412. Without an origin the scene height itself is shown.
    if (circuit && circuit->geographicOrigin && !circuit->points().empty())
        elevation = circuit->geographicOrigin->elevation + (elevation - circuit->points().front().y);
    const float grade = bicycleSim ? bicycleSim->slopeGrade : 0.0f;
    text.clear();
    AppendFixed(text, elevation, 0);
    text += " m  ";
    AppendFixed(text, std::isfinite(grade) ? grade : 0.0f, 1, true);
    text += " %";
    Show(Elevation, text);

    float fraction = 0.0f;
    // The remainder drops whole laps: 2500 m on a lap of 1000 m leaves 500, a fraction of 0.5. The
    // length test keeps the division away from zero.
    if (circuit && circuit->Length() > 0.0f) {
        fraction = static_cast<float>(std::fmod(std::max(0.0f, tracker ? tracker->progressDistance() : 0.0f),
                                                static_cast<double>(circuit->Length())) /
                                      circuit->Length());
    }
    markerFraction_ = std::clamp(fraction, 0.0f, 1.0f);
    if (marker_) {
        Vector3 at = marker_->localPosition();
        marker_->SetLocalPosition({profileLeft_ + ProfileWidth * markerFraction_, at.y, at.z});
    }
    // Whole seconds, rounded down: 252.9 s becomes 252, shown as 252 / 60 = 4 minutes and 252 % 60
    // = 12 seconds.
    const auto lapTime = static_cast<long>(std::max(0.0, lapSeconds()));
    text = "Lap ";
    // A count of 0 still reads as lap 1.
    AppendInteger(text, laps ? std::max(1, laps->cntLap) : 1);
    text += "  ";
    AppendInteger(text, lapTime / 60, 2);
    text += ':';
    AppendInteger(text, lapTime % 60, 2);
    text += "  ";
    // The cast cuts the fraction off, so 0.999 shows as 99.
    AppendInteger(text, static_cast<int>(markerFraction_ * 100.0f));
    text += " %";
    Show(Lap, text);
}

}  // namespace velmora
