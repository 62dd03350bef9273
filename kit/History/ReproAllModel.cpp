/*
 * Starts one reproduction check of a whole project and words its outcome for the list. The engine
 * is asked once, and its job is handed to the shared job follower, which carries it from there.
 * The static functions work only from the counts and folders passed in, so they hold no state and
 * can be called in any order.
 */
#include "kit/History/ReproAllModel.h"

#include <QDir>
#include <algorithm>

#include "kit/Engine/EngineClient.h"
#include "kit/Support/ReproJobFollow.h"

namespace qm::kit {

ReproAllModel::ReproAllModel(std::filesystem::path project, QObject* parent)
    : QObject(parent), project_(std::move(project)) {}

std::filesystem::path ReproAllModel::outputFolder() { return reproOutputFolder("quillmar-repro-all-"); }

void ReproAllModel::check(EngineClient& engine) {
    // The flag is set before the engine is asked and is not cleared here, so a second call sends
    // no second job.
    if (job_.started) return;
    job_.started = true;
    const std::filesystem::path out = outputFolder();
    // The engine and the follower get the same path, so what is followed is the folder the engine
    // was told to write into.
    job_.follow(this, engine.reproAll(QString::fromStdString(project_.string()), QString::fromStdString(out.string())), out);
}

std::string ReproAllModel::title(const core::ReproAllResult::Counts& c) {
    if (c.different == 0) {
        if (c.unchecked == 0) return "Every run reproduces";
        // With 5 unchecked runs and 2 identical ones the title speaks only of the runs checked;
        // with 5 unchecked and nothing else it says none could be.
        return c.identical + c.provenance != 0 ? "Every run checked reproduces" : "No run could be checked";
    }
    if (c.different == 1) return "1 run doesn\u2019t reproduce";
    return std::to_string(c.different) + " runs don\u2019t reproduce";
}

int ReproAllModel::rank(core::ReproAllVerdict verdict) {
    switch (verdict) {
        case core::ReproAllVerdict::different: return 0;
        case core::ReproAllVerdict::unchecked: return 1;
        case core::ReproAllVerdict::provenance: return 2;
        case core::ReproAllVerdict::identical: return 3;
    }
    return 3;
}

std::vector<core::ReproAllFolder> ReproAllModel::ordered(const std::vector<core::ReproAllFolder>& folders) {
    std::vector<core::ReproAllFolder> out = folders;
    // Verdicts identical, different, unchecked, different rank 3, 0, 1, 0, so both differing
    // folders come first in the engine's order.
    std::stable_sort(out.begin(), out.end(), [](const core::ReproAllFolder& a, const core::ReproAllFolder& b) {
        return rank(a.verdict) < rank(b.verdict);
    });
    return out;
}

std::string ReproAllModel::status(const core::ReproAllFolder& f) {
    switch (f.verdict) {
        case core::ReproAllVerdict::different:
            if (!f.differing || *f.differing == 1) return "Different";
            return "Different, " + std::to_string(*f.differing) + " files";
        case core::ReproAllVerdict::unchecked:
            // This depends on the wording of the engine's reason: without the words "other data"
            // the row falls back to the general text.
            return f.reason && f.reason->find("other data") != std::string::npos ? "Other data" : "Can\u2019t check";
        case core::ReproAllVerdict::provenance: return "Same results \u00b7 engine " + f.engine.value_or("?");
        case core::ReproAllVerdict::identical: return "Identical";
    }
    return {};
}

std::string ReproAllModel::verdictWords(const core::ReproAllFolder& f) {
    switch (f.verdict) {
        case core::ReproAllVerdict::different:
            if (!f.differing || *f.differing == 1) return "Different";
            return "Different, in " + std::to_string(*f.differing) + " files";
        case core::ReproAllVerdict::unchecked:
            return "Can\u2019t check: " + (f.reason ? *f.reason : std::string("it couldn\u2019t be rerun"));
        case core::ReproAllVerdict::provenance:
            return "Provenance only: the same results, made by engine " + f.engine.value_or("?");
        case core::ReproAllVerdict::identical: return "Identical";
    }
    return {};
}

}  // namespace qm::kit
