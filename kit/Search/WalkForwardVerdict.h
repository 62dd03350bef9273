#pragma once
// The plain judgement of a walk-forward: from the Deflated Sharpe probability of its joined
// out-of-sample trading (the chance) and the share of the in-sample fitness it kept (the
// efficiency). The first rule that applies decides:
//   no chance → not enough to tell; chance below `weak` → didn't hold up;
//   efficiency at most 0 → didn't hold up;
//   efficiency at least `keptEnough` and chance at least `confident` → held up;
//   otherwise mixed. A NaN satisfies no comparison.
#include <optional>
#include <string_view>

#include "core/messages/WalkForwardLuck.h"

namespace qm::kit {

class WalkForwardVerdict {
public:
    enum Value { heldUp, didNotHold, mixed, notEnough };

    static constexpr double confident = 0.95;
    static constexpr double weak = 0.5;
    static constexpr double keptEnough = 0.5;

    WalkForwardVerdict(Value v) : value_(v) {}
    WalkForwardVerdict(std::optional<double> chance, std::optional<double> efficiency);
    explicit WalkForwardVerdict(const core::WalkForwardLuck& luck);

    Value value() const { return value_; }
    operator Value() const { return value_; }
    std::string_view title() const;

private:
    Value value_;
};

}  // namespace qm::kit
