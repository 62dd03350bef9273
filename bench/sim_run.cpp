// Speed of runs: the rsi2_pullback example and a 30-day moving-average rule on the sample store end
// to end (folder written): in this process, as the `qlm run` command (the whole process) and warm
// through `qlm serve` (store open, request sent, reply read); and the simulation core (evaluation and day loop) on a simple rule over
// 1,000 securities x 25 years, in security-bars per second. Each reports the peak memory against
// the bytes of the bars it reads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <set>
#include <cerrno>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LargePageHeaps.h"
#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/messages/params/OpenParams.h"
#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "engine/data/StoreWriter.h"
#include "engine/data/Synth.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/sim/RunJob.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace qm;
using namespace qm::engine;

namespace {

// Bytes per bar in the store: a day, five price and volume columns.
constexpr double kBarBytes = 4 + 5 * 8;

// Resets the process's peak resident size (Linux), so that what the store generators used
// before doesn't count.
void resetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The peak resident size since the last reset, in bytes.
double peakBytes() {
    double kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
        std::fclose(f);
    }
    if (kb == 0) {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        kb = static_cast<double>(u.ru_maxrss);
    }
    return kb * 1024.0;
}

// The page faults the process took so far that needed no read from a disk.
long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

const fs::path& sampleStore() {
    static const fs::path d = [] {
        fs::path p = fs::temp_directory_path() / "qlm-bench-sim-sample";
        fs::remove_all(p);
        data::synthData(p.string(), core::SynthPreset::sample);
        return p;
    }();
    return d;
}

// The first `stocks` stocks of the sample's (by id), their ten years of bars and actions, and
// nothing else (no funds, no index): the stores of the narrow `qlm run` figures.
fs::path sampleStocksStore(int stocks) {
    const fs::path p = fs::temp_directory_path() / ("qlm-bench-sim-stocks-" + std::to_string(stocks));
    try {
        if (data::Store::open(p)->size() == static_cast<size_t>(stocks)) return p;  // left by an earlier run
    } catch (const std::exception&) {
    }
    fs::remove_all(p);
    data::MarketData md = data::generateSynthetic(core::SynthPreset::sample);
    std::erase_if(md.securities, [&, kept = 0](const data::SecurityData& s) mutable {
        return s.kind != data::SecurityKind::stock || kept++ >= stocks;
    });
    std::set<int64_t> ids;
    for (const auto& s : md.securities) ids.insert(s.id);
    for (auto& [name, points] : md.series) std::erase_if(points, [&](const data::SeriesPoint& x) { return !ids.count(x.id); });
    md.members.clear();
    md.calendars.clear();
    data::writeStore(md, p);
    return p;
}

const fs::path& wideStore() {
    static const fs::path d = [] {
        fs::path p = fs::temp_directory_path() / "qlm-bench-sim-1000x25";
        // A store left by an earlier run of the benchmark is the same data.
        try {
            if (data::Store::open(p)->size() == 1000) return p;
        } catch (const std::exception&) {
        }
        fs::remove_all(p);
        data::MarketData md;
        const data::DayNumber first = data::dayNumber(core::Day{2000, 1, 3});
        const int days = 25 * 252;
        uint64_t x = 88172645463325252ull;
        for (int id = 1; id <= 1000; ++id) {
            data::SecurityData s;
            s.id = id;
            s.name = "Company " + std::to_string(id);
            s.exchange = "NYSE";
            s.tickers.push_back({'W' + std::to_string(id), first, std::nullopt});
            s.reserve(static_cast<size_t>(days));
            int64_t p = 40'000'000;
            for (int k = 0, day = 0; k < days; ++day) {
                if (core::Day::fromDaysSinceEpoch(first + day).weekday() >= 6) continue;
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                p = std::max<int64_t>(1'000'000, p + static_cast<int64_t>(x % 1'000'001) - 500'000);
                s.addBar(first + day, p, p + 300'000, p - 300'000, p + 50'000, 200'000);
                ++k;
            }
            md.securities.push_back(std::move(s));
        }
        data::writeStore(md, p);
        return p;
    }();
    return d;
}

// Runs `script` end to end for each iteration, its folder `out` removed before each (untimed).
template <class Store>
void timeRuns(benchmark::State& state, const Store& open, const std::string& script, const fs::path& out,
              std::optional<int64_t> threads) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        core::RunParams p;
        p.strategy.source = script;
        p.config = core::RunParams::Config::ofRun({});
        p.outDir = out.string();
        p.threads = threads;
        auto summary = sim::runJob(p, open);
        benchmark::DoNotOptimize(summary);
    }
}

void BM_Rsi2PullbackOnSample(benchmark::State& state) {
    auto open = data::OpenStore::open(sampleStore().string(), std::nullopt);
    const std::string script = core::readFile(fs::path(QM_BENCH_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm");
    const fs::path out = fs::temp_directory_path() / "qlm-bench-sim-run";
    resetPeak();
    timeRuns(state, open, script, out, 1);
    state.counters["peak_over_bar_bytes"] = peakBytes() / (static_cast<double>(open->store()->barCount()) * kBarBytes);
}
BENCHMARK(BM_Rsi2PullbackOnSample)->Unit(benchmark::kMillisecond);

// A moving-average rule (above its 30-day average, out below it) on every stock of the sample,
// about 500 over ten years, end to end (folder written): the run set side by side with other tools.
const std::string kSma30Script =
    "language 1\nstrategy \"SMA 30\" {\n  universe stocks\n  trend sma(close, 30)\n  enter long when close > trend\n"
    "  exit when close < trend\n  size equal weight, max 500 positions\n}\n";

void BM_Sma30OnSample(benchmark::State& state) {
    auto open = data::OpenStore::open(sampleStore().string(), std::nullopt);
    const std::string& script = kSma30Script;
    const fs::path out = fs::temp_directory_path() / "qlm-bench-sim-sma30";
    resetPeak();
    timeRuns(state, open, script, out, std::nullopt);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(open->store()->barCount()));
    state.counters["peak_over_bar_bytes"] = peakBytes() / (static_cast<double>(open->store()->barCount()) * kBarBytes);
}
BENCHMARK(BM_Sma30OnSample)->Unit(benchmark::kMillisecond)->UseRealTime();

// A child process with pipes to its standard input and output (its standard error is kept).
struct Child {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string pending;  // read beyond the last line handed out

    explicit Child(std::vector<std::string> args) {
        int i[2], o[2];
        if (::pipe2(i, O_CLOEXEC) != 0 || ::pipe2(o, O_CLOEXEC) != 0) throw std::runtime_error("no pipes");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, i[0], 0);
        posix_spawn_file_actions_adddup2(&fa, o[1], 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int failed = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(i[0]);
        ::close(o[1]);
        in = i[1];
        out = o[0];
        if (failed != 0) throw std::runtime_error("can't start " + args[0]);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        wait();
    }
    void send(const std::string& line) {
        for (size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(in, line.data() + done, line.size() - done);
            if (n <= 0) throw std::runtime_error("the engine stopped reading");
            done += static_cast<size_t>(n);
        }
    }
    // The next line of its output (without the line feed); throws when the output ends first.
    std::string line() {
        for (;;) {
            if (auto nl = pending.find('\n'); nl != std::string::npos) {
                std::string l = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return l;
            }
            char buf[65536];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) throw std::runtime_error("the engine's output ended");
            pending.append(buf, static_cast<size_t>(n));
        }
    }
    // Its exit status (waits for it; -1 when it ended by a signal), with the processor time it
    // took in `cpuSeconds`.
    int wait() {
        if (pid < 0) return -1;
        int status = 0;
        rusage usage{};
        while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        pid = -1;
        cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The processor time it took so far (user and system), from /proc.
    double cpuSoFar() const {
        std::string stat = core::readFile("/proc/" + std::to_string(pid) + "/stat");
        stat = stat.substr(stat.rfind(')') + 2);
        std::istringstream fields(stat);
        std::string skip;
        for (int i = 0; i < 11; ++i) fields >> skip;  // state to cmajflt
        double user = 0, system = 0;
        fields >> user >> system;
        return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    double cpuSeconds = 0;

    static double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
};

// The same rule as `qlm run` runs it from a terminal: the whole process, from its start (the
// store opened and checked, the script read) to its exit with the folder written. The argument is
// the number of stocks: 500 is the sample store (about 500 stocks, the funds and the index), 100
// and 1 its first stocks alone, where the fixed cost of a start is most of the time.
void BM_Sma30QlmRunCommand(benchmark::State& state) {
    const int stocks = static_cast<int>(state.range(0));
    const fs::path store = stocks >= 500 ? sampleStore() : sampleStocksStore(stocks);
    const fs::path dir = fs::temp_directory_path() / "qlm-bench-sim-command";
    fs::remove_all(dir);
    fs::create_directories(dir);
    core::writeFileAtomically(dir / "sma30.qlm", kSma30Script);
    const fs::path out = dir / "run";
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        Child qlm({QM_QLM_PATH, "run", (dir / "sma30.qlm").string(), "--store", store.string(), "--out", out.string()});
        ::close(qlm.in);
        qlm.in = -1;
        if (qlm.wait() != 0) {  // its few lines of output fit in the pipe
            state.SkipWithError("qlm run failed");
            break;
        }
        cpu += qlm.cpuSeconds;
    }
    // The processor time of the qlm process itself, on a machine shared with other work a steadier
    // figure than the time on the clock.
    state.counters["qlm_cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Sma30QlmRunCommand)->Arg(1)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same run warm: a `qlm serve` that has the sample store open answers a "run" request, as the
// application sends it; timed from the request sent to its reply read.
void BM_Sma30WarmServe(benchmark::State& state) {
    Child qlm({QM_QLM_PATH, "serve"});
    qlm.line();  // the hello
    int next = 1;
    auto request = [&](const std::string& method, const core::Json& params) {
        const std::string id = std::to_string(next++);
        qlm.send(core::dumpCompact(core::Json{{"v", 1}, {"id", id}, {"method", method}, {"params", params}}) + "\n");
        for (;;) {
            core::Json reply = core::parseJson(qlm.line());
            if (reply.value("id", std::string()) == id && reply.contains("ok")) return reply;
        }
    };
    core::OpenParams openParams;
    openParams.store = sampleStore().string();
    if (!request("data.open", openParams.toJson()).value("ok", false)) {
        state.SkipWithError("the store didn't open");
        return;
    }
    const fs::path out = fs::temp_directory_path() / "qlm-bench-sim-serve";
    core::RunParams p;
    p.strategy.source = kSma30Script;
    p.config = core::RunParams::Config::ofRun({});
    p.outDir = out.string();
    const core::Json params = p.toJson();
    // A first run, untimed, as a session's first: the store's files checked, the engine's memory
    // taken from the system.
    fs::remove_all(out);
    if (!request("run", params).value("ok", false)) {
        state.SkipWithError("the first run failed");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        const double before = qlm.cpuSoFar();
        state.ResumeTiming();
        const core::Json reply = request("run", params);
        state.PauseTiming();
        cpu += qlm.cpuSoFar() - before;
        state.ResumeTiming();
        if (!reply.value("ok", false)) {
            state.SkipWithError(reply.dump().c_str());
            break;
        }
    }
    // The engine's processor time for the run (in steps of the system's clock tick).
    state.counters["qlm_cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Sma30WarmServe)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SimulationCore1000x25y(benchmark::State& state) {
    auto open = data::OpenStore::open(wideStore().string(), std::nullopt);
    const std::string script =
        "language 1\nstrategy \"Trend\" {\n  universe all\n  trend sma(close, 50)\n  enter when close > trend\n"
        "  exit when close < trend\n  rank by roc(close, 20)\n  size equal weight, max 20 positions\n}\n";
    auto analysis = lang::analyse(script);
    auto plan = lang::Plan::compile(analysis, {});
    // The store's bar files are checked on their first read, once per open: part of opening the
    // store, not of the simulation.
    if (open->store()->size() > 0) benchmark::DoNotOptimize(open->store()->bars(0));
    resetPeak();
    sim::SimControl control;
    control.threads = static_cast<int>(state.range(0));
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        auto r = sim::simulate(*open, analysis, plan, core::RunSettings{}, control);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(open->store()->barCount()));
    state.counters["peak_over_bar_bytes"] = peakBytes() / (static_cast<double>(open->store()->barCount()) * kBarBytes);
    // Pages the process touched for the first time (cleared by the system, or mapped from the
    // store's files) per run: what fresh memory costs the core beyond its own work.
    state.counters["page_faults"] =
        benchmark::Counter(static_cast<double>(minorFaults() - faultsBefore) / static_cast<double>(state.iterations()));
}
// The argument is the number of threads the evaluation may use.
BENCHMARK(BM_SimulationCore1000x25y)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
