#pragma once
// The order a file browser shows names in: letter case ignored, runs of digits compared by their
// value ("file9" before "file10"). Names equal under those rules fall back to plain byte order, so
// the order is total and the same on every machine.
#include <string_view>

namespace qm::kit {

// <0, 0 or >0.
int localizedStandardCompare(std::string_view a, std::string_view b);

struct LocalizedStandardLess {
    bool operator()(std::string_view a, std::string_view b) const { return localizedStandardCompare(a, b) < 0; }
};

}  // namespace qm::kit
