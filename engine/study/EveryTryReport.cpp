/*
 * Builds the report of how often a script was tried on the data and deflates the run's Sharpe
 * ratio by those tries. everyTry takes a tally from the log, adds the run itself when the tally
 * lacks it, and only then passes the tally to the deflator, so the reported counts and the
 * statistic rest on the same tries. Both the deflator made by deflateOverTries and unreadSearches
 * read the searches' "luck.json" files from disk again, as nothing is kept between calls.
 */
#include "engine/study/EveryTryReport.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/io/Files.h"
#include "core/messages/Luck.h"
#include "engine/stats/DeflatedSharpe.h"

namespace qm::engine::study {

namespace {

struct SearchSamples {
    std::vector<core::CorrelationSample> read;
    int64_t unread = 0;
};

// The correlation each search among the tries measured, as its "luck.json" holds it.
SearchSamples searchSamples(const TriesTally& tries) {
    // A set, so that a search folder named by several tries is read and weighted once.
    std::set<std::string> searches;
    for (const auto& t : tries.tries)
        if (t.kind == "search") searches.insert(t.folder);
    SearchSamples out;
    for (const auto& folder : searches) {
        try {
            const auto luck = core::readJson<core::Luck>(core::readRegularFile(std::filesystem::path(folder) / "luck.json"));
            // A readable file without a usable correlation is passed over and doesn't count as
            // unread. Asking for more than 0 pairs also keeps the divisor in measuredCorrelation
            // above zero.
            if (luck.correlation && luck.correlation->pairs > 0 && std::isfinite(luck.correlation->average))
                out.read.push_back(*luck.correlation);
        } catch (const std::exception&) {
            // A search folder since moved, trashed or damaged measured nothing that can be read.
            ++out.unread;
        }
    }
    return out;
}

}  // namespace

int64_t unreadSearches(const TriesTally& tries) { return searchSamples(tries).unread; }

std::optional<double> measuredCorrelation(const TriesTally& tries) {
    const std::vector<core::CorrelationSample> samples = searchSamples(tries).read;
    if (samples.empty()) return std::nullopt;
    if (samples.size() == 1) return samples.front().average;  // the search's own figure, as it gave it
    double sum = 0;
    int64_t pairs = 0;
    for (const auto& c : samples) {
        // Weighted by pairs: averages of 0.2 over 100 pairs and 0.5 over 300 give (20 + 150) / 400
        // = 0.425.
        sum += c.average * static_cast<double>(c.pairs);
        pairs += c.pairs;
    }
    return sum / static_cast<double>(pairs);
}

SharpeDeflator deflateOverTries(std::vector<double> runReturns) {
    // The closure owns the returns, so the deflator can outlive the caller's vector.
    return [returns = std::move(runReturns)](const TriesTally& tries, const TryEntry&, std::string& skipped) {
        std::vector<double> sharpes;
        for (const auto& t : tries.tries)
            if (auto s = t.periodSharpe()) sharpes.push_back(*s);
        stats::DeflatedSharpeInput in;
        in.returns = returns;
        // At least 1, even for an empty tally. trialSharpes may hold fewer entries than this,
        // since tries without a per-period Sharpe ratio are left out of it.
        in.trials = std::max<int64_t>(1, tries.count());
        in.trialSharpes = sharpes;
        in.averageCorrelation = measuredCorrelation(tries);
        auto outcome = stats::deflatedSharpe(in);
        if (!outcome.value) skipped = outcome.skipped;
        return outcome.value;
    };
}

core::EveryTry everyTry(const TriesLog& log, const core::TriesRef& ref, const std::filesystem::path& runFolder,
                        const FingerprintFilter& counts, const SharpeDeflator& deflate) {
    TriesTally tally = log.tally(ref.script, ref.data, ref.head, counts);
    core::EveryTry out;
    out.script = ref.script;
    out.data = ref.data;
    out.status = tally.status;
    out.logged = tally.holdsFolder(runFolder.string());

    auto runTries = TriesLog::triesOfFolder(runFolder, false);
    std::optional<TryEntry> run;
    // Only a folder that yields exactly one try, of kind "run", counts as the run. Otherwise `run`
    // stays empty, nothing is added to the tally and the deflation is skipped.
    if (runTries.size() == 1 && runTries[0].kind == "run") run = runTries[0];
    if (run && !out.logged) {
        // The tally may hold the same try under another folder, so the key decides whether it is
        // new.
        bool known = false;
        for (const auto& t : tally.tries) known = known || t.key == run->key;
        if (!known) {
            tally.tries.push_back(*run);
            // Kept in step with the added try, because out.byKind is copied from here.
            ++tally.byKind.runs;
        }
    }
    out.tries = tally.count();
    out.byKind = tally.byKind;
    out.sharpeTries = tally.sharpeTries();

    if (!run || !run->sharpe) {
        out.deflatedSharpeSkipped = "the run has no Sharpe ratio";
    } else if (deflate) {
        std::string skipped;
        out.deflatedSharpe = deflate(tally, *run, skipped);
        if (!out.deflatedSharpe) out.deflatedSharpeSkipped = skipped.empty() ? std::string("it can’t be computed for this run") : skipped;
        else out.searchesGone = unreadSearches(tally);
    }
    return out;
}

}  // namespace qm::engine::study
