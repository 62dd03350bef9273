#pragma once
// The study folder's "trials.csv": one line per trial in trial order, numbered from 0, with the
// generation for adaptive searches, the value on every axis written so that it reads back as
// exactly the value in the search's list, the fitness and the trial's headline figures.
#include <string>

#include "engine/study/SearchPlan.h"
#include "engine/study/SearchRunner.h"

namespace qm::engine::study {

// The whole table, header first; LF line ends, no quoting, an empty cell for an absent figure.
std::string trialsTable(const SearchPlan& plan, const SearchOutcome& outcome);

}  // namespace qm::engine::study
