#include "engine/study/EveryTryReport.h"

namespace qm::engine::study {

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
