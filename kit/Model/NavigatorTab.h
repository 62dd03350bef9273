#pragma once
// The tabs of a project window's sidebar navigator, with their titles and symbols.
// The raw value is also the digit of the tab's keyboard equivalent.
#include <array>
#include <optional>
#include <string>

namespace qm::kit {

enum class NavigatorTab { project = 1, runs = 2, issues = 3, data = 4 };

struct NavigatorTabInfo {
    static constexpr std::array<NavigatorTab, 4> allCases = {NavigatorTab::project, NavigatorTab::runs, NavigatorTab::issues, NavigatorTab::data};

    static std::optional<NavigatorTab> fromRawValue(int raw) {
        if (raw < 1 || raw > 4) return std::nullopt;
        return static_cast<NavigatorTab>(raw);
    }
    static int rawValue(NavigatorTab tab) { return static_cast<int>(tab); }
    static int id(NavigatorTab tab) { return rawValue(tab); }
    static const char* title(NavigatorTab tab) {
        switch (tab) {
        case NavigatorTab::project: return "Project";
        case NavigatorTab::runs: return "Runs";
        case NavigatorTab::issues: return "Issues";
        case NavigatorTab::data: return "Data";
        }
        return "";
    }
    static const char* symbol(NavigatorTab tab) {
        switch (tab) {
        case NavigatorTab::project: return "folder";
        case NavigatorTab::runs: return "clock.arrow.circlepath";
        case NavigatorTab::issues: return "exclamationmark.triangle";
        case NavigatorTab::data: return "cylinder.split.1x2";
        }
        return "";
    }
    // The picker's tooltip: the title and, in brackets, the keys that choose the tab.
    static std::string tooltip(NavigatorTab tab) {
        return std::string(title(tab)) + " (⌃⌘" + std::to_string(rawValue(tab)) + ")";
    }
};

}  // namespace qm::kit
