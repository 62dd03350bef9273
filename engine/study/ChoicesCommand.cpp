/*
 * Runs the choices request from the terminal: the arguments fill a ChoicesParams, the market store
 * is opened from disk, and answerChoices replays the run and returns its answer as JSON. That JSON
 * is printed as it stands or read back into a typed result and laid out as text, either close by
 * close or as a funnel. The run folder and the store are required, and both are checked before
 * anything is opened. Exceptions thrown from then on end as one line on stderr and exit code 1.
 */
#include "engine/study/ChoicesCommand.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "engine/data/DataTypes.h"
#include "engine/data/OpenStore.h"
#include "engine/serve/ServeError.h"
#include "engine/study/Choices.h"

namespace qm::engine::study {

namespace {

const char* kChoicesUsage =
    "usage: qlm choices <run folder> --store <folder> [--date YYYY-MM-DD | --id <id> | --ticker <ticker>]\n"
    "                   [--strategy <n>] [--summary] [--signals <folder> --config <file>] [--json]\n"
    "\n"
    "Simulates the finished run again on the store and lists, for one close, every candidate the\n"
    "strategy ranked (best first) and what became of each. Without a date, id or ticker the run’s\n"
    "last close is shown: where the next session’s orders come from.\n"
    "  --store <folder>       the market data store the run was made on\n"
    "  --date YYYY-MM-DD      the close of that day (one of the run’s days)\n"
    "  --id <id>              every close at which that security was a candidate\n"
    "  --ticker <ticker>      the same, by ticker\n"
    "  --strategy <n>         only that strategy (from 0)\n"
    "  --summary              the funnel over the whole run instead: how candidates became orders\n"
    "  --signals <folder>     for a run made from a signals folder: the folder, with\n"
    "  --config <file>        the configuration given with it (JSON)\n"
    "  --json                 print the answer as JSON, as the application receives it\n";

bool ccHelp(const char* a) { return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0; }

// Returns the exit code for a refusal, so a caller can report and leave in one statement.
int ccFail(const std::string& message) {
    std::fprintf(stderr, "qlm: %s\n", message.c_str());
    return 1;
}

// Prints a heading per close and a row per candidate, in the order the answer holds them. Optional
// fields that are absent are left out of the line, except a missing position, which prints as "-"
// to keep the columns aligned.
void ccPrintChoices(const core::DayChoices& c) {
    if (c.closes.empty()) std::printf("no candidates at the close asked about\n");
    for (const auto& close : c.closes) {
        // The number shown is one higher than the one held, while --strategy takes its value
        // unchanged: strategy 0 prints as 1.
        std::printf("%s  strategy %lld", close.date.iso().c_str(), static_cast<long long>(close.strategy + 1));
        if (close.freeSlots) std::printf("  free slots %lld", static_cast<long long>(*close.freeSlots));
        if (close.ranked) std::printf("  ranked %lld", static_cast<long long>(*close.ranked));
        std::printf("\n");
        for (const auto& k : close.candidates) {
            const std::string pos = k.position ? std::to_string(*k.position) : "-";
            std::printf("  %5s  %-10s %-5s %12.4f  %s", pos.c_str(), k.ticker.c_str(),
                        k.side == core::Direction::long_ ? "long" : "short", k.score, std::string(core::enumText(k.outcome)).c_str());
            // The status is read without a check of its own, so a candidate with an order number
            // must carry a status too.
            if (k.seq) std::printf("  order %lld %s", static_cast<long long>(*k.seq), std::string(core::enumText(*k.status)).c_str());
            // An order with nothing recorded as filled counts as zero: 100 ordered and no fill
            // prints 0/100.
            if (k.ordered) std::printf(" %lld/%lld", static_cast<long long>(k.filled.value_or(0)), static_cast<long long>(*k.ordered));
            std::printf("\n");
        }
    }
}

void ccPrintFunnel(const core::ChoicesFunnel& f) {
    std::printf("%s\n", f.headline.c_str());
    std::printf("candidates    %lld\n", static_cast<long long>(f.candidates));
    for (const auto& [o, n] : f.dropped)
        std::printf("  dropped     %lld %s\n", static_cast<long long>(n), std::string(core::enumText(o)).c_str());
    std::printf("ranked        %lld\n", static_cast<long long>(f.ranked));
    std::printf("ordered       %lld\n", static_cast<long long>(f.ordered));
    for (const auto& [o, n] : f.notOrdered)
        std::printf("  not ordered %lld %s\n", static_cast<long long>(n), std::string(core::enumText(o)).c_str());
    for (const auto& [s, n] : f.orders)
        std::printf("  orders      %lld %s\n", static_cast<long long>(n), std::string(core::enumText(s)).c_str());
}

}  // namespace

int choicesCommand(int argc, char** argv) {
    // Help is recognised only directly after "choices"; later on, -h falls through to the unknown
    // options.
    if (argc >= 3 && ccHelp(argv[2])) {
        std::fputs(kChoicesUsage, stdout);
        return 0;
    }
    core::ChoicesParams p;
    std::string store, configFile;
    bool json = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves the loop's own index onto the value, so the next pass starts after it: with "--id
        // 42" at i = 3, i becomes 4 and 42 is not taken for the run folder. Gives null when the
        // option is the last argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--summary") p.summary = true;
        else if (a == "--json") json = true;
        else if (a == "--store" || a == "--date" || a == "--id" || a == "--ticker" || a == "--strategy" || a == "--signals" ||
                 a == "--config") {
            if (!(v = value())) return ccFail(a + " needs a value");
            try {
                if (a == "--store") store = v;
                else if (a == "--date") p.date = v;
                else if (a == "--ticker") p.ticker = v;
                else if (a == "--signals") p.signalsFolder = v;
                else if (a == "--config") configFile = v;
                else {
                    size_t used = 0;
                    const long long n = std::stoll(v, &used);
                    // stoll stops at the first character that isn't a digit, so "12x" yields 12
                    // with used = 2 against a length of 3. Throwing here sends it to the same
                    // message as text with no number or one out of range.
                    if (used != std::strlen(v)) throw std::invalid_argument(v);
                    if (a == "--id") p.id = core::SecurityID{n};
                    else p.strategy = n;
                }
            } catch (const std::exception&) {
                return ccFail("the value of " + a + " is not a whole number: " + v);
            }
        } else if (!a.empty() && a[0] == '-') {
            return ccFail("unknown option " + a + " (see qlm choices --help)");
        } else if (p.dir.empty()) {
            p.dir = a;
        } else {
            return ccFail("more than one run folder given (see qlm choices --help)");
        }
    }
    // An empty argument leaves the folder unset, so it ends here as well.
    if (p.dir.empty() || store.empty()) {
        std::fputs(kChoicesUsage, stderr);
        return 2;
    }
    try {
        // Read inside the try so that an unreadable file or malformed JSON is reported like other
        // failures.
        if (!configFile.empty()) p.config = core::JSONValue(core::parseJson(core::readFile(configFile)));
        const auto open = data::OpenStore::open(store, std::nullopt);
        const core::Json answer = answerChoices(p, open, sim::SimControl{});
        if (json) std::printf("%s\n", core::dumpCompact(answer).c_str());
        else if (p.summary) ccPrintFunnel(core::readJson<core::ChoicesFunnel>(core::dumpCompact(answer)));
        else ccPrintChoices(core::readJson<core::DayChoices>(core::dumpCompact(answer)));
        return 0;
    } catch (const ServeError& e) {
        return ccFail(e.what());
    } catch (const data::DataError& e) {
        return ccFail(e.what());
    } catch (const std::exception& e) {
        return ccFail(e.what());
    }
}

}  // namespace qm::engine::study
