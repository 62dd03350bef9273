#pragma once
// The steps of the user's first session that are done, kept in the user settings under
// "FirstSessionNoted" (step names; names this version does not know are dropped).
#include <QSettings>
#include <optional>
#include <set>
#include <string_view>

#include "kit/Model/FirstSessionStep.h"

namespace qm::kit {

class FirstSessionModel {
public:
    static constexpr const char* settingsKey = "FirstSessionNoted";

    explicit FirstSessionModel(QSettings& settings);

    // Marks the step done, once, and saves the steps done.
    void note(FirstSessionStep step);
    bool isDone(FirstSessionStep step) const { return done_.contains(step); }
    const std::set<FirstSessionStep>& done() const { return done_; }

    static std::string_view name(FirstSessionStep step);
    static std::optional<FirstSessionStep> named(std::string_view name);

private:
    QSettings& settings_;
    std::set<FirstSessionStep> done_;
};

}  // namespace qm::kit
