#include "engine/study/EveryTryReport.h"

#include <algorithm>

#include "engine/stats/DeflatedSharpe.h"

namespace qm::engine::study {

SharpeDeflator deflateOverTries(std::vector<double> runReturns) {
    return [returns = std::move(runReturns)](const TriesTally& tries, const TryEntry&, std::string& skipped) {
        std::vector<double> sharpes;
        for (const auto& t : tries.tries)
            if (auto s = t.periodSharpe()) sharpes.push_back(*s);
        stats::DeflatedSharpeInput in;
        in.returns = returns;
        in.trials = std::max<int64_t>(1, tries.count());
        in.trialSharpes = sharpes;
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
    if (runTries.size() == 1 && runTries[0].kind == "run") run = runTries[0];
    if (run && !out.logged) {
        bool known = false;
        for (const auto& t : tally.tries) known = known || t.key == run->key;
        if (!known) {
            tally.tries.push_back(*run);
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
        if (!out.deflatedSharpe) out.deflatedSharpeSkipped = skipped.empty() ? std::string("it can't be computed for this run") : skipped;
    }
    return out;
}

}  // namespace qm::engine::study
