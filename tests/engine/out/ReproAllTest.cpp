// The check of every run of a project: a verdict per run folder, the counts and the summing-up
// line, progress by folders, cancelling; and both checks through the real `qlm serve`.
#include <gtest/gtest.h>

#include "engine/out/Repro.h"
#include "engine/serve/Version.h"
#include "tests/engine/out/ReproTestSupport.h"
#include "tests/engine/sim/SimTestSupport.h"

using namespace qm;
using namespace reprotest;
using Verdict = core::ReproAllFolder::Verdict;
namespace data = qm::engine::data;
namespace out = qm::engine::out;
namespace sim = qm::engine::sim;

namespace {

// A project with three runs: one as made, one with an edited trade, one made on other data; and
// a folder that never got its manifest.
const fs::path& project() {
    // Built on first use and then shared by the tests below, so a test that wrote into it would
    // change the verdicts the others expect. Reruns go to a separate temp folder.
    static const fs::path folder = [] {
        const fs::path p = tempDir("project");
        const auto open = openSmall();
        makeRun(open, p / "runs" / "a-kept", 20);
        makeRun(open, p / "runs" / "b-edited", 25);
        auto lines = splitLines(core::readFile(p / "runs" / "b-edited" / "trades.csv"));
        lines[1] += "9";
        writeLines(p / "runs" / "b-edited" / "trades.csv", lines);

        // A store holding one flat security. The run made on it can't be repeated on openSmall(),
        // the store the tests check against.
        qm::engine::data::MarketData other;
        other.securities.push_back(simtest::security(1, "AAA", simtest::flat(30, 10)));
        makeRun(simtest::makeStore(std::move(other), "repro_all_other"), p / "runs" / "c-other");

        // Made as a complete run and then stripped of its manifest, so the missing manifest alone
        // is what keeps it out of the list.
        makeRun(open, p / "runs" / "d-unfinished", 20);
        fs::remove(p / "runs" / "d-unfinished" / "manifest.json");
        // A plain file beside the run folders, which must not be taken for a run.
        core::writeFileAtomically(p / "runs" / "readme.txt", "not a run");
        return p;
    }();
    return folder;
}

}  // namespace

TEST(ReproAll, EveryRunFolderGetsItsVerdict) {
    // The reruns need a place outside the project, since an `out` inside it is refused.
    const fs::path outDir = tempDir("all_out") / "reruns";
    std::vector<core::RunProgress> progress;
    sim::SimControl control;
    // Keeps each report in order, so the first and the last can be checked once the job has
    // returned.
    control.progress = [&](core::RunPhase ph, int64_t done, int64_t total) { progress.push_back({ph, done, total}); };
    const auto r = out::reproAllJob(core::ReproAllParams{project().string(), outDir.string()}, openSmall(), control);

    EXPECT_EQ(r.engine, std::string(engine::engineVersion()));
    // The runs folder holds four folders and a text file, but the unfinished folder and the file
    // get no entry. The assertion stops the test here because the next lines index the list.
    ASSERT_EQ(r.folders.size(), 3u);
    // Going by index also pins the order, which follows the folder names.
    const auto& a = r.folders[0];
    const auto& b = r.folders[1];
    const auto& c = r.folders[2];
    EXPECT_EQ(a.folder, "runs/a-kept");
    EXPECT_EQ(a.name(), "a-kept");
    EXPECT_EQ(a.verdict, Verdict::identical);
    EXPECT_EQ(a.engine, std::string(engine::engineVersion()));
    // An identical folder carries no first difference, no count of differing files and no reason.
    EXPECT_FALSE(a.first || a.differing || a.reason);

    EXPECT_EQ(b.folder, "runs/b-edited");
    EXPECT_EQ(b.verdict, Verdict::different);
    // The edit touched one file, so the count is 1 and the first difference describes that same
    // file.
    EXPECT_EQ(b.differing, 1);
    ASSERT_TRUE(b.first);
    EXPECT_EQ(b.first->file, "trades.csv");
    ASSERT_TRUE(b.first->csv);
    EXPECT_EQ(b.first->csv->line, 2);

    EXPECT_EQ(c.folder, "runs/c-other");
    EXPECT_EQ(c.verdict, Verdict::unchecked);
    // A folder that wasn't rerun has no difference to show, so its reason is what tells the user
    // why.
    ASSERT_TRUE(c.reason);
    EXPECT_NE(c.reason->find("other data"), std::string::npos);  // shown as "Other data"
    EXPECT_EQ(c.engine, std::string(engine::engineVersion()));

    // One identical, one different and one unchecked folder. The second count is zero, and the
    // summing-up line below leaves it out.
    EXPECT_EQ(r.counts, (core::ReproAllResult::Counts{1, 0, 1, 1}));
    EXPECT_EQ(r.total, "3 runs: 1 identical, 1 different, 1 not rerun.");

    // Progress counts folders, from none to all.
    ASSERT_FALSE(progress.empty());
    for (const auto& p : progress) EXPECT_EQ(p.phase, core::RunPhase::folders);
    EXPECT_EQ(progress.front().done, 0);
    // The folder that isn't rerun counts as done too, so the count still reaches 3.
    EXPECT_EQ(progress.back().done, 3);
    EXPECT_EQ(progress.back().total, 3);

    // Each rerun went into its own folder of `out`; the project's runs are untouched.
    EXPECT_TRUE(fs::exists(outDir / "a-kept" / "manifest.json"));
    // The run on other data was never started, so no folder was made for it.
    EXPECT_FALSE(fs::exists(outDir / "c-other"));
    // The unfinished folder is still without a manifest: the check passed it over and didn't
    // complete it in place.
    EXPECT_FALSE(fs::exists(project() / "runs" / "d-unfinished" / "manifest.json"));
    // Writing the result as JSON and reading it back must give an equal record, because serve
    // sends it in that form.
    EXPECT_EQ(core::JsonIn(r.toJson()).as<core::ReproAllResult>(), r);
}

// A project without runs is a valid question with an empty answer, while bad paths are refused
// with a SimError and its code.
TEST(ReproAll, AProjectWithoutRunsAndRefusals) {
    const fs::path empty = tempDir("empty_project");
    fs::create_directories(empty);
    const auto r = out::reproAllJob(core::ReproAllParams{empty.string(), (tempDir("empty_out") / "o").string()}, openSmall());
    EXPECT_TRUE(r.folders.empty());
    EXPECT_EQ(r.counts, core::ReproAllResult::Counts{});
    // Even with nothing to count, the summing-up line has words to show.
    EXPECT_FALSE(r.total.empty());

    struct Case {
        const char* what;
        std::string project, out, code;
    };
    // The store is good in each case, so the refusal has to come from the paths. The last case
    // uses the real project, which leaves the place of `out` as the reason.
    const std::vector<Case> cases = {
        {"no project", (tempDir("nope") / "p").string(), (tempDir("nope_out") / "o").string(), "NOT_FOUND"},
        {"no project named", "", (tempDir("nope_out") / "o").string(), "BAD_REQUEST"},
        {"out inside the project", project().string(), (project() / "tmp-reruns").string(), "BAD_REQUEST"},
    };
    for (const auto& c : cases) {
        try {
            out::reproAllJob(core::ReproAllParams{c.project, c.out}, openSmall());
            // Reached when the job returns normally. Without it, a case that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const sim::SimError& e) {
            EXPECT_EQ(e.code(), c.code) << c.what;
        }
    }
    // The refusal has to come before the output folder is made, or it would leave a folder in the
    // shared project.
    EXPECT_FALSE(fs::exists(project() / "tmp-reruns"));
}

TEST(ReproAll, CancellingBetweenFoldersStopsTheCheck) {
    int seen = 0;
    sim::SimControl control;
    // The progress callback stores the number of finished folders and the cancel callback reads
    // it, so cancelling starts once the first folder is done.
    control.progress = [&](core::RunPhase, int64_t done, int64_t) { seen = static_cast<int>(done); };
    control.cancelled = [&] { return seen >= 1; };
    EXPECT_THROW(out::reproAllJob(core::ReproAllParams{project().string(), (tempDir("all_cancel") / "o").string()},
                                  openSmall(), control),
                 sim::SimCancelled);
    // Of three folders one was reported done. A value of 2 or 3 would mean the job went on after
    // it was told to cancel.
    EXPECT_EQ(seen, 1);
}

TEST(ReproAll, ChecksThroughServe) {
    Serve s;
    // The store has to be opened first, as the checks that follow run against the data open in
    // this session.
    s.send({{"v", 1}, {"id", "1"}, {"method", "data.open"}, {"params", {{"store", smallStore().string()}}}});
    auto opened = s.until("1");
    ASSERT_FALSE(opened.empty());
    // The reply is the last line collected, and progress events can stand before it. Its full text
    // is printed if the request failed.
    ASSERT_TRUE(opened.back().contains("result")) << opened.back().dump();

    const fs::path one = tempDir("serve_one") / "quillmar-repro-1";
    s.send({{"v", 1},
            {"id", "2"},
            {"method", "repro"},
            {"params", {{"folder", (project() / "runs" / "a-kept").string()}, {"out", one.string()}}}});
    auto lines = s.until("2");
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(lines.back().contains("result")) << lines.back().dump();
    const auto r = core::JsonIn(lines.back()["result"]).as<core::ReproResult>();
    EXPECT_EQ(r.verdict, core::ReproVerdict::identical);
    EXPECT_TRUE(r.reproduced);
    EXPECT_FALSE(r.files.empty());

    // A run on other data isn't rerun; the reply says why.
    s.send({{"v", 1},
            {"id", "2b"},
            {"method", "repro"},
            {"params", {{"folder", (project() / "runs" / "c-other").string()},
                        {"out", (tempDir("serve_other") / "quillmar-repro-2").string()}}}});
    lines = s.until("2b");
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(lines.back().contains("result")) << lines.back().dump();
    // A reference into `lines`, so it must not be used after `lines` is assigned again for the
    // next request.
    const auto& other = lines.back()["result"];
    EXPECT_EQ(core::JsonIn(other).as<core::ReproResult>().verdict, core::ReproVerdict::data);
    ASSERT_TRUE(other.contains("reason") && other["reason"].is_string()) << other.dump();
    EXPECT_NE(other["reason"].get<std::string>().find("not a later version"), std::string::npos) << other.dump();

    const fs::path all = tempDir("serve_all") / "quillmar-repro-all-1";
    s.send({{"v", 1}, {"id", "3"}, {"method", "repro.all"}, {"params", {{"project", project().string()}, {"out", all.string()}}}});
    lines = s.until("3");
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(lines.back().contains("result")) << lines.back().dump();
    const auto a = core::JsonIn(lines.back()["result"]).as<core::ReproAllResult>();
    // The same counts as from the direct call above, so serve has to reach the same verdicts.
    EXPECT_EQ(a.counts, (core::ReproAllResult::Counts{1, 0, 1, 1}));
    int folderEvents = 0;
    for (const auto& l : lines)
        if (l.contains("event") && l["event"] == "progress" && l["data"]["phase"] == "folders") ++folderEvents;
    // Events share the stream with the reply. This is a lower bound, so the test doesn't fix how
    // many reports are sent for the three folders.
    EXPECT_GE(folderEvents, 2);

    // A failure answers with the code and the sentence.
    s.send({{"v", 1}, {"id", "4"}, {"method", "repro"}, {"params", {{"folder", project().string()}, {"out", (tempDir("serve_bad") / "o").string()}}}});
    lines = s.until("4");
    ASSERT_FALSE(lines.empty());
    // The project folder exists but is no run itself, so the answer is BAD_REQUEST and not
    // NOT_FOUND. An error takes the place of the result in the reply.
    ASSERT_TRUE(lines.back().contains("error")) << lines.back().dump();
    EXPECT_EQ(lines.back()["error"]["code"], "BAD_REQUEST");
}
