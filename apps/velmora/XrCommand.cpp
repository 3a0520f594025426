/*
 * Registers the `xr info` subcommand and prints what the headset runtime reports, as text or as
 * one JSON object. Parsing the command line fires the callback, which runs the report and stores
 * its result in the caller's exit code. The report gets the faces from the library, asks them once
 * to describe the headset, and then only formats that answer. Results go to standard output with
 * code 0, failures to standard error with code 2.
 */
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Commands.h"
#include "platform/faces/FacesLibrary.h"

namespace velmora::app {

namespace {

// The runtime, its headset and, with a display for the session's OpenGL context, the inputs bound to each action.
int RunXrInfo(bool json) {
    std::string problem;
    Faces* faces = FacesLibrary::Get(problem);
    if (!faces) {
        std::cerr << "velmora: " << problem << "\n";
        return 2;
    }
    // Declared outside the try block because the references below point into it until the function
    // returns.
    XrHeadsetReport report;
    try {
        report = faces->DescribeHeadset();
    } catch (const HeadsetError& error) {
        std::cerr << "velmora: " << error.what() << "\n";
        return 2;
    }
    const XrHeadsetInfo& info = report.info;
    const std::vector<XrBoundAction>& actions = report.actions;
    const std::string& profile = report.profile;
    const std::string& noSession = report.noSession;

    if (json) {
        nlohmann::json out = {
            {"runtime", {{"name", info.runtimeName}, {"version", info.runtimeVersion}}},
            {"system", info.systemName},
            {"viewConfiguration", {{"type", info.viewConfiguration}, {"views", info.viewCount}}},
            {"recommendedSwapchain", {{"width", info.recommendedWidth}, {"height", info.recommendedHeight}}},
            {"depthLayers", info.depthOffered},
            {"interactionProfile", profile.empty() ? nlohmann::json() : nlohmann::json(profile)},
        };
        // Starts as an empty object so that a report without actions prints {}; a default json
        // value would print null.
        nlohmann::json bound = nlohmann::json::object();
        for (const auto& action : actions) bound[action.action] = action.sources;
        out["actions"] = bound;
        if (!noSession.empty()) out["session"] = noSession;
        std::cout << out.dump() << "\n";
        return 0;
    }
    std::cout << "runtime: " << info.runtimeName << " " << info.runtimeVersion << "\n"
              << "system: " << info.systemName << "\n"
              << "view configuration: " << info.viewConfiguration << " (" << info.viewCount << " views)\n"
              << "recommended swapchain size: " << info.recommendedWidth << " x " << info.recommendedHeight << "\n"
              << "depth layers: " << (info.depthOffered ? "yes" : "no") << "\n";
    // Without a session the text form stops here, still with code 0, since the runtime facts above
    // were found. The JSON form instead adds the reason under "session" and keeps its other keys.
    if (!noSession.empty()) {
        std::cout << "bound actions: unknown (" << noSession << ")\n";
        return 0;
    }
    std::cout << "interaction profile: " << (profile.empty() ? "none yet" : profile) << "\n"
              << "actions:\n";
    for (const auto& action : actions) {
        std::string sources;
        // The separator goes before each source but the first, so "a" and "b" become "a, b".
        for (const auto& source : action.sources) sources += (sources.empty() ? "" : ", ") + source;
        std::cout << "  " << action.action << ": " << (sources.empty() ? "(not bound)" : sources) << "\n";
    }
    return 0;
}

}  // namespace

void AddXrCommands(CLI::App& program, int& exitCode) {
    CLI::App* xr = program.add_subcommand("xr", "The OpenXR headset");
    xr->require_subcommand(1);
    // The flag's storage must outlive this function, because parsing happens after it returns. The
    // callback's copy of the pointer keeps it alive.
    auto json = std::make_shared<bool>(false);
    CLI::App* info = xr->add_subcommand(
        "info",
        "The active OpenXR runtime, its headset, the view configuration, the recommended eye image size and "
        "the inputs bound to each action");
    info->add_flag("--json", *json, "One JSON object");
    // exitCode is held by reference, so the caller's variable must still exist when the program
    // parses.
    info->callback([json, &exitCode] { exitCode = RunXrInfo(*json); });
}

}  // namespace velmora::app
