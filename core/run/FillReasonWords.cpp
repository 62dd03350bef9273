/*
 * Translates a fill reason into display wording with a plain switch, separate from the stored
 * texts in EnumText, so wording can change without touching files.
 */
#include "core/run/FillReasonWords.h"

namespace qm::core {

std::string_view fillReasonWords(FillReason reason) {
    using R = FillReason;
    // Without a default case, compilers that check enum switches can point out a missing reason.
    switch (reason) {
        case R::entrySignal: return "Entry signal";
        case R::exitSignal: return "Exit signal";
        case R::stop: return "Stop loss";
        case R::target: return "Profit target";
        case R::trailingStop: return "Trailing stop";
        case R::timeExit: return "Time exit";
        case R::liquidation: return "Margin liquidation";
        case R::delisting: return "Delisted";
        case R::corporateAction: return "Corporate action";
        case R::rebalance: return "Rebalance";
        case R::add: return "Add";
        case R::scaleOut: return "Scale-out";
        case R::partialTarget: return "Partial target";
        case R::trim: return "Sold to rebalance";
        case R::manual: return "Your own trade";
        case R::roll: return "Roll";
        case R::sessionClose: return "Flat at close";
    }
    // Reached only for a value outside the named enumerators.
    return "";
}

}  // namespace qm::core
