#include "kit/Run/LookAheadTexts.h"

namespace qm::kit::LookAheadTexts {

ProblemParts parts(const std::string& problem) {
    const size_t start = problem.find_first_not_of('\n');
    if (start == std::string::npos) return {"", std::nullopt};
    const size_t end = problem.find('\n', start);
    if (end == std::string::npos) return {problem.substr(start), std::nullopt};
    std::string rest = problem.substr(end + 1);
    return {problem.substr(start, end - start), rest.empty() ? std::nullopt : std::optional<std::string>(rest)};
}

std::string detail(const core::LookAheadCheck& r, const QLocale& locale) {
    const size_t n = r.cuts.size();
    const std::string days = n == 1 ? "day" : "days";
    if (r.ok)
        return "At " + std::to_string(n) + " cut " + days +
               ", every one of the signals\u2019 rows on or before the day came out as with the whole data (" +
               locale.toString(qlonglong(r.rows)).toStdString() +
               " rows in all). A leak that changes no row on those days can\u2019t show here.";
    return "At " + std::to_string(r.failed().size()) + " of " + std::to_string(n) + " cut " + days +
           ", a row on or before the day changed when the data after it was cut or changed.";
}

std::string title(const core::LookAheadCheck& r) {
    return r.ok ? "No look-ahead found" : "These signals read past their dates";
}

}  // namespace qm::kit::LookAheadTexts
