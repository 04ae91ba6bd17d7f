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

    template <typename T> static void unregister() { entries().erase(std::type_index(typeid(T))); }

    static void clear() { entries().clear(); }

private:
    static std::map<std::type_index, std::shared_ptr<void>>& entries();
};
