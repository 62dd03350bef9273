#pragma once
// Helpers the study tests share.
#include <optional>

namespace searchtest {

// A figure that is missing.
inline const std::optional<double> none;

}  // namespace searchtest
