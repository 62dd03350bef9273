#pragma once
// The one-line summary of what changed between two runs, as parts: up to three param changes, a
// count of further changed params, the changed settings, the changed script lines and other data.
#include <string>
#include <variant>
#include <vector>

#include "core/results/RunChanges.h"

namespace qm::kit {

struct ChangePart {
    enum class Kind { param, moreParams, settings, script, data };
    Kind kind = Kind::param;
    std::string text;                  // a param part's own text
    int64_t count = 0;                 // moreParams, script
    std::vector<std::string> names;    // settings

    // The part as the line shows it.
    std::string words() const;
    // The parts of a comparison, in order; empty when nothing differs.
    static std::vector<ChangePart> parts(const core::RunChanges& changes);
    friend bool operator==(const ChangePart&, const ChangePart&) = default;
};

}  // namespace qm::kit
