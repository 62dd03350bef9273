#pragma once
// One load of a run's day choices from the engine ("run.choices"): the answer or the sentence of
// its failure, both cleared when a load starts. A newer load replaces an older one, whose late
// answer is dropped; a cancelled request stores nothing.
#include <QObject>
#include <filesystem>
#include <optional>
#include <string>

#include "core/results/ChoicesPick.h"
#include "core/results/DayChoices.h"
#include "kit/Results/LiveLoaded.h"

namespace qm::kit {

class EngineClient;

class ChoicesLoad : public QObject {
    Q_OBJECT
public:
    explicit ChoicesLoad(QObject* parent = nullptr) : QObject(parent) {}

    // No strategy filter and no signals.
    void load(const std::filesystem::path& run, const core::ChoicesPick& pick, EngineClient& engine);
    // Drops the answer of a load under way.
    void cancel() { tickets_.cancelAll(); }

    const std::optional<core::DayChoices>& choices() const { return choices_; }
    const std::optional<std::string>& failure() const { return failure_; }

    // An engine failure's message, else the error's description, as a sentence.
    static std::string sentence(const std::exception& error);

signals:
    // The answer or failure changed (also when a load starts and clears them).
    void changed();

private:
    LoadTickets tickets_;
    std::optional<core::DayChoices> choices_;
    std::optional<std::string> failure_;
};

}  // namespace qm::kit
