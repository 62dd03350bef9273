/*
 * Turns the outcome of a look-ahead check into the strings a sheet shows. The functions keep no
 * state and don't call one another: `title` and `detail` both branch on `ok`, `cutMessage`
 * rewrites the stored message of one cut, and `parts` splits a text at its first line break.
 * Numbers and dates go through the locale passed in.
 */
#include "kit/Run/LookAheadTexts.h"

#include "kit/Design/DateText.h"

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
        return "At " + locale.toString(qlonglong(n)).toStdString() + " cut " + days +
               ", every one of the signals\u2019 rows on or before the day came out as with the whole data (" +
               locale.toString(qlonglong(r.rows)).toStdString() +
               " rows in all). A leak that changes no row on those days can\u2019t show here.";
    return "At " + locale.toString(qlonglong(r.failed().size())).toStdString() + " of " +
           locale.toString(qlonglong(n)).toStdString() + " cut " + days +
           ", a row on or before the day changed when the data after it was cut or changed.";
}

namespace {

void replaceFirst(std::string& text, const std::string& what, const std::string& with) {
    if (const size_t at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
}

}  // namespace

std::string cutMessage(const core::LookAheadCheck::Cut& cut, const std::map<int64_t, std::string>& tickers,
                       const QLocale& locale) {
    // The replacements search for the wording the message is expected to carry, "security {id}"
    // and "of {ISO date}". If that wording differs, `replaceFirst` finds nothing and the text
    // stays as it was.
    std::string text = cut.message.value_or("");
    if (!cut.row) return text;
    const auto& row = *cut.row;
    if (auto it = tickers.find(row.id.rawValue); it != tickers.end() && !it->second.empty())
        replaceFirst(text, "security " + std::to_string(row.id.rawValue), it->second);
    replaceFirst(text, "of " + row.date.iso(), "of " + DateText::formatted(row.date, locale));
    return text;
}

std::string title(const core::LookAheadCheck& r) {
    return r.ok ? "No look-ahead found" : "These signals read past their dates";
}

}  // namespace qm::kit::LookAheadTexts
