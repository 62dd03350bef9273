#pragma once
// State shared by the handlers of one engine process: immutable snapshots held by shared_ptr,
// one slot per type. A handler takes the current snapshot once and works on it; a method that
// changes the state builds a new snapshot and swaps it in whole, so readers on other threads
// never see a half-changed value.
//
//     auto store = context.state().get<OpenStore>();        // may be null: nothing open
//     context.state().set(std::make_shared<const OpenStore>(…));
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace qm::engine {

class EngineState {
public:
    EngineState() = default;
    // A state of its own holding the same snapshots: what one request changes in it stays there.
    EngineState(const EngineState& other) {
        std::lock_guard lock(other.mutex_);
        slots_ = other.slots_;
    }
    EngineState& operator=(const EngineState&) = delete;

    template <class T>
    std::shared_ptr<const T> get() const {
        std::lock_guard lock(mutex_);
        auto it = slots_.find(std::type_index(typeid(T)));
        if (it == slots_.end()) return nullptr;
        return std::static_pointer_cast<const T>(it->second);
    }

    template <class T>
    void set(std::shared_ptr<const T> value) {
        std::lock_guard lock(mutex_);
        slots_[std::type_index(typeid(T))] = std::move(value);
    }

    template <class T>
    void clear() {
        std::lock_guard lock(mutex_);
        slots_.erase(std::type_index(typeid(T)));
    }

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<const void>> slots_;
};

}  // namespace qm::engine
