#pragma once
// The tabs of one run's results. The tabs that fill the view (Timeline, Trades, Chart) take the
// whole pane and hide the script editor above the results.
// The raw value is also the digit of the tab's keyboard equivalent.
#include <array>
#include <optional>
#include <string>

namespace qm::kit {

enum class RunTab { overview = 1, timeline = 2, returns = 3, trades = 4, chart = 5, assumptions = 6, robustness = 7, orders = 8 };

struct RunTabInfo {
    static constexpr std::array<RunTab, 8> allCases = {RunTab::overview, RunTab::timeline, RunTab::returns, RunTab::trades, RunTab::chart, RunTab::assumptions, RunTab::robustness, RunTab::orders};

    static std::optional<RunTab> fromRawValue(int raw) {
        if (raw < 1 || raw > 8) return std::nullopt;
        return static_cast<RunTab>(raw);
    }
    static int rawValue(RunTab tab) { return static_cast<int>(tab); }
    static int id(RunTab tab) { return rawValue(tab); }
    static const char* title(RunTab tab) {
        switch (tab) {
        case RunTab::overview: return "Summary";
        case RunTab::timeline: return "Timeline";
        case RunTab::returns: return "Returns";
        case RunTab::trades: return "Trades";
        case RunTab::chart: return "Chart";
        case RunTab::assumptions: return "Assumptions";
        case RunTab::robustness: return "Robustness";
        case RunTab::orders: return "Orders";
        }
        return "";
    }
    static const char* symbol(RunTab tab) {
        switch (tab) {
        case RunTab::overview: return "gauge.with.dots.needle.33percent";
        case RunTab::timeline: return "chart.bar.doc.horizontal";
        case RunTab::returns: return "chart.bar.xaxis";
        case RunTab::trades: return "list.bullet.rectangle";
        case RunTab::chart: return "chart.xyaxis.line";
        case RunTab::assumptions: return "checkmark.shield";
        case RunTab::robustness: return "die.face.5";
        case RunTab::orders: return "list.bullet.clipboard";
        }
        return "";
    }
    // The picker's tooltip: the title and, in brackets, the keys that choose the tab.
    static std::string tooltip(RunTab tab) {
        return std::string(title(tab)) + " (⌘" + std::to_string(rawValue(tab)) + ")";
    }
    static bool fillsView(RunTab tab) {
        return tab == RunTab::timeline || tab == RunTab::trades || tab == RunTab::chart;
    }
};

}  // namespace qm::kit
