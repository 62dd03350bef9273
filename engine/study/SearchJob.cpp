#include "engine/study/SearchJob.h"
#include "engine/data/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "core/io/Files.h"
#include "core/io/StagedFolder.h"
#include "core/run/RunManifest.h"
#include "engine/serve/Version.h"
#include "engine/sim/MemoryReuse.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/WorkThreads.h"
#include "engine/stats/DeflatedSharpe.h"
#include "engine/stats/Overfitting.h"
#include "engine/stats/Reality.h"
#include "engine/stats/Series.h"
#include "engine/study/StudyJobSupport.h"
#include "engine/study/StudyPortfolio.h"
#include "engine/study/TriesLog.h"
#include "engine/study/TrialsTable.h"

namespace qm::engine::study {

namespace fs = std::filesystem;

StudySearch runStudySearch(const StudySubject& subject, const SearchPlan& plan, const core::RunSettings& settings,
                           const core::SearchFitness& fitness, int64_t threads, const sim::SimControl& control,
                           const std::function<void(int64_t, int64_t)>& progress) {
    data::keepLargeHeaps();
    std::mutex lock;
    std::map<int64_t, TrialRun> runs;
    const std::function<bool()> cancelled = [&control] { return control.isCancelled(); };
    // Trials started one after another, which the threads take up side by side, start their
    // evaluations at different securities: the first ones compute the columns all trials share in
    // parts, side by side, rather than all waiting on the same column.
    const int64_t lanes = std::max<int64_t>(1, threads);
    std::atomic<int64_t> started{0};
    TrialEvaluator evaluate = [&](const TrialSetting& s) {
        const double from = static_cast<double>(started++ % lanes) / static_cast<double>(lanes);
        TrialRun run = subject.run(s.params, settings, fitness, cancelled, s.trial >= 0 ? from : 0.0, static_cast<int>(std::min<int64_t>(lanes, 64)));
        TrialResult result = run.result;
        std::lock_guard<std::mutex> g(lock);
        runs[s.trial] = std::move(run);
        return result;
    };
    SearchRunOptions options;
    options.threads = threads;
    options.checkCancel = [&control] { control.check(); };
    options.progress = progress;
    // On several threads, what the trials share is made first, each part by a thread of the
    // study, rather than by the first trials while the others wait for them.
    if (threads > 1)
        options.prepare = [&](const TrialSetting& first) {
            subject.prepareTrials(first.params, settings, static_cast<int>(std::min<int64_t>(threads, 64)), cancelled);
        };
    StudySearch out;
    out.outcome = runSearch(plan, evaluate, options);
    out.runs.resize(out.outcome.trials.size());
    for (auto& [trial, run] : runs)
        if (trial >= 0 && static_cast<size_t>(trial) < out.runs.size()) out.runs[static_cast<size_t>(trial)] = std::move(run);
    return out;
}

namespace {

// Every trial's returns over a common length (the longest run; a shorter one, stopped when its
// account was wiped out, stands still for the days it missed), trial after trial.
std::vector<double> searchReturnMatrix(const StudySearch& search, int64_t& periods) {
    size_t length = 0;
    for (const auto& r : search.runs) length = std::max(length, r.returns.size());
    periods = static_cast<int64_t>(length);
    std::vector<double> m(search.runs.size() * length, 0.0);
    for (size_t t = 0; t < search.runs.size(); ++t)
        std::copy(search.runs[t].returns.begin(), search.runs[t].returns.end(), m.begin() + static_cast<ptrdiff_t>(t * length));
    return m;
}

double searchCorrelation(std::span<const double> a, std::span<const double> b) {
    const size_t n = std::min(a.size(), b.size());
    if (n < 2) return 0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    if (saa <= 0 || sbb <= 0) return 0;
    return sab / std::sqrt(saa * sbb);
}

// A row's returns less their mean, and the sum of their squares: what each of its pairs with a
// row of as many days reads, worked out once. The values are those the pair's own sums make.
struct CenteredRow {
    std::vector<double> centered;
    double squares = 0;
};

CenteredRow centeredRow(std::span<const double> a) {
    CenteredRow c;
    const size_t n = a.size();
    double m = 0;
    for (size_t i = 0; i < n; ++i) m += a[i];
    m /= static_cast<double>(n);
    c.centered.resize(n);
    for (size_t i = 0; i < n; ++i) c.centered[i] = a[i] - m;
    for (size_t i = 0; i < n; ++i) c.squares += c.centered[i] * c.centered[i];
    return c;
}

// The sums of products of row x with K rows of its length, each summed day after day as a pair
// alone would: the K sums run side by side, so the loop isn't held up by each addition's wait.
template <size_t K>
void centeredProducts(const CenteredRow& x, const CenteredRow* const* ys, double* sums) {
    double s[K] = {};
    const double* const a = x.centered.data();
    const double* b[K];
    for (size_t k = 0; k < K; ++k) b[k] = ys[k]->centered.data();
    const size_t n = x.centered.size();
    for (size_t t = 0; t < n; ++t) {
        const double v = a[t];
        for (size_t k = 0; k < K; ++k) s[k] += v * b[k][t];
    }
    for (size_t k = 0; k < K; ++k) sums[k] = s[k];
}

// The average correlation between trials' returns, over an evenly spread sample of at most
// `searchCorrelationSample` trials whose returns vary.
constexpr size_t searchCorrelationSample = 64;

std::optional<core::CorrelationSample> searchAverageCorrelation(const StudySearch& search, int64_t threads) {
    std::vector<size_t> varying;
    for (size_t t = 0; t < search.runs.size(); ++t)
        if (stats::varies(search.runs[t].returns)) varying.push_back(t);
    if (varying.size() < 2) return std::nullopt;
    std::vector<std::span<const double>> sample;
    const size_t k = std::min(varying.size(), searchCorrelationSample);
    for (size_t i = 0; i < k; ++i) sample.push_back(search.runs[varying[i * varying.size() / k]].returns);
    const size_t n = sample.size();
    const auto pairs = static_cast<int64_t>(n * (n - 1) / 2);
    return core::CorrelationSample{static_cast<int64_t>(n), pairs, averagePairCorrelation(sample, threads)};
}

}  // namespace

double averagePairCorrelation(const std::vector<std::span<const double>>& rows, int64_t threads) {
    const size_t n = rows.size();
    if (n < 2) return 0;
    // Each pair's correlation on its own (the rows of pairs shared among the threads), then summed
    // in pair order, so the average doesn't depend on the threads. A pair of rows of as many days
    // (every pair, unless a trial's account was wiped out early) reads their centered returns,
    // made once per row, four pairs in one pass.
    std::vector<CenteredRow> centered(n);
    std::vector<double> correlations(n * (n - 1) / 2);
    std::vector<size_t> rowStart(n, 0);
    for (size_t i = 1; i < n; ++i) rowStart[i] = rowStart[i - 1] + (n - i);
    for (size_t i = 0; i < n; ++i)
        if (rows[i].size() >= 2) centered[i] = centeredRow(rows[i]);
    std::atomic<size_t> nextRow{0};
    auto work = [&] {
        std::vector<size_t> alike;
        for (size_t i = nextRow++; i < n; i = nextRow++) {
            alike.clear();
            for (size_t j = i + 1; j < n; ++j) {
                if (rows[i].size() >= 2 && rows[j].size() == rows[i].size()) alike.push_back(j);
                else correlations[rowStart[i] + (j - i - 1)] = searchCorrelation(rows[i], rows[j]);
            }
            auto place = [&](size_t j, double sab) {
                const double saa = centered[i].squares, sbb = centered[j].squares;
                correlations[rowStart[i] + (j - i - 1)] = saa <= 0 || sbb <= 0 ? 0 : sab / std::sqrt(saa * sbb);
            };
            size_t at = 0;
            for (; at + 4 <= alike.size(); at += 4) {
                const CenteredRow* ys[4];
                double sums[4];
                for (size_t q = 0; q < 4; ++q) ys[q] = &centered[alike[at + q]];
                centeredProducts<4>(centered[i], ys, sums);
                for (size_t q = 0; q < 4; ++q) place(alike[at + q], sums[q]);
            }
            for (; at < alike.size(); ++at) {
                const CenteredRow* ys[1] = {&centered[alike[at]]};
                double sums[1];
                centeredProducts<1>(centered[i], ys, sums);
                place(alike[at], sums[0]);
            }
        }
    };
    const size_t helperCount = std::min(static_cast<size_t>(std::clamp<int64_t>(threads, 1, 64)) - 1, n - 1);
    sim::WorkPool::shared().share(helperCount, work);
    double sum = 0;
    for (double c : correlations) sum += c;
    return sum / static_cast<double>(correlations.size());
}

core::Luck searchLuck(const SearchPlan& plan, const StudySearch& search, const core::SearchFitness& fitness,
                      int64_t priorTrials, const std::vector<double>& priorSharpes,
                      const std::optional<core::RealityCheck::Benchmark>& benchmark, uint64_t seed,
                      const sim::SimControl& control, int64_t threads) {
    core::Luck luck;
    luck.fitness = fitness;
    const int64_t n = static_cast<int64_t>(search.outcome.trials.size());
    luck.trials = n;
    luck.priorTrials = priorTrials;
    const auto best = search.outcome.bestTrial();
    luck.bestTrial = best;
    int64_t ppy = 252;
    for (const auto& r : search.runs)
        if (r.metrics) {
            ppy = r.metrics->daysPerYear();
            break;
        }
    luck.periodsPerYear = ppy;

    int64_t periods = 0;
    const std::vector<double> matrix = searchReturnMatrix(search, periods);

    // The overfitting probability: only over a set of configurations fixed in advance.
    std::optional<stats::OverfittingInput> overfittingIn;
    if (plan.adapts()) {
        luck.overfittingSkipped = "an adaptive search picks its trials from how earlier ones did";
    } else if (n < 30) {
        luck.overfittingSkipped = "the search has fewer than 30 trials";
    } else {
        stats::OverfittingInput& in = overfittingIn.emplace();
        in.returns = matrix;
        in.configurations = n;
        in.periods = periods;
        in.fitness = fitness;
        in.periodsPerYear = ppy;
        in.cancelled = control.cancelled;
    }

    // The reality check against the benchmark.
    std::vector<double> bench;
    std::optional<stats::RealityCheckInput> realityIn;
    if (!benchmark) {
        luck.realityCheckSkipped = "no benchmark is set";
    } else {
        for (const auto& r : search.runs)
            if (static_cast<int64_t>(r.benchmark.size()) == periods) {
                bench = r.benchmark;
                break;
            }
        if (bench.empty() || n == 0) {
            luck.realityCheckSkipped = "the benchmark has no prices over the searched days";
        } else {
            stats::RealityCheckInput& in = realityIn.emplace();
            in.returns = matrix;
            in.trials = n;
            in.periods = periods;
            in.benchmark = bench;
            in.benchmarkSecurity = *benchmark;
            in.periodsPerYear = ppy;
            in.seed = seed;
            in.cancelled = control.cancelled;
        }
    }

    // The Deflated Sharpe over every try.
    std::vector<double> sharpes;
    for (const auto& r : search.runs)
        if (r.periodSharpe) sharpes.push_back(*r.periodSharpe);
    for (double s : priorSharpes)
        if (std::isfinite(s)) sharpes.push_back(s);
    luck.sharpeTrials = static_cast<int64_t>(sharpes.size());

    // The trials' correlation, the overfitting probability and the reality check depend on
    // nothing of each other: with threads to spare they are worked out side by side, on threads
    // kept for the process. Beside the reality check's thread, the overfitting probability's
    // splits and the correlations' pairs share the rest of the threads half and half.
    const bool beside = threads > 1;
    const int64_t spare = std::max<int64_t>(1, threads - static_cast<int64_t>(realityIn.has_value()));
    const int64_t overfittingThreads = beside && overfittingIn ? std::max<int64_t>(1, spare / 2) : 0;
    if (overfittingIn) overfittingIn->threads = std::max<int64_t>(1, overfittingThreads);
    std::optional<stats::OverfittingOutcome> overfitting;
    std::optional<stats::RealityCheckOutcome> reality;
    std::vector<std::function<void()>> parts;
    parts.push_back([&] { luck.correlation = searchAverageCorrelation(search, beside ? std::max<int64_t>(1, spare - overfittingThreads) : 1); });
    if (overfittingIn) parts.push_back([&] { overfitting = stats::backtestOverfitting(*overfittingIn); });
    if (realityIn) parts.push_back([&] { reality = stats::realityCheck(*realityIn); });
    {
        // A failure is the one the first part to fail met, as one thread taking them in order would.
        std::vector<std::exception_ptr> failures(parts.size());
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t k = next++; k < parts.size(); k = next++) {
                try {
                    parts[k]();
                } catch (...) {
                    failures[k] = std::current_exception();
                }
            }
        };
        sim::runOnThreads(beside ? parts.size() : 1, work, failures);
    }
    if (!best) {
        luck.deflatedSharpeSkipped = "no trial has a fitness";
    } else {
        stats::DeflatedSharpeInput in;
        in.returns = search.runs[static_cast<size_t>(*best)].returns;
        in.trials = n + priorTrials;
        in.trialSharpes = sharpes;
        if (luck.correlation) in.averageCorrelation = luck.correlation->average;
        auto d = stats::deflatedSharpe(in);
        if (d.value) luck.deflatedSharpe = d.value;
        else luck.deflatedSharpeSkipped = d.skipped;
    }
    control.check();
    control.report(core::RunPhase::statistics, 1, 3);

    if (overfitting) {
        auto& o = *overfitting;
        if (o.cancelled) throw sim::SimCancelled();
        if (o.value) luck.overfitting = o.value;
        else luck.overfittingSkipped = o.skipped;
    }
    control.check();
    control.report(core::RunPhase::statistics, 2, 3);

    if (reality) {
        auto& rc = *reality;
        if (rc.cancelled) throw sim::SimCancelled();
        if (rc.value) luck.realityCheck = rc.value;
        else luck.realityCheckSkipped = rc.skipped;
    }
    control.check();
    control.report(core::RunPhase::statistics, 3, 3);
    return luck;
}

std::optional<core::RealityCheck::Benchmark> searchBenchmark(const core::RunSettings& settings,
                                                             const data::OpenStore& open) {
    if (!settings.benchmark) return std::nullopt;
    core::RealityCheck::Benchmark b{*settings.benchmark, std::nullopt};
    const auto& store = *open.store();
    const auto index = store.indexOf(*settings.benchmark);
    if (!index) return b;
    data::DayNumber last = open.through();
    if (settings.end) last = std::min(last, data::dayNumber(*settings.end));
    if (const auto& t = store.security(*index).tickerAsOf(last); !t.empty()) b.ticker = t;
    return b;
}

namespace {

core::SearchSummary searchWith(const core::SearchParams& p, const std::shared_ptr<const data::OpenStore>& open,
                               const sim::SimControl& control, const PriorTries* given);

}  // namespace

core::SearchSummary searchJob(const core::SearchParams& p, const std::shared_ptr<const data::OpenStore>& open,
                              const sim::SimControl& control) {
    return searchWith(p, open, control, nullptr);
}

core::SearchSummary searchJob(const core::SearchParams& p, const std::shared_ptr<const data::OpenStore>& open,
                              const sim::SimControl& control, const PriorTries& prior) {
    return searchWith(p, open, control, &prior);
}

namespace {

core::SearchSummary searchWith(const core::SearchParams& p, const std::shared_ptr<const data::OpenStore>& open,
                               const sim::SimControl& control, const PriorTries* given) {
    if (!open) throw sim::SimError("NO_DATA", "No data is open: open a data store first.");
    // The trials' threads start while the script is analysed.
    sim::WorkPool::shared().prepare(static_cast<size_t>(studyThreads(p.threads) - 1));
    studyRefuseUnsupported(p);
    sim::validateSettings(p.run);
    const std::unique_ptr<StudySubject> subjectPtr = studyMakeSubject(p, open);
    const StudySubject& subject = *subjectPtr;
    const SearchPlan plan = studyPlan(p, subject);
    studyPrepareOutDir(p.outDir);
    control.check();

    // The earlier tries of this script on this data, counted into the Deflated Sharpe.
    int64_t priorTrials = 0;
    std::vector<double> priorSharpes;
    std::optional<TriesTally> tally;
    if (given) {
        priorTrials = given->count;
        priorSharpes = given->sharpes;
    } else if (p.tries) {
        try {
            TriesLog log(p.tries->log);
            tally = log.tally(p.tries->script, p.tries->data, p.tries->head, studyDataFilter(*open));
        } catch (const TriesError& e) {
            throw sim::SimError("BAD_REQUEST", e.what());
        }
    }

    const std::string configHash = studyConfigHash(p, subject);
    control.report(core::RunPhase::trials, 0, plan.runCount());
    StudySearch search = runStudySearch(subject, plan, p.run, p.fitness, studyThreads(p.threads), control,
                                        [&control](int64_t done, int64_t total) { control.report(core::RunPhase::trials, done, total); });
    control.check();
    if (tally) {
        // A setting tried before that the search ran again is one of its own trials, counted once.
        std::set<std::string> own;
        const std::string scriptHash = subject.scriptHash();
        for (const auto& t : search.outcome.trials) own.insert(triesSettingKey(scriptHash, t.setting.params));
        for (const auto& t : tally->tries) {
            if (own.count(t.key)) continue;
            ++priorTrials;
            if (auto s = t.periodSharpe(); s && std::isfinite(*s)) priorSharpes.push_back(*s);
        }
    }
    control.report(core::RunPhase::statistics, 0, 3);
    const uint64_t seed = std::stoull(configHash.substr(0, 16), nullptr, 16);

    // The study folder, its manifest last.
    const fs::path out(p.outDir);
    core::Json spec = studySpecHead(plan, p.fitness, subject);
    spec["prior_trials"] = priorTrials;
    if (priorTrials > 0) spec["prior_sharpes"] = priorSharpes;
    spec["n_trials"] = static_cast<int64_t>(search.outcome.trials.size());
    if (subject.isPortfolio()) spec["portfolio"] = portfolioStudySpec(subject.portfolio());
    if (auto signals = studySignalsSpec(subject, p.outDir)) spec["signals"] = std::move(*signals);
    if (plan.leftOut() > 0) spec["left_out"] = plan.leftOut();
    if (plan.adapts()) {
        core::Json gens = core::Json::array();
        for (const auto& g : search.outcome.generations) {
            core::Json j = core::Json::object();
            j["generation"] = g.generation;
            j["trials"] = g.trials;
            if (g.bestTrial) j["best_trial"] = *g.bestTrial;
            if (g.bestFitness && std::isfinite(*g.bestFitness)) j["best_fitness"] = *g.bestFitness;
            gens.push_back(std::move(j));
        }
        spec["generations"] = std::move(gens);
        spec["first_generation"] = search.outcome.firstGeneration;
        if (search.outcome.stopped)
            spec["stopped"] = *search.outcome.stopped == SearchStop::budget    ? "budget"
                              : *search.outcome.stopped == SearchStop::stalled ? "stalled"
                                                                                : "exhausted";
    }
    control.check();
    std::vector<std::string> files = {"search.json", "luck.json", "config.json"};
    std::optional<core::Luck> luck;
    try {
        // Written privately and put in place whole, so a second writer into the same folder can't
        // mix its files with these; the manifest comes last, once the folder is ours. The folder
        // is nobody's until then, so its files are flushed together just before it is placed, and
        // the files that don't depend on the statistics go out while those are computed.
        core::StagedFolder staged(out);
        const fs::path& at = staged.path();
        core::PendingSyncs later;
        auto writeTrials = [&] {
            core::writeFileAtomically(at / "search.json", core::dumpCompact(spec) + "\n", &later);
            core::writeFileAtomically(at / "config.json", studyConfigText(p.run, subject), &later);
            studyWriteScripts(at, subject, &files, &later);
            core::writeFileAtomically(at / "trials.csv", trialsTable(plan, search.outcome), &later);
            files.push_back("trials.csv");
        };
        const int64_t threads = studyThreads(p.threads);
        auto computeLuck = [&] {
            luck = searchLuck(plan, search, p.fitness, priorTrials, priorSharpes, searchBenchmark(p.run, *open), seed, control, threads);
        };
        auto writeLuck = [&](core::PendingSyncs* syncs) {
            core::writeFileAtomically(at / "luck.json", core::dumpCompact(luck->toJson()) + "\n", syncs);
        };
        if (threads > 1) {
            // With threads to spare, those files are written and flushed on a thread of the pool
            // while the statistics are worked out; a failure to write them is reported first, as
            // one after the other would.
            std::exception_ptr writeFailed, luckFailed;
            std::atomic<int> next{0};
            sim::WorkPool::shared().share(1, [&] {
                for (int k = next++; k < 2; k = next++) {
                    if (k == 0) {
                        // luck.json is flushed as soon as it is written, its flush overlapping theirs.
                        try {
                            computeLuck();
                            core::PendingSyncs luckSyncs;
                            writeLuck(&luckSyncs);
                            luckSyncs.sync();
                        } catch (...) {
                            luckFailed = std::current_exception();
                        }
                    } else {
                        try {
                            writeTrials();
                            later.sync();
                        } catch (...) {
                            writeFailed = std::current_exception();
                        }
                    }
                }
            });
            if (writeFailed) std::rethrow_exception(writeFailed);
            if (luckFailed) std::rethrow_exception(luckFailed);
        } else {
            writeTrials();
            computeLuck();
            writeLuck(&later);
            later.sync();
        }
        control.check();
        const std::string manifest = studyManifestText("search", configHash, *open, subject, at);
        sim::placeStagedFolder(staged, p.outDir, "search",
                               [&](const fs::path& placed) { core::writeFileAtomically(placed / "manifest.json", manifest); });
        files.push_back("manifest.json");
    } catch (const std::system_error& e) {
        throw sim::SimError("ENGINE_ERROR", "The study folder " + p.outDir + " could not be written: " + e.what());
    }

    if (p.tries) {
        // The study is complete whether or not the log takes it; a log that fails is reported
        // on the engine's error stream and the application's own "tries.add" records it later.
        try {
            TriesLog(p.tries->log).add(p.tries->script, p.tries->data, {p.outDir}, false, p.tries->head);
        } catch (const std::exception& e) {
            std::cerr << "tries log " << p.tries->log << ": " << e.what() << "\n";
        }
    }

    core::SearchSummary s;
    s.outDir = p.outDir;
    s.trials = static_cast<int64_t>(search.outcome.trials.size());
    if (luck->bestTrial) {
        const auto b = static_cast<size_t>(*luck->bestTrial);
        core::SearchSummary::Best best;
        best.trial = *luck->bestTrial;
        best.params = subject.values(search.outcome.trials[b].setting.params);
        best.fitness = search.outcome.trials[b].result.fitness;
        best.metrics = search.runs[b].metrics;
        s.best = std::move(best);
    }
    s.luck = std::move(*luck);
    s.files = std::move(files);
    return s;
}

}  // namespace

}  // namespace qm::engine::study
