// What a rerun takes from a saved run besides its script and settings: the params as the run was
// asked for them (undeclared names, fractions of whole params), the data as it stood when the run
// was made (a store that has only gained later days since), and the seeds of its checks.
#include <gtest/gtest.h>

#include "core/io/Files.h"
#include "core/messages/LineageEntry.h"
#include "core/run/RunWarning.h"
#include "engine/data/DataTypes.h"
#include "engine/data/MarketData.h"
#include "engine/data/Store.h"
#include "engine/data/StoreWriter.h"
#include "engine/data/Synth.h"
#include "engine/out/Repro.h"
#include "engine/study/checks/Checks.h"
#include "tests/engine/out/ReproTestSupport.h"

using namespace qm;
using namespace reprotest;
using core::ReproVerdict;
using Status = core::ReproFile::Status;
namespace data = qm::engine::data;
namespace out = qm::engine::out;
namespace sim = qm::engine::sim;
namespace study = qm::engine::study;

namespace {

std::shared_ptr<const data::OpenStore> openAt(const fs::path& store) {
    return data::OpenStore::open(store.string(), std::nullopt);
}

// A run of the example script with the given params.
void runWith(const std::shared_ptr<const data::OpenStore>& open, const fs::path& folder,
             const std::map<std::string, double>& params) {
    core::RunParams p;
    p.strategy.source = exampleScript();
    p.strategy.params = params;
    p.config = core::RunParams::Config::ofRun(core::RunSettings{});
    p.outDir = folder.string();
    sim::runJob(p, open);
}

core::ReproResult reproOf(const fs::path& folder, const std::shared_ptr<const data::OpenStore>& open,
                          const std::string& name, std::string* reason = nullptr) {
    return out::reproJob(core::ReproParams{folder.string(), (tempDir("recipe_out_" + name) / "rerun").string()}, open, {},
                         reason);
}

std::vector<std::string> differingNames(const core::ReproResult& r) {
    std::vector<std::string> names;
    for (const auto& f : r.differing()) names.push_back(f.file);
    return names;
}

std::vector<std::string> warningCodes(const fs::path& folder) {
    std::vector<std::string> codes;
    for (const auto& w : core::readJson<std::vector<core::RunWarning>>(core::readFile(folder / "warnings.json")))
        codes.push_back(w.code);
    return codes;
}

bool holds(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The synthetic small data as a store, whole and cut at two thirds of its days.
struct Versions {
    data::MarketData whole;
    data::DayNumber cut = 0;
    fs::path early;  // the data through `cut`
    std::string earlyFingerprint;
};

const Versions& versions() {
    static const Versions v = [] {
        Versions x;
        x.whole = data::generateSynthetic(core::SynthPreset::small);
        x.whole.finish();
        std::set<data::DayNumber> days;
        for (const auto& s : x.whole.securities) days.insert(s.date.begin(), s.date.end());
        x.cut = *std::next(days.begin(), static_cast<std::ptrdiff_t>(days.size() * 2 / 3));
        data::MarketData early = data::clipThrough(x.whole, x.cut);
        x.early = tempDir("version_early") / "store";
        x.earlyFingerprint = data::writeStore(early, x.early);
        return x;
    }();
    return v;
}

// A later store holding `data` that names the early version as one it extends.
fs::path laterStore(data::MarketData data, const std::string& name) {
    const auto& v = versions();
    core::Json entry = core::LineageEntry{v.earlyFingerprint, data::dayOf(v.cut)}.toJson();
    data::StoreExtras extras;
    extras.lineage = core::Json{{"extends", core::Json::array({entry})}};
    const fs::path folder = tempDir("version_" + name) / "store";
    data::writeStore(data, folder, extras);
    return folder;
}

const fs::path& earlyRun() {
    static const fs::path folder = [] {
        const fs::path p = tempDir("recipe_early") / "run";
        runWith(openAt(versions().early), p, {{"entry_level", 20}});
        return p;
    }();
    return folder;
}

}  // namespace

TEST(ReproRecipe, ParamsAsTheRunWasAskedForThemReproduce) {
    // A fraction of a whole param (rounded), a value outside its range and a name the script
    // doesn't declare: the run warns of each, and the rerun must warn the same.
    const auto open = openAt(smallStore());
    const fs::path folder = tempDir("recipe_params") / "run";
    const std::map<std::string, double> asked = {{"entry_level", 12.5}, {"stop_pct", 40}, {"no such", 0.1 + 0.2}};
    runWith(open, folder, asked);
    const auto codes = warningCodes(folder);
    for (const char* code : {"PARAM_ROUNDED", "PARAM_OUTSIDE_RANGE", "PARAM_UNDECLARED"})
        ASSERT_TRUE(holds(codes, code)) << code;
    const auto used = core::readJson<std::map<std::string, double>>(core::readFile(folder / "params.json"));
    EXPECT_EQ(used.at("entry_level"), 13);
    EXPECT_FALSE(used.count("no such"));

    // The request read back from the folder is the one the run was given, exactly, from the
    // names and values its warnings keep beside their sentences.
    const core::Json written = core::Json::parse(core::readFile(folder / "warnings.json"));
    std::map<std::string, double> kept;
    for (const auto& w : written)
        if (w.contains("param")) kept[w.at("param").get<std::string>()] = w.at("value").get<double>();
    EXPECT_EQ(kept, (std::map<std::string, double>{{"entry_level", 12.5}, {"no such", 0.1 + 0.2}}));
    const auto warnings = core::readJson<std::vector<core::RunWarning>>(core::readFile(folder / "warnings.json"));
    EXPECT_EQ(sim::requestedParams(used, warnings), asked);

    const auto r = reproOf(folder, open, "params");
    EXPECT_EQ(r.verdict, ReproVerdict::identical) << ::testing::PrintToString(differingNames(r));
    EXPECT_TRUE(r.reproduced);
}

TEST(ReproRecipe, WarningsThatDontFitTheParamsChangeNothing) {
    const std::map<std::string, double> used = {{"entry_level", 13}, {"stop_pct", 8}};
    struct Case {
        const char* what;
        core::RunWarning warning;
        std::map<std::string, double> asked;
    };
    // As read from a folder written before warnings kept their param and value: from the sentence.
    auto warning = [](const char* code, const char* message) {
        return core::JsonIn(core::Json{{"code", code}, {"message", message}}).as<core::RunWarning>();
    };
    const std::vector<Case> cases = {
        {"a fraction that rounds to another value",
         warning("PARAM_ROUNDED", "the param `entry_level` takes whole values: 14.5 runs as 15"), used},
        {"a fraction that doesn't round to the value given",
         warning("PARAM_ROUNDED", "the param `entry_level` takes whole values: 11.5 runs as 13"), used},
        {"an undeclared name that the run used", warning("PARAM_UNDECLARED", "the script declares no param `stop_pct`: its value 3 is ignored"),
         used},
        {"a number that doesn't read", warning("PARAM_UNDECLARED", "the script declares no param `x`: its value 3x is ignored"),
         used},
        {"another code", warning("SYMBOL_STARTS_LATE", "the param `entry_level` takes whole values: 12.5 runs as 13"), used},
        {"an undeclared name with a backtick and a large number",
         warning("PARAM_UNDECLARED", "the script declares no param `a`: b`: its value -1.5e+300 is ignored"),
         {{"entry_level", 13}, {"stop_pct", 8}, {"a`: b", -1.5e300}}},
        {"a kept param and value, whatever the sentence says",
         core::RunWarning{"PARAM_UNDECLARED", {}, {}, "the script declares no param `x`: its value 1 is ignored", "y", 2.5},
         {{"entry_level", 13}, {"stop_pct", 8}, {"y", 2.5}}},
        {"a kept fraction that rounds to the value used",
         core::RunWarning{"PARAM_ROUNDED", {}, {}, "reworded", "entry_level", 12.75}, {{"entry_level", 12.75}, {"stop_pct", 8}}},
    };
    for (const auto& c : cases) EXPECT_EQ(sim::requestedParams(used, {c.warning}), c.asked) << c.what;
}

TEST(ReproRecipe, ARunOnDataThatHasSinceGainedDaysRerunsAsOfThen) {
    const auto& v = versions();
    const fs::path later = laterStore(v.whole, "later");
    const auto open = openAt(later);
    ASSERT_NE(open->store()->fingerprint(), v.earlyFingerprint);
    ASSERT_GT(splitLines(core::readFile(earlyRun() / "trades.csv")).size(), 2u) << "the early run should trade";

    const auto r = reproOf(earlyRun(), open, "later");
    EXPECT_EQ(r.verdict, ReproVerdict::identical) << ::testing::PrintToString(differingNames(r));
    EXPECT_TRUE(r.reproduced);
    ASSERT_TRUE(r.data);
    EXPECT_EQ(r.data->through, data::dayOf(v.cut));
    EXPECT_EQ(core::JsonIn(r.toJson()).as<core::ReproResult>(), r);

    // On the data it was made on, the run reruns with no "as of" day.
    const auto same = reproOf(earlyRun(), openAt(v.early), "early");
    EXPECT_EQ(same.verdict, ReproVerdict::identical);
    EXPECT_FALSE(same.data);
}

TEST(ReproRecipe, DataWhoseHistoryChangedIsNamedAndNotRerun) {
    const auto& v = versions();
    // A close before the cut changed, under a lineage that still names the early version; and the
    // same change as an update writes it, with no lineage at all.
    data::MarketData changed = v.whole;
    auto& bars = changed.securities.front();
    size_t at = 0;
    while (at + 1 < bars.date.size() && bars.date[at] < v.cut - 30) ++at;
    ASSERT_LT(bars.date[at], v.cut);
    bars.close[at] += 10'000;
    bars.high[at] = std::max(bars.high[at], bars.close[at]);
    struct Case {
        const char* what;
        fs::path store;
        const char* words;
    };
    data::MarketData unlinked = changed;
    const fs::path plain = tempDir("version_unlinked") / "store";
    data::writeStore(unlinked, plain);
    const std::vector<Case> cases = {
        {"changed under a lineage", laterStore(changed, "changed"), "no longer the same"},
        {"no lineage", plain, "not a later version"},
    };
    for (const auto& c : cases) {
        std::string reason;
        const fs::path outDir = tempDir(std::string("recipe_out_") + c.store.parent_path().filename().string()) / "rerun";
        const auto r = out::reproJob(core::ReproParams{earlyRun().string(), outDir.string()}, openAt(c.store), {}, &reason);
        EXPECT_EQ(r.verdict, ReproVerdict::data) << c.what;
        EXPECT_FALSE(r.reproduced) << c.what;
        EXPECT_FALSE(r.data) << c.what;
        EXPECT_TRUE(r.files.empty()) << c.what;
        EXPECT_NE(reason.find(c.words), std::string::npos) << c.what << ": " << reason;
        EXPECT_NE(reason.find(v.earlyFingerprint), std::string::npos) << c.what << ": " << reason;
        EXPECT_TRUE(!fs::exists(outDir) || fs::is_empty(outDir)) << c.what;
    }
}

TEST(ReproRecipe, CheckFilesAreMadeAgainAndCompared) {
    const auto open = openAt(smallStore());
    const fs::path folder = tempDir("recipe_checks") / "run";
    runWith(open, folder, {{"entry_level", 25}});
    sim::SimControl none;
    {
        const auto rc = study::prepareCheck(study::CheckKind::random, folder.string(), open);
        study::writeCheckFile(folder, study::CheckKind::random, study::randomEntries(rc, 24, 0xfeedf00ddeadbeefull, none, 2).toJson());
    }
    {
        const auto rc = study::prepareCheck(study::CheckKind::stress, folder.string(), open);
        study::writeCheckFile(folder, study::CheckKind::stress, study::stressTests(rc, 6, 11, none, 2).toJson());
    }
    {
        const auto rc = study::prepareCheck(study::CheckKind::capacity, folder.string(), open);
        study::writeCheckFile(folder, study::CheckKind::capacity, study::capacityTest(rc, none, 2).toJson());
    }

    const auto r = reproOf(folder, open, "checks");
    EXPECT_EQ(r.verdict, ReproVerdict::identical) << ::testing::PrintToString(differingNames(r));
    std::vector<std::string> compared;
    for (const auto& f : r.files) compared.push_back(f.file);
    for (const char* name : {"random.json", "stress.json", "capacity.json"}) EXPECT_TRUE(holds(compared, name)) << name;

    // A figure edited in random.json, and a stress.json that no longer reads: both are named.
    core::Json random = core::parseJson(core::readFile(folder / "random.json"));
    ASSERT_TRUE(random.contains("random"));
    random["random"]["sharpe"]["undefined"] = 999;
    core::writeFileAtomically(folder / "random.json", core::dumpCompact(random) + "\n");
    core::writeFileAtomically(folder / "stress.json", "{\"runs\":");
    const auto tampered = reproOf(folder, open, "checks_tampered");
    EXPECT_EQ(tampered.verdict, ReproVerdict::different);
    EXPECT_EQ(differingNames(tampered), (std::vector<std::string>{"random.json", "stress.json"}));
    const auto differing = tampered.differing();
    const auto& randomFile = differing.front();
    EXPECT_EQ(randomFile.status, Status::different);
    ASSERT_TRUE(randomFile.json);
    ASSERT_FALSE(randomFile.json->values.empty());
    EXPECT_EQ(randomFile.json->values.front().key, "random.sharpe.undefined");
    EXPECT_EQ(differing.back().status, Status::missing);

    // A number of runs no check may make isn't made again: the file is named, not rerun for ever.
    random["runs"] = 1'000'000'000;
    core::writeFileAtomically(folder / "random.json", core::dumpCompact(random) + "\n");
    fs::remove(folder / "stress.json");
    const auto huge = reproOf(folder, open, "checks_huge");
    EXPECT_EQ(differingNames(huge), std::vector<std::string>{"random.json"});
    EXPECT_EQ(huge.differing().front().status, Status::missing);
}
