#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Scene.h"

namespace velmora {

class ComponentRegistry;

/// A scene that cannot be loaded; the message names the file, and the object and field where there is one.
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Largest distance from the origin, in metres, that a scene may place an object at in x, y or z.
inline constexpr double ScenePositionLimit = 100000.0;

/// One `OBJECT.COMPONENT.FIELD=VALUE` override of a scene value. VALUE is read as JSON when it parses as
/// JSON, otherwise as a text (bytes that are not UTF-8 become U+FFFD).
struct SceneOverride {
    std::string object;
    std::string component;
    std::string field;
    nlohmann::json value;

    /// Throws std::invalid_argument with a message for text not of that form, or a value nested deeper than
    /// MaxJsonDepth.
    static SceneOverride Parse(std::string_view text);
};

/// Finds the file of a scene named "Scenes/main_sceneWrk", "main_sceneWrk" or given as a path to a file.
/// Returns an empty path when there is no such scene.
std::filesystem::path ResolveScenePath(std::string_view nameOrPath);

/// Progress of a build, 0..1, reported from the building thread.
using BuildProgress = std::function<void(float)>;

/// Builds a scene from its JSON document: objects, components with their values, references resolved,
/// heavy data prepared (each component's OnLoad). Nothing of it runs. Safe to call on a worker thread
/// (reads only the registry). Throws SceneError with one message on the first problem.
std::unique_ptr<Scene> BuildScene(const nlohmann::json& document, const std::string& sceneName,
                                  const std::string& fileLabel, const ComponentRegistry& registry,
                                  const std::vector<SceneOverride>& overrides = {}, const BuildProgress& progress = {});

/// Builds a scene from the text of a scene file, as LoadSceneFile does once it has read the file; `fileLabel`
/// names it in messages. Throws SceneError.
std::unique_ptr<Scene> LoadSceneText(std::string_view text, const std::string& sceneName, const std::string& fileLabel,
                                     const ComponentRegistry& registry,
                                     const std::vector<SceneOverride>& overrides = {},
                                     const BuildProgress& progress = {});

/// Reads and builds a scene file. Throws SceneError (missing file, malformed JSON, bad values).
std::unique_ptr<Scene> LoadSceneFile(const std::filesystem::path& file, const ComponentRegistry& registry,
                                     const std::vector<SceneOverride>& overrides = {},
                                     const BuildProgress& progress = {});

}  // namespace velmora
