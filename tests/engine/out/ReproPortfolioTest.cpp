// The reproduce check of portfolio run folders: sleeves with a rebalance and changed weights, and
// shared cash, rerun identical with their check files; an edited file is named with its first
// differing line; a script path leading out of the folder is refused.
#include <gtest/gtest.h>

#include "engine/out/Repro.h"
#include "engine/study/checks/Checks.h"
#include "tests/engine/out/ReproTestSupport.h"
#include "tests/engine/study/PortfolioFixture.h"

using namespace qm;
using namespace reprotest;
using core::ReproVerdict;
using Status = core::ReproFile::Status;
namespace data = qm::engine::data;
namespace out = qm::engine::out;
namespace sim = qm::engine::sim;
namespace study = qm::engine::study;

namespace {

// Builds small two-strategy portfolio runs on one synthetic store, reruns them from their own
// folders and checks what the comparison reports. Each test starts from a saved folder holding a
// run plus a random-entries check, passes it to the reproduce job with a separate output folder,
// then reads the verdict and the per-file statuses. The store is opened once and shared, so the
// saved run and its rerun see the same data. The sleeves folder is shared too, so tests that edit
// files work on a copy.
const std::shared_ptr<const data::OpenStore>& pfStore() {
    static const auto open = pftest::swingStore("repro_pf");
    return open;
}

core::PortfolioRun pfOf(core::PortfolioMode mode) {
    core::PortfolioRun pf = pftest::twoSleeves();
    pf.mode = mode;
    pf.strategies[0].name.reset();  // a strategy named by its script
    if (mode == core::PortfolioMode::sleeves) {
        // Rebalancing and dated weights are set for sleeves only; in shared mode both fields stay
        // as the fixture left them. The two weights add up to 1,000,000, so 700'000 and 300'000
        // are 70% and 30% from the thirtieth day after the first.
        pf.rebalance = core::PortfolioRebalance{core::RebalancePeriod::days(5), 0, true};
        pf.weightSegments = std::vector<core::PortfolioRun::WeightSegment>{
            {data::dayOf(simtest::kDay0 + 30), {700'000, 300'000}}};
    }
    return pf;
}

// A portfolio run with a random-entries check kept in its folder.
fs::path savedPortfolio(core::PortfolioMode mode, const std::string& name) {
    core::RunParams p;
    p.strategy.portfolio = pfOf(mode);
    core::RunSettings settings;
    settings.slippage = core::Ppm{300};
    p.config = core::RunParams::Config::ofRun(settings);
    const fs::path folder = tempDir("pf_" + name) / "run";
    p.outDir = folder.string();
    sim::runJob(p, pfStore());
    // The run has to be on disk by now, because the check is prepared from the folder and its
    // result is then written beside the run's files. The fixed seed 77 lets a rerun draw the same
    // entries again.
    const auto rc = study::prepareCheck(study::CheckKind::random, folder.string(), pfStore());
    study::writeCheckFile(folder, study::CheckKind::random, study::randomEntries(rc, 4, 77, {}).toJson());
    return folder;
}

const fs::path& savedSleeves() {
    static const fs::path folder = savedPortfolio(core::PortfolioMode::sleeves, "sleeves");
    return folder;
}

core::ReproResult reproducePortfolio(const fs::path& folder, const std::string& name) {
    return out::reproJob(core::ReproParams{folder.string(), (tempDir("pfout_" + name) / "rerun").string()}, pfStore());
}

}  // namespace

TEST(ReproPortfolio, SleevesAndSharedCashReproduceIdentical) {
    for (const auto& [mode, name] : {std::pair{core::PortfolioMode::sleeves, "sleeves"}, std::pair{core::PortfolioMode::shared, "shared"}}) {
        SCOPED_TRACE(name);
        const fs::path folder = mode == core::PortfolioMode::sleeves ? savedSleeves() : savedPortfolio(mode, name);
        const auto before = filesOf(folder);
        // These files must exist before the rerun, or the comparison could pass without covering
        // the portfolio spec, the second script or the check.
        ASSERT_TRUE(before.count("portfolio.json") && before.count("scripts/1.qlm") && before.count("random.json"));
        ASSERT_GT(splitLines(before.at("trades.csv")).size(), 3u) << "the portfolio should trade";
        const auto r = reproducePortfolio(folder, std::string("same_") + name);
        EXPECT_EQ(r.kind, "run");
        EXPECT_EQ(r.verdict, ReproVerdict::identical);
        EXPECT_TRUE(r.reproduced);
        std::set<std::string> compared;
        for (const auto& f : r.files) {
            EXPECT_EQ(f.status, Status::same) << f.file;
            compared.insert(f.file);
        }
        // Statuses alone can't show that a saved file was left out of the comparison, so each
        // saved name is looked up among the compared ones.
        for (const auto& [file, bytes] : before) EXPECT_TRUE(compared.count(file)) << file;
        EXPECT_EQ(filesOf(folder), before) << "the saved folder is only read";
    }
}

TEST(ReproPortfolio, AnEditedFileIsNamedWithItsFirstDifferingLine) {
    const fs::path folder = copyOf(savedSleeves(), tempDir("pf_edited") / "run");
    auto lines = splitLines(core::readFile(folder / "strategies.csv"));
    ASSERT_GE(lines.size(), 3u);
    const std::string original = lines[2];
    lines[2] += "1";
    writeLines(folder / "strategies.csv", lines);

    const auto r = reproducePortfolio(folder, "edited");
    EXPECT_EQ(r.verdict, ReproVerdict::different);
    EXPECT_FALSE(r.reproduced);
    const auto differing = r.differing();
    ASSERT_EQ(differing.size(), 1u);
    EXPECT_EQ(differing.front().file, "strategies.csv");
    ASSERT_TRUE(differing.front().csv);
    EXPECT_EQ(differing.front().csv->line, 3);
    EXPECT_EQ(differing.front().csv->folder, lines[2]);
    // The rerun side still holds the unedited row: strategies.csv is worked out again, not copied
    // from the edited folder.
    EXPECT_EQ(differing.front().csv->rerun, original);
}

TEST(ReproPortfolio, AScriptEditedOrLeadingOutOfTheFolderIsCaught) {
    // An edited script reruns as edited: the script file comes out as edited, but the manifest's
    // script hash and the rows it made differ.
    const fs::path edited = copyOf(savedSleeves(), tempDir("pf_script") / "run");
    std::string script = core::readFile(edited / "scripts/1.qlm");
    const auto at = script.find("size 40%");
    ASSERT_NE(at, std::string::npos);
    script.replace(at, 8, "size 20%");
    core::writeFileAtomically(edited / "scripts/1.qlm", script);
    const auto r = reproducePortfolio(edited, "script");
    EXPECT_EQ(r.verdict, ReproVerdict::different);
    std::set<std::string> differing;
    for (const auto& f : r.differing()) differing.insert(f.file);
    // The edited script is an input, so it matches its own copy in the rerun, while the fills
    // change with the halved size.
    EXPECT_TRUE(differing.count("manifest.json") && differing.count("fills.csv") && !differing.count("scripts/1.qlm"))
        << ::testing::PrintToString(differing);

    // A portfolio.json naming a script outside the folder is refused before anything runs.
    const fs::path outside = copyOf(savedSleeves(), tempDir("pf_outside") / "run");
    std::string spec = core::readFile(outside / "portfolio.json");
    const auto s = spec.find("scripts/0.qlm");
    ASSERT_NE(s, std::string::npos);
    spec.replace(s, 13, "../secret.qlm");
    // The outside file is a real, working script at the very place the edited path leads to, so
    // the refusal can't come from a missing or unreadable file.
    core::writeFileAtomically(outside.parent_path() / "secret.qlm", core::readFile(outside / "scripts/0.qlm"));
    core::writeFileAtomically(outside / "portfolio.json", spec);
    const fs::path rerun = tempDir("pfout_outside") / "rerun";
    try {
        out::reproJob(core::ReproParams{outside.string(), rerun.string()}, pfStore());
        ADD_FAILURE() << "not refused";
    } catch (const sim::SimError& e) {
        EXPECT_EQ(e.code(), "BAD_REQUEST");
        EXPECT_NE(std::string(e.what()).find("not a file of the run folder"), std::string::npos) << e.what();
    }
    // With no manifest in the output folder, the refusal left no finished rerun behind.
    EXPECT_TRUE(!fs::exists(rerun / "manifest.json"));
}
