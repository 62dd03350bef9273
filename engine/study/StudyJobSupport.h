#pragma once
// What the search and walk-forward jobs share: refusing what they can't study, the plan from the
// request and the script's declared params, the output folder, and the files every study folder
// holds (the head of "search.json", "config.json" and the manifest).
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/messages/params/SearchParams.h"
#include "engine/data/OpenStore.h"
#include "engine/study/SearchPlan.h"
#include "engine/study/StudySubject.h"
#include "engine/study/TriesLog.h"

namespace qm::engine::study {

// Refuses portfolios, signals folders and requests without a script (sim::SimError).
void studyRefuseUnsupported(const core::SearchParams& p);
// The plan, or sim::SimError "BAD_REQUEST" with the refusal's sentence.
SearchPlan studyPlan(const core::SearchParams& p, const StudySubject& subject);
// Makes the output folder with its parents, or accepts an existing empty one.
void studyPrepareOutDir(const std::string& path);
// Threads for the trials: the request's (at most 64), else the machine's cores up to 8.
int64_t studyThreads(std::optional<int64_t> requested);
// Keeps freed memory in the process while trials run: every trial allocates and frees the same
// large columns, and giving them back to the system after each one makes the next fault them in
// again, which costs more than the trial's own work on several threads at once. Called once per
// process; later calls do nothing.
void studyKeepHeap();
// Tries count when they ran on the open data or on an older version it extends.
FingerprintFilter studyDataFilter(const data::OpenStore& open);
// The SHA-256 over the study's configuration: the run settings and what the search varies.
std::string studyConfigHash(const core::SearchParams& p);
// "method", "fitness", "space", "fixed", "declared".
core::Json studySpecHead(const SearchPlan& plan, const core::SearchFitness& fitness, const StudySubject& subject);
// {"run": settings}, pretty-printed.
std::string studyConfigText(const core::RunSettings& settings);
// The manifest of a study of `kind` ("search" or "walkforward").
std::string studyManifestText(const std::string& kind, const std::string& configHash, const data::OpenStore& open,
                              const std::string& source);

}  // namespace qm::engine::study
