#pragma once
// The benchmark security a look-up named: its id, ticker and name (empty when it has none).
#include <string>

#include "core/values/SecurityID.h"

namespace qm::kit {

struct BenchmarkName {
    core::SecurityID id;
    std::string ticker;
    std::string name;

    friend bool operator==(const BenchmarkName&, const BenchmarkName&) = default;
};

}  // namespace qm::kit
