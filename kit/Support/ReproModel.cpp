/*
 * Runs one reproduce check per model and looks up which library data a saved folder was made on. A
 * check claims a fresh output folder, hands it to the engine and lets the job state follow the
 * result, which removes the folder at the end. Removal and sweeping work on those same claimed
 * folders.
 */
#include "kit/Support/ReproModel.h"

#include <QDir>

#include "kit/Engine/EngineClient.h"
#include "kit/History/RunFolderCheck.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/JobFolderOwner.h"
#include "kit/Support/ReproJobFollow.h"

namespace qm::kit {

std::filesystem::path reproOutputFolder(const std::string& prefix) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const std::filesystem::path out = std::filesystem::path(QDir::tempPath().toStdString()) / (prefix + id.toStdString());
    JobFolderOwner::claim(out);  // a fresh name: only a temporary folder that can't be written refuses
    return out;
}

void reproRemoveOutput(const std::filesystem::path& out) {
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    // The claim goes only after the folder does. The link itself is looked at, not its target, so
    // a dangling link still counts as present. The follower calls this from two places, and the
    // later call finds nothing left to remove.
    if (!std::filesystem::exists(std::filesystem::symlink_status(out, ignored))) JobFolderOwner::release(out);
}

int reproSweep() {
    // This prefix has to stay the same as the one in ReproModel::outputFolder.
    return JobFolderOwner::sweep(QDir::tempPath().toStdString(), "", "quillmar-repro-");
}

ReproModel::ReproModel(Kind kind, std::string name, std::optional<TimePoint> created, std::filesystem::path folder,
                       QObject* parent)
    : QObject(parent), kind_(kind), name_(std::move(name)), created_(created), folder_(std::move(folder)) {}

std::optional<ReproModel::MadeOn> ReproModel::dataOf(const std::filesystem::path& folder, const DataLibrary& library) {
    std::string fingerprint;
    try {
        fingerprint = RunFolderCheck::readManifest(folder).dataFingerprint;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // An empty fingerprint would match any entry whose own is empty.
    if (fingerprint.empty()) return std::nullopt;
    // As the library names data: an entry whose data it is now first, then the versions before.
    const auto entries = library.entries();
    // All current data is compared before any older version, so a present match in a later entry
    // wins over a past match in an earlier one.
    for (const auto& e : entries)
        if (e.fingerprint == fingerprint) return MadeOn{e.name, e.lastDate};
    for (const auto& e : entries) {
        for (const auto& older : library.lineage(e.name))
            if (older.fingerprint == fingerprint) return MadeOn{e.name, older.through};
        // The last update's old side is tried too, with its own last date standing in when the
        // update names no `through` day.
        if (auto last = library.lastUpdate(e.name); last && last->diff.old.fingerprint == fingerprint)
            return MadeOn{e.name, last->diff.through ? last->diff.through : last->diff.old.lastDate};
    }
    return std::nullopt;
}

std::string ReproModel::noun(Kind kind) {
    switch (kind) {
        case Kind::run: return "run";
        case Kind::search: return "search";
        case Kind::walkForward: return "walk-forward";
    }
    return "run";
}

std::filesystem::path ReproModel::outputFolder() { return reproOutputFolder("quillmar-repro-"); }

void ReproModel::check(EngineClient& engine) {
    if (job_.started) return;
    // Set before following, because `follow` emits `changed` at once and a listener may call this
    // again.
    job_.started = true;
    const std::filesystem::path out = outputFolder();
    job_.follow(this, engine.repro(QString::fromStdString(folder_.string()), QString::fromStdString(out.string())), out);
}

}  // namespace qm::kit
