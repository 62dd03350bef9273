// qlm: the Quillmar engine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/run/RunFolder.h"
#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "engine/serve/Serve.h"
#include "engine/serve/Version.h"
#include "engine/sim/RunJob.h"
#include "engine/study/ChoicesCommand.h"

namespace {

namespace fs = std::filesystem;

const char* kUsage =
    "usage: qlm <command> [options]\n"
    "\n"
    "commands:\n"
    "  serve       answer requests as JSON lines on standard input and output\n"
    "              (how the Quillmar application talks to its engine)\n"
    "  synth       write generated market data into a store folder\n"
    "  run         run a strategy script on a store and write its run folder\n"
    "  choices     list what a finished run chose at a close, or how its candidates became orders\n"
    "  --version   print the engine's version and the versions it speaks\n"
    "  --help      print this help\n"
    "\n"
    "\"qlm <command> --help\" describes a command. Diagnostics go to standard error.\n";

const char* kSynthUsage =
    "usage: qlm synth <preset> <store>\n"
    "\n"
    "Writes generated market data into the folder <store> (made when missing; an existing one\n"
    "must be empty). Presets:\n"
    "  sample    about 500 stocks, a market fund, a bond fund and an index over ten years\n"
    "  small     20 stocks, a market fund and an index over two years\n"
    "  intraday  10 stocks and a market fund in 5-minute bars over 30 sessions\n";

const char* kRunUsage =
    "usage: qlm run <script.qlm> --store <folder> [--param name=value]... [--settings <file>] [--out <folder>]\n"
    "\n"
    "Runs the strategy script on the store and writes the run folder, then prints the headline\n"
    "figures and where the folder is.\n"
    "  --store <folder>       the market data store\n"
    "  --param name=value     a param value (repeatable); undeclared params are ignored with a warning\n"
    "  --settings <file>      run settings as JSON (the \"run\" object of a run's config.json)\n"
    "  --out <folder>         the run folder (made when missing; an existing one must be empty);\n"
    "                         default: runs/<time>-<script name> in the current folder\n";

bool isHelp(const char* a) { return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0; }

int fail(const std::string& message) {
    std::fprintf(stderr, "qlm: %s\n", message.c_str());
    return 1;
}

qm::engine::sim::SimControl terminalControl() {
    qm::engine::sim::SimControl c;
    c.progress = [](qm::core::RunPhase, int64_t, int64_t) {};
    return c;
}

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
    for (const auto& [v, text] : qm::core::EnumText<qm::core::SynthPreset>::values)
        if (text == argv[2]) {
            preset = v;
            known = true;
        }
    if (!known) return fail(std::string("unknown preset \"") + argv[2] + "\" (sample, small or intraday)");
    try {
        auto result = qm::engine::data::synthData(argv[3], preset);
        std::printf("%s\n", qm::core::dumpCompact(result.toJson()).c_str());
        return 0;
    } catch (const qm::engine::data::DataError& e) {
        return fail(e.what());
    }
}

std::string percentText(double f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f %%", f * 100);
    return buf;
}

std::string moneyText(int64_t micros) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(micros) / 1e6);
    return buf;
}

int runMain(int argc, char** argv) {
    if (argc >= 3 && isHelp(argv[2])) {
        std::fputs(kRunUsage, stdout);
        return 0;
    }
    std::string script, store, settingsFile, out;
    std::map<std::string, double> params;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(std::string(name) + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--store") store = value("--store");
            else if (a == "--settings") settingsFile = value("--settings");
            else if (a == "--out") out = value("--out");
            else if (a == "--param") {
                std::string p = value("--param");
                auto eq = p.find('=');
                if (eq == std::string::npos || eq == 0) return fail("--param takes name=value, not \"" + p + "\"");
                char* end = nullptr;
                const std::string v = p.substr(eq + 1);
                double d = std::strtod(v.c_str(), &end);
                if (v.empty() || *end != 0) return fail("the value of --param " + p.substr(0, eq) + " is not a number");
                params[p.substr(0, eq)] = d;
            } else if (!a.empty() && a[0] == '-') {
                return fail("unknown option " + a + " (see qlm run --help)");
            } else if (script.empty()) {
                script = a;
            } else {
                return fail("more than one script given (see qlm run --help)");
            }
        } catch (const std::invalid_argument& e) {
            return fail(e.what());
        }
    }
    if (script.empty() || store.empty()) {
        std::fputs(kRunUsage, stderr);
        return 2;
    }
    try {
        qm::core::RunParams p;
        p.strategy.source = qm::core::readFile(script);
        p.strategy.params = params;
        qm::core::RunSettings settings;
        if (!settingsFile.empty()) settings = qm::core::readJson<qm::core::RunSettings>(qm::core::readFile(settingsFile));
        p.config = qm::core::RunParams::Config::ofRun(settings);
        if (out.empty()) {
            std::time_t now = std::time(nullptr);
            std::tm tm{};
            gmtime_r(&now, &tm);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
            out = (fs::path("runs") / (std::string(stamp) + "-" + fs::path(script).stem().string())).string();
        }
        p.outDir = out;
        auto open = qm::engine::data::OpenStore::open(store, std::nullopt);
        const auto summary = qm::engine::sim::runJob(p, open, terminalControl());
        const auto folder = qm::core::RunFolder::read(out);
        if (!folder.daily.empty()) {
            const auto& first = folder.daily.front();
            const auto& last = folder.daily.back();
            std::printf("period        %s to %s (%zu days)\n", first.day.iso().c_str(), last.day.iso().c_str(),
                        folder.daily.size());
            std::printf("end equity    %s\n", moneyText(last.equity.micros).c_str());
        }
        if (summary.summary) {
            const auto& m = *summary.summary;
            if (m.totalReturn) std::printf("total return  %s\n", percentText(*m.totalReturn).c_str());
            if (m.cagr) std::printf("CAGR          %s\n", percentText(*m.cagr).c_str());
            std::printf("max drawdown  %s\n", percentText(m.maxDrawdown).c_str());
            if (m.sharpe) std::printf("Sharpe        %.2f\n", *m.sharpe);
            if (m.winRate) std::printf("win rate      %s\n", percentText(*m.winRate).c_str());
        }
        std::printf("trades        %lld (%lld fills)\n", static_cast<long long>(summary.counts.trades),
                    static_cast<long long>(summary.counts.fills));
        if (summary.status.type == qm::core::RunStatus::Kind::wipedOut)
            std::printf("status        wiped out on %s\n", summary.status.date ? summary.status.date->iso().c_str() : "?");
        for (const auto& w : folder.warnings) std::printf("warning       %s: %s\n", w.code.c_str(), w.message.c_str());
        std::printf("run folder    %s\n", fs::absolute(out).lexically_normal().string().c_str());
        return 0;
    } catch (const qm::engine::sim::SimError& e) {
        return fail(e.what());
    } catch (const qm::engine::data::DataError& e) {
        return fail(e.what());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qm::engine;
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return serveMain();
    if (argc >= 2 && std::strcmp(argv[1], "synth") == 0) return synthMain(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0) return runMain(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "choices") == 0) return study::choicesCommand(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qlm %s (protocol %d-%d, language %d-%d, store format %d)\n", engineVersion(), kProtocolMin,
                    kProtocolMax, kLanguageMin, kLanguageMax, kStoreFormat);
        return 0;
    }
    if (argc == 2 && isHelp(argv[1])) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2) std::fprintf(stderr, "qlm: unknown command \"%s\"\n\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
}
