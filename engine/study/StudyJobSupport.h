#pragma once
// What the search and walk-forward jobs share: refusing what they can't study, the plan from the
// request and the script's declared params, the output folder, and the files every study folder
// holds (the head of "search.json", "config.json" and the manifest).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>
#include <optional>
#include <string>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/messages/params/SearchParams.h"
#include "engine/data/OpenStore.h"
#include "engine/study/SearchPlan.h"
#include "engine/study/StudySubject.h"
#include "engine/study/TriesLog.h"

namespace qm::engine::study {

// Refuses requests that name no script, signals folder or portfolio, or more than one of them
// (sim::SimError).
void studyRefuseUnsupported(const core::SearchParams& p);
// The script or signals folder the request studies.
std::unique_ptr<StudySubject> studyMakeSubject(const core::SearchParams& p, const std::shared_ptr<const data::OpenStore>& open);
// The plan, or sim::SimError "BAD_REQUEST" with the refusal's sentence.
SearchPlan studyPlan(const core::SearchParams& p, const StudySubject& subject);
// Makes the output folder with its parents, or accepts an existing empty one.
void studyPrepareOutDir(const std::string& path);
// Threads for the trials: the request's (at most 64), else the machine's cores up to 8.
int64_t studyThreads(std::optional<int64_t> requested);
// Tries count when they ran on the open data or on an older version it extends.
FingerprintFilter studyDataFilter(const data::OpenStore& open);
// The SHA-256 over the study's configuration: the run settings (for a signals folder the whole
// configuration and the signals' digest) and what the search varies.
std::string studyConfigHash(const core::SearchParams& p, const StudySubject& subject);
// "method", "fitness", "space", "fixed", "declared".
core::Json studySpecHead(const SearchPlan& plan, const core::SearchFitness& fitness, const StudySubject& subject);
// "signals": {"dir" (relative to the study folder when it can be), "digest"}; nothing for a script.
std::optional<core::Json> studySignalsSpec(const StudySubject& subject, const std::string& outDir);
// {"run": settings}, pretty-printed; for a signals folder the whole configuration a trial reruns
// with ({"strategy", "run"}).
std::string studyConfigText(const core::RunSettings& settings, const StudySubject& subject);
// Writes "script.qlm" for a script, "scripts/<i>.qlm" and "portfolio.json" for a portfolio (a
// signals folder has none); the names written go to `files`.
void studyWriteScripts(const std::filesystem::path& out, const StudySubject& subject, std::vector<std::string>* files = nullptr,
                       core::PendingSyncs* later = nullptr);
// The manifest of a study of `kind` ("search" or "walkforward") whose files are written in
// `folder`: it stamps each of them (SearchManifest::stampFolder), so a reader can tell a folder
// changed or cut short since. Throws std::system_error when a file can't be read back.
std::string studyManifestText(const std::string& kind, const std::string& configHash, const data::OpenStore& open,
                              const StudySubject& subject, const std::filesystem::path& folder);

}  // namespace qm::engine::study
