#pragma once

#include <filesystem>
#include <string>

#include "platform/faces/Faces.h"

namespace velmora {

/// The faces module (velmora_faces.so), loaded into the process the first time a window or the headset is
/// wanted (dlopen), so that the program without them (headless rides, the route, laps and bike commands,
/// `--help`) never maps the window system, OpenGL, OpenSceneGraph, Dear ImGui or the OpenXR loader. The module
/// takes the engine's functions from the program itself, so it must come from the same build: one from another
/// build is refused. It is never unloaded.
class FacesLibrary {
public:
    /// The module's file name.
    static constexpr const char* FileName = "velmora_faces.so";

    FacesLibrary() = delete;

    /// The file the program loads: VELMORA_FACES when set, else the one beside the program (a build folder),
    /// else the installed one (PREFIX/lib/velmora beside PREFIX/bin).
    static std::filesystem::path Path();
    /// The module's faces; loads it on the first call. Null when it cannot be loaded or is not of this build;
    /// `error` then names the file and says why, in words for the user.
    static Faces* Get(std::string& error);
};

}  // namespace velmora
