#pragma once
// The compare menu beside a run's headline figures: its title and items, worked out from what the
// project knows of the shown run, its script's baseline, its previous run and the owner's other
// runs. Pure: the caller applies the choice or button an item names.
#include <QLocale>
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::kit {

// What one run is compared with.
struct CompareMenuChoice {
    enum class Kind { run, baseline, previous, none };
    Kind kind = Kind::previous;
    std::string run;  // the folder name, for `run`
    static CompareMenuChoice of(Kind k) { return {k, {}}; }
    static CompareMenuChoice named(std::string folder) { return {Kind::run, std::move(folder)}; }
    friend bool operator==(const CompareMenuChoice& a, const CompareMenuChoice& b) {
        return a.kind == b.kind && (a.kind != Kind::run || a.run == b.run);
    }
};

struct CompareMenuModel {
    struct Run {
        std::string folder;  // the run folder's name
        int number = 0;      // "Run N"
        std::string label;   // the menu's one-line name of the run
    };
    struct Input {
        Run entry;
        std::string script;
        std::optional<Run> compared;
        std::optional<Run> baseline;
        std::optional<Run> previous;
        std::vector<Run> ownerRuns;  // newest first, the shown run among them or not
        bool isPreview = false;
        CompareMenuChoice current;
        // A read or save problem of library.json: the baseline buttons are disabled with it.
        std::optional<std::string> libraryProblem;
    };
    struct Item {
        enum class Kind { choice, divider, clearBaseline, useAsBaseline, compareInRunsView };
        Kind kind = Kind::divider;
        std::string title;
        std::optional<CompareMenuChoice> choice;
        bool checked = false;
        bool enabled = true;
        std::string help;
    };

    std::string title;
    bool pinned = false;  // the compared run is the script's baseline
    std::vector<Item> items;
    // The menu's help, and whether it opens at all (not when the owner has no other run).
    std::string help;
    bool enabled = true;

    static CompareMenuModel make(const Input& in);
    // A run's one-line name: "Run N", then its parameters when known, then the moment it was made,
    // joined by " \u00b7 "; an empty part is left out.
    static std::string label(int number, const std::string& params,
                             const std::optional<std::chrono::system_clock::time_point>& created,
                             const QLocale& locale = QLocale());
};

}  // namespace qm::kit
