#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/math/Color.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// A scene value that does not fit its field; the loader adds the file, object and field to the message.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What a field setter may use while a scene is built: the objects by name, and a way to resolve
/// references once every object of the scene exists.
class SceneBuildContext {
public:
    explicit SceneBuildContext(Scene& scene) : scene_(scene) {}
    /// The one object of the scene with this name; FieldError when there is none or several. Looked up in
    /// an index of the names (built at the first call, and again after objects were added), so resolving
    /// every reference of a scene costs time in proportion to its size.
    GameObject& FindObject(const std::string& name) const;
    /// Runs `resolve` after all objects and components exist; its FieldError is reported for this field.
    void Defer(std::function<void()> resolve);
    /// Used by the loader: the deferred resolvers registered so far, taken out.
    std::vector<std::function<void()>> TakeDeferred() { return std::exchange(deferred_, {}); }

private:
    Scene& scene_;
    std::vector<std::function<void()>> deferred_;
    /// Name -> the object, or null when several objects share the name; for the first `indexed_` objects.
    mutable std::unordered_map<std::string_view, GameObject*> index_;
    mutable std::size_t indexed_ = 0;
};

/// Limits of a numeric field; a value outside them refuses the scene. Every numeric field has limits: those it
/// is registered with, else the default range of its kind (DefaultFor).
struct FieldLimits {
    std::optional<double> min;
    std::optional<double> max;
    bool minExclusive = false;

    static FieldLimits AtLeast(double value) { return {value, std::nullopt, false}; }
    static FieldLimits Above(double value) { return {value, std::nullopt, true}; }
    static FieldLimits Between(double low, double high) { return {low, high, false}; }
    /// Above `low`, at most `high`.
    static FieldLimits AboveAtMost(double low, double high) { return {low, high, true}; }
    void Check(double value) const;
    bool empty() const { return !min && !max; }
    /// The range as the scene format documents it: "-1000000..1000000", "above 0 .. 100".
    std::string Text() const;
};

/// Bounds of the numbers a scene may give a field with no limits of its own: floats (and each coordinate of a
/// vector) -1e6..1e6, colour channels 0..1, integers -2^31..2^31-1. Tighter limits are given where a field needs them.
inline constexpr double DefaultNumberLimit = 1.0e6;

namespace fields {

/// The start of the value's JSON text for a message (at most about 60 bytes, never the whole of a large value).
std::string Describe(const nlohmann::json& value);

/// The number of a JSON value as a double when it is one that a field of type M can hold; FieldError otherwise
/// (also for integers beyond 2^63 and for numbers outside the range of a 32-bit float).
double FiniteNumber(const nlohmann::json& value, bool singlePrecision);

template <class M, class Enable = void>
struct Traits;

template <>
struct Traits<bool> {
    static void Apply(bool& target, const nlohmann::json& value, SceneBuildContext&, const FieldLimits&) {
        if (!value.is_boolean()) throw FieldError("expected true or false, got " + Describe(value));
        target = value.get<bool>();
    }
};

template <class M>
struct Traits<M, std::enable_if_t<std::is_integral_v<M> && !std::is_same_v<M, bool>>> {
    static void Apply(M& target, const nlohmann::json& value, SceneBuildContext&, const FieldLimits& limits) {
        if (!value.is_number_integer()) throw FieldError("expected an integer, got " + Describe(value));
        // An unsigned JSON integer of 2^63 or more would wrap to a negative one.
        if (value.is_number_unsigned() &&
            value.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            throw FieldError("integer " + Describe(value) + " is out of range");
        auto wide = value.get<long long>();
        if (wide < static_cast<long long>(std::numeric_limits<M>::min()) ||
            wide > static_cast<long long>(std::numeric_limits<M>::max()))
            throw FieldError("integer " + std::to_string(wide) + " is out of range");
        limits.Check(static_cast<double>(wide));
        target = static_cast<M>(wide);
    }
};

template <class M>
struct Traits<M, std::enable_if_t<std::is_floating_point_v<M>>> {
    static void Apply(M& target, const nlohmann::json& value, SceneBuildContext&, const FieldLimits& limits) {
        if (!value.is_number()) throw FieldError("expected a number, got " + Describe(value));
        double wide = FiniteNumber(value, std::is_same_v<M, float>);
        limits.Check(wide);
        target = static_cast<M>(wide);
    }
};

template <>
struct Traits<std::string> {
    static void Apply(std::string& target, const nlohmann::json& value, SceneBuildContext&, const FieldLimits&) {
        if (!value.is_string()) throw FieldError("expected a text, got " + Describe(value));
        target = value.get<std::string>();
    }
};

/// Entry `index` of a list of numbers as a float within `limits` (each coordinate of a vector or colour).
float NumberAt(const nlohmann::json& array, std::size_t index, const FieldLimits& limits = {});

template <>
struct Traits<Vector3> {
    static void Apply(Vector3& target, const nlohmann::json& value, SceneBuildContext&, const FieldLimits& limits) {
        if (!value.is_array() || value.size() != 3) throw FieldError("expected [x, y, z], got " + Describe(value));
        target = {NumberAt(value, 0, limits), NumberAt(value, 1, limits), NumberAt(value, 2, limits)};
    }
};

template <>
struct Traits<Vector2> {
    static void Apply(Vector2& target, const nlohmann::json& value, SceneBuildContext&, const FieldLimits& limits) {
        if (!value.is_array() || value.size() != 2) throw FieldError("expected [x, y], got " + Describe(value));
        target = {NumberAt(value, 0, limits), NumberAt(value, 1, limits)};
    }
};

template <>
struct Traits<Color> {
    static void Apply(Color& target, const nlohmann::json& value, SceneBuildContext&, const FieldLimits& limits) {
        if (!value.is_array() || (value.size() != 3 && value.size() != 4))
            throw FieldError("expected [r, g, b] or [r, g, b, a], got " + Describe(value));
        target = {NumberAt(value, 0, limits), NumberAt(value, 1, limits), NumberAt(value, 2, limits),
                  value.size() == 4 ? NumberAt(value, 3, limits) : 1.0f};
    }
};

/// An object reference: the name of an object of the scene, or null.
template <>
struct Traits<GameObject*> {
    static void Apply(GameObject*& target, const nlohmann::json& value, SceneBuildContext& context,
                      const FieldLimits&) {
        if (value.is_null()) {
            target = nullptr;
            return;
        }
        if (!value.is_string()) throw FieldError("expected an object name, got " + Describe(value));
        target = &context.FindObject(value.get<std::string>());
    }
};

template <>
struct Traits<Transform*> {
    static void Apply(Transform*& target, const nlohmann::json& value, SceneBuildContext& context, const FieldLimits&) {
        if (value.is_null()) {
            target = nullptr;
            return;
        }
        if (!value.is_string()) throw FieldError("expected an object name, got " + Describe(value));
        target = &context.FindObject(value.get<std::string>()).transform();
    }
};

std::string TypeNameFor(const std::type_info& info);

/// A component reference: the name of an object that carries a component of the field's type, or null.
/// Resolved after every object of the scene has its components.
template <class U>
struct Traits<U*, std::enable_if_t<std::is_base_of_v<Component, U>>> {
    static void Apply(U*& target, const nlohmann::json& value, SceneBuildContext& context, const FieldLimits&) {
        if (value.is_null()) {
            target = nullptr;
            return;
        }
        if (!value.is_string()) throw FieldError("expected an object name, got " + Describe(value));
        GameObject* object = &context.FindObject(value.get<std::string>());
        U** slot = &target;
        context.Defer([slot, object] {
            U* found = object->GetComponent<U>();
            if (!found) throw FieldError("object \"" + object->name() + "\" has no " + TypeNameFor(typeid(U)));
            *slot = found;
        });
    }
};

template <class E>
struct Traits<std::vector<E>> {
    static void Apply(std::vector<E>& target, const nlohmann::json& value, SceneBuildContext& context,
                      const FieldLimits& limits) {
        if (!value.is_array()) throw FieldError("expected a list, got " + Describe(value));
        // Sized first so that deferred references point at their final slots.
        target.assign(value.size(), E{});
        for (std::size_t i = 0; i < value.size(); ++i) {
            try {
                if constexpr (std::is_same_v<E, bool>) {
                    bool element = false;
                    Traits<bool>::Apply(element, value[i], context, limits);
                    target[i] = element;
                } else {
                    Traits<E>::Apply(target[i], value[i], context, limits);
                }
            } catch (const FieldError& error) {
                throw FieldError("entry " + std::to_string(i) + ": " + error.what());
            }
        }
    }
};

/// Whether a field of type M holds numbers (and so has limits), and the limits it has when registered without.
template <class M>
struct NumericKind {
    static constexpr bool value = std::is_arithmetic_v<M> && !std::is_same_v<M, bool>;
};
template <>
struct NumericKind<Vector3> : std::true_type {};
template <>
struct NumericKind<Vector2> : std::true_type {};
template <>
struct NumericKind<Color> : std::true_type {};
template <class E>
struct NumericKind<std::vector<E>> : NumericKind<E> {};

template <class M>
struct IsIntegral : std::bool_constant<std::is_integral_v<M> && !std::is_same_v<M, bool>> {};
template <class E>
struct IsIntegral<std::vector<E>> : IsIntegral<E> {};

template <class M>
FieldLimits DefaultLimitsFor() {
    if constexpr (std::is_same_v<M, Color>) {
        return FieldLimits::Between(0.0, 1.0);
    } else if constexpr (std::is_integral_v<M>) {
        return FieldLimits::Between(static_cast<double>(std::max<long long>(std::numeric_limits<M>::min(), INT32_MIN)),
                                    static_cast<double>(std::min<long long>(std::numeric_limits<M>::max(), INT32_MAX)));
    } else if constexpr (requires { typename M::value_type; }) {
        return DefaultLimitsFor<typename M::value_type>();
    } else {
        return FieldLimits::Between(-DefaultNumberLimit, DefaultNumberLimit);
    }
}

}  // namespace fields

using FieldSetter = std::function<void(Component&, const nlohmann::json&, SceneBuildContext&)>;

struct FieldBinding {
    std::string name;
    FieldSetter apply;
    /// For a field of numbers: the range each number must lie in (checked at load).
    std::optional<FieldLimits> limits;
    /// The numbers are whole (an integer field or a list of them).
    bool integral = false;
};

/// A registered component type: its name, creation order, scene fields and named methods.
class ComponentType {
public:
    /// The frame handlers a type may have its own version of (bits of handlers()).
    static constexpr unsigned UpdateHandler = 1u, FixedUpdateHandler = 2u, LateUpdateHandler = 4u, GuiHandler = 8u;
    static constexpr unsigned AllHandlers = 15u;

    /// The handlers that T (or a base between it and Component) declares; the engine calls only those.
    template <class T>
    static constexpr unsigned HandlersOf() {
        unsigned handlers = 0;
        if constexpr (!std::is_same_v<decltype(&T::OnUpdate), void (Component::*)()>) handlers |= UpdateHandler;
        if constexpr (!std::is_same_v<decltype(&T::OnFixedUpdate), void (Component::*)()>)
            handlers |= FixedUpdateHandler;
        if constexpr (!std::is_same_v<decltype(&T::OnLateUpdate), void (Component::*)()>) handlers |= LateUpdateHandler;
        if constexpr (!std::is_same_v<decltype(&T::OnGui), void (Component::*)()>) handlers |= GuiHandler;
        return handlers;
    }

    ComponentType(std::string name, int creationOrder, std::type_index index,
                  std::function<std::unique_ptr<Component>()> factory, unsigned handlers = AllHandlers)
        : name_(std::move(name)),
          creationOrder_(creationOrder),
          index_(index),
          factory_(std::move(factory)),
          handlers_(handlers) {}

    /// The frame handlers of the type (UpdateHandler | ...).
    unsigned handlers() const { return handlers_; }

    const std::string& name() const { return name_; }
    /// Lower numbers are created first within a scene, whatever the scene order.
    int creationOrder() const { return creationOrder_; }
    std::type_index typeIndex() const { return index_; }
    std::unique_ptr<Component> Create() const;
    const FieldBinding* FindField(std::string_view name) const;
    const std::vector<FieldBinding>& fields() const { return fields_; }
    const std::function<void(Component&)>* FindMethod(std::string_view name) const;

    void AddField(FieldBinding binding);
    void AddMethod(std::string name, std::function<void(Component&)> method);

private:
    std::string name_;
    int creationOrder_;
    std::type_index index_;
    std::function<std::unique_ptr<Component>()> factory_;
    unsigned handlers_;
    std::vector<FieldBinding> fields_;
    std::map<std::string, std::function<void(Component&)>, std::less<>> methods_;
};

/// Registers the fields and methods of one component type.
template <class T>
class ComponentTypeBuilder {
public:
    explicit ComponentTypeBuilder(ComponentType& type) : type_(type) {}

    /// A field set from the scene by its type's rules; a field of numbers without `limits` gets its kind's
    /// default range (fields::DefaultLimitsFor).
    template <class M>
    ComponentTypeBuilder& Field(std::string name, M T::*member, FieldLimits limits = {}) {
        std::optional<FieldLimits> range;
        if constexpr (fields::NumericKind<M>::value) {
            if (limits.empty()) limits = fields::DefaultLimitsFor<M>();
            range = limits;
        }
        type_.AddField({std::move(name),
                        [member, limits](Component& c, const nlohmann::json& v, SceneBuildContext& x) {
                            fields::Traits<M>::Apply(static_cast<T&>(c).*member, v, x, limits);
                        },
                        range, fields::IsIntegral<M>::value});
        return *this;
    }

    /// An enumeration given by name (or by its number).
    template <class E>
    ComponentTypeBuilder& EnumField(std::string name, E T::*member, std::vector<std::pair<std::string, E>> values) {
        type_.AddField({std::move(name),
                        [member, values](Component& c, const nlohmann::json& v, SceneBuildContext&) {
                            E& target = static_cast<T&>(c).*member;
                            for (const auto& [text, value] : values) {
                                if ((v.is_string() && v.get<std::string>() == text) ||
                                    (v.is_number_integer() && v.get<long long>() == static_cast<long long>(value))) {
                                    target = value;
                                    return;
                                }
                            }
                            std::string allowed;
                            for (const auto& entry : values) allowed += (allowed.empty() ? "" : ", ") + entry.first;
                            throw FieldError("expected one of " + allowed + ", got " + fields::Describe(v));
                        },
                        std::nullopt, false});
        return *this;
    }

    /// A field with its own conversion.
    ComponentTypeBuilder& Custom(std::string name,
                                 std::function<void(T&, const nlohmann::json&, SceneBuildContext&)> apply,
                                 std::optional<FieldLimits> range = std::nullopt) {
        type_.AddField(
            {std::move(name),
             [apply](Component& c, const nlohmann::json& v, SceneBuildContext& x) { apply(static_cast<T&>(c), v, x); },
             range});
        return *this;
    }

    /// A parameterless method callable by name (delayed calls).
    ComponentTypeBuilder& Method(std::string name, void (T::*method)()) {
        type_.AddMethod(std::move(name), [method](Component& c) { (static_cast<T&>(c).*method)(); });
        return *this;
    }

private:
    ComponentType& type_;
};

/// The table of component types that scenes may name. Filled once at start-up, then read-only (the
/// loading thread reads it).
class ComponentRegistry {
public:
    template <class T>
    ComponentTypeBuilder<T> Register(std::string name, int creationOrder = 0) {
        static_assert(std::is_base_of_v<Component, T>);
        auto type = std::make_unique<ComponentType>(
            std::move(name), creationOrder, std::type_index(typeid(T)),
            [] { return std::unique_ptr<Component>(std::make_unique<T>()); }, ComponentType::HandlersOf<T>());
        ComponentType& reference = Add(std::move(type));
        return ComponentTypeBuilder<T>(reference);
    }
    const ComponentType* Find(std::string_view name) const;
    const ComponentType* FindFor(const Component& component) const;
    template <class T>
    const ComponentType* FindType() const {
        return FindByIndex(std::type_index(typeid(T)));
    }
    const ComponentType* FindByIndex(std::type_index index) const;
    std::vector<std::string> TypeNames() const;

private:
    ComponentType& Add(std::unique_ptr<ComponentType> type);
    std::vector<std::unique_ptr<ComponentType>> types_;
};

/// The process's table of type names for messages (filled by registries as they register).
void RememberTypeName(std::type_index index, const std::string& name);

}  // namespace velmora
