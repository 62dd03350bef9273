#pragma once
// The look-ahead check of a signals command: the user's program is run through /bin/sh on the
// whole data and on copies of it, cut after each of 6 days or with every price after the day
// doubled or halved (3 copies a day), and the signal rows dated on or before each cut day must
// come out the same on every copy as on the whole data.
//
// The command's "{data}" becomes the folder of the data copy (in the import format) and "{out}"
// the signals folder the program must write (see engine/sim/SignalsFolder.h); both are quoted
// for the shell, so write them bare in the command, not inside quotes. The program runs in `cwd`
// with a time limit per run, and is stopped (its whole process group) when the request is
// cancelled. A run that exits with a non-zero status, times out or writes no signal rows fails
// the whole check (never ok with 0 rows); its message names the run, and the command's
// standard error follows after the message's first line feed.
#include <chrono>
#include <functional>

#include "core/results/LookAheadCheck.h"
#include "core/results/LookAheadParams.h"
#include "engine/data/OpenStore.h"

namespace qm::engine::study {

inline constexpr int kLookAheadCutDays = 6;

struct LookAheadControl {
    std::function<bool()> cancelled;
    std::function<void(int64_t done, int64_t total)> progress;
    std::chrono::milliseconds timeLimit{std::chrono::minutes(10)};  // per run of the command
};

// Throws sim::SignalsError: "SIGNALS_ERROR" (the command failed or wrote bad signals),
// "BAD_REQUEST" (no placeholders, a missing folder, too few days), "CANCELLED".
core::LookAheadCheck runLookAhead(const data::OpenStore& open, const core::LookAheadParams& params,
                                  const LookAheadControl& control = {});

// The text quoted for /bin/sh: in single quotes, each ' written '\''.
std::string shellQuote(std::string_view text);

}  // namespace qm::engine::study
