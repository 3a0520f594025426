#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Commands.h"
#include "platform/sdl/GlWindow.h"
#include "platform/xr/XrHeadset.h"

namespace velmora::app {

namespace {

// The runtime, its headset and, with a display for the session's OpenGL context, the inputs bound to each action.
int RunXrInfo(bool json) {
    std::unique_ptr<XrHeadset> headset;
    try {
        headset = std::make_unique<XrHeadset>();
    } catch (const XrError& error) {
        std::cerr << "velmora: " << error.what() << "\n";
        return 2;
    }
    const XrHeadsetInfo info = headset->info();
    // The session (and with it what the runtime bound) needs the window's OpenGL context.
    std::unique_ptr<GlWindow> window;
    std::string noSession;
    std::vector<XrBoundAction> actions;
    std::string profile;
    if (!GlWindow::DisplayAvailable()) {
        noSession = "no display for the session's OpenGL context";
    } else {
        try {
            window = std::make_unique<GlWindow>(GlWindowOptions{"Velmora Ride: headset", 320, 200, false, false});
            headset->StartSession();
            headset->PollEvents();
            actions = headset->BoundActions();
            profile = headset->CurrentProfile();
        } catch (const std::exception& error) {
            noSession = error.what();
        }
    }
    headset.reset();
    window.reset();

    if (json) {
        nlohmann::json out = {
            {"runtime", {{"name", info.runtimeName}, {"version", info.runtimeVersion}}},
            {"system", info.systemName},
            {"viewConfiguration", {{"type", info.viewConfiguration}, {"views", info.viewCount}}},
            {"recommendedSwapchain", {{"width", info.recommendedWidth}, {"height", info.recommendedHeight}}},
            {"depthLayers", info.depthOffered},
            {"interactionProfile", profile.empty() ? nlohmann::json() : nlohmann::json(profile)},
        };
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
    if (!noSession.empty()) {
        std::cout << "bound actions: unknown (" << noSession << ")\n";
        return 0;
    }
    std::cout << "interaction profile: " << (profile.empty() ? "none yet" : profile) << "\n"
              << "actions:\n";
    for (const auto& action : actions) {
        std::string sources;
        for (const auto& source : action.sources) sources += (sources.empty() ? "" : ", ") + source;
        std::cout << "  " << action.action << ": " << (sources.empty() ? "(not bound)" : sources) << "\n";
    }
    return 0;
}

}  // namespace

void AddXrCommands(CLI::App& program, int& exitCode) {
    CLI::App* xr = program.add_subcommand("xr", "The OpenXR headset");
    xr->require_subcommand(1);
    auto json = std::make_shared<bool>(false);
    CLI::App* info = xr->add_subcommand(
        "info",
        "The active OpenXR runtime, its headset, the view configuration, the recommended eye image size and "
        "the inputs bound to each action");
    info->add_flag("--json", *json, "One JSON object");
    info->callback([json, &exitCode] { exitCode = RunXrInfo(*json); });
}

}  // namespace velmora::app
