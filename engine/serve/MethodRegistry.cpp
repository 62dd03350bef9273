/*
 * Keeps the table of methods by name and refuses bad registrations with an exception.
 */
#include "engine/serve/MethodRegistry.h"

#include <stdexcept>

namespace qm::engine {

void MethodRegistry::registerMethod(std::string name, Lane lane, MethodHandler handler) {
    if (name == "cancel") throw std::logic_error("\"cancel\" is answered by the server itself");
    if (!handler) throw std::logic_error("method \"" + name + "\" registered without a handler");
    if (methods_.count(name)) throw std::logic_error("method \"" + name + "\" is registered twice");
    // `name` is copied here because the next line moves it into the map's key.
    MethodInfo info{name, lane, std::move(handler)};
    methods_.emplace(std::move(name), std::move(info));
}

// The pointer stays valid while the registry lives: map nodes don't move and no entry is removed.
const MethodInfo* MethodRegistry::find(std::string_view name) const {
    auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : &it->second;
}

std::vector<std::string> MethodRegistry::names() const {
    std::vector<std::string> out;
    // Map order makes the list alphabetical.
    for (const auto& [name, info] : methods_) out.push_back(name);
    return out;
}

}  // namespace qm::engine
