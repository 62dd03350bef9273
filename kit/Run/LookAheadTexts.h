#pragma once
// The look-ahead sheet's words: a problem split into its sentence and the printed part after it,
// and the sentence under a verdict.
#include <QLocale>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/results/LookAheadCheck.h"

namespace qm::kit::LookAheadTexts {

struct ProblemParts {
    std::string head;
    std::optional<std::string> printed;  // everything after the first line, when anything is
    friend bool operator==(const ProblemParts&, const ProblemParts&) = default;
};
// Leading line breaks are skipped; the head is the first line, the rest (unchanged) is printed.
ProblemParts parts(const std::string& problem);
// "At 6 cut days, every one of the signals’ rows …" or "At 2 of 6 cut days, a row …".
std::string detail(const core::LookAheadCheck& result, const QLocale& locale = QLocale());
// A differing cut's sentence as the reader wants it: the security it names by its ticker (from
// `tickers`, by id; its id kept when none is known) and the row's day as a date of the locale.
std::string cutMessage(const core::LookAheadCheck::Cut& cut, const std::map<int64_t, std::string>& tickers,
                       const QLocale& locale = QLocale());
// "No look-ahead found" or "These signals read past their dates".
std::string title(const core::LookAheadCheck& result);

}  // namespace qm::kit::LookAheadTexts
