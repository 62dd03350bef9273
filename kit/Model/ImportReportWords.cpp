/*
 * Turns the outcome of an import into display texts and finds the file behind an issue. An outcome
 * may carry a conversion report, an import report, both or neither, so each is tested before it is
 * read. issues() builds the numbered, sorted list from which summary() takes its error and warning
 * counts, and counted() words the numbers for summary() and words(). file() resolves an issue's
 * file name to a real path or to nothing, while opensSafely() is a separate test on a path. The
 * functions share no state.
 */
#include "kit/Model/ImportReportWords.h"

#include <QStringList>
#include <algorithm>
#include <system_error>

#include "kit/Design/DateText.h"
#include "kit/Model/DroppedData.h"

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

std::string reportQuoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

// Whether `inner`, both paths resolved, lies inside `folder`.
bool liesInside(const fs::path& inner, const fs::path& folder) {
    // Compares whole path components, not characters, so /a/bc does not count as inside /a/b.
    auto i = inner.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++i) {
        if (f->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *f) return false;
    }
    // The folder itself is not inside itself: with both paths /a/b nothing is left of `inner`
    // here, while /a/b/c.csv still has c.csv.
    return i != inner.end();
}

}  // namespace

std::vector<NumberedIssue> ImportReportWords::issues(const ImportOutcome& outcome) {
    std::vector<NumberedIssue> out;
    int n = 0;
    // Numbers are handed out before the sort, so an id keeps naming the same issue wherever the
    // sort puts it. With two conversion issues and one import issue the ids are 0, 1 and 2.
    if (outcome.conversion)
        for (const auto& i : outcome.conversion->issues) out.push_back({n++, i});
    if (outcome.report)
        for (const auto& i : outcome.report->issues) out.push_back({n++, i});
    // If only issue 2 is an error, the order becomes 2, 0, 1. Anything that isn't an error sorts
    // as one group, by id.
    std::stable_sort(out.begin(), out.end(), [](const NumberedIssue& a, const NumberedIssue& b) {
        const bool ae = a.issue.severity == core::Severity::error, be = b.issue.severity == core::Severity::error;
        if (ae != be) return ae;
        return a.id < b.id;
    });
    return out;
}

std::string ImportReportWords::title(const ImportOutcome& outcome) {
    // Failure is tested first because a failed outcome can hold a conversion too, and must not be
    // announced as imported.
    if (outcome.failed) return reportQuoted(outcome.name) + " wasn\u2019t imported";
    if (outcome.conversion) return reportQuoted(outcome.name) + " was converted and imported";
    return reportQuoted(outcome.name) + " was imported with warnings";
}

std::string ImportReportWords::counted(int64_t n, const std::string& singular, const std::string& plural,
                                       const QLocale& locale) {
    // Only exactly 1 takes the singular; 0 gives "0 errors" in an English locale.
    if (n == 1) return "1 " + singular;
    return locale.toString(static_cast<qlonglong>(n)).toStdString() + " " + plural;
}

// Parts are added in a fixed order: issue counts, what the conversion left out, then what the
// import brought in. Optional counts that are unset add nothing, whereas a set one such as `rolls`
// shows even at 0.
std::string ImportReportWords::summary(const ImportOutcome& outcome, const QLocale& locale) {
    std::vector<std::string> parts;
    int64_t errors = 0, warnings = 0;
    // Counts over both reports, so the issues of a failed import are included although its figures
    // are left out below.
    for (const auto& i : issues(outcome)) (i.issue.severity == core::Severity::error ? errors : warnings) += 1;
    auto grouped = [&locale](int64_t n) { return locale.toString(static_cast<qlonglong>(n)).toStdString(); };
    if (errors > 0) parts.push_back(counted(errors, "error", "errors", locale));
    if (warnings > 0) parts.push_back(counted(warnings, "warning", "warnings", locale));
    if (const auto& c = outcome.conversion) {
        if (c->skipped >= 1) parts.push_back(counted(c->skipped, "row skipped", "rows skipped", locale));
        if (c->outsideSession)
            parts.push_back(counted(*c->outsideSession, "bar", "bars", locale) + " outside the session hours left out");
    }
    if (!outcome.failed && outcome.report) {
        const auto& r = *outcome.report;
        parts.push_back(grouped(r.securities) + " securities, " + grouped(r.bars) + " bars");
        // The sentence needs both numbers, so it is dropped when either is unset.
        if (r.barMinutes && r.sessions)
            parts.push_back(std::to_string(*r.barMinutes) + "-minute bars over " +
                            counted(*r.sessions, "session", "sessions", locale));
        if (r.outsideSessions && *r.outsideSessions >= 1)
            parts.push_back(counted(*r.outsideSessions, "bar", "bars", locale) +
                            " outside sessions.csv\u2019s hours left out");
        if (r.rolls) parts.push_back(counted(*r.rolls, "roll", "rolls", locale));
        if (r.futuresLeftOut)
            parts.push_back(counted(*r.futuresLeftOut, "futures bar", "futures bars", locale) +
                            " off the exchange\u2019s days left out");
        if (r.forex) parts.push_back(counted(*r.forex, "forex pair", "forex pairs", locale));
        if (r.rates) parts.push_back(counted(*r.rates, "interest rate", "interest rates", locale));
        if (r.forexLeftOut)
            parts.push_back(counted(*r.forexLeftOut, "forex bar", "forex bars", locale) +
                            " off their exchange\u2019s days left out");
        if (r.currencies) {
            QStringList codes;
            for (const auto& c : *r.currencies) codes << QString::fromStdString(c.rawValue());
            parts.push_back("in " + locale.createSeparatedList(codes).toStdString());
        }
    }
    std::string out;
    // The separator goes in front of each part but the first, so one error and two warnings read
    // "1 error · 2 warnings" and no parts give an empty text.
    for (const auto& p : parts) out += (out.empty() ? "" : " \u00B7 ") + p;
    return out;
}

std::string ImportReportWords::words(const core::ConvertReport::Chain& chain, const QLocale& locale) {
    std::string out = DateText::day(chain.first, locale) + " to " + DateText::day(chain.last, locale) + ", " +
                      counted(chain.contracts, "contract", "contracts", locale) + ", " +
                      counted(chain.rolls, "roll", "rolls", locale);
    // The waiting clause is left out when no roll had to wait.
    if (chain.waited >= 1)
        out += "; " + std::to_string(chain.waited) + " waited " +
               counted(chain.sessionsWaited, "session", "sessions", locale) + " for the next contract";
    return out;
}

std::optional<fs::path> ImportReportWords::file(const ImportOutcome& outcome, const core::ImportIssue& issue) {
    if (issue.line < 1 || issue.file.empty()) return std::nullopt;
    std::error_code ec;
    // Resolves links in the source folder too, since liesInside() compares like with like only
    // when both paths are canonical. A folder that no longer exists ends the search here.
    const fs::path folder = fs::canonical(outcome.source, ec);
    if (ec) return std::nullopt;
    const fs::path named = fs::path(issue.file);
    // Joining an absolute path with `/` would discard `folder` altogether, so such names are
    // refused before the join.
    if (named.is_absolute()) return std::nullopt;
    const fs::path resolved = fs::canonical(folder / named, ec);
    // The test runs on the resolved path, after ".." and links are gone: "../x.csv" under
    // /data/src becomes /data/x.csv and is refused, as is a link leading out of the folder.
    if (ec || !liesInside(resolved, folder) || !fs::is_regular_file(resolved, ec)) return std::nullopt;
    // The original may lie anywhere, so it isn't held to the source folder. If it is gone the
    // answer is nothing, not the staged copy.
    if (auto original = LooseFiles::original(resolved)) {
        const fs::path brought = fs::canonical(*original, ec);
        if (!ec && fs::is_regular_file(brought, ec)) return brought;
        return std::nullopt;
    }
    return resolved;
}

bool ImportReportWords::opensSafely(const fs::path& file) {
    std::error_code ec;
    // Follows links, so a link is judged by its target's type and permissions. A status that can't
    // be read counts as a refusal.
    const auto status = fs::status(file, ec);
    if (ec || status.type() != fs::file_type::regular) return false;
    const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // One execute bit is enough to refuse, whether it belongs to owner, group or others.
    if ((status.permissions() & exec) != fs::perms::none) return false;
    std::string extension = file.extension().string();
    // Lower-casing makes ".Desktop" match as well; the unsigned char parameter keeps bytes above
    // 127 from reaching tolower as negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension != ".desktop";
}

}  // namespace qm::kit
