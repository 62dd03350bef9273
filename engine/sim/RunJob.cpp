/*
 * Runs a strategy script against an open store and leaves a finished run folder behind. runJob
 * checks the request, analyses the script, settles its param values, compiles the plan and
 * simulates; portfolio and signals requests go to their own jobs. runFolderOf then moves the
 * result's tables into a RunFolder, which finishRun stamps, has written together with its figures,
 * and sums up in the reply. Stamping comes first because the replays are seeded from the
 * configuration's hash. Files are built in a private staged folder that takes the requested name
 * only near the end.
 */
#include "engine/sim/RunJob.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <thread>

#include "core/csv/CSVWriter.h"
#include "core/io/Files.h"
#include "core/io/StagedFolder.h"
#include "core/io/Sha256.h"
#include "core/run/RunFolder.h"
#include "engine/data/MappedFile.h"
#include "engine/lang/NumberText.h"
#include "engine/serve/Version.h"
#include "engine/sim/PortfolioJob.h"
#include "engine/sim/ScriptWarnings.h"
#include "engine/sim/SignalsRun.h"
#include "engine/stats/RunMetrics.h"

namespace qm::engine::sim {

namespace fs = std::filesystem;

namespace {

std::string runNumberText(double v) { return lang::formatNumber(v); }

}  // namespace

// The param values the run uses: declared ones from the request or their defaults, with warnings
// for names the script doesn't declare, values outside the declared range and fractions of whole
// params (rounded half away from zero).
std::map<std::string, double> scriptParamValues(const lang::Analysis& a, const std::map<std::string, double>& given,
                                        std::vector<core::RunWarning>& warnings) {
    std::map<std::string, double> values;
    for (const auto& [name, raw] : given) {
        // This comes before the lookup, so a NaN or infinity is refused even for a name the script
        // doesn't declare.
        if (!std::isfinite(raw)) throw SimError("BAD_REQUEST", "The param `" + name + "` has no finite value.");
        auto it = a.paramIndex.find(name);
        if (it == a.paramIndex.end()) {
            // The trailing name and raw value are what requestedParams() reads back later; the
            // message text alone would not let it restore the request.
            warnings.push_back({std::string(core::RunWarning::paramUndeclared), std::nullopt, std::nullopt,
                                "the script declares no param `" + name + "`: its value " + runNumberText(raw) + " is ignored",
                                name, raw});
            continue;
        }
        const lang::ParamDecl& d = a.params[static_cast<size_t>(it->second)];
        double v = raw;
        if (d.whole && std::floor(v) != v) {
            const double r = std::round(v);
            warnings.push_back({std::string(core::RunWarning::paramRounded), std::nullopt, std::nullopt,
                                "the param `" + name + "` takes whole values: " + runNumberText(v) + " runs as " + runNumberText(r),
                                name, v});
            v = r;
        }
        // The range is tested after rounding: a whole param with an upper bound of 10 given 10.4
        // runs as 10 and gets no range warning. The value is not clamped, and since it is stored
        // as given this warning needs no name and value fields.
        if (v < d.lo || v > d.hi)
            warnings.push_back({"PARAM_OUTSIDE_RANGE", std::nullopt, std::nullopt,
                                "the param `" + name + "` is " + runNumberText(v) + ", outside its range " +
                                    runNumberText(d.lo) + ".." + runNumberText(d.hi) + ": it runs as given"});
        values[name] = v;
    }
    // Defaults fill only the names still absent, and they skip the rounding and range checks
    // above.
    for (const auto& d : a.params)
        if (!values.count(d.name)) values[d.name] = d.def;
    return values;
}

// Accepts a missing folder (its parents made) or an empty one; refuses anything else. The folder
// itself is made only when the finished job is put in place, written first beside it under a
// longer hidden name: both must be possible before the job starts.
void prepareOutFolder(const std::string& path, std::string_view what) {
    if (path.empty()) throw SimError("BAD_REQUEST", "The " + std::string(what) + " has no output folder (out_dir).");
    std::error_code ec;
    const fs::path p(path);
    if (fs::exists(p, ec)) {
        if (!fs::is_directory(p, ec)) throw SimError("BAD_REQUEST", "The output folder " + path + " is a file.");
        if (!fs::is_empty(p, ec)) throw SimError("BAD_REQUEST", "The output folder " + path + " is not empty.");
        return;
    }
    const fs::path parent = p.lexically_normal().parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    // A bare name such as "out" has an empty parent, so the current directory is the one tested.
    const char* in = parent.empty() ? "." : parent.c_str();
    // Making an entry in a directory takes both write and search permission on it. errno is read
    // at once, before another call can change it.
    if (!ec && ::access(in, W_OK | X_OK) != 0) ec = std::error_code(errno, std::generic_category());
    if (!ec) {
        // pathconf gives -1 when there is no limit or it can't tell, and the length test is then
        // skipped. Otherwise the staging name is measured, as it is the longer of the two names
        // the job needs.
        const long most = ::pathconf(in, _PC_NAME_MAX);
        if (most > 0 && static_cast<long>(core::stagingPathFor(p).filename().string().size()) > most)
            ec = std::make_error_code(std::errc::filename_too_long);
    }
    if (ec) throw SimError("BAD_REQUEST", "The output folder " + path + " can’t be made: " + ec.message() + ".");
}

void prepareRunFolder(const std::string& path) { prepareOutFolder(path, "run"); }

std::string folderTakenSentence(const std::string& path, const std::string& what) {
    return "The output folder " + path + " was taken by another writer while this " + what +
           " was written: it holds other files now, so this " + what + "’s files were not put there.";
}

void placeStagedFolder(core::StagedFolder& staged, const std::string& path, const std::string& what,
                       const std::function<void(const fs::path&)>& last) {
    // Nothing read from a store file that was cut short under the engine may count as done.
    data::MappedFile::refuseIfDamaged();
    if (!staged.place()) throw SimError("BAD_REQUEST", folderTakenSentence(path, what));
    if (!last) return;
    try {
        // Damage may come to light after the first check, so it is looked for again just before
        // the folder is marked complete. Inside the try, a refusal here also removes the placed
        // folder.
        data::MappedFile::refuseIfDamaged();
        last(staged.target());
    } catch (...) {
        // A folder left here without its completing file would look like a result, and
        // prepareOutFolder() would refuse the same path on the next try because it isn't empty.
        staged.discardPlaced();
        throw;
    }
}

std::map<std::string, double> requestedParams(const std::map<std::string, double>& used,
                                              const std::vector<core::RunWarning>& warnings) {
    // Starts from the values that ran, so defaults the request never named are included too;
    // asking for a default explicitly gives the same run.
    std::map<std::string, double> asked = used;
    for (const auto& w : warnings) {
        if (!w.param || !w.value) continue;
        if (w.code == core::RunWarning::paramUndeclared) {
            if (!used.count(*w.param)) asked[*w.param] = *w.value;
        } else if (w.code == core::RunWarning::paramRounded) {
            // Only a fraction that rounds to the value the run used stands for it.
            auto it = asked.find(*w.param);
            // A warning of 2.5 replaces a used value of 3, since 2.5 rounds to 3. Had the run used
            // 4, the warning would not belong to that value and 4 would stay.
            if (it != asked.end() && std::round(*w.value) == it->second) it->second = *w.value;
        }
    }
    return asked;
}

core::RunSummary runJob(const core::RunParams& params, const std::shared_ptr<const data::OpenStore>& open,
                        const SimControl& control) {
    if (!open) throw SimError("NO_DATA", "No data is open: open a data store first.");
    // A portfolio wins over signals when both are set. Both branches leave before the source,
    // thread and settings checks below, which cover only the single-script run.
    if (params.strategy.portfolio) return portfolioRunJob(params, open, control);
    if (params.strategy.signals) return runSignalsJob(params, open, control);
    if (!params.strategy.source) throw SimError("BAD_REQUEST", "The run names no script source.");
    if (params.threads && *params.threads < 0) throw SimError("BAD_REQUEST", "The run’s threads can’t be negative.");
    const std::string& source = *params.strategy.source;
    const core::RunSettings settings = params.config.run.value_or(core::RunSettings{});
    validateSettings(settings);

    control.report(core::RunPhase::evaluate, 0, 1);
    lang::Analysis analysis = lang::analyse(source);
    const auto errors = analysis.check.errors();
    if (!errors.empty()) {
        core::Json diags = core::Json::array();
        for (const auto& e : errors) diags.push_back(e.toJson());
        // The reply's sentence is the first error's message, while the details carry the
        // diagnostics of every error.
        throw SimDetailedError("SCRIPT_ERROR", errors.front().message, core::Json{{"diagnostics", diags}});
    }
    // A script that states no kind passes here and runs as a strategy.
    if (analysis.script.kind && *analysis.script.kind != "strategy")
        throw SimError("BAD_REQUEST", "The script is a scan: only strategies can be run.");
    std::vector<core::RunWarning> paramWarnings;
    const auto values = scriptParamValues(analysis, params.strategy.params.value_or(std::map<std::string, double>{}), paramWarnings);
    std::optional<lang::Plan> plan;
    try {
        plan = lang::Plan::compile(analysis, values);
    } catch (const lang::PlanError& e) {
        throw SimError("SCRIPT_ERROR", e.what());
    }
    // Done after the script has compiled, so a refused script leaves no new parent directories,
    // and before the simulation, so an unusable folder fails before the long work.
    prepareRunFolder(params.outDir);
    control.check();

    // The caller's control is const, so a copy takes this run's thread count and line statistics
    // setting. The same copy goes to finishRun(), which gives the replays that thread count.
    SimControl simControl = control;
    simControl.threads = runThreads(params.threads);
    simControl.lineStats = params.lineStats.value_or(false);
    SimResult r = simulate(*open, analysis, *plan, settings, simControl);
    control.check();

    // Script warnings go in ahead of the param warnings, and runFolderOf() keeps that order among
    // warnings with the same code.
    std::vector<core::RunWarning> earlier = scriptWarnings(analysis.check);
    for (auto& w : paramWarnings) earlier.push_back(std::move(w));
    core::RunFolder folder = runFolderOf(r, params.outDir, settings, std::move(earlier));
    folder.script = source;
    folder.params = plan->params();
    // The strategy has to be in the config before finishRun(), because the hash taken there covers
    // the whole config. runFolderOf() leaves `r.strategy` and `r.lines` in place, so they can
    // still be read here.
    folder.config.strategy = core::JSONValue(r.strategy);
    folder.lines = std::move(r.lines);
    return finishRun(folder, r, *open, source, params.outDir, simControl, {"script.qlm", "params.json"});
}

int runThreads(const std::optional<int64_t>& asked) {
    // An asked value of 0 falls through to the automatic choice, and 100 is cut to 64.
    if (asked && *asked > 0) return static_cast<int>(std::min<int64_t>(*asked, 64));
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1. A
    // machine reporting 16 gets 8.
    return std::max(1, static_cast<int>(std::min(8u, std::thread::hardware_concurrency())));
}

// Moves the tables out of `r`, so they must be read from the folder afterwards. The flows, traded
// value, periods per year and status stay in `r` for finishRun().
core::RunFolder runFolderOf(SimResult& r, const std::string& outDir, const core::RunSettings& settings,
                            std::vector<core::RunWarning> earlier) {
    core::RunFolder folder;
    folder.url = outDir;
    folder.daily = std::move(r.daily);
    folder.fills = std::move(r.fills);
    folder.trades = std::move(r.trades);
    folder.orders = std::move(r.orders);
    folder.events = std::move(r.events);
    folder.warnings = std::move(earlier);
    for (auto& w : r.warnings) folder.warnings.push_back(std::move(w));
    // The sort has to be stable: it compares codes only, and equal codes must keep the earlier
    // warnings ahead of the run's own.
    std::stable_sort(folder.warnings.begin(), folder.warnings.end(),
                     [](const core::RunWarning& a, const core::RunWarning& b) { return a.code < b.code; });
    folder.assumptions = std::move(r.assumptions);
    folder.config.run = settings;
    folder.symbols = std::move(r.symbols);
    folder.benchmark = std::move(r.benchmark);
    return folder;
}

core::RunSummary finishRun(core::RunFolder& folder, const SimResult& r, const data::OpenStore& open,
                           const std::optional<std::string>& scriptTexts, const std::string& outDir,
                           const SimControl& control, const std::vector<std::string>& extraFiles) {
    stampManifest(folder, open, scriptTexts);
    std::optional<std::string> summaryError;
    if (!folder.daily.empty()) control.report(core::RunPhase::write, 0, 2);
    control.report(core::RunPhase::write, 1, 2);
    control.check();
    // The figures are worked out while the tables are encoded; only the JSON files written after
    // the tables hold them. The replays take helpers of their own, each replaying a piece as soon
    // as this thread has drawn it: on a short run the tables are soon done and the replays are
    // most of the figures' time (the figures don't depend on the threads).
    auto figures = [&] {
        // A failure in the figures is kept as text rather than thrown, so the run is still written
        // and the reply says why they are lacking. With no daily rows there is neither a figure
        // nor an error.
        if (!folder.daily.empty())
            summaryError = computeRunFigures(folder, r.flows, r.tradedValue, r.periodsPerYear, control.threads);
    };
    // `folder` is passed by reference, so the metrics and replays that `figures` stores in it
    // during the call are seen by the files written later. The manifest returned replaces the one
    // stamped above, as it also holds the files' stamps.
    folder.manifest = writeRunFolder(folder, outDir, std::nullopt, {}, true, figures);
    control.report(core::RunPhase::write, 2, 2);
    return runSummaryOf(folder, outDir, r.status, summaryError, extraFiles);
}

void stampManifest(core::RunFolder& folder, const data::OpenStore& open, const std::optional<std::string>& scriptTexts) {
    core::RunManifest& m = folder.manifest;
    m.engineVersion = engineVersion();
    m.protocolVersion = kProtocolMax;
    m.languageVersion = kLanguageMax;
    // A config change after this point would leave the hash describing other settings than the
    // folder holds, and the replay seed is taken from it as well.
    m.configHash = core::sha256Hex(core::dumpCompact(folder.config.toJson()));
    m.dataFingerprint = open.store()->fingerprint();
    if (scriptTexts) m.scriptHash = core::sha256Hex(*scriptTexts);
    m.lockbox = open.stamp();
    // A store that reports 0 leaves the field unset instead of recording a bar length of 0.
    if (open.store()->barMinutes() > 0) m.barMinutes = open.store()->barMinutes();
}

std::optional<std::string> computeRunFigures(core::RunFolder& folder, const std::vector<core::Money>& flows,
                                             double tradedValue, int64_t periodsPerYear, int threads) {
    if (folder.daily.empty()) return std::nullopt;
    stats::RunMetricsInput in;
    in.daily = folder.daily;
    in.trades = folder.trades;
    in.flows = flows;
    in.tradedValue = tradedValue;
    in.periodsPerYear = periodsPerYear;
    if (folder.benchmark) in.benchmark = *folder.benchmark;
    try {
        folder.metrics = stats::runMetrics(in);
        // Sixteen hex digits are 64 bits, the most that fits the seed. Equal configurations
        // therefore get equal seeds, and their replays can be repeated.
        const uint64_t seed = std::stoull(folder.manifest.configHash.substr(0, 16), nullptr, 16);
        folder.monteCarlo = stats::runBootstrap(in, seed, threads);
    } catch (const std::exception& e) {
        // Both are cleared even when only the replays failed, so a folder never holds metrics
        // without the replays beside an error. runSummaryOf() then lists neither "summary.json"
        // nor "bootstrap.json".
        folder.metrics.reset();
        folder.monteCarlo.reset();
        return std::string(e.what());
    }
    return std::nullopt;
}

core::RunManifest writeRunFolder(const core::RunFolder& folder, const std::string& outDir,
                                 const std::optional<core::Json>& summaryJson,
                                 const std::function<void(const fs::path&)>& first, bool staging,
                                 const std::function<void()>& alongside) {
    try {
        // Here the caller's folder is already private, so nothing is staged or renamed.
        // `alongside` runs to its end before the write, whereas the staged path hands it to
        // writeFiles() to run during the tables.
        if (!staging) {
            if (first) first(outDir);
            if (alongside) alongside();
            return folder.write(outDir, summaryJson);
        }
        core::StagedFolder staged(outDir);
        if (first) first(staged.path());
        // The folder is private until it is placed: its files are flushed together just before.
        // The manifest, which marks the folder whole, is flushed with them under a hidden name and
        // takes its own only once the folder is in place.
        core::PendingSyncs later;
        const auto written = folder.writeFiles(staged.path(), summaryJson, &later, alongside);
        // The manifest records the stamps of the files in `written`, so it can only be made once
        // they exist.
        const core::RunManifest manifest = folder.stampedManifest(staged.path(), written);
        const std::string hidden =
            core::writeHiddenFile(staged.path(), "manifest.json", core::RunFolder::manifestBytes(manifest), later);
        // The flush must come before the folder is placed: after a power loss the final name could
        // otherwise show files whose contents never reached the disk.
        later.sync();
        // Naming the manifest is passed as the last step, so if it fails, the folder that was just
        // placed is taken away again.
        placeStagedFolder(staged, outDir, "run", [&](const fs::path& placed) { core::nameHiddenFile(placed, hidden, "manifest.json"); });
        return manifest;
    } catch (const core::CSVWriteError& e) {
        throw SimError("INTERNAL", std::string("The run folder could not be written: ") + e.what());
    } catch (const std::system_error& e) {
        throw SimError("ENGINE_ERROR", "The run folder " + outDir + " could not be written: " + e.what());
    }
}

core::RunSummary runSummaryOf(const core::RunFolder& folder, const std::string& outDir, core::RunStatus status,
                              std::optional<std::string> summaryError, const std::vector<std::string>& extraFiles) {
    core::RunSummary s;
    s.outDir = outDir;
    s.status = std::move(status);
    s.manifest = folder.manifest;
    // Empty when the figures failed or there were no daily rows; `summaryError` tells the two
    // apart.
    s.summary = folder.metrics;
    s.summaryError = std::move(summaryError);
    // The counts are read from the folder's own tables, so these must not have been moved away
    // before this call.
    s.counts.daily = static_cast<int64_t>(folder.daily.size());
    s.counts.fills = static_cast<int64_t>(folder.fills.size());
    s.counts.trades = static_cast<int64_t>(folder.trades.size());
    s.counts.orders = static_cast<int64_t>(folder.orders.size());
    s.counts.events = static_cast<int64_t>(folder.events.size());
    s.counts.warnings = static_cast<int64_t>(folder.warnings.size());
    s.files = {"symbols.json", "config.json", "daily.csv", "fills.csv", "trades.csv", "orders.csv", "events.csv",
               "warnings.json", "assumptions.json"};
    s.files.insert(s.files.end(), extraFiles.begin(), extraFiles.end());
    // The optional names follow what the folder holds in memory, the same fields the figures and
    // the simulation filled. A file added to the folder by other means has to be named through
    // `extraFiles` or the reply won't list it.
    if (folder.metrics) s.files.push_back("summary.json");
    if (folder.monteCarlo) s.files.push_back("bootstrap.json");
    if (folder.benchmark) s.files.push_back("benchmark.csv");
    if (folder.lines) s.files.push_back("lines.json");
    s.files.push_back("manifest.json");
    return s;
}

}  // namespace qm::engine::sim
