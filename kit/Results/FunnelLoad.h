#pragma once
// One load of a run's funnel from candidates to orders ("run.choices" in summary form): the answer
// or the sentence of its failure, both cleared when a load starts. Only the newest load writes; a
// cancelled request stores nothing. `FunnelKey` names what a funnel depends on: the run folder and
// the fingerprint of the open data, so a reopened or updated store asks again.
#include <QObject>
#include <filesystem>
#include <optional>
#include <string>

#include "core/results/ChoicesFunnel.h"
#include "kit/Results/LiveLoaded.h"

namespace qm::kit {

class EngineClient;

struct FunnelKey {
    std::filesystem::path run;
    std::optional<std::string> data;
    friend bool operator==(const FunnelKey&, const FunnelKey&) = default;
};

class FunnelLoad : public QObject {
    Q_OBJECT
public:
    explicit FunnelLoad(QObject* parent = nullptr) : QObject(parent) {}

    void load(const std::filesystem::path& run, EngineClient& engine);
    // Drops the answer of a load under way.
    void cancel() { tickets_.cancelAll(); }

    const std::optional<core::ChoicesFunnel>& funnel() const { return funnel_; }
    const std::optional<std::string>& failure() const { return failure_; }

signals:
    void changed();

private:
    LoadTickets tickets_;
    std::optional<core::ChoicesFunnel> funnel_;
    std::optional<std::string> failure_;
};

}  // namespace qm::kit
