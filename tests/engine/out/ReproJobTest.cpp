// The reproduce check of one run folder: a run made by the run job reruns identical; edited,
// missing and added files, a changed engine stamp, other data and other lockboxes give their
// verdicts; what can't be checked is refused with a sentence.
#include <gtest/gtest.h>

#include "core/messages/LockboxRequest.h"
#include "core/values/Values.h"
#include "engine/out/Repro.h"
#include "engine/serve/Version.h"
#include "tests/engine/out/ReproTestSupport.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace qm;
using namespace reprotest;
using core::ReproVerdict;
using Status = core::ReproFile::Status;
namespace data = qm::engine::data;
namespace out = qm::engine::out;
namespace sim = qm::engine::sim;

namespace {

// One saved run of the example script, made once.
const fs::path& savedRun() {
    // Shared by the tests below, which edit copies of it. Changing this folder itself would break
    // the tests that expect it to reproduce.
    static const fs::path folder = [] {
        fs::path p = tempDir("saved") / "run";
        makeRun(openSmall(), p);
        return p;
    }();
    return folder;
}

// Checks a folder into an output folder of its own. A non-empty `out` is refused, so a test that
// checks twice passes two names, as with stamp and stamp2.
core::ReproResult check(const fs::path& folder, const std::shared_ptr<const data::OpenStore>& open, const std::string& name) {
    return out::reproJob(core::ReproParams{folder.string(), (tempDir("out_" + name) / "rerun").string()}, open);
}

// Gives a pointer into r.files, or null if no file has that name. The result must outlive the
// pointer, so don't pass a temporary.
const core::ReproFile* fileOf(const core::ReproResult& r, const std::string& name) {
    for (const auto& f : r.files)
        if (f.file == name) return &f;
    return nullptr;
}


}  // namespace

TEST(ReproJob, ARunMadeByTheRunJobReproducesIdentical) {
    // Names and contents from before the check, used further down to show that the rerun matches
    // them and that the saved folder didn't change.
    const auto before = filesOf(savedRun());
    // More than 3 lines means the header and at least three trades. A run without trades would
    // reproduce too, but would prove little.
    ASSERT_GT(splitLines(before.at("trades.csv")).size(), 3u) << "the example run should trade";
    const fs::path outDir = tempDir("out_identical") / "rerun";
    std::vector<core::RunPhase> phases;
    sim::SimControl control;
    control.progress = [&](core::RunPhase ph, int64_t, int64_t) {
        // Repeats of the same phase are folded into one, so the list holds the order of the phases
        // and not the number of reports.
        if (phases.empty() || phases.back() != ph) phases.push_back(ph);
    };
    const auto r = out::reproJob(core::ReproParams{savedRun().string(), outDir.string()}, openSmall(), control);
    EXPECT_EQ(r.verdict, ReproVerdict::identical);
    EXPECT_TRUE(r.reproduced);
    EXPECT_EQ(r.kind, "run");
    EXPECT_EQ(r.engine.folder, std::string(engine::engineVersion()));
    EXPECT_EQ(r.engine.now, std::string(engine::engineVersion()));
    // `data` stays empty when the data is no obstacle to the rerun.
    EXPECT_FALSE(r.data);
    // Every saved file was compared, and came out the same.
    std::vector<std::string> names;
    for (const auto& f : r.files) {
        names.push_back(f.file);
        EXPECT_EQ(f.status, Status::same) << f.file;
    }
    std::vector<std::string> saved;
    for (const auto& [name, bytes] : before) saved.push_back(name);
    // Comparing the two lists shows that no file was skipped or added, and that the files come in
    // the same order as in the snapshot.
    EXPECT_EQ(names, saved);
    // The rerun is a complete run folder in `out`; the saved folder is untouched.
    EXPECT_EQ(filesOf(outDir), before);
    // Checked after the rerun, so a job that wrote into the folder it was checking would fail
    // here.
    EXPECT_EQ(filesOf(savedRun()), before);
    // The rerun's own progress is passed on.
    EXPECT_EQ(phases.front(), core::RunPhase::evaluate);
    EXPECT_EQ(phases.back(), core::RunPhase::write);
    // The reply reads back as the same record.
    EXPECT_EQ(core::JsonIn(r.toJson()).as<core::ReproResult>(), r);
}

TEST(ReproJob, AnEditedTradeNamesItsLineAndCells) {
    // The edit goes into a copy, because the saved run is shared with the other tests.
    const fs::path folder = copyOf(savedRun(), tempDir("edited") / "run");
    auto lines = splitLines(core::readFile(folder / "trades.csv"));
    ASSERT_GE(lines.size(), 3u);
    // The untouched row is the text the rerun is expected to write again.
    const std::string original = lines[2];
    auto c = cells(original);
    // The last cell is edited, so the cells before it still tell which trade the row is.
    const size_t column = c.size() - 1;
    c[column] += "7";
    std::string edited = c[0];
    for (size_t i = 1; i < c.size(); ++i) edited += "," + c[i];
    lines[2] = edited;
    writeLines(folder / "trades.csv", lines);

    const auto r = check(folder, openSmall(), "edited");
    EXPECT_EQ(r.verdict, ReproVerdict::different);
    EXPECT_FALSE(r.reproduced);
    const auto differing = r.differing();
    // A single entry shows that the edit affects trades.csv alone and that the manifest in the
    // folder still compares equal.
    ASSERT_EQ(differing.size(), 1u);
    const auto& f = differing.front();
    EXPECT_EQ(f.file, "trades.csv");
    EXPECT_EQ(f.status, Status::different);
    ASSERT_TRUE(f.csv);
    EXPECT_EQ(f.csv->line, 3);  // the header is line 1
    // `lines` includes the header and the row count doesn't, hence the 1 taken off.
    EXPECT_EQ(f.csv->rows.folder, static_cast<int64_t>(lines.size() - 1));
    EXPECT_EQ(f.csv->rows.rerun, f.csv->rows.folder);
    EXPECT_EQ(f.csv->folder, edited);
    EXPECT_EQ(f.csv->rerun, original);
    // The two lines share their key and differ in the edited cell alone.
    const auto a = cells(*f.csv->folder), b = cells(*f.csv->rerun);
    ASSERT_EQ(a.size(), b.size());
    // Expects the cells to be equal exactly where the index isn't the edited column, so it fails
    // both for an extra difference and for a missing one.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i] == b[i], i != column) << "cell " << i;
}

TEST(ReproJob, OnlyTheEngineStampDifferingIsProvenance) {
    const fs::path folder = copyOf(savedRun(), tempDir("stamp") / "run");
    core::Json m = core::parseJson(core::readFile(folder / "manifest.json"));
    m["engine_version"] = "0.0.1-older";
    // The manifest must be written in compact form with a line feed at the end, as the run writes
    // it. With other spacing the texts would differ in more than the stamp, and the verdict would
    // be `different`.
    core::writeFileAtomically(folder / "manifest.json", core::dumpCompact(m) + "\n");

    const auto r = check(folder, openSmall(), "stamp");
    EXPECT_EQ(r.verdict, ReproVerdict::provenance);
    // A changed engine stamp is still a difference in bytes, but the run's results came out the
    // same, so it counts as reproduced.
    EXPECT_TRUE(r.reproduced);
    EXPECT_EQ(r.engine.folder, "0.0.1-older");
    EXPECT_EQ(r.engine.now, std::string(engine::engineVersion()));
    const auto* f = fileOf(r, "manifest.json");
    ASSERT_TRUE(f);
    // The file itself is still reported as different. The milder verdict comes from what differs
    // in it, which is the single value checked below.
    EXPECT_EQ(f->status, Status::different);
    ASSERT_TRUE(f->json);
    ASSERT_EQ(f->json->values.size(), 1u);
    EXPECT_EQ(f->json->values[0].key, "engine_version");

    // A stamp and anything else: different.
    m["config_hash"] = std::string(64, '0');
    // `m` still has the older version, so the stamp and the hash now differ together and the
    // milder verdict no longer applies.
    core::writeFileAtomically(folder / "manifest.json", core::dumpCompact(m) + "\n");
    EXPECT_EQ(check(folder, openSmall(), "stamp2").verdict, ReproVerdict::different);
}

TEST(ReproJob, MissingAndNewFilesMakeItDifferent) {
    const fs::path folder = copyOf(savedRun(), tempDir("files") / "run");
    fs::remove(folder / "events.csv");                      // the rerun writes it: new
    core::writeFileAtomically(folder / "notes.txt", "mine");  // the rerun doesn't: missing
    core::writeFileAtomically(folder / ".DS_Store", "x");     // hidden: passed over
    core::writeFileAtomically(folder / "stress.json", "{}");  // a check's result that can't be made again: missing
    const auto r = check(folder, openSmall(), "files");
    EXPECT_EQ(r.verdict, ReproVerdict::different);
    std::vector<std::pair<std::string, Status>> differing;
    for (const auto& f : r.differing()) differing.emplace_back(f.file, f.status);
    // The entries come in path order, with new and missing files mixed. The hidden file isn't
    // among them, and the files left alone compare as the same.
    EXPECT_EQ(differing, (std::vector<std::pair<std::string, Status>>{{"events.csv", Status::newFile},
                                                                      {"notes.txt", Status::missing},
                                                                      {"stress.json", Status::missing}}));
    EXPECT_FALSE(fileOf(r, ".DS_Store"));
}

TEST(ReproJob, AFolderMadeOnOtherDataIsNotRerun) {
    qm::engine::data::MarketData other;
    // One flat security, so the run comes from data that openSmall() doesn't hold.
    other.securities.push_back(simtest::security(1, "AAA", simtest::flat(30, 10)));
    const fs::path folder = tempDir("otherdata") / "run";
    makeRun(simtest::makeStore(std::move(other), "repro_other"), folder);

    const fs::path outDir = tempDir("out_otherdata") / "rerun";
    const auto r = out::reproJob(core::ReproParams{folder.string(), outDir.string()}, openSmall());
    EXPECT_EQ(r.verdict, ReproVerdict::data);
    EXPECT_FALSE(r.reproduced);
    // With no rerun there is nothing to compare, so the list of files is empty and not full of
    // missing entries.
    EXPECT_TRUE(r.files.empty());
    // The output folder may have been made or not, but nothing may have been written into it.
    EXPECT_TRUE(!fs::exists(outDir) || fs::is_empty(outDir));
}

TEST(ReproJob, LockboxesDecideWhetherTheRunIsRerun) {
    const auto info = openSmall()->info();
    ASSERT_TRUE(info.firstDate && info.lastDate);
    // Dates are turned into day numbers so that a lockbox can be placed at a fraction of the
    // store's span.
    const int64_t first = info.firstDate->daysSinceEpoch(), last = info.lastDate->daysSinceEpoch();
    const auto day = [](int64_t n) { return core::Day::fromDaysSinceEpoch(n); };
    // Starts three quarters of the way through the data. With a span of 100 days that is day 75
    // after the first, rounded down when the span doesn't divide evenly.
    const core::LockboxRequest sealed{day(first + (last - first) * 3 / 4), 5, core::LockboxState::sealed, std::nullopt};
    core::LockboxRequest revealed = sealed;
    revealed.state = core::LockboxState::revealed;
    // The same lockbox with the same start, now opened on the last day of the data, so the state
    // and the reveal date are all that differ.
    revealed.revealedAt = *info.lastDate;
    core::LockboxRequest otherSealed = sealed;
    // Starts halfway, at day 50 of 100, so it is a different seal from the one the run was made
    // behind.
    otherSealed.start = day(first + (last - first) / 2);

    using Lockbox = std::optional<core::LockboxRequest>;
    struct Case {
        const char* what;
        Lockbox made, now;
        ReproVerdict verdict;
    };
    // A lockbox sealed now stops the check unless the run was made behind that same one. A
    // revealed lockbox doesn't stop it, whether or not the run was made behind it.
    const std::vector<Case> cases = {
        {"none then, none now", std::nullopt, std::nullopt, ReproVerdict::identical},
        {"sealed then and now", sealed, sealed, ReproVerdict::identical},
        {"sealed then, revealed now: rerun behind the old seal", sealed, revealed, ReproVerdict::identical},
        {"none then, revealed now", std::nullopt, revealed, ReproVerdict::identical},
        {"none then, sealed now", std::nullopt, sealed, ReproVerdict::lockbox},
        {"sealed then, sealed elsewhere now", sealed, otherSealed, ReproVerdict::lockbox},
    };
    std::map<std::string, fs::path> made;  // one run per lockbox it was made behind
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The key is the lockbox's JSON, so cases with the same lockbox share one run. The six
        // cases need two runs, one without a lockbox and one behind the sealed one.
        const std::string key = c.made ? core::dumpCompact(c.made->toJson()) : "none";
        if (!made.count(key)) {
            // The path is stored before the run is made, since makeRun reads it from the map. `n`
            // goes up once per case, so the two runs land in lockbox_0 and lockbox_1.
            made[key] = tempDir("lockbox_" + std::to_string(n)) / "run";
            makeRun(openSmall(c.made), made[key], 15);
        }
        // `n` also gives each check its own output folder, which matters as several cases check
        // the same saved run.
        const auto r = check(made[key], openSmall(c.now), "lockbox_" + std::to_string(n++));
        EXPECT_EQ(r.verdict, c.verdict);
        // In this table reproduced goes with `identical` alone, so a check stopped by a lockbox
        // must not claim that the run came out the same.
        EXPECT_EQ(r.reproduced, c.verdict == ReproVerdict::identical);
        if (c.verdict == ReproVerdict::lockbox) {
            EXPECT_TRUE(r.files.empty());
        }
    }
}

TEST(ReproJob, WhatCantBeCheckedIsRefusedWithASentence) {
    // A folder with search.json and no manifest, which the check has to name as an unfinished
    // search and not as a run without a manifest.
    const fs::path study = tempDir("study") / "search";
    fs::create_directories(study);
    core::writeFileAtomically(study / "search.json", "{}");
    const fs::path walk = copyOf(study, tempDir("walk") / "wf");
    // folds.csv is the one thing this folder has beyond the search folder, so it is what makes the
    // check speak of a walk-forward.
    core::writeFileAtomically(walk / "folds.csv", "fold\n");
    const fs::path unfinished = copyOf(savedRun(), tempDir("unfinished") / "run");
    fs::remove(unfinished / "manifest.json");
    const fs::path busyOut = tempDir("busy");
    fs::create_directories(busyOut);
    // One file is enough to make the output folder count as not empty.
    core::writeFileAtomically(busyOut / "x", "x");

    // `words` is a piece of the expected message and is compared byte for byte, including the
    // curly apostrophe. `open` is true unless a case says otherwise, as the last one does.
    struct Case {
        const char* what;
        std::string folder, out;
        std::string code, words;
        bool open = true;
    };
    const std::vector<Case> cases = {
        {"an unfinished search", study.string(), (tempDir("r1") / "o").string(), "BAD_REQUEST", "isn’t a finished search"},
        {"an unfinished walk-forward", walk.string(), (tempDir("r2") / "o").string(), "BAD_REQUEST",
         "isn’t a finished walk-forward"},
        {"no manifest", unfinished.string(), (tempDir("r3") / "o").string(), "BAD_REQUEST", "no manifest.json"},
        {"no folder", (tempDir("r4") / "none").string(), (tempDir("r4o") / "o").string(), "NOT_FOUND", "doesn’t exist."},
        {"out inside the folder", savedRun().string(), (savedRun() / "rerun").string(), "BAD_REQUEST", "inside the folder"},
        {"out not empty", savedRun().string(), busyOut.string(), "BAD_REQUEST", "not empty"},
        {"no data open", savedRun().string(), (tempDir("r5") / "o").string(), "NO_DATA", "No data is open", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Without open data the job gets a null store, which must end in a NO_DATA error and
            // not in a crash.
            out::reproJob(core::ReproParams{c.folder, c.out}, c.open ? openSmall() : nullptr);
            // Reached when nothing was thrown, so an accepted case fails. An exception of another
            // type isn't caught here and fails the test as well.
            ADD_FAILURE() << "not refused";
        } catch (const sim::SimError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
    // The case with `out` inside the folder points at the shared saved run, so a folder left
    // behind would show up as an extra file in other tests.
    EXPECT_FALSE(fs::exists(savedRun() / "rerun"));
}

TEST(ReproJob, CancellingStopsTheRerun) {
    sim::SimControl control;
    // Cancelled from the start, so the job has to ask before it finishes. It ends with
    // SimCancelled and returns no verdict.
    control.cancelled = [] { return true; };
    EXPECT_THROW(out::reproJob(core::ReproParams{savedRun().string(), (tempDir("cancel") / "o").string()}, openSmall(), control),
                 sim::SimCancelled);
}
