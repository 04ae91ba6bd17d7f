#pragma once

#include <map>
#include <memory>
#include <typeindex>

// One instance per type, registered at start-up and found by type anywhere.
class ServiceRegistry {
public:
    template <typename T> static void registerInstance(std::shared_ptr<T> instance) {
        entries()[std::type_index(typeid(T))] = std::move(instance);
    }

    template <typename T> static T* find() {
        const auto it = entries().find(std::type_index(typeid(T)));
        return it == entries().end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // A new instance for one owner (a screen's own state machine), or the
    // registered one when there is one: a test's stand-in.
    template <typename T> static std::shared_ptr<T> make() {
        const auto it = entries().find(std::type_index(typeid(T)));
        if (it != entries().end())
            return std::static_pointer_cast<T>(it->second);
        return std::make_shared<T>();
    }

    // The registered instance, made and registered on first use: the owner
    // of what lives as long as the run (clear() starts a new one).
    template <typename T> static T& instance() {
        if (T* found = find<T>())
            return *found;
        auto made = std::make_shared<T>();
        registerInstance(made);
        return *made;
    }

    template <typename T> static void unregister() { entries().erase(std::type_index(typeid(T))); }

    static void clear() { entries().clear(); }

private:
    static std::map<std::type_index, std::shared_ptr<void>>& entries();
};
