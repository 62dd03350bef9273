// qlm: the Quillmar engine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/run/RunFolder.h"
#include "engine/data/DataService.h"
#include "engine/data/Parallel.h"
#include "engine/data/DataTypes.h"
#include "engine/data/MappedFile.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Checker.h"
#include "engine/lang/NumberText.h"
#include "engine/out/TerminalProgress.h"
#include "engine/serve/Panic.h"
#include "engine/serve/Serve.h"
#include "engine/serve/Version.h"
#include "engine/sim/MemoryReuse.h"
#include "engine/sim/RunJob.h"
#include "engine/sim/Signals.h"
#include "engine/study/ChoicesCommand.h"
#include "engine/study/SearchJob.h"

namespace {

namespace fs = std::filesystem;

// Usage texts go to standard output with status 0 when help is asked for, and to standard error
// with status 2 when the arguments don't fit.
const char* kSynthUsage =
    "usage: qlm synth <preset> <store>\n"
    "\n"
    "Writes generated market data into the folder <store> (made when missing; an existing one\n"
    "must be empty). Presets:\n"
    "  sample    about 500 stocks, a market fund, a bond fund and an index over ten years\n"
    "  small     20 stocks, a market fund and an index over two years\n"
    "  intraday  10 stocks and a market fund in 5-minute bars over 30 sessions\n";

// The options listed here must match the list runMain hands to parseCli, which refuses any other;
// the two are kept in step by hand.
const char* kRunUsage =
    "usage: qlm run <script.qlm> --store <folder> [--param name=value]... [--settings <file>] [--out <folder>]\n"
    "       qlm run --signals <folder> --store <folder> [--settings <file>] [--out <folder>]\n"
    "\n"
    "Runs the strategy script, or the signals folder that “qlm signals” wrote, on the store and\n"
    "writes the run folder, then prints the headline figures and where the folder is.\n"
    "  --store <folder>       the market data store\n"
    "  --param name=value     a param value (repeatable); undeclared params are ignored with a warning\n"
    "  --signals <folder>     run this signals folder with the strategy its config.json describes\n"
    "  --settings <file>      run settings as JSON (the “run” object of a run’s config.json)\n"
    "  --out <folder>         the run folder (made when missing; an existing one must be empty);\n"
    "                         default: runs/<time>-<script or signals folder name> in the current folder\n";

// Goes with the shorter option list in signalsMain: there is no --settings here, since signals are
// worked out without run settings.
const char* kSignalsUsage =
    "usage: qlm signals <script.qlm> --store <folder> [--param name=value]... [--out <folder>]\n"
    "\n"
    "Works out the strategy’s entry and exit signals on the store and writes them as a signals\n"
    "folder (one CSV file per kind of signal, and config.json with the strategy that goes with\n"
    "them), then prints how many there are and where the folder is. “qlm run --signals” runs it.\n"
    "  --store <folder>       the market data store\n"
    "  --param name=value     a param value (repeatable)\n"
    "  --out <folder>         the signals folder (made when missing; an existing one must be empty);\n"
    "                         default: signals/<time>-<script name> in the current folder\n";

// Goes with searchMain's option list. The defaults named here are applied in different places:
// grid in searchMain itself, the fitness by leaving the field of SearchParams untouched, the
// folder by cliOut.
const char* kSearchUsage =
    "usage: qlm search <script.qlm> --store <folder> --vary name=lo:hi:step... [--param name=value]...\n"
    "                  [--method <method>] [--fitness <fitness>] [--settings <file>] [--threads <n>]\n"
    "                  [--out <folder>]\n"
    "       qlm search --signals <folder> --store <folder> --vary name=lo:hi:step... [options]\n"
    "\n"
    "Searches the script’s params on the store, one run per trial, and writes the study folder,\n"
    "then prints the best trial with its figures and where the folder is.\n"
    "  --signals <folder>     search a signals folder with the strategy its config.json describes;\n"
    "                         only params that set a setting (stops, targets, time limits,\n"
    "                         position counts) can vary, the rest are fixed in its rows\n"
    "  --store <folder>       the market data store\n"
    "  --vary name=lo:hi:step a param to vary from lo to hi in steps of step (repeatable, at least one)\n"
    "  --param name=value     a fixed param value (repeatable)\n"
    "  --method <method>      grid (the default), random:<samples>:<seed>, genetic:<trials>:<seed>\n"
    "                         or cmaes:<trials>:<seed>\n"
    "  --fitness <fitness>    sharpe (the default), sortino, cagr, mar, upi, total_return or a formula\n"
    "  --settings <file>      run settings as JSON (the “run” object of a run’s config.json)\n"
    "  --threads <n>          threads the trials may use (the result doesn’t depend on it)\n"
    "  --out <folder>         the study folder (made when missing; an existing one must be empty);\n"
    "                         default: searches/<time>-<script name> in the current folder\n";

// The commands test only the word right after the command name, so “qlm run --help” prints help,
// while “qlm run a.qlm --help” reaches parseCli and is refused as an unknown option.
bool isHelp(const char* a) { return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0; }

// Returns the exit status for the caller to pass on: 1 for a command that failed, as against 2 for
// arguments that call for the usage text.
int fail(const std::string& message) {
    std::fprintf(stderr, "qlm: %s\n", message.c_str());
    return 1;
}

// A job's control that shows its progress on the terminal (when standard error is one).
qm::engine::sim::SimControl terminalControl(qm::engine::out::TerminalProgress& progress) {
    qm::engine::sim::SimControl c;
    // The callback holds `progress` by reference, so the caller's object must outlive the returned
    // control and the job it is given to.
    c.progress = [&progress](qm::core::RunPhase phase, int64_t done, int64_t total) { progress.update(phase, done, total); };
    return c;
}

// Takes exactly a preset and a folder, by position, and so does without parseCli. The result goes
// to standard output as one line of JSON.
int synthMain(int argc, char** argv) {
    if (argc >= 3 && isHelp(argv[2])) {
        std::fputs(kSynthUsage, stdout);
        return 0;
    }
    if (argc != 4) {
        std::fputs(kSynthUsage, stderr);
        return 2;
    }
    qm::core::SynthPreset preset{};
    bool known = false;
    // Looks the word up among the enum's own texts, so a preset added to that table is accepted
    // here at once; the list in the error message and the usage text are written out by hand.
    for (const auto& [v, text] : qm::core::EnumText<qm::core::SynthPreset>::values)
        if (text == argv[2]) {
            preset = v;
            known = true;
        }
    if (!known) return fail(std::string("unknown preset “") + argv[2] + "” (sample, small or intraday)");
    try {
        auto progress = qm::engine::out::TerminalProgress::forStandardError();
        qm::engine::data::ReadControl control;
        control.progress = [&progress](double f) {
            // The reader reports a fraction while the progress display wants a count and a total,
            // so the fraction is clamped to 0…1 and scaled to thousandths: 0.25 becomes 250 of
            // 1000.
            progress.update(qm::core::RunPhase::write, static_cast<int64_t>(std::clamp(f, 0.0, 1.0) * 1000), 1000);
        };
        auto result = qm::engine::data::synthData(argv[3], preset, control);
        progress.finish();
        std::printf("%s\n", qm::core::dumpCompact(result.toJson()).c_str());
        return 0;
    } catch (const qm::engine::data::DataError& e) {
        return fail(e.what());
    }
}

// Takes a fraction, not a percentage: 0.1234 gives “12.34 %”.
std::string percentText(double f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f %%", f * 100);
    return buf;
}

// Amounts are millionths of the currency unit: 12345678 gives “12.35”. The conversion to double is
// for display only.
std::string moneyText(int64_t micros) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(micros) / 1e6);
    return buf;
}

// The arguments of a terminal command: positional words and "--name value" options, in order.
struct CliArgs {
    // Words that aren't options, in the order given. The commands read the first as the script and
    // refuse a second.
    std::vector<std::string> positional;
    // Names keep their dashes (“--out”), and repeats are kept too; whether a repeat overrides or
    // adds up is decided by reading through last() or all().
    std::vector<std::pair<std::string, std::string>> options;

    // For options that hold one value: a repeat overrides, so “--out a --out b” gives b. Empty
    // when the option wasn't given.
    std::optional<std::string> last(std::string_view name) const {
        std::optional<std::string> v;
        for (const auto& [n, value] : options)
            if (n == name) v = value;
        return v;
    }
    // For repeatable options such as --param and --vary: each value in command-line order, and an
    // empty list when there is none.
    std::vector<std::string> all(std::string_view name) const {
        std::vector<std::string> v;
        for (const auto& [n, value] : options)
            if (n == name) v.push_back(value);
        return v;
    }
};

// Reads argv[2…]; every option takes a value. Unknown options and missing values are refused
// with std::invalid_argument naming them.
CliArgs parseCli(int argc, char** argv, std::string_view command, std::initializer_list<std::string_view> known) {
    CliArgs a;
    // Starts at 2 because argv[0] is the program and argv[1] the command name.
    for (int i = 2; i < argc; ++i) {
        const std::string w = argv[i];
        // A lone “-” is too short to be an option and counts as a positional word.
        if (w.size() > 1 && w[0] == '-') {
            // The whole word is compared, so “--out=folder” is refused as unknown; the value has
            // to be a word of its own.
            if (std::find(known.begin(), known.end(), w) == known.end())
                throw std::invalid_argument("unknown option " + w + " (see qlm " + std::string(command) + " --help)");
            if (i + 1 >= argc) throw std::invalid_argument(w + " needs a value");
            // The following word is taken as the value whatever it looks like, even with a leading
            // dash, and the increment keeps the loop from reading it again as an option.
            a.options.emplace_back(w, argv[++i]);
        } else {
            a.positional.push_back(w);
        }
    }
    return a;
}

// Accepts a text only when strtod uses all of it and the result is finite: “1e3” passes, while
// “10x”, “nan”, “inf” and an overflowing “1e999” are refused. `what` names the argument in the
// message.
double cliNumber(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != 0 || !std::isfinite(d)) throw std::invalid_argument(what + " is not a number: “" + text + "”");
    return d;
}

// "--param name=value" options as a map.
std::map<std::string, double> cliParams(const CliArgs& a) {
    std::map<std::string, double> params;
    for (const auto& p : a.all("--param")) {
        const auto eq = p.find('=');
        // The first “=” splits the text, and an empty name is refused. In “a=b=3” the value would
        // be “b=3”, which cliNumber then refuses.
        if (eq == std::string::npos || eq == 0) throw std::invalid_argument("--param takes name=value, not “" + p + "”");
        // Assignment makes the last value win when a name is repeated.
        params[p.substr(0, eq)] = cliNumber(p.substr(eq + 1), "the value of --param " + p.substr(0, eq));
    }
    return params;
}

qm::core::RunSettings cliSettings(const CliArgs& a) {
    const auto file = a.last("--settings");
    // Without --settings the run uses default-constructed settings.
    if (!file) return {};
    return qm::core::readJson<qm::core::RunSettings>(qm::core::readFile(*file));
}

// `--out`, else <kind>/<UTC time>-<name> in the current folder.
std::string cliOut(const CliArgs& a, const std::string& kind, const std::string& name) {
    // An explicit folder is used as given, without a time stamp or the kind in front of it.
    if (auto out = a.last("--out")) return *out;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // UTC keeps the folder names in time order whatever the local zone or a clock change does; the
    // digits run from year to second, so sorting by name sorts by time.
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    return (fs::path(kind) / (std::string(stamp) + "-" + name)).string();
}

// For display only: resolves against the current folder and removes “.” and “..” by text alone,
// without looking at links on disk.
std::string shownPath(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

// A failure of a command (a refused argument, an unreadable file, a refused run), as the user
// reads it.
// A script's problems, one line each as "<file>:<line>:<column>: error|warning: <message>", the
// form editors and terminals link to. False when `details` holds no diagnostics.
bool printDiagnostics(const std::string& file, const qm::core::Json& details) {
    // The tests run in this order because each relies on the one before: an object, then the key,
    // then an array, then one with entries. A false result tells cliFailure to fall back on the
    // exception's own message.
    if (!details.is_object() || !details.contains("diagnostics") || !details["diagnostics"].is_array() ||
        details["diagnostics"].empty())
        return false;
    for (const auto& d : details["diagnostics"]) {
        const qm::core::Json span = d.value("span", qm::core::Json::object());
        // A problem without a usable span still gets its line, placed at 0:0, so that its message
        // isn't lost.
        const long long line = span.is_object() ? span.value("line", 0LL) : 0LL;
        const long long col = span.is_object() ? span.value("col", 0LL) : 0LL;
        // Only the exact text “WARNING” gives a warning; a missing or different severity is shown
        // as an error.
        const std::string severity = d.value("severity", std::string("ERROR")) == "WARNING" ? "warning" : "error";
        std::fprintf(stderr, "%s:%lld:%lld: %s: %s\n", file.c_str(), line, col, severity.c_str(),
                     d.value("message", std::string()).c_str());
    }
    return true;
}

// The failure of a terminal command; a script's problems are placed in `scriptFile` when given.
int cliFailure(const std::exception& e, const std::string& scriptFile = {}) {
    // Two unrelated exception types can carry diagnostics, so both are tried. Once diagnostics are
    // printed, the exception's general message is left out; without a script file there is no name
    // to place them under, and that message is all that is shown.
    if (!scriptFile.empty()) {
        if (const auto* sim = dynamic_cast<const qm::engine::sim::SimDetailedError*>(&e);
            sim && printDiagnostics(scriptFile, sim->details()))
            return 1;
        if (const auto* coded = dynamic_cast<const qm::engine::data::CodedError*>(&e);
            coded && printDiagnostics(scriptFile, coded->details()))
            return 1;
    }
    return fail(e.what());
}

// Shared by run and search. Figures held as optionals are left out when they have no value, so the
// number of lines varies; the drawdown line is printed in every case.
void printFigures(const qm::core::Metrics& m) {
    if (m.totalReturn) std::printf("total return  %s\n", percentText(*m.totalReturn).c_str());
    if (m.cagr) std::printf("CAGR          %s\n", percentText(*m.cagr).c_str());
    std::printf("max drawdown  %s\n", percentText(m.maxDrawdown).c_str());
    if (m.sharpe) std::printf("Sharpe        %.2f\n", *m.sharpe);
    if (m.winRate) std::printf("win rate      %s\n", percentText(*m.winRate).c_str());
}

int runMain(int argc, char** argv) {
    if (argc >= 3 && isHelp(argv[2])) {
        std::fputs(kRunUsage, stdout);
        return 0;
    }
    // Declared outside the try block so that the handler can still name the script when a later
    // step throws. It stays empty for a signals folder.
    std::string scriptFile;
    // One run: its evaluation threads share the allocator's one heap instead of each keeping a heap
    // of its own, which a run on its own would hold until it ends on top of its peak.
    qm::engine::sim::oneHeapForThreads();
    try {
        const CliArgs a = parseCli(argc, argv, "run", {"--store", "--param", "--settings", "--out", "--signals"});
        if (!a.positional.empty()) scriptFile = a.positional[0];
        const auto store = a.last("--store");
        const auto signals = a.last("--signals");
        // The refusals with a specific message come before the general usage text, so a user who
        // gave both a script and --signals learns that instead of seeing the whole usage.
        if (a.positional.size() > 1) return fail("more than one script given (see qlm run --help)");
        if (signals && !a.positional.empty()) return fail("give a script or --signals, not both (see qlm run --help)");
        if (signals && !a.all("--param").empty()) return fail("a signals folder’s params are set when it is written; --param doesn’t apply");
        if ((a.positional.empty() && !signals) || !store) {
            std::fputs(kRunUsage, stderr);
            return 2;
        }
        qm::core::RunParams p;
        const qm::core::RunSettings settings = cliSettings(a);
        std::string name;
        if (signals) {
            // The strategy the folder was written with, under these settings.
            qm::core::Json config = qm::core::Json::object();
            const fs::path folderConfig = fs::path(*signals) / "config.json";
            // The config file is optional: without it the folder is run with the settings alone
            // and no “strategy” entry.
            if (fs::exists(folderConfig)) {
                qm::core::Json c = qm::core::parseJson(qm::core::readFile(folderConfig));
                // Only the strategy is taken over. Run settings stored in the same file are
                // ignored; the ones from --settings, or the defaults, go in as “run” below.
                if (c.is_object() && c.contains("strategy")) config["strategy"] = c["strategy"];
            }
            config["run"] = settings.toJson();
            p.strategy.signals = *signals;
            // This config holds both strategy and run settings, hence ofFull; the script branch
            // has only run settings to pass and uses ofRun.
            p.config = qm::core::RunParams::Config::ofFull(qm::core::JSONValue(config));
            name = fs::path(*signals).lexically_normal().filename().string();
            // A path with a trailing slash has an empty last component: for “signals/a/” the
            // filename is empty and the parent's filename gives “a”.
            if (name.empty()) name = fs::path(*signals).lexically_normal().parent_path().filename().string();
        } else {
            // The script travels as text, not as a path, so the job doesn't see where it came
            // from; the file name serves only the default folder and the diagnostics.
            p.strategy.source = qm::core::readFile(a.positional[0]);
            p.strategy.params = cliParams(a);
            p.config = qm::core::RunParams::Config::ofRun(settings);
            name = fs::path(a.positional[0]).stem().string();
        }
        // Worked out once and kept: the default contains the current second, so asking cliOut
        // again after the run could name a different folder from the one written.
        const std::string out = cliOut(a, "runs", name);
        p.outDir = out;
        auto open = qm::engine::data::OpenStore::open(*store, std::nullopt);
        auto progress = qm::engine::out::TerminalProgress::forStandardError();
        const auto summary = qm::engine::sim::runJob(p, open, terminalControl(progress));
        // Closed before the first result line is printed, so progress on standard error and
        // results on standard output don't mix on a terminal.
        progress.finish();
        // What the lines below show of the folder: its days and its warnings (the rest of it can
        // be large, and was checked as it was written). The figures hold the first and last day
        // and the end equity as the folder's days have them; without figures the days are read.
        if (summary.summary) {
            const qm::core::Metrics& m = *summary.summary;
            std::printf("period        %s to %s (%lld days)\n", m.firstDate.iso().c_str(), m.lastDate.iso().c_str(),
                        static_cast<long long>(m.days));
            std::printf("end equity    %s\n", moneyText(m.endEquity.micros).c_str());
        } else {
            // The fallback reads the day rows back from the folder just written; a run without
            // days prints neither the period nor the end equity.
            const auto daily = qm::core::DailyRow::readFile(qm::core::CSVFile(
                fs::path(out) / std::string(qm::core::DailyRow::fileName), qm::core::DailyRow::header, qm::core::DailyRow::extras()));
            if (!daily.empty()) {
                std::printf("period        %s to %s (%zu days)\n", daily.front().day.iso().c_str(), daily.back().day.iso().c_str(),
                            daily.size());
                std::printf("end equity    %s\n", moneyText(daily.back().equity.micros).c_str());
            }
        }
        // Warnings aren't taken from the returned summary but read from the folder, so what is
        // printed is what the folder holds.
        const auto warnings = qm::core::readJson<std::vector<qm::core::RunWarning>>(qm::core::readFile(fs::path(out) / "warnings.json"));
        if (summary.summary) printFigures(*summary.summary);
        std::printf("trades        %lld (%lld fills)\n", static_cast<long long>(summary.counts.trades),
                    static_cast<long long>(summary.counts.fills));
        // The date is optional even for this status, so a question mark takes its place when it is
        // absent.
        if (summary.status.type == qm::core::RunStatus::Kind::wipedOut)
            std::printf("status        wiped out on %s\n", summary.status.date ? summary.status.date->iso().c_str() : "?");
        for (const auto& w : warnings) std::printf("warning       %s: %s\n", w.code.c_str(), w.message.c_str());
        std::printf("run folder    %s\n", shownPath(out).c_str());
        return 0;
    } catch (const std::exception& e) {
        return cliFailure(e, scriptFile);
    }
}

// Follows runMain's course without settings: parse, check, read the script, open the store, write
// the folder, then report. It prints counts only; the signals themselves are in the folder.
int signalsMain(int argc, char** argv) {
    if (argc >= 3 && isHelp(argv[2])) {
        std::fputs(kSignalsUsage, stdout);
        return 0;
    }
    std::string scriptFile;
    try {
        const CliArgs a = parseCli(argc, argv, "signals", {"--store", "--param", "--out"});
        if (!a.positional.empty()) scriptFile = a.positional[0];
        if (a.positional.size() > 1) return fail("more than one script given (see qlm signals --help)");
        const auto store = a.last("--store");
        if (a.positional.empty() || !store) {
            std::fputs(kSignalsUsage, stderr);
            return 2;
        }
        qm::core::SignalsParams p;
        p.source = qm::core::readFile(a.positional[0]);
        p.params = cliParams(a);
        // Kept in the params, since the closing line prints the same folder again and the default
        // name depends on the time.
        p.outDir = cliOut(a, "signals", fs::path(a.positional[0]).stem().string());
        auto open = qm::engine::data::OpenStore::open(*store, std::nullopt);
        auto progress = qm::engine::out::TerminalProgress::forStandardError();
        // This job reports only which phase it is in, so done and total are both passed as 0.
        const qm::core::SignalsResult r = qm::engine::sim::writeSignals(
            *open, p, {}, [&progress](qm::core::RunPhase phase) { progress.update(phase, 0, 0); });
        progress.finish();
        std::printf("entries       %lld long, %lld short\n", static_cast<long long>(r.counts.entriesLong),
                    static_cast<long long>(r.counts.entriesShort));
        std::printf("exits         %lld long, %lld short\n", static_cast<long long>(r.counts.exitsLong),
                    static_cast<long long>(r.counts.exitsShort));
        // Script warnings don't stop the command: they are listed with their line in the script
        // and the status stays 0.
        for (const auto& w : r.scriptWarnings) std::printf("warning       line %lld: %s\n", static_cast<long long>(w.span.line), w.message.c_str());
        std::printf("signals folder %s\n", shownPath(p.outDir).c_str());
        return 0;
    } catch (const std::exception& e) {
        return cliFailure(e, scriptFile);
    }
}

// "grid", or "random|genetic|cmaes:<count>:<seed>".
qm::core::SearchMethod cliMethod(const std::string& text) {
    // The one method without a count and seed, so it is settled before the text is split.
    if (text == "grid") return qm::core::SearchMethod::grid();
    const auto c1 = text.find(':');
    // Each search depends on the one before, so a missing first colon carries npos through and one
    // test covers both.
    const auto c2 = c1 == std::string::npos ? std::string::npos : text.find(':', c1 + 1);
    if (c2 == std::string::npos) throw std::invalid_argument("--method takes grid or <kind>:<count>:<seed>, not “" + text + "”");
    // “random:200:7” has its colons at 6 and 10 and splits into “random”, “200” and “7”. A third
    // colon would stay in the seed, which is then refused as not a whole number.
    const std::string kind = text.substr(0, c1), count = text.substr(c1 + 1, c2 - c1 - 1), seed = text.substr(c2 + 1);
    char* end = nullptr;
    const long long n = std::strtoll(count.c_str(), &end, 10);
    if (count.empty() || *end != 0 || n <= 0) throw std::invalid_argument("the count of --method " + text + " is not a whole number above 0");
    const unsigned long long s = std::strtoull(seed.c_str(), &end, 10);
    // strtoull accepts a minus sign and wraps the value round to a huge number, so a leading one
    // is refused by hand.
    if (seed.empty() || *end != 0 || seed[0] == '-') throw std::invalid_argument("the seed of --method " + text + " is not a whole number");
    if (kind == "random") return qm::core::SearchMethod::random(n, s);
    if (kind == "genetic") return qm::core::SearchMethod::genetic(n, s);
    if (kind == "cmaes") return qm::core::SearchMethod::cmaes(n, s);
    // The kind is tested last, so a bad count or seed is reported before an unknown kind.
    throw std::invalid_argument("unknown search method “" + kind + "” (grid, random, genetic or cmaes)");
}

// The luck statistics of a search as the study folder holds them: each figure, or why it was
// left out.
std::vector<std::string> luckLines(const qm::core::Luck& luck) {
    // Returns three lines in a fixed order, one for each statistic, whether it was computed or
    // skipped.
    std::vector<std::string> lines;
    char buf[256];
    // The label is passed with its padding, so a skipped figure lines up with a computed one.
    auto skipped = [](const char* label, const std::optional<std::string>& reason) {
        return std::string(label) + "skipped: " + qm::core::skipReasonSentence(reason.value_or("no reason given"));
    };
    if (luck.deflatedSharpe) {
        std::snprintf(buf, sizeof buf, "deflated Sharpe %.3f", luck.deflatedSharpe->dsr);
        lines.emplace_back(buf);
    } else {
        lines.push_back(skipped("deflated Sharpe ", luck.deflatedSharpeSkipped));
    }
    if (luck.overfitting) {
        std::snprintf(buf, sizeof buf, "overfitting   %s probability of backtest overfitting",
                      percentText(luck.overfitting->pbo).c_str());
        lines.emplace_back(buf);
    } else {
        lines.push_back(skipped("overfitting   ", luck.overfittingSkipped));
    }
    if (luck.realityCheck) {
        // snprintf bounds the text to the buffer, so a very long benchmark name is cut short
        // instead of running over.
        std::snprintf(buf, sizeof buf, "reality check p = %.3f against %s (%lld resamples)", luck.realityCheck->p,
                      luck.realityCheck->benchmarkName().c_str(), static_cast<long long>(luck.realityCheck->resamples));
        lines.emplace_back(buf);
    } else {
        lines.push_back(skipped("reality check ", luck.realityCheckSkipped));
    }
    return lines;
}

int searchMain(int argc, char** argv) {
    if (argc >= 3 && isHelp(argv[2])) {
        std::fputs(kSearchUsage, stdout);
        return 0;
    }
    std::string scriptFile;
    try {
        const CliArgs a = parseCli(argc, argv, "search",
                                   {"--store", "--vary", "--param", "--method", "--fitness", "--settings", "--threads", "--out",
                                    "--signals"});
        if (!a.positional.empty()) scriptFile = a.positional[0];
        if (a.positional.size() > 1) return fail("more than one script given (see qlm search --help)");
        const auto store = a.last("--store");
        const auto signals = a.last("--signals");
        if (signals && !a.positional.empty()) return fail("give a script or --signals, not both (see qlm search --help)");
        // Unlike a run, a search also needs at least one --vary, whether it works on a script or
        // on a signals folder.
        if ((a.positional.empty() && !signals) || !store || a.all("--vary").empty()) {
            std::fputs(kSearchUsage, stderr);
            return 2;
        }
        qm::core::SearchParams p;
        std::string name;
        if (signals) {
            p.signals = *signals;
            name = fs::path(*signals).lexically_normal().filename().string();
            if (name.empty()) name = fs::path(*signals).lexically_normal().parent_path().filename().string();
        } else {
            p.source = qm::core::readFile(a.positional[0]);
            name = fs::path(a.positional[0]).stem().string();
        }
        for (const auto& v : a.all("--vary")) {
            const auto eq = v.find('=');
            // A missing separator passes npos along, so the single test of c2 covers a missing “=”
            // and either missing colon. In “fast=5:20:5” the positions are 4, 6 and 9, which gives
            // lo 5, hi 20 and step 5.
            const auto c1 = eq == std::string::npos ? std::string::npos : v.find(':', eq);
            const auto c2 = c1 == std::string::npos ? std::string::npos : v.find(':', c1 + 1);
            if (eq == 0 || c2 == std::string::npos) throw std::invalid_argument("--vary takes name=lo:hi:step, not “" + v + "”");
            // Hides the outer `name` inside the loop only; the outer one still holds the script's
            // or folder's name and is used for the output folder below.
            const std::string name = v.substr(0, eq);
            p.space[name] = qm::core::SearchRange{cliNumber(v.substr(eq + 1, c1 - eq - 1), "lo of --vary " + name),
                                                  cliNumber(v.substr(c1 + 1, c2 - c1 - 1), "hi of --vary " + name),
                                                  cliNumber(v.substr(c2 + 1), "step of --vary " + name)};
        }
        p.params = cliParams(a);
        p.method = cliMethod(a.last("--method").value_or("grid"));
        // Left alone without the option, so the default that SearchParams brings applies.
        if (auto f = a.last("--fitness")) p.fitness = qm::core::SearchFitness::fromText(*f);
        p.run = cliSettings(a);
        // For a signals folder the settings are passed a second time, wrapped as the “run” object
        // of a config; p.run is filled in both cases.
        if (signals) p.signalsConfig = qm::core::JSONValue(qm::core::Json{{"run", p.run.toJson()}});
        if (auto t = a.last("--threads")) {
            const double n = cliNumber(*t, "--threads");
            // The text is read as a floating-point number, so “4” and “4.0” both pass while “2.5”
            // and “0” are refused before the conversion to an integer.
            if (n < 1 || n != std::floor(n)) throw std::invalid_argument("--threads takes a whole number of at least 1");
            p.threads = static_cast<int64_t>(n);
        }
        p.outDir = cliOut(a, "searches", name);
        auto open = qm::engine::data::OpenStore::open(*store, std::nullopt);
        auto progress = qm::engine::out::TerminalProgress::forStandardError();
        const qm::core::SearchSummary r = qm::engine::study::searchJob(p, open, terminalControl(progress));
        progress.finish();
        std::printf("trials        %lld\n", static_cast<long long>(r.trials));
        // No best trial is an ordinary result, not a failure: the luck lines and the folder are
        // still printed and the status is 0.
        if (r.best) {
            std::string params;
            for (const auto& [name, value] : r.best->params)
                params += (params.empty() ? "" : ", ") + name + " = " + qm::engine::lang::formatNumber(value);
            std::printf("best trial    %lld (%s)\n", static_cast<long long>(r.best->trial), params.c_str());
            if (r.best->fitness) std::printf("fitness       %s %.4g\n", r.luck.fitness.text().c_str(), *r.best->fitness);
            if (r.best->metrics) printFigures(*r.best->metrics);
        } else {
            std::printf("best trial    none (no trial had a fitness)\n");
        }
        // Printed even when there is no best trial; luckLines gives the reason for any figure left
        // out.
        for (const auto& l : luckLines(r.luck)) std::printf("%s\n", l.c_str());
        std::printf("study folder  %s\n", shownPath(p.outDir).c_str());
        return 0;
    } catch (const std::exception& e) {
        return cliFailure(e, scriptFile);
    }
}

// Takes no arguments of its own: a further word after “serve” prints the usage instead of starting
// to answer requests.
int serveCommand(int argc, char**) {
    if (argc != 2) {
        std::fputs("usage: qlm serve\n\nAnswers requests as JSON lines on standard input and output (how the Quillmar\n"
                   "application talks to its engine). Diagnostics go to standard error.\n",
                   argc >= 3 ? stdout : stderr);
        return argc >= 3 ? 0 : 2;
    }
#ifdef QM_WITH_CRASH_METHOD
    return qm::engine::serveMain(true);
#else
    return qm::engine::serveMain();
#endif
}

// The terminal commands: one entry each, listed by "qlm --help" in this order.
struct Command {
    // Compared with argv[1] as a whole, so abbreviations aren't recognised.
    const char* name;
    // A second line inside a summary is indented by 14 spaces, the width printUsage gives to the
    // name column: 2, then 10, then 2.
    const char* summary;
    // Receives the full argument list, command name included, so its own arguments start at
    // argv[2]. What it returns becomes the exit status unless main finds a damaged store file.
    int (*main)(int argc, char** argv);
};

const Command kCommands[] = {
    {"serve", "answer requests as JSON lines on standard input and output\n"
              "              (how the Quillmar application talks to its engine)", serveCommand},
    {"synth", "write generated market data into a store folder", synthMain},
    {"run", "run a strategy script, or a signals folder, on a store and write its run folder", runMain},
    {"signals", "work out a strategy’s signals on a store and write its signals folder", signalsMain},
    {"search", "search a strategy’s params on a store and write its study folder", searchMain},
    {"choices", "list what a finished run chose at a close, or how its candidates became orders",
     qm::engine::study::choicesCommand},
};

// The caller chooses the stream: standard output when help was asked for, standard error after a
// wrong call.
void printUsage(FILE* to) {
    std::fputs("usage: qlm <command> [options]\n\ncommands:\n", to);
    for (const auto& c : kCommands) std::fprintf(to, "  %-10s  %s\n", c.name, c.summary);
    std::fputs("  --version   print the engine’s version and the versions it speaks\n"
               "  --help      print this help\n"
               "\n"
               "“qlm <command> --help” describes a command. Diagnostics go to standard error.\n",
               to);
}

// A command other than `run` starts itself once more with the allocator's huge-page setting (see
// startWithLargePageHeaps); `run` works on one heap and advises that heap itself instead.
void startWithHugePages(char** argv, bool oneHeap) {
    using namespace qm::engine::sim;
    // The order of the tests matters: the heap is grown only for a one-heap command, when no
    // choice has been made yet and the system offers large pages. If growing fails, `run` falls
    // through to the restart like the other commands.
    if (oneHeap && !largePageHeapsChosen() && systemOffersLargePages() && growMainHeapForLargePages()) return;
    startWithLargePageHeaps(argv);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qm::engine;
    if (argc >= 2)
        for (const auto& c : kCommands)
            if (std::strcmp(argv[1], c.name) == 0) {
                // Comes before the handlers and the command itself, because a restart begins the
                // program again from the top and anything done earlier would be done twice.
                startWithHugePages(argv, std::strcmp(c.name, "run") == 0);
                installPanicHandlers();
                // Set after the handlers are installed and before the command runs, so the name is
                // in place for the whole of its work.
                setPanicCommand(c.name);
                const int status = c.main(argc, argv);
                // A store file cut short while the command read it was read as zeros: say so, and fail.
                const std::string damaged =
                    std::strcmp(c.name, "serve") == 0 ? std::string() : qm::engine::data::MappedFile::damagedFile();
                // Overrides the command's own status: even one that returned 0 ends with 1 when a
                // mapped store file was damaged. `serve` is left out of this check through the
                // empty string above.
                if (!damaged.empty()) {
                    std::fprintf(stderr, "qlm: the store file %s was cut short or changed while it was read; what was "
                                         "written from it can’t be trusted\n",
                                 damaged.c_str());
                    return 1;
                }
                return status;
            }
    // Accepted only as the sole argument; with a further word it falls through and is reported as
    // an unknown command.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qlm %s (protocol %d-%d, language %d-%d, store format %d)\n", engineVersion(), kProtocolMin,
                    kProtocolMax, kLanguageMin, kLanguageMax, kStoreFormat);
        return 0;
    }
    if (argc == 2 && isHelp(argv[1])) {
        printUsage(stdout);
        return 0;
    }
    // Reached when no command matched. With no arguments at all this line is skipped and just the
    // usage is shown, with status 2 either way.
    if (argc >= 2) std::fprintf(stderr, "qlm: unknown command “%s”\n\n", argv[1]);
    printUsage(stderr);
    return 2;
}
