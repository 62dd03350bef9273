// The reproduce check of study folders: a search, a walk-forward, a search of a signals folder and
// one of a portfolio rerun identical from their own folders without touching the tries log; an
// edited file is named; a search that counted earlier tries reruns from the figures its folder
// keeps; a study whose request the folder doesn't keep whole, or an older one that counted
// earlier tries without keeping them, is refused.
#include <gtest/gtest.h>

#include "engine/out/Repro.h"
#include "engine/sim/Signals.h"
#include "engine/study/SearchJob.h"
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

// A 3 × 2 grid of the example script.
core::SearchParams grid(const fs::path& folder) {
    core::SearchParams p;
    p.source = exampleScript();
    p.space["entry_level"] = core::SearchRange{10, 20, 5};
    p.space["stop_pct"] = core::SearchRange{6, 6.3, 0.3};
    p.run.slippage = core::Ppm{500};
    p.outDir = folder.string();
    p.threads = 2;
    return p;
}

// A search recorded in a fresh tries log, so it counted no earlier tries.
const fs::path& savedSearch() {
    static const fs::path folder = [] {
        const fs::path root = tempDir("study_search");
        core::SearchParams p = grid(root / "studies" / "s1");
        p.tries = core::TriesRef{(root / "tries.jsonl").string(), "strategies/rsi2.qlm", "small", std::nullopt};
        study::searchJob(p, openSmall());
        return root / "studies" / "s1";
    }();
    return folder;
}

// A second search in the same tries log: the first search's trials are its earlier tries.
const fs::path& savedSearchAfterTries() {
    static const fs::path folder = [] {
        const fs::path root = savedSearch().parent_path().parent_path();
        core::SearchParams p = grid(root / "studies" / "s2");
        p.space["stop_pct"] = core::SearchRange{7, 7.3, 0.3};
        p.tries = core::TriesRef{(root / "tries.jsonl").string(), "strategies/rsi2.qlm", "small", std::nullopt};
        study::searchJob(p, openSmall());
        return root / "studies" / "s2";
    }();
    return folder;
}

// Walks `search` forward in rolling windows of 250 days in sample and 60 out of it.
void walkForward(core::SearchParams search) {
    core::WalkForwardParams w;
    w.search = std::move(search);
    w.scheme = core::WalkForwardScheme::rolling;
    w.isDays = 250;
    w.oosDays = 60;
    study::walkForwardJob(w, openSmall());
}

const fs::path& savedWalkForward() {
    static const fs::path folder = [] {
        const fs::path f = tempDir("study_wf") / "w";
        core::SearchParams p = grid(f);
        p.space.erase("stop_pct");
        p.params["stop_pct"] = 8;
        walkForward(p);
        return f;
    }();
    return folder;
}

// A search of the stop over the example's signals, the signals beside the study folder.
const fs::path& savedSignalsSearch() {
    static const fs::path folder = [] {
        const fs::path root = tempDir("study_signals");
        sim::SignalsOutput s = sim::computeSignals(*openSmall(), exampleScript(), {{"entry_level", 10}});
        s.folder.write(root / "signals" / "rsi2");
        core::SearchParams p = grid(root / "studies" / "sig");
        p.source.reset();
        p.space.erase("entry_level");
        p.signals = (root / "signals" / "rsi2").string();
        p.signalsConfig = core::JSONValue(core::Json{{"run", p.run.toJson()}});
        study::searchJob(p, openSmall());
        return root / "studies" / "sig";
    }();
    return folder;
}

// Sleeves of the example twice, the second entering at another level.
core::PortfolioRun twoExamples(std::optional<std::string> firstName) {
    core::PortfolioRun pf;
    pf.mode = core::PortfolioMode::sleeves;
    pf.strategies = {{exampleScript(), {}, 500'000, std::move(firstName)},
                     {exampleScript(), {{"entry_level", 15}}, 400'000, std::nullopt}};
    return pf;
}

// A search of a portfolio of the example twice: the first strategy's entry level and its weight.
const fs::path& savedPortfolioSearch() {
    static const fs::path folder = [] {
        const fs::path f = tempDir("study_pf") / "s";
        core::SearchParams p;
        p.portfolio = twoExamples("Dip");
        p.space["0.entry_level"] = core::SearchRange{10, 20, 10};
        p.space["0.weight"] = core::SearchRange{40, 60, 20};
        p.outDir = f.string();
        p.threads = 2;
        study::searchJob(p, openSmall());
        return f;
    }();
    return folder;
}

// A walk-forward of a portfolio whose second strategy's weight is searched: its joined run
// carries the folds' weights as segments.
const fs::path& savedPortfolioWalkForward() {
    static const fs::path folder = [] {
        const fs::path f = tempDir("study_pfwf") / "w";
        core::SearchParams p;
        p.portfolio = twoExamples(std::nullopt);
        p.space["1.weight"] = core::SearchRange{20, 40, 20};
        p.outDir = f.string();
        p.threads = 2;
        walkForward(p);
        return f;
    }();
    return folder;
}

core::ReproResult reproduceStudy(const fs::path& folder, const std::string& name) {
    return out::reproJob(core::ReproParams{folder.string(), (tempDir("studyout_" + name) / "a" / "rerun").string()},
                         openSmall());
}

}  // namespace

TEST(ReproStudy, SearchesAndWalkForwardsReproduceIdentical) {
    struct Case {
        const char* name;
        const fs::path& folder;
        const char* kind;
        const char* holds;
    };
    const std::vector<Case> cases = {{"search", savedSearch(), "search", "trials.csv"},
                                     {"search after earlier tries", savedSearchAfterTries(), "search", "luck.json"},
                                     {"walk-forward", savedWalkForward(), "walk-forward", "oos/trades.csv"},
                                     {"signals search", savedSignalsSearch(), "search", "trials.csv"},
                                     {"portfolio search", savedPortfolioSearch(), "search", "scripts/1.qlm"},
                                     {"portfolio walk-forward", savedPortfolioWalkForward(), "walk-forward", "oos/strategies.csv"}};
    const fs::path log = savedSearch().parent_path().parent_path() / "tries.jsonl";
    const std::string logBefore = core::readFile(log);
    // The second search counted the first one's trials, and its folder keeps their Sharpe ratios.
    const core::Json afterTries = core::parseJson(core::readFile(savedSearchAfterTries() / "search.json"));
    ASSERT_GT(afterTries["prior_trials"].get<int64_t>(), 0);
    ASSERT_TRUE(afterTries.contains("prior_sharpes"));
    EXPECT_FALSE(afterTries["prior_sharpes"].empty());
    EXPECT_FALSE(core::parseJson(core::readFile(savedSearch() / "search.json")).contains("prior_sharpes"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = filesOf(c.folder);
        ASSERT_TRUE(before.count(c.holds));
        const auto r = reproduceStudy(c.folder, c.name);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.verdict, ReproVerdict::identical);
        EXPECT_TRUE(r.reproduced);
        std::set<std::string> compared;
        for (const auto& f : r.files) {
            EXPECT_EQ(f.status, Status::same) << f.file;
            compared.insert(f.file);
        }
        for (const auto& [file, bytes] : before) EXPECT_TRUE(compared.count(file)) << file;
        EXPECT_EQ(filesOf(c.folder), before) << "the saved folder is only read";
    }
    EXPECT_EQ(core::readFile(log), logBefore) << "a rerun adds nothing to the tries log";
}

TEST(ReproStudy, AnEditedTrialIsNamedWithItsLine) {
    const fs::path folder = copyOf(savedSearch(), tempDir("study_edited") / "s");
    auto lines = splitLines(core::readFile(folder / "trials.csv"));
    ASSERT_GE(lines.size(), 3u);
    const std::string original = lines[2];
    lines[2] += "5";
    writeLines(folder / "trials.csv", lines);
    const auto r = reproduceStudy(folder, "edited");
    EXPECT_EQ(r.verdict, ReproVerdict::different);
    const auto differing = r.differing();
    ASSERT_EQ(differing.size(), 1u);
    EXPECT_EQ(differing.front().file, "trials.csv");
    ASSERT_TRUE(differing.front().csv);
    EXPECT_EQ(differing.front().csv->line, 3);
    EXPECT_EQ(differing.front().csv->rerun, original);
}

TEST(ReproStudy, WhatTheFolderCantRebuildIsRefused) {
    // A value fixed for a searched param isn't kept by the folder.
    const fs::path fixedToo = tempDir("study_fixed") / "s";
    core::SearchParams p = grid(fixedToo);
    p.params["entry_level"] = 12;
    study::searchJob(p, openSmall());
    // Earlier tries counted into the luck.
    const fs::path prior = copyOf(savedSearch(), tempDir("study_prior") / "s");
    core::Json spec = core::parseJson(core::readFile(prior / "search.json"));
    spec["prior_trials"] = 3;
    core::writeFileAtomically(prior / "search.json", core::dumpCompact(spec) + "\n");
    // Signals changed since the study was made.
    const fs::path sigRoot = copyOf(savedSignalsSearch().parent_path().parent_path(), tempDir("study_sigchanged") / "p");
    const fs::path entriesFile = sigRoot / "signals" / "rsi2" / "entries_long.csv";
    std::string entries = core::readFile(entriesFile);
    entries.erase(entries.rfind('\n', entries.size() - 2) + 1);  // one entry less
    core::writeFileAtomically(entriesFile, entries);

    struct Case {
        const char* what;
        fs::path folder;
        std::string words;
        std::string code = "ENGINE_ERROR";
    };
    const std::vector<Case> cases = {
        {"fixed and searched", fixedToo, "doesn’t keep all of its request"},
        {"earlier tries without their figures", prior, "counted 3 earlier tries", "BAD_REQUEST"},
        {"signals changed", sigRoot / "studies" / "sig", "has changed since the study was made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path rerun = tempDir("studyout_refused") / c.what;
        try {
            out::reproJob(core::ReproParams{c.folder.string(), rerun.string()}, openSmall());
            ADD_FAILURE() << "not refused";
        } catch (const sim::SimError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(rerun / "manifest.json"));
    }
}
