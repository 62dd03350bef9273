/*
 * Turns the two enums into text and back through constant tables indexed by the enumerator's
 * number, so enumerators and table entries must stay in the same order.
 */
#pragma once
// Which of the Trades tab's four views shows, and how the by-security view sums the money.
#include <array>
#include <optional>
#include <string_view>

namespace qm::kit {

// The number picks the text: excursions is 2, so its raw name is "excursions" and its title
// "MAE/MFE".
enum class TradesView { list, distribution, excursions, bySecurity };
enum class MoneyGroup { security, sector, industry };

struct TradesViewInfo {
    static constexpr std::array<TradesView, 4> allCases{TradesView::list, TradesView::distribution,
                                                        TradesView::excursions, TradesView::bySecurity};
    static constexpr std::array<std::string_view, 4> raw{"list", "distribution", "excursions", "bySecurity"};
    static constexpr std::array<std::string_view, 4> titles{"List", "Distribution", "MAE/MFE", "By Security"};
    // The index is unchecked, so a new view needs its entry in both tables.
    static std::string_view rawValue(TradesView v) { return raw[static_cast<size_t>(v)]; }
    static std::string_view title(TradesView v) { return titles[static_cast<size_t>(v)]; }
    // Matches raw names exactly, case included, and not titles: "bySecurity" gives a view, "By
    // Security" gives nullopt.
    static std::optional<TradesView> fromRaw(std::string_view text) {
        for (TradesView v : allCases)
            if (rawValue(v) == text) return v;
        return std::nullopt;
    }
};

struct MoneyGroupInfo {
    static constexpr std::array<MoneyGroup, 3> allCases{MoneyGroup::security, MoneyGroup::sector, MoneyGroup::industry};
    static constexpr std::array<std::string_view, 3> raw{"security", "sector", "industry"};
    static constexpr std::array<std::string_view, 3> titles{"Security", "Sector", "Industry"};
    static std::string_view rawValue(MoneyGroup g) { return raw[static_cast<size_t>(g)]; }
    static std::string_view title(MoneyGroup g) { return titles[static_cast<size_t>(g)]; }
    // Searches only allCases, so a group missing there could be written by rawValue but not read
    // back.
    static std::optional<MoneyGroup> fromRaw(std::string_view text) {
        for (MoneyGroup g : allCases)
            if (rawValue(g) == text) return g;
        return std::nullopt;
    }
};

}  // namespace qm::kit
