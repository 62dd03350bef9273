#pragma once
// What a day-choices request asks about: the run's last close, one day, one security by its
// identifier, or one security by its ticker.
#include <string>

#include "core/values/SecurityID.h"

namespace qm::core {

struct ChoicesPick {
    enum class Kind { last, date, security, ticker };

    Kind kind = Kind::last;
    std::string text;  // the day's text for `date`, the ticker for `ticker`
    SecurityID id;     // for `security`

    static ChoicesPick last() { return {}; }
    static ChoicesPick onDate(std::string day) { return {Kind::date, std::move(day), {}}; }
    static ChoicesPick security(SecurityID id) { return {Kind::security, {}, id}; }
    static ChoicesPick byTicker(std::string ticker) { return {Kind::ticker, std::move(ticker), {}}; }

    friend bool operator==(const ChoicesPick&, const ChoicesPick&) = default;
};

}  // namespace qm::core
