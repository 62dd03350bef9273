/*
 * Builds the short statements shown about a run, one cell after another in a fixed order. The
 * data, warnings and fill timing cells are there for every run, while those for tries, random
 * entries and missing checks join only when their input is present. Wording and verdicts for the
 * tries come from EveryTryCopy and the tries themselves, and the verdict on random entries from
 * RandomVerdicts; this code maps them to symbols and tints. No state is kept between calls, so
 * cells must be built again once the run or the open data changes.
 */
#include "kit/Results/TrustCells.h"

#include <QLocale>

#include "kit/Design/DateText.h"
#include "kit/Results/EveryTryCopy.h"
#include "kit/Results/RandomVerdict.h"

namespace qm::kit {

std::vector<TrustCells::MissingCheck> TrustCells::missingChecks(const core::RunFolder& run) {
    using C = MissingCheck::Check;
    std::vector<MissingCheck> out;
    // The order of these tests is the order in which the "Not yet" cell lists the names. The name
    // is worded to stand inside that sentence, the title to stand alone as an action.
    if (!run.randomEntries) out.push_back({C::randomEntries, "random entries", "Compare with Random Entries"});
    if (!run.stressTests) out.push_back({C::stressTests, "stress tests", "Run Stress Tests"});
    if (!run.capacityTest) out.push_back({C::capacityTest, "capacity", "Run Capacity Test"});
    return out;
}

std::string TrustCells::warnings(size_t count) {
    if (count == 0) return "No warnings";
    if (count == 1) return "1 warning";
    // The default locale groups the digits, so 1234 reads "1,234 warnings" under US English. The
    // cast picks one overload of toString, whichever integer type size_t is on the platform.
    return QLocale().toString(qulonglong(count)).toStdString() + " warnings";
}

TrustCell TrustCells::triesCell(const core::EveryTry& tries, int64_t year) {
    using T = TrustCell::Tint;
    // These starting values stand when the log's status is a problem: the verdict is then not
    // consulted, so a damaged log can't show as a gain.
    std::string symbol = "exclamationmark.triangle.fill";
    T tint = T::warning;
    if (!core::triesStatusProblem(tries.status)) {
        switch (tries.verdict()) {
            case core::LuckVerdict::probablyNotLuck: symbol = "checkmark.seal.fill", tint = T::gain; break;
            case core::LuckVerdict::probablyLuck: symbol = "exclamationmark.triangle.fill", tint = T::loss; break;
            case core::LuckVerdict::cantTell: symbol = "questionmark.diamond.fill", tint = T::warning; break;
            case core::LuckVerdict::notEnough: symbol = "circle.dashed", tint = T::secondary; break;
        }
    }
    // A year of zero or less falls back to 252 periods, while 365 is passed on as it is. The strip
    // text and headline are made whatever the status.
    return {TrustCell::Kind::tries, EveryTryCopy::strip(tries), symbol, tint,
            EveryTryCopy::headline(tries, year > 0 ? year : 252) + " Show every try (Ctrl+7)"};
}

namespace {

// The data library entry of the run's data in quotes; the fingerprint's start when none has it.
std::string dataName(const core::RunFolder& run, const std::map<std::string, std::string>& names) {
    const auto named = names.find(run.manifest.dataFingerprint);
    if (named != names.end()) return "\u201c" + named->second + "\u201d";
    // Asking for 8 characters of a shorter fingerprint gives the whole of it, and an empty one
    // gives an empty name; neither throws.
    return run.manifest.dataFingerprint.substr(0, 8);
}

}  // namespace

std::vector<TrustCell> TrustCells::cells(const core::RunFolder& run, const std::optional<DataMismatch>& mismatch,
                                         bool offersChecks, const core::EveryTry* tries, int64_t year,
                                         const std::map<std::string, std::string>& dataNames) {
    using K = TrustCell::Kind;
    using T = TrustCell::Tint;
    std::vector<TrustCell> out;
    // Three cases: no mismatch, a mismatch that carries the day the older data ran through, and
    // one without such a day. Only the middle one can be explained as an update, so it gets the
    // neutral accent tint rather than a warning.
    if (!mismatch) {
        out.push_back({K::data, "Same data as the project", "checkmark.seal.fill", T::gain,
                       "This run used the data the project has open now (" + dataName(run, dataNames) + ")."});
    } else if (mismatch->updatedThrough) {
        out.push_back({K::data, "The project\u2019s data before its update", "clock.arrow.circlepath", T::accent,
                       "This run used the project\u2019s data as it stood on " +
                           DateText::day(*mismatch->updatedThrough) +
                           ". The data has new days since; the run still reproduces on it."});
    } else {
        out.push_back({K::data, "Other data than the project\u2019s", "exclamationmark.triangle.fill", T::warning,
                       std::nullopt});
    }
    const bool warned = !run.warnings.empty();
    out.push_back({K::warnings, warnings(run.warnings.size()),
                   warned ? "exclamationmark.triangle.fill" : "checkmark.circle.fill", warned ? T::warning : T::gain,
                   "Show the warnings and assumptions (Ctrl+6)"});
    // Next open is the wording for whatever the two tests below don't match, so a new fill timing
    // needs its own line here or it would read as next open.
    std::string fill = "Fills at the next open";
    if (run.assumptions.fill == core::FillTiming::nextClose) fill = "Fills at the next close";
    if (run.assumptions.fill == core::FillTiming::sameCloseApprox) fill = "Fills at the same close (approximate)";
    out.push_back({K::fill, fill, "clock", T::accent, std::nullopt});
    if (tries) out.push_back(triesCell(*tries, year));
    if (run.randomEntries) {
        const auto v = RandomVerdicts::of(*run.randomEntries);
        // The verdict's numeric value indexes all three arrays, so their entries must stay in the
        // order of its enumerators: value 1 takes "No better than random entries", the triangle
        // and the loss tint. A new verdict needs an entry in each, or the index runs past the end.
        static const char* texts[] = {"Better than random entries", "No better than random entries",
                                      "Random entries: can\u2019t tell", "Random entries: not enough to tell"};
        static const char* symbols[] = {"checkmark.seal.fill", "exclamationmark.triangle.fill",
                                        "questionmark.diamond.fill", "circle.dashed"};
        static const T tints[] = {T::gain, T::loss, T::warning, T::secondary};
        const int i = static_cast<int>(v);
        out.push_back({K::random, texts[i], symbols[i], tints[i], "Show the comparison with random entries (Ctrl+7)"});
    }
    const auto missing = missingChecks(run);
    if (offersChecks && !run.trades.empty() && !missing.empty()) {
        std::string names;
        // The separator goes before each name but the first: a run lacking stress tests and
        // capacity gives "Not yet: stress tests, capacity".
        for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m.name;
        out.push_back({K::missing, "Not yet: " + names, "circle.dotted", T::secondary,
                       "Checks this run hasn\u2019t had: choose one to run it"});
    }
    return out;
}

}  // namespace qm::kit
