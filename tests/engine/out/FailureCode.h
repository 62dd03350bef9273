#pragma once
// The code of the engine error a step throws, or "" when it succeeds.
#include <functional>
#include <string>

#include "engine/serve/ServeError.h"

namespace outtest {

inline std::string failureCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const qm::engine::ServeError& e) {
        return e.code().rawValue;
    }
    return "";
}

}  // namespace outtest
