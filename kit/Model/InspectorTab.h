#pragma once
// The tabs of the run inspector, the right-hand column of a project window.
// The raw value is also the digit of the tab's keyboard equivalent.
#include <array>
#include <optional>
#include <string>

namespace qm::kit {

enum class InspectorTab { settings = 1, info = 2, range = 3, day = 4, holdings = 5 };

struct InspectorTabInfo {
    static constexpr std::array<InspectorTab, 5> allCases = {InspectorTab::settings, InspectorTab::info, InspectorTab::range, InspectorTab::day, InspectorTab::holdings};

    static std::optional<InspectorTab> fromRawValue(int raw) {
        if (raw < 1 || raw > 5) return std::nullopt;
        return static_cast<InspectorTab>(raw);
    }
    static int rawValue(InspectorTab tab) { return static_cast<int>(tab); }
    static int id(InspectorTab tab) { return rawValue(tab); }
    static const char* title(InspectorTab tab) {
        switch (tab) {
        case InspectorTab::settings: return "Run Settings";
        case InspectorTab::info: return "Run Info";
        case InspectorTab::range: return "Inspection Range";
        case InspectorTab::day: return "The Day\u2019s Choices";
        case InspectorTab::holdings: return "Holdings";
        }
        return "";
    }
    static const char* symbol(InspectorTab tab) {
        switch (tab) {
        case InspectorTab::settings: return "slider.horizontal.3";
        case InspectorTab::info: return "info.circle";
        case InspectorTab::range: return "selection.pin.in.out";
        case InspectorTab::day: return "list.number";
        case InspectorTab::holdings: return "briefcase";
        }
        return "";
    }
    // The picker's tooltip: the title and, in brackets, the keys that choose the tab.
    static std::string tooltip(InspectorTab tab) {
        return std::string(title(tab)) + " (⌥⌘" + std::to_string(rawValue(tab)) + ")";
    }
};

}  // namespace qm::kit
