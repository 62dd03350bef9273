#pragma once
// Numbers as the language writes them: in messages, quick help and the params a run records.
#include <string>

namespace qm::engine::lang {

// The shortest text that reads back as `v` ("50", "0.05").
std::string formatNumber(double v);

}  // namespace qm::engine::lang
