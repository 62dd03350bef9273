#pragma once
// One check that every run folder of a project still comes out the same: the engine runs each
// folder again on the project's data, with the settings and lockbox it was made with, into a
// temporary folder, and judges each one. The model lives on the GUI thread, checks once, and ends
// with exactly one of a result, a problem or cancelled; the temporary folder is gone by the time
// `running` turns false. The list's headline, order and words are worked out here too.
#include <QObject>
#include <QUuid>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/protocol/RunProgress.h"
#include "kit/Support/ReproJob.h"
#include "core/results/ReproAllResult.h"

namespace qm::kit {

class EngineClient;

class ReproAllModel : public QObject, public FollowsReproJob<core::ReproAllResult> {
    Q_OBJECT
public:
    explicit ReproAllModel(std::filesystem::path project, QObject* parent = nullptr);

    const std::filesystem::path& project() const { return project_; }
    QUuid id() const { return id_; }

    // Sends the check to `engine` (a queued job behind any other) and follows it; does nothing
    // when the model has checked already. Returns at once; `changed` tells of every step.
    void check(EngineClient& engine);

    // The folder the engine writes into: "quillmar-repro-all-<UUID>" in the temporary folder.
    static std::filesystem::path outputFolder();

    // "Every run reproduces", "1 run doesn’t reproduce", … from the counts alone.
    static std::string title(const core::ReproAllResult::Counts& counts);
    // The folders, those that differ first, then unchecked, provenance only and identical; equal
    // verdicts keep the engine's order.
    static std::vector<core::ReproAllFolder> ordered(const std::vector<core::ReproAllFolder>& folders);
    static int rank(core::ReproAllVerdict verdict);
    // A row's status words ("Different, 4 files", "Other data", "Same results", "Identical").
    static std::string status(const core::ReproAllFolder& folder);
    // The words of the status's help and of the row's spoken label.
    static std::string verdictWords(const core::ReproAllFolder& folder);

signals:
    void changed();
    // Once, when the check has ended.
    void ended();

private:
    const std::filesystem::path project_;
    const QUuid id_ = QUuid::createUuid();
};

}  // namespace qm::kit
