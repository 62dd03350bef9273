#pragma once
// One entry of a project window's Back and Forward history, and what the security chart of a run
// showed at that moment.
#include <cstdint>
#include <optional>
#include <string>

#include "core/values/SecurityID.h"
#include "kit/Model/ClosedSpan.h"
#include "kit/Model/RunTab.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

struct ChartSpot {
    std::optional<core::SecurityID> security;
    std::optional<int64_t> strategy;
    std::optional<ClosedSpan<int64_t>> zoom;  // bar indexes; none: the whole run

    friend bool operator==(const ChartSpot&, const ChartSpot&) = default;
};

struct ProjectPlace {
    SidebarItem selection;
    std::optional<std::string> run;  // the folder name of the run shown, if any
    RunTab runTab = RunTab::overview;
    std::optional<ChartSpot> chart;  // only on the Chart tab, when the run had a chart

    friend bool operator==(const ProjectPlace& a, const ProjectPlace& b) {
        const bool sameRun = a.run.has_value() == b.run.has_value() && (!a.run || sameText(*a.run, *b.run));
        return a.selection == b.selection && sameRun && a.runTab == b.runTab && a.chart == b.chart;
    }
};

}  // namespace qm::kit
