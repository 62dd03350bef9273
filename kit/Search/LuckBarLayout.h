#pragma once
// The luck bar: the one statistic a search reported, placed on a bar of the three verdicts' zones.
// A PBO is placed as it is; a Deflated Sharpe on the stretched scale of the luck map.
#include <QLocale>
#include <optional>
#include <string>
#include <vector>

#include "core/records/LuckVerdict.h"

namespace qm::kit {

struct LuckBarLayout {
    enum class Statistic { deflatedSharpe, pbo };
    struct Zone {
        double lower = 0, upper = 0;
        core::LuckVerdict verdict = core::LuckVerdict::cantTell;  // names and colours the zone
        friend bool operator==(const Zone&, const Zone&) = default;
    };

    std::string name;   // "PBO", "Deflated Sharpe"
    std::string value;  // "34%"
    std::vector<Zone> zones;  // left to right
    double marker = 0;        // where the value sits on the bar's 0…1 domain
    // The zone shown as current when the bar should not find it from the marker (PBO's bounds
    // belong to the outer zones).
    std::optional<int> held;

    static LuckBarLayout make(Statistic statistic, double value, const QLocale& locale = QLocale());
    // "PBO 34%": what the bar is read out as.
    std::string spoken() const { return name + " " + value; }
};

}  // namespace qm::kit
