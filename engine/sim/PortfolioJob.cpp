/*
 * Runs a portfolio of strategies and writes its run folder. The job checks the request, compiles
 * the strategies, simulates them together and hands the result, with a recipe of what was run, to
 * the folder writer. The writer merges the account, gathers warnings and settings, computes
 * figures for the whole and for each strategy, and writes the scripts along with the rest. Beside
 * them stand the sums for rebalancing sleeves, for a sleeve's yearly growth and for the
 * correlation between strategies. Per-strategy lists are matched by index throughout, so their
 * order must not change on the way.
 */
#include "engine/sim/PortfolioJob.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>

#include "core/csv/CSVWriter.h"
#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "core/records/PortfolioSpec.h"
#include "core/run/RunFolder.h"
#include "engine/serve/Version.h"
#include "engine/sim/PortfolioAssembly.h"
#include "engine/sim/PortfolioSim.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/ScriptWarnings.h"
#include "engine/stats/RunMetrics.h"

namespace qm::engine::sim {

namespace fs = std::filesystem;
using data::DayNumber;

namespace {

// Bands and trims are in parts per million: 50,000 is 5 %.
constexpr int64_t kPfMillion = 1'000'000;

// Spreads `total` over `parts` in proportion to them (each at most its part), remainders one micro
// at a time in index order.
std::vector<int64_t> pfSpread(const std::vector<int64_t>& parts, int64_t total) {
    std::vector<int64_t> out(parts.size(), 0);
    int64_t sum = 0;
    for (int64_t p : parts) sum += p;
    if (sum <= 0 || total <= 0) return out;
    // More than the sum can't be given without some part getting more than itself.
    total = std::min(total, sum);
    int64_t given = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        out[i] = portfolioScale(parts[i], total, sum);
        given += out[i];
    }
    // With shares rounded down, parts 5, 3 and 2 and a total of 4 first get 2, 1 and 0; the micro
    // left over goes to the first, making 3, 1 and 0.
    for (size_t i = 0; given < total && i < parts.size(); ++i)
        if (out[i] < parts[i]) {
            ++out[i];
            ++given;
        }
    return out;
}

}  // namespace

// Chains the day-to-day growth with flows taken out, then scales it to a year of 365.25 days.
// Absent for fewer than two rows, a span under one day, a day that starts from no positive equity,
// or growth that ends at zero or below.
std::optional<double> sleeveCagr(const std::vector<core::DailyRow>& daily, const std::vector<core::Money>& flows) {
    if (daily.size() < 2) return std::nullopt;
    double growth = 1;
    for (size_t t = 1; t < daily.size(); ++t) {
        const double before = static_cast<double>(daily[t - 1].equity.micros);
        if (!(before > 0)) return std::nullopt;
        const int64_t flow = t < flows.size() ? flows[t].micros : 0;
        // Taking the flow out of the day's closing equity keeps moved cash from counting as gain:
        // from 100 to 130 with 20 moved in is a growth of 1.10. Rows past the end of `flows` count
        // as having none.
        growth *= static_cast<double>(daily[t].equity.micros - flow) / before;
    }
    const int64_t days = data::dayNumber(daily.back().day) - data::dayNumber(daily.front().day);
    if (!(growth > 0) || days < 1) return std::nullopt;
    const double c = std::pow(growth, 365.25 / static_cast<double>(days)) - 1;
    return std::isfinite(c) ? std::optional<double>(c) : std::nullopt;
}

// Works out the cash to move between sleeves to bring them towards their weights and, with `sell`,
// the share of long holdings the donors should trim for what cash can't cover. Example with equal
// weights: equities 700 and 300 have targets of 500. If the first has only 50 of cash above its
// maintenance, 50 moves. The 150 still lacking, against a long value of 600, asks for a trim of
// 250,000 ppm.
SleeveMoves sleeveMoves(const std::vector<SleeveState>& sleeves, const std::vector<int64_t>& weights, int64_t band,
                        bool sell) {
    const size_t n = sleeves.size();
    SleeveMoves m{std::vector<int64_t>(n, 0), std::vector<int64_t>(n, 0)};
    int64_t w = 0, total = 0;
    // Inactive sleeves add neither weight nor equity, so the active ones share out only what they
    // hold themselves, and an inactive one gets no move.
    for (size_t i = 0; i < n; ++i)
        if (sleeves[i].active) {
            w += weights[i];
            total += sleeves[i].equity;
        }
    if (w <= 0 || total <= 0) return m;
    std::vector<int64_t> spare(n, 0), excess(n, 0), need(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const SleeveState& s = sleeves[i];
        if (!s.active) continue;
        const int64_t target = portfolioScale(total, weights[i], w);
        const int64_t diff = s.equity - target;
        // The band is a share of the sleeve's own target: 50,000 ppm of a target of 500 tolerates
        // 25 either way. A sleeve outside it is brought all the way to the target, not just to the
        // band's edge.
        const int64_t tolerance = band > 0 ? portfolioScale(target, band, kPfMillion) : 0;
        if (diff > 0 && diff > tolerance) {
            excess[i] = diff;
            // Only cash above the maintenance requirement can leave, and never more than the
            // excess. A sleeve short of that gives nothing here, but its excess can still lead to
            // a trim below.
            spare[i] = std::min(diff, std::max<int64_t>(0, s.cash - s.maintenance));
        } else if (diff < 0 && -diff > tolerance) {
            need[i] = -diff;
        }
    }
    int64_t spareSum = 0, needSum = 0;
    for (size_t i = 0; i < n; ++i) {
        spareSum += spare[i];
        needSum += need[i];
    }
    // The two sums can differ, as spare cash is limited and sleeves within the band take no part.
    // Moving the smaller one keeps what goes out equal to what comes in.
    const int64_t moved = std::min(spareSum, needSum);
    const auto out = pfSpread(spare, moved);
    const auto in = pfSpread(need, moved);
    for (size_t i = 0; i < n; ++i) m.cash[i] = in[i] - out[i];
    if (sell && needSum > moved) {
        // What the receivers still lack, asked of the donors' remaining excess in proportion.
        std::vector<int64_t> left(n, 0);
        // Only donors with long holdings can be asked, and none for more than the excess it has
        // left after its cash move. When these together fall short of the need, pfSpread asks for
        // just what there is.
        for (size_t i = 0; i < n; ++i)
            if (excess[i] > out[i] && sleeves[i].longValue > 0) left[i] = excess[i] - out[i];
        const auto asked = pfSpread(left, needSum - moved);
        for (size_t i = 0; i < n; ++i) {
            if (asked[i] <= 0) continue;
            // Rounded up, so that the trim covers the amount asked, and capped at the whole
            // holding. The product needs 128 bits: in 64 it would overflow once the amount passes
            // about 9.2 million units of currency.
            const __int128 ppm = (static_cast<__int128>(asked[i]) * kPfMillion + sleeves[i].longValue - 1) / sleeves[i].longValue;
            m.trimPpm[i] = static_cast<int64_t>(std::min<__int128>(ppm, kPfMillion));
        }
    }
    return m;
}

// Takes one row per day with one return per strategy, every row as long as the first. Gives the
// Pearson correlation of each pair; with fewer than two days the matrix keeps its full size but
// its cells are blank.
core::RunPortfolio::Correlation correlationOf(const std::vector<std::vector<double>>& returns, std::string basis) {
    core::RunPortfolio::Correlation c;
    c.basis = std::move(basis);
    c.returns = static_cast<int64_t>(returns.size());
    const size_t n = returns.empty() ? 0 : returns.front().size();
    c.matrix.assign(n, std::vector<std::optional<double>>(n));
    if (returns.size() < 2) return c;
    const double days = static_cast<double>(returns.size());
    std::vector<double> mean(n, 0), sd(n, 0);
    for (size_t i = 0; i < n; ++i) {
        for (const auto& r : returns) mean[i] += r[i];
        mean[i] /= days;
        // Neither this sum nor the covariance below is divided by the number of days, as that
        // would cancel out in their quotient.
        for (const auto& r : returns) sd[i] += (r[i] - mean[i]) * (r[i] - mean[i]);
        sd[i] = std::sqrt(sd[i]);
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            // A strategy whose returns never vary has no correlation with anything: its row and
            // column stay blank, the diagonal cell included.
            if (!(sd[i] > 0) || !(sd[j] > 0)) continue;
            double cov = 0;
            for (const auto& r : returns) cov += (r[i] - mean[i]) * (r[j] - mean[j]);
            // Rounding can push the quotient slightly past 1 or -1.
            const double v = std::clamp(cov / (sd[i] * sd[j]), -1.0, 1.0);
            if (std::isfinite(v)) c.matrix[i][j] = i == j ? 1.0 : v;
        }
    return c;
}

// Needs params.strategy.portfolio to be set. Bad requests end in a SimError, thrown before the
// simulation starts.
core::RunSummary portfolioRunJob(const core::RunParams& params, const std::shared_ptr<const data::OpenStore>& open,
                                 const SimControl& control) {
    const core::PortfolioRun& pf = *params.strategy.portfolio;
    if (params.threads && *params.threads < 0) throw SimError("BAD_REQUEST", "The run’s threads can’t be negative.");
    const core::RunSettings settings = params.config.run.value_or(core::RunSettings{});
    validateSettings(settings);
    const size_t n = pf.strategies.size();
    if (n < static_cast<size_t>(core::PortfolioSpec::minStrategies) || n > static_cast<size_t>(core::PortfolioSpec::maxStrategies))
        throw SimError("BAD_REQUEST", "A portfolio runs 2 to 8 strategies; this one has " + std::to_string(n) + ".");
    if (settings.transfers && !settings.transfers->empty())
        throw SimError("BAD_REQUEST", "A portfolio run takes no transfers: deposits and withdrawals need a single strategy.");

    // The strategies, compiled in order.
    control.report(core::RunPhase::evaluate, 0, 1);
    CompiledPortfolio compiled = compilePortfolio(pf);
    std::vector<core::RunWarning> warnings = std::move(compiled.warnings);
    const PortfolioSimInput input = compiled.input(pf);
    checkPortfolio(input, settings);
    // Comes after the checks, so a portfolio that is refused leaves the output folder as it was.
    prepareRunFolder(params.outDir);
    control.check();
    control.report(core::RunPhase::evaluate, 1, 1);

    SimControl simControl;
    simControl.cancelled = control.cancelled;
    simControl.progress = control.progress;
    // The thread count is settled once and used for both the simulation and the writing.
    simControl.threads = runThreads(params.threads);
    const PortfolioSimResult sim = simulatePortfolio(*open, input, settings, simControl);
    PortfolioFolderRecipe recipe;
    // The recipe only points to the portfolio and the compiled strategies, so both must outlive
    // the call that writes the folder.
    recipe.portfolio = &pf;
    recipe.compiled = &compiled;
    recipe.warnings = std::move(warnings);
    recipe.segments = input.weightSegments;
    SimControl writeControl = control;
    writeControl.threads = simControl.threads;
    return writePortfolioRunFolder(recipe, sim, settings, *open, params.outDir, writeControl);
}

// Expects at least one strategy, and results in the same order as the compiled ones. The recipe
// may bring its own descriptions and parameters, which then replace those of the results and the
// compiled strategies.
core::RunSummary writePortfolioRunFolder(const PortfolioFolderRecipe& recipe, const PortfolioSimResult& sim,
                                         const core::RunSettings& settings, const data::OpenStore& open,
                                         const std::string& outDir, const SimControl& control, bool staged) {
    const core::PortfolioRun& pf = *recipe.portfolio;
    const std::vector<CompiledPortfolio::Strategy>& st = recipe.compiled->strategies;
    const size_t n = st.size();
    const std::vector<core::PortfolioRun::WeightSegment>& segments = recipe.segments;
    const int64_t initial = settings.initialCashInForce().micros;
    const std::vector<SimResult>& res = sim.strategies;
    const std::vector<int64_t>& startCash = sim.startCash;
    const std::vector<int64_t>& movedIn = sim.movedIn;
    // The whole account, and every sleeve's rows tagged with its index and numbered afresh.
    PortfolioAssembly whole = assemblePortfolio(sim);
    core::RunFolder folder;
    folder.url = outDir;
    folder.daily = std::move(whole.daily);
    folder.orders = std::move(whole.orders);
    folder.fills = std::move(whole.fills);
    folder.events = std::move(whole.events);
    folder.trades = std::move(whole.trades);
    folder.symbols = std::move(whole.symbols);
    std::vector<core::Money> flows = std::move(whole.flows);
    std::vector<std::vector<core::Money>> values = std::move(whole.values);
    const std::vector<std::vector<int64_t>> sleeveFlows = std::move(whole.sleeveFlows);

    // Warnings (each once), assumptions (the first sleeve's, with every
    // sleeve's notes).
    folder.warnings = recipe.warnings;
    for (size_t i = 0; i < n; ++i) {
        for (const auto& w : scriptWarnings(st[i].analysis->check)) {
            core::RunWarning x = w;
            // The name in front tells apart the same script warning raised by two strategies.
            x.message = st[i].name + ": " + x.message;
            folder.warnings.push_back(std::move(x));
        }
        for (const auto& w : res[i].warnings)
            if (std::find(folder.warnings.begin(), folder.warnings.end(), w) == folder.warnings.end()) folder.warnings.push_back(w);
        if (!sim.shared && res[i].status.type == core::RunStatus::Kind::wipedOut && res[i].status.date)
            folder.warnings.push_back({"SLEEVE_WIPED_OUT", res[i].status.date, std::nullopt,
                                       st[i].name + "’s sleeve was wiped out: it stopped trading and its value stays at the last close"});
    }
    // Groups the warnings by code; within a code they keep the order in which they were added.
    std::stable_sort(folder.warnings.begin(), folder.warnings.end(),
                     [](const core::RunWarning& a, const core::RunWarning& b) { return a.code < b.code; });
    folder.assumptions = res[0].assumptions;
    for (size_t i = 1; i < n; ++i)
        for (const auto& note : res[i].assumptions.notes)
            if (std::find(folder.assumptions.notes.begin(), folder.assumptions.notes.end(), note) == folder.assumptions.notes.end())
                folder.assumptions.notes.push_back(note);
    if (res[0].benchmark) {
        folder.benchmark = res[0].benchmark;
        // A sleeve's benchmark starts from that sleeve's cash, so it is scaled up to the whole
        // account: with 40,000 of 100,000 in the first sleeve, a value of 50,000 becomes 125,000.
        if (!sim.shared)
            for (auto& p : *folder.benchmark) p.equity.micros = portfolioScale(p.equity.micros, initial, startCash[0]);
    }

    // "config.json": the portfolio as run, each strategy with its description.
    core::Json portfolioJson = core::Json::object();
    portfolioJson["mode"] = core::toJson(pf.mode);
    core::Json list = core::Json::array();
    for (size_t i = 0; i < n; ++i) {
        core::Json s = core::Json::object();
        s["strategy"] = recipe.descriptions ? (*recipe.descriptions)[i] : res[i].strategy;
        s["name"] = st[i].name;
        s["weight"] = st[i].weight;
        s["params"] = core::toJson(recipe.params ? (*recipe.params)[i] : st[i].values);
        list.push_back(std::move(s));
    }
    portfolioJson["strategies"] = std::move(list);
    if (pf.rebalance) portfolioJson["rebalance"] = pf.rebalance->toJson();
    if (!segments.empty()) portfolioJson["weight_segments"] = core::toJson(segments);
    folder.config.portfolio = core::JSONValue(portfolioJson);
    folder.config.run = settings;

    std::string scriptTexts;
    for (const auto& s : st) {
        scriptTexts += s.source;
        // The zero byte marks where each script ends: without it, the sources "ab" and "c" would
        // give the same text as "a" and "bc".
        scriptTexts.push_back('\0');
    }
    stampManifest(folder, open, scriptTexts);
    // With a salt, two runs of the same settings get different hashes. This has to wait until
    // folder.config is complete.
    if (!recipe.configSalt.empty())
        folder.manifest.configHash = core::sha256Hex(core::dumpCompact(folder.config.toJson()) + recipe.configSalt);

    // The whole account's figures, then each sleeve's.
    std::optional<std::string> summaryError;
    int64_t periodsPerYear = 1;
    double tradedValue = 0;
    for (const auto& r : res) {
        periodsPerYear = std::max(periodsPerYear, r.periodsPerYear);
        tradedValue += r.tradedValue;
    }
    control.report(core::RunPhase::write, 0, 2);
    summaryError = computeRunFigures(folder, flows, tradedValue, periodsPerYear, control.threads);
    core::RunPortfolio portfolio;
    portfolio.mode = pf.mode;
    portfolio.rebalance = pf.rebalance;
    std::vector<core::RunPortfolio::Summary::Row> rows;
    for (size_t i = 0; i < n; ++i) {
        core::RunPortfolio::Summary::Row row;
        row.strategy = static_cast<int64_t>(i);
        row.name = st[i].name;
        row.weight = st[i].weight;
        if (sim.shared) {
            // In shared cash the last row already holds what each strategy has made in total.
            row.pnl = sim.made.empty() ? 0 : sim.made.back()[i].micros;
        } else {
            const int64_t end = res[i].daily.empty() ? startCash[i] : res[i].daily.back().equity.micros;
            // Cash moved in by rebalancing isn't profit: a sleeve that starts with 50,000,
            // receives 10,000 and ends at 66,000 has made 6,000.
            row.pnl = end - startCash[i] - movedIn[i];
        }
        row.trades = static_cast<int64_t>(res[i].trades.size());
        // Trades still open count in `trades` but not in `closed`.
        for (const auto& t : res[i].trades)
            if (t.exit) ++row.closed;
        // A strategy of a shared account is measured against the account's rows; it has no CAGR of
        // its own.
        const std::vector<core::DailyRow>& ownDaily = sim.shared ? folder.daily : res[i].daily;
        if (!ownDaily.empty()) {
            stats::RunMetricsInput in;
            in.daily = ownDaily;
            in.trades = res[i].trades;
            // Flows are matched to rows by position, so they are passed on only when there is one
            // for each row.
            if (!sim.shared && res[i].flows.size() == res[i].daily.size()) in.flows = res[i].flows;
            in.tradedValue = res[i].tradedValue;
            in.periodsPerYear = res[i].periodsPerYear;
            // When the figures can't be computed only the win rate stays blank; the folder is
            // still written.
            try {
                row.winRate = stats::runMetrics(in).winRate;
            } catch (const std::exception&) {
            }
            if (!sim.shared) row.cagr = sleeveCagr(res[i].daily, res[i].flows);
        }
        // The same figures are kept twice: here for the folder's portfolio, and in `rows` for the
        // summary's "by_strategy". The row is moved away last, as this copy reads from it.
        core::RunPortfolio::Strategy s;
        s.index = row.strategy;
        s.name = st[i].name;
        s.weight = row.weight;
        s.params = recipe.params ? (*recipe.params)[i] : st[i].values;
        s.pnl = core::Money{row.pnl};
        s.trades = row.trades;
        s.closed = row.closed;
        s.winRate = row.winRate;
        s.cagr = row.cagr;
        portfolio.strategies.push_back(std::move(s));
        rows.push_back(std::move(row));
    }
    // Each sleeve's daily returns, leaving out the cash moved in or out that day; in shared cash,
    // each strategy's daily P&L over the account's equity the day before.
    std::vector<std::vector<double>> returns;
    for (size_t t = 1; sim.shared && t < values.size(); ++t) {
        const double before = static_cast<double>(folder.daily[t - 1].equity.micros);
        // A day after one without positive equity has no base to measure against and is left out
        // for all strategies.
        if (!(before > 0)) continue;
        std::vector<double> r(n);
        for (size_t i = 0; i < n; ++i) r[i] = static_cast<double>(values[t][i].micros - values[t - 1][i].micros) / before;
        returns.push_back(std::move(r));
    }
    for (size_t t = 1; !sim.shared && t < values.size(); ++t) {
        std::vector<double> r(n);
        bool ok = true;
        for (size_t i = 0; i < n && ok; ++i) {
            const double before = static_cast<double>(values[t - 1][i].micros);
            // One sleeve without a positive value the day before drops the day for every sleeve,
            // so that each row kept has a return for all of them, as correlationOf needs.
            if (!(before > 0)) ok = false;
            else r[i] = static_cast<double>(values[t][i].micros - sleeveFlows[t][i]) / before - 1;
        }
        if (ok) returns.push_back(std::move(r));
    }
    portfolio.correlation = correlationOf(returns, sim.shared ? "pnl_over_equity" : "sleeve_returns");
    // Moved only now, since the returns above were read from it.
    portfolio.values = std::move(values);
    folder.portfolio = std::move(portfolio);

    std::optional<core::Json> summaryJson;
    // Without metrics there is no summary to write, and the strategies' rows go only into the
    // portfolio part.
    if (folder.metrics) {
        summaryJson = folder.metrics->toJson();
        (*summaryJson)["by_strategy"] = core::toJson(rows);
    }

    // The portfolio as run and its scripts, then the rest of the folder ("manifest.json" last).
    control.report(core::RunPhase::write, 1, 2);
    // The last chance in this method to stop before the files are written.
    control.check();
    std::vector<std::string> scriptFiles;
    // Writes into the folder it is handed, which needn't be outDir. The list is cleared first, so
    // calling it again doesn't name a script twice.
    auto writeScripts = [&](const fs::path& out) {
        scriptFiles.clear();
        core::PortfolioSpec spec;
        spec.mode = pf.mode;
        spec.rebalance = pf.rebalance;
        fs::create_directories(out / "scripts");
        for (size_t i = 0; i < n; ++i) {
            // Named by index, so strategies with the same name don't overwrite each other's
            // script.
            const std::string name = "scripts/" + std::to_string(i) + ".qlm";
            core::writeFileAtomically(out / name, st[i].source);
            scriptFiles.push_back(name);
            core::PortfolioSpec::Strategy ps;
            ps.script = name;
            // Unless the recipe brings parameters, "portfolio.json" keeps them as the portfolio
            // gave them, while "config.json" has the compiled strategies' values. The name below
            // is likewise the one given.
            ps.params = recipe.params ? (*recipe.params)[i] : pf.strategies[i].params;
            ps.weight = st[i].weight;
            ps.name = pf.strategies[i].name;
            spec.strategies.push_back(std::move(ps));
        }
        core::writeFileAtomically(out / "portfolio.json", spec.encoded());
    };
    folder.manifest = writeRunFolder(folder, outDir, summaryJson, writeScripts, staged);
    control.report(core::RunPhase::write, 2, 2);

    const core::RunStatus status = sim.status;
    // Added after the folder is written, because writeScripts clears the list whenever it runs.
    scriptFiles.insert(scriptFiles.begin(), {"portfolio.json", "correlation.json", "strategies.csv"});
    return runSummaryOf(folder, outDir, status, summaryError, scriptFiles);
}

}  // namespace qm::engine::sim
