#pragma once
// The file name of a run's next-session orders: "<script> orders <after>.csv", or "basket" for an
// Interactive Brokers basket.
#include <string>
#include <string_view>

#include "core/results/OrderTemplate.h"

namespace qm::kit {

struct OrderFileName {
    // Every "/" and ":" of the script's name becomes "-" and leading dots go; then " ", "basket"
    // or "orders", " ", `after` (a "/" in it made "-") and ".csv".
    static std::string make(std::string_view script, std::string_view after, const core::OrderTemplate& t);
};

}  // namespace qm::kit
