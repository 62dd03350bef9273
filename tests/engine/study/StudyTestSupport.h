#pragma once
// Helpers the search tests share.
#include <string>
#include <utility>

#include "core/messages/ParamInfo.h"

namespace studytest {

// A parameter searched from `lo` to `hi` by `step`.
inline qm::core::ParamInfo param(std::string name, double lo, double hi, double step = 1) {
    qm::core::ParamInfo p;
    p.name = std::move(name);
    p.lo = lo;
    p.hi = hi;
    p.step = step;
    return p;
}

}  // namespace studytest
