/*
 * Turns scene JSON into a Scene, and finds the file that a scene name stands for. LoadSceneFile
 * reads the bytes, LoadSceneText parses them, and BuildScene does the rest in passes: write the
 * overrides into a copy, create the objects, link parents and fill components, resolve references,
 * then run each component's OnLoad. The order matters, because each pass relies on what the one
 * before it completed. Problems in the scene's content end the load with a SceneError that names
 * the file and, where known, the object, component and field. SceneOverride::Parse reads the
 * command line's changes and throws std::invalid_argument instead.
 */
#include "platform/engine/SceneLoader.h"

#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Resources.h"
#include "platform/text/SafeJson.h"
#include "platform/text/ValidUtf8.h"

namespace velmora {

namespace {

using nlohmann::json;

// A key outside this set fails the load, so a misspelt one is reported rather than ignored. A new
// key must be added here as well as read in BuildScene.
const std::set<std::string> ObjectKeys = {"name",     "tag",      "layer", "active",    "parent",
                                          "position", "rotation", "scale", "components"};
const std::set<std::string> SceneKeys = {"name", "description", "objects"};

// Each coordinate of an object's place: positions within 100 km of the origin (beyond, a float's spacing is
// coarser than a centimetre), angles in degrees, scale factors.
const FieldLimits PositionLimits = FieldLimits::Between(-ScenePositionLimit, ScenePositionLimit);
const FieldLimits RotationLimits = FieldLimits::Between(-DefaultNumberLimit, DefaultNumberLimit);
const FieldLimits ScaleLimits = FieldLimits::Between(-DefaultNumberLimit, DefaultNumberLimit);

// The place in the scene that an error message points to; parts left empty are omitted from it.
// The file name is held by reference, so the string must outlive every copy, including those kept
// with the deferred resolvers.
struct Where {
    const std::string& file;
    std::string object;
    std::string component;
    std::string field;

    [[noreturn]] void Fail(const std::string& what) const {
        std::string message = ToValidUtf8(file) + ":";
        if (!object.empty()) message += " object \"" + object + "\",";
        if (!component.empty()) message += " component \"" + component + "\",";
        if (!field.empty()) message += " field \"" + field + "\",";
        // Turns the trailing comma into a colon: `a.json: object "Lamp", field "parent",` ends in
        // `"parent":`. With no part set, it rewrites the colon already there.
        message.back() = ':';
        // Names and keys come from the file and may hold line breaks; the message stays one line.
        throw SceneError(OnOneLine(ToValidUtf8(message + " " + what)));
    }
};

// Accepts an integer or one of the names below. A number written as 3.0 is a float in JSON terms
// and is refused. No return is needed at the end, since Fail does not return.
int LayerFromJson(const json& value, const Where& where) {
    if (value.is_number_integer()) {
        int layer = value.get<int>();
        if (layer < 0 || layer >= Layers::Count) where.Fail("layer must be 0..31");
        return layer;
    }
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        if (name == "Default") return Layers::Default;
        if (name == "IgnoreRaycast" || name == "Ignore Raycast") return Layers::IgnoreRaycast;
        if (name == "Water") return Layers::Water;
        if (name == "UI") return Layers::UI;
        where.Fail("unknown layer name \"" + name + "\"");
    }
    where.Fail("layer must be a number or a layer name");
}

// The shape is checked first, so that a wrong list gets a message showing what was found; the
// limits then apply to each coordinate by itself. A FieldError knows nothing of the scene, so it
// is rethrown with the place added.
Vector3 Vector3FromJson(const json& value, const Where& where, const FieldLimits& limits) {
    if (!value.is_array() || value.size() != 3 || !value[0].is_number() || !value[1].is_number() ||
        !value[2].is_number())
        where.Fail("expected [x, y, z], got " + fields::Describe(value));
    try {
        return {fields::NumberAt(value, 0, limits), fields::NumberAt(value, 1, limits),
                fields::NumberAt(value, 2, limits)};
    } catch (const FieldError& error) {
        where.Fail(error.what());
    }
}

// Whether `entry` is an object whose `key` is the text `text`. (json::value would throw for a key that holds
// something other than a text; the build refuses such an entry with its own message.)
bool HasText(const json& entry, const char* key, const std::string& text) {
    if (!entry.is_object()) return false;
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() && found->get_ref<const std::string&>() == text;
}

// Works on its own copy of the document, taken by value, and returns it. Overrides are applied in
// order, so of two for the same field the later one wins. A field the component entry lacks is
// added, and its name and value are checked afterwards by the build, just like those from the
// file.
json ApplyOverrides(json document, const std::vector<SceneOverride>& overrides, const std::string& file) {
    for (const auto& override : overrides) {
        Where where{file, override.object, override.component, override.field};
        json* target = nullptr;
        if (document.contains("objects") && document["objects"].is_array())
            for (auto& object : document["objects"])
                if (HasText(object, "name", override.object)) target = &object;
        if (!target) where.Fail("--set names an object the scene does not have");
        json* component = nullptr;
        if (target->contains("components") && (*target)["components"].is_array())
            for (auto& entry : (*target)["components"])
                if (HasText(entry, "type", override.component)) component = &entry;
        if (!component) where.Fail("--set names a component the object does not have");
        (*component)[override.field] = override.value;
    }
    return document;
}

}  // namespace

// Splits at the first "=", then at the first and last dot before it. "Lamp.Light.intensity=2.5"
// has dots at 4 and 10 and "=" at 20, which gives object "Lamp", component "Light", field
// "intensity" and the number 2.5. A component name may therefore hold dots, but an object or field
// name cannot. The value may hold further "=" signs.
SceneOverride SceneOverride::Parse(std::string_view text) {
    auto equals = text.find('=');
    if (equals == std::string_view::npos)
        throw std::invalid_argument("--set expects OBJECT.COMPONENT.FIELD=VALUE, got \"" +
                                    std::string(CutUtf8(ToValidUtf8(text), 200)) + "\"");
    std::string_view path = text.substr(0, equals);
    std::string_view value = text.substr(equals + 1);
    auto first = path.find('.');
    auto last = path.rfind('.');
    // Refuses a path with no dot or just one, with nothing before the first dot, or with nothing
    // after the last.
    if (first == std::string_view::npos || first == last || first == 0 || last + 1 == path.size())
        throw std::invalid_argument("--set expects OBJECT.COMPONENT.FIELD=VALUE, got \"" +
                                    std::string(CutUtf8(ToValidUtf8(text), 200)) + "\"");
    SceneOverride result;
    // Names and texts from the command line need not be UTF-8; they reach messages and JSON output.
    result.object = ToValidUtf8(path.substr(0, first));
    result.component = ToValidUtf8(path.substr(first + 1, last - first - 1));
    result.field = ToValidUtf8(path.substr(last + 1));
    // Measured on the raw text, so that a value nested too deeply is refused before it is parsed.
    if (JsonNestingDepth(value) > MaxJsonDepth)
        throw std::invalid_argument("--set " + ToValidUtf8(path) + ": the value is nested more than " +
                                    std::to_string(MaxJsonDepth) + " levels deep");
    // A value that is not JSON is a text.
    json parsed = json::parse(value, nullptr, false);
    // The parse above reports bad input as a discarded value instead of throwing. So `true`
    // becomes a boolean, `red` the text "red", and `"5"` with its quotes a text rather than a
    // number.
    result.value = parsed.is_discarded() ? json(ToValidUtf8(value)) : parsed;
    return result;
}

// Tries the argument as a file first, then as the name of a built-in scene: "Scenes/main" and
// "main" both lead to scenes/main.json below the resource root. Returns an empty path when neither
// exists. The error_code overloads keep a failed file check from throwing.
std::filesystem::path ResolveScenePath(std::string_view nameOrPath) {
    std::filesystem::path direct(nameOrPath);
    std::error_code error;
    // The extension is required so that a file or folder called "main" in the working folder does
    // not hide the built-in scene of that name.
    if (direct.has_extension() && std::filesystem::is_regular_file(direct, error)) return direct;
    std::string name(nameOrPath);
    if (name.rfind("Scenes/", 0) == 0) name = name.substr(7);
    // What is left must be a bare name: separators and ".." are refused, so the lookup stays
    // directly inside the scenes folder.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
        return {};
    auto file = ResourcePath("scenes/" + name + ".json");
    if (std::filesystem::is_regular_file(file, error)) return file;
    return {};
}

std::unique_ptr<Scene> BuildScene(const json& input, const std::string& sceneName, const std::string& file,
                                  const ComponentRegistry& registry, const std::vector<SceneOverride>& overrides,
                                  const BuildProgress& progress) {
    Where top{file, {}, {}, {}};
    if (!input.is_object()) top.Fail("a scene is a JSON object with an \"objects\" list");
    for (const auto& [key, value] : input.items())
        if (!SceneKeys.count(key)) top.Fail("unknown key \"" + key + "\"");
    if (!input.contains("objects") || !input["objects"].is_array()) top.Fail("a scene needs an \"objects\" list");
    // The document is copied only when there are overrides to write into it.
    const json overridden = overrides.empty() ? json() : ApplyOverrides(input, overrides, file);
    // Refers into `input` or `overridden` without copying; both last until the function returns.
    const json& objects = (overrides.empty() ? input : overridden)["objects"];

    auto scene = std::make_unique<Scene>(sceneName, file, &registry);
    // built[i] is the object made from objects[i]. The next pass pairs them by index, so the first
    // loop must not skip an entry.
    std::vector<GameObject*> built;

    // Objects first, so that parents and references can name any object of the file.
    for (const auto& entry : objects) {
        Where where{file, {}, {}, {}};
        if (!entry.is_object()) where.Fail("every entry of \"objects\" must be an object");
        if (!entry.contains("name") || !entry["name"].is_string() || entry["name"].get<std::string>().empty())
            where.Fail("every object needs a non-empty \"name\"");
        where.object = entry["name"].get<std::string>();
        for (const auto& [key, value] : entry.items())
            if (!ObjectKeys.count(key)) where.Fail("unknown key \"" + key + "\"");
        GameObject& object = scene->CreateObject(where.object);
        if (entry.contains("tag")) {
            if (!entry["tag"].is_string()) where.Fail("\"tag\" must be a text");
            object.SetTag(entry["tag"].get<std::string>());
        }
        if (entry.contains("layer")) object.SetLayer(LayerFromJson(entry["layer"], where));
        if (entry.contains("active")) {
            if (!entry["active"].is_boolean()) where.Fail("\"active\" must be true or false");
            object.SetActive(entry["active"].get<bool>());
        }
        built.push_back(&object);
    }
    if (progress) progress(0.1f);

    SceneBuildContext context(*scene);
    // Each resolver is kept with a copy of the place it came from, so that a reference failing
    // later still names its own object, component and field.
    std::vector<std::pair<Where, std::function<void()>>> resolvers;
    for (std::size_t i = 0; i < built.size(); ++i) {
        const json& entry = objects[i];
        GameObject& object = *built[i];
        Where where{file, object.name(), {}, {}};
        if (entry.contains("parent") && !entry["parent"].is_null()) {
            if (!entry["parent"].is_string()) where.Fail("\"parent\" must be an object name");
            GameObject* parent = nullptr;
            try {
                parent = &context.FindObject(entry["parent"].get<std::string>());
            } catch (const FieldError& error) {
                where.field = "parent";
                where.Fail(error.what());
            }
            // Walks up from the wanted parent before linking, which also catches an object naming
            // itself. If A already hangs below B and B now names A, the walk goes from A to B and
            // fails. As no loop is ever linked, the walk always ends.
            for (Transform* t = &parent->transform(); t; t = t->parent())
                if (t == &object.transform()) where.Fail("\"parent\" makes a cycle");
            object.transform().SetParent(&parent->transform(), false);
        }
        // Sets the field on a copy, so that later messages about this object do not name a
        // coordinate key.
        auto vectorAt = [&](const char* key, const FieldLimits& limits) {
            Where at = where;
            at.field = key;
            return Vector3FromJson(entry[key], at, limits);
        };
        if (entry.contains("position")) object.transform().SetLocalPosition(vectorAt("position", PositionLimits));
        if (entry.contains("rotation")) object.transform().SetLocalEulerAngles(vectorAt("rotation", RotationLimits));
        if (entry.contains("scale")) object.transform().SetLocalScale(vectorAt("scale", ScaleLimits));

        if (!entry.contains("components")) continue;
        if (!entry["components"].is_array()) where.Fail("\"components\" must be a list");
        for (const auto& componentEntry : entry["components"]) {
            where.component.clear();
            where.field.clear();
            if (!componentEntry.is_object() || !componentEntry.contains("type") || !componentEntry["type"].is_string())
                where.Fail("every component needs a \"type\"");
            where.component = componentEntry["type"].get<std::string>();
            const ComponentType* type = registry.Find(where.component);
            if (!type) where.Fail("unknown component type");
            std::unique_ptr<Component> component = type->Create();
            for (const auto& [key, value] : componentEntry.items()) {
                if (key == "type") continue;
                where.field = key;
                // Handled here for every component type, ahead of the type's own fields; a binding
                // called "enabled" would not be reached.
                if (key == "enabled") {
                    if (!value.is_boolean()) where.Fail("expected true or false, got " + fields::Describe(value));
                    component->SetEnabled(value.get<bool>());
                    continue;
                }
                const FieldBinding* binding = type->FindField(key);
                if (!binding) where.Fail("unknown field");
                try {
                    binding->apply(*component, value, context);
                } catch (const FieldError& error) {
                    where.Fail(error.what());
                }
                // References of this field are resolved once every object has its components.
                for (auto& resolve : context.TakeDeferred()) resolvers.emplace_back(where, std::move(resolve));
            }
            // Attached only once all its fields have been applied; the object owns it from here
            // on.
            object.Attach(std::move(component));
        }
    }
    for (auto& [where, resolve] : resolvers) {
        try {
            resolve();
        } catch (const FieldError& error) {
            where.Fail(error.what());
        }
    }
    if (progress) progress(0.2f);

    // Heavy preparation, component by component, so that progress moves on a large scene.
    std::vector<Component*> all;
    // Gathered before the first OnLoad runs, so the total used for progress is fixed and a
    // component added by an OnLoad is not visited by this loop.
    for (const auto& object : scene->objects())
        for (const auto& component : object->components()) all.push_back(component.get());
    for (std::size_t i = 0; i < all.size(); ++i) {
        // OnLoad is a component's own code and may throw other errors than FieldError, so every
        // standard exception is given its place here.
        try {
            all[i]->OnLoad();
        } catch (const std::exception& error) {
            Where{file, all[i]->gameObject().name(), all[i]->typeName(), {}}.Fail(error.what());
        }
        // Spreads OnLoad over 0.2 to 0.9: with four components the reports are 0.375, 0.55, 0.725
        // and 0.9.
        if (progress) progress(0.2f + 0.7f * static_cast<float>(i + 1) / static_cast<float>(all.size()));
    }
    // Reported again for a scene without components, where the loop above says nothing. The build
    // does not report 1 itself.
    if (progress) progress(0.9f);
    return scene;
}

std::unique_ptr<Scene> LoadSceneText(std::string_view text, const std::string& sceneName, const std::string& fileLabel,
                                     const ComponentRegistry& registry, const std::vector<SceneOverride>& overrides,
                                     const BuildProgress& progress) {
    std::string problem;
    // Empty when the text is refused, with the reason in `problem`.
    std::optional<json> document = ParseOutsideJson(text, problem);
    if (!document) throw SceneError(ToValidUtf8(fileLabel) + ": not valid JSON: " + problem);
    return BuildScene(*document, sceneName, fileLabel, registry, overrides, progress);
}

std::unique_ptr<Scene> LoadSceneFile(const std::filesystem::path& file, const ComponentRegistry& registry,
                                     const std::vector<SceneOverride>& overrides, const BuildProgress& progress) {
    const std::string label = file.string();
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SceneError(ToValidUtf8(label) + ": cannot open the scene file");
    std::stringstream text;
    text << in.rdbuf();
    // The scene is named after the file without folder or extension, so "scenes/main.json" gives
    // "main", while messages show the path as it was passed in.
    return LoadSceneText(text.str(), file.stem().string(), label, registry, overrides, progress);
}

}  // namespace velmora
