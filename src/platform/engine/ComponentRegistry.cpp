/*
 * Holds what a scene loader needs to turn JSON into components: named types with their fields and
 * methods, range checks on numbers, and lookup of objects by name. A registered type creates its
 * component through a factory, and its field bindings then convert values and throw FieldError on
 * a bad one. References to components wait in the build context until the deferred resolvers are
 * run. Type names are also kept in one process-wide table behind a mutex, so that error messages
 * can name a type without a registry.
 */
#include "platform/engine/ComponentRegistry.h"

#include <cfloat>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "platform/engine/Scene.h"
#include "platform/text/SafeJson.h"

namespace velmora {

namespace {
std::mutex& NameMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unordered_map<std::type_index, std::string>& NameTable() {
    static std::unordered_map<std::type_index, std::string> table;
    return table;
}
}  // namespace

void RememberTypeName(std::type_index index, const std::string& name) {
    std::lock_guard lock(NameMutex());
    // emplace keeps the first name stored for a type, so registering it again in another registry
    // changes nothing here.
    NameTable().emplace(index, name);
}

namespace fields {

std::string TypeNameFor(const std::type_info& info) {
    std::lock_guard lock(NameMutex());
    auto found = NameTable().find(std::type_index(info));
    return found != NameTable().end() ? found->second : std::string("component of the required type");
}

std::string Describe(const nlohmann::json& value) { return DescribeJson(value, 60); }

double FiniteNumber(const nlohmann::json& value, bool singlePrecision) {
    // For example, 1e39 is a finite double but above FLT_MAX, so it is refused for a float and
    // accepted for a double.
    const double wide = value.get<double>();
    // Checked before any conversion: a double beyond the float range has no float (the cast is undefined).
    if (!std::isfinite(wide) || (singlePrecision && std::fabs(wide) > FLT_MAX))
        throw FieldError("number " + Describe(value) + " is too large");
    return wide;
}

float NumberAt(const nlohmann::json& array, std::size_t index, const FieldLimits& limits) {
    if (!array[index].is_number()) throw FieldError("expected numbers, got " + Describe(array));
    const double wide = FiniteNumber(array[index], true);
    limits.Check(wide);
    return static_cast<float>(wide);
}

}  // namespace fields

GameObject& SceneBuildContext::FindObject(const std::string& name) const {
    const auto& objects = scene_.objects();
    // Objects are only added while a scene is built (never renamed or removed), so the index grows.
    for (; indexed_ < objects.size(); ++indexed_) {
        GameObject* object = objects[indexed_].get();
        // The key is a string_view, so the index relies on the name's text staying in place.
        auto [at, inserted] = index_.try_emplace(object->name(), object);
        // With two objects named "Gate" the entry stays but becomes null, which lets the lookup
        // below tell "not unique" from "no object".
        if (!inserted) at->second = nullptr;  // a second object of that name
    }
    auto found = index_.find(name);
    if (found == index_.end()) throw FieldError("no object named \"" + name + "\"");
    if (!found->second) throw FieldError("the object name \"" + name + "\" is not unique");
    return *found->second;
}

void SceneBuildContext::Defer(std::function<void()> resolve) { deferred_.push_back(std::move(resolve)); }

namespace {
// Whole numbers without a fraction ("100", not "100.0"), others in their shortest form.
std::string NumberText(double v) {
    // The bound keeps the cast within the range of long long: 100.0 gives "100", while 0.5 and
    // 1e15 go to the JSON writer.
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<long long>(v));
    return nlohmann::json(v).dump();
}
}  // namespace

std::string FieldLimits::Text() const {
    std::string low = min ? (minExclusive ? "above " : "") + NumberText(*min) : "";
    std::string high = max ? NumberText(*max) : "";
    if (min && max) return low + (minExclusive ? " .. " : "..") + high;
    // An exclusive low already begins with "above ", so a minimum of 0 reads "above 0" or "at
    // least 0".
    if (min) return (minExclusive ? "" : "at least ") + low;
    if (max) return "at most " + high;
    return "any";
}

void FieldLimits::Check(double value) const {
    auto text = NumberText;
    // The comparisons are negated so that NaN, for which each of them is false, is refused as
    // well. With a minimum of 0, the value 0 passes unless minExclusive is set.
    if (min && (minExclusive ? !(value > *min) : !(value >= *min)))
        throw FieldError("value " + text(value) + " must be " + (minExclusive ? "above " : "at least ") + text(*min));
    if (max && !(value <= *max)) throw FieldError("value " + text(value) + " must be at most " + text(*max));
}

std::unique_ptr<Component> ComponentType::Create() const {
    auto component = factory_();
    // Components keep a plain pointer to their type, so the type must outlive them. Without this
    // step typeName() would return an empty string.
    component->type_ = this;
    return component;
}

// Searches in registration order, so the first of two fields with the same name is found.
const FieldBinding* ComponentType::FindField(std::string_view name) const {
    for (const auto& field : fields_)
        if (field.name == name) return &field;
    return nullptr;
}

const std::function<void(Component&)>* ComponentType::FindMethod(std::string_view name) const {
    auto found = methods_.find(name);
    return found != methods_.end() ? &found->second : nullptr;
}

void ComponentType::AddField(FieldBinding binding) { fields_.push_back(std::move(binding)); }

// A second method of the same name replaces the first, unlike AddField, which keeps both entries.
void ComponentType::AddMethod(std::string name, std::function<void(Component&)> method) {
    methods_[std::move(name)] = std::move(method);
}

ComponentType& ComponentRegistry::Add(std::unique_ptr<ComponentType> type) {
    if (Find(type->name())) throw std::logic_error("component type registered twice: " + type->name());
    RememberTypeName(type->typeIndex(), type->name());
    // Types are held by pointer, so the returned reference and the pointers in components stay
    // valid when the vector grows.
    types_.push_back(std::move(type));
    return *types_.back();
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    for (const auto& type : types_)
        if (type->name() == name) return type.get();
    return nullptr;
}

// If one C++ type is registered under two names, the first registration is returned.
const ComponentType* ComponentRegistry::FindByIndex(std::type_index index) const {
    for (const auto& type : types_)
        if (type->typeIndex() == index) return type.get();
    return nullptr;
}

const ComponentType* ComponentRegistry::FindFor(const Component& component) const {
    // typeid on the reference gives the object's actual class, so a subclass that is not
    // registered itself yields null, not its base's type.
    return FindByIndex(std::type_index(typeid(component)));
}

std::vector<std::string> ComponentRegistry::TypeNames() const {
    std::vector<std::string> names;
    for (const auto& type : types_) names.push_back(type->name());
    return names;
}

}  // namespace velmora
