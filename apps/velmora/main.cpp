#include <cstdlib>
#include <iostream>

#include "Commands.h"
#include "platform/engine/Resources.h"
#include "platform/faces/FacesLibrary.h"

int main(int argc, char** argv) {
    // The OpenXR loader writes its own errors to standard error, several lines for a machine without a headset
    // runtime; the program says in one line what is missing. A rider who sets the variable gets the loader's lines.
    setenv("XR_LOADER_DEBUG", "none", 0);
    CLI::App program{
        "Velmora Ride: a seated VR exercise ride in its own engine, in an OpenXR headset, a window or headless."};
    program.name("velmora");
    program.require_subcommand(1);
    program.set_version_flag("--version", [] {
        return std::string("velmora ") + VELMORA_VERSION + "\nresources: " + velmora::ResourceRoot().string() +
               "\nwindow and headset module: " + velmora::FacesLibrary::Path().string();
    });
    int exitCode = 0;
    velmora::app::AddRideCommand(program, exitCode);
    velmora::app::AddRouteCommands(program, exitCode);
    velmora::app::AddCountryCommand(program, exitCode);
    velmora::app::AddBikeCommands(program, exitCode);
    velmora::app::AddLapsCommand(program, exitCode);
    velmora::app::AddXrCommands(program, exitCode);
    try {
        program.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help is a success; every other command-line mistake is exit code 2, as for the commands' own checks.
        return program.exit(error) == 0 ? 0 : 2;
    }
    return exitCode;
}
