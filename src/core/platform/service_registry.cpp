/*
 * Holds the registry's map in a function-local static.
 */
#include "core/platform/service_registry.h"

std::map<std::type_index, std::shared_ptr<void>>& ServiceRegistry::entries() {
    static std::map<std::type_index, std::shared_ptr<void>> instance;
    return instance;
}
