// The project window's script file actions and example fitting on the sample project with the real
// engine: new scripts and scans, rename with the unsaved text, check, settings, selection and
// portfolios following, duplicate, removal with the selection moving on, the Trash and its undo,
// and examples checked against the open data before they are added.
#include <unistd.h>

#include "EditorFlowsSupport.h"
#include "core/io/Files.h"
#include "kit/App/ProjectLink.h"
#include "kit/Editor/ExampleFit.h"
#include "kit/Editor/ExampleMenuItems.h"
#include "kit/Editor/ScriptFiles.h"
#include "kit/Model/EveningRoutine.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/RunFolderName.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Run/BenchmarkLookup.h"
#include "kit/Search/EvidenceText.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

class ScriptActionsTest : public ProjectFlowTest {
protected:
    static std::string disk(const fs::path& p) { return core::readFile(p); }
    static bool listed(const ProjectModel& m, const std::string& relativePath) {
        for (const auto& s : m.scripts())
            if (s.relativePath == relativePath) return true;
        return false;
    }
    static bool fileThere(const fs::path& p) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(p, ec));
    }
    // A trash folder of the test's own, so nothing reaches the user's Trash.
    static void ownTrash(ProjectModel& m, const fs::path& trash) {
        fs::create_directories(trash);
        m.moveToTrash = [trash](const fs::path& item) {
            const fs::path to = trash / item.filename();
            fs::rename(item, to);
            return to;
        };
    }
    // Records undo registrations; `undo()` runs the latest.
    struct Undos {
        std::vector<std::pair<std::string, std::function<void()>>> steps;
        void install(ProjectModel& m) {
            m.undo().registrar = [this](const std::string& name, std::function<void()> undo) {
                steps.emplace_back(name, std::move(undo));
            };
        }
        void undo() {
            ASSERT_FALSE(steps.empty());
            auto step = std::move(steps.back());
            steps.pop_back();
            step.second();
        }
    };
    template <class T>
    static T awaited(QFuture<T> f) {
        EXPECT_TRUE(spinUntil([&] { return f.isFinished(); }, 120000));
        return f.result();
    }
};

TEST_F(ScriptActionsTest, NewScriptsAndScansTakeTheFirstFreeNameAndShowTheEditor) {
    ProjectModel& m = openSample(freshFolder());
    m.setSelection(SidebarItem::script("rsi2_pullback.qlm"));
    m.tabs().setRunTab(RunTab::timeline);
    ASSERT_TRUE(m.tabs().editorHidden());
    m.scriptActions().newScript();
    EXPECT_TRUE(listed(m, "untitled.qlm"));
    EXPECT_EQ(m.selection(), SidebarItem::script("untitled.qlm"));
    EXPECT_EQ(m.tabs().runTab(), RunTab::overview);
    EXPECT_FALSE(m.tabs().editorHidden());
    EXPECT_EQ(disk(m.folder() / "untitled.qlm"), ScriptTemplate::text());
    ASSERT_TRUE(ScriptEditor::focusRequest().has_value());
    EXPECT_EQ(ScriptEditor::focusRequest()->project, &m);
    EXPECT_EQ(ScriptEditor::focusRequest()->relativePath, "untitled.qlm");

    m.scriptActions().newScript();
    EXPECT_TRUE(listed(m, "untitled 2.qlm"));
    EXPECT_EQ(ScriptEditor::focusRequest()->relativePath, "untitled 2.qlm") << "a later new script replaces the request";
    EXPECT_EQ(disk(m.folder() / "untitled.qlm"), ScriptTemplate::text()) << "the first is never overwritten";

    m.scriptActions().newScan();
    m.scriptActions().newScan();
    EXPECT_EQ(disk(m.folder() / "untitled scan.qlm"), ScanTemplate::text());
    EXPECT_TRUE(listed(m, "untitled scan 2.qlm"));
    EXPECT_EQ(m.selection(), SidebarItem::script("untitled scan 2.qlm"));

    // A folder that refuses the file shows the reason and changes nothing.
    std::vector<std::string> alerts;
    m.showAlert = [&](const std::string& s) { alerts.push_back(s); };
    fs::permissions(m.folder(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto before = m.scripts();
    m.scriptActions().newScript();
    fs::permissions(m.folder(), fs::perms::owner_write, fs::perm_options::add);
    if (::geteuid() != 0) {  // root writes anyway
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(m.scripts(), before);
        EXPECT_EQ(m.selection(), SidebarItem::script("untitled scan 2.qlm"));
    }

    // The File menu reaches them.
    ProjectLink link(m);
    for (Command c : {Command::newScript, Command::newScan, Command::newScriptFromExample}) EXPECT_TRUE(link.canPerform(c));
    const size_t count = m.scripts().size();
    link.perform(Command::newScan);
    ASSERT_EQ(m.scripts().size(), count + 1);
    EXPECT_EQ(disk(m.folder() / m.selection()->payload), ScanTemplate::text());
    link.perform(Command::newScript);
    ASSERT_EQ(m.scripts().size(), count + 2);
    EXPECT_EQ(disk(m.folder() / m.selection()->payload), ScriptTemplate::text());
    ScriptEditor::focusRequest().reset();
}

TEST_F(ScriptActionsTest, RenameMovesUnsavedTextCheckSettingsSelectionAndPortfolios) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile rsi = script(m, "rsi2_pullback");
    await(m.scriptChecks().ensureCheck(rsi));
    ASSERT_TRUE(m.scriptChecks().checks().count("rsi2_pullback.qlm"));
    m.params().setParam("entry_level", 15, rsi);
    const std::string unsaved = m.unsaved().source(rsi) + "// still typing\n";
    m.unsaved().setUnsavedText(rsi.relativePath, unsaved);
    m.setSelection(SidebarItem::script(rsi.relativePath));

    // A portfolio that runs it follows; one that can't be read is named in the error.
    core::PortfolioSpec spec;
    fs::create_directories(m.folder() / "mixes");
    core::PortfolioSpec::Strategy leg;
    leg.script = "../rsi2_pullback.qlm";
    leg.weight = 1'000'000;
    spec.strategies.push_back(leg);
    const PortfolioFile mix{"mixes/Mix.qlmp", m.folder() / "mixes" / "Mix.qlmp"};
    mix.write(spec);
    core::writeFileAtomically(m.folder() / "Broken.qlmp", "{ not json");
    m.contents().reloadPortfolios();
    ASSERT_EQ(m.portfolios().size(), 2u);

    try {
        m.scriptActions().renameScript(rsi, "  Pullback.qlm ");
        FAIL() << "the unreadable portfolio is reported";
    } catch (const ProjectError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("\u201crsi2_pullback\u201d is now \u201cPullback\u201d, but these portfolios couldn\u2019t be "
                             "updated and may still run it by its old name: \u201cBroken\u201d (",
                             0),
                  0u)
            << what;
        EXPECT_EQ(what.back(), '.');
    }
    // Every step stands.
    EXPECT_FALSE(fileThere(rsi.url));
    ASSERT_TRUE(listed(m, "Pullback.qlm"));
    EXPECT_EQ(m.unsaved().unsavedText().count("rsi2_pullback.qlm"), 0u);
    EXPECT_EQ(m.unsaved().unsavedText().at("Pullback.qlm"), unsaved);
    EXPECT_EQ(m.scriptChecks().checks().count("rsi2_pullback.qlm"), 0u);
    EXPECT_EQ(m.scriptChecks().checks().count("Pullback.qlm"), 1u);
    EXPECT_EQ(m.file().scripts.count("rsi2_pullback.qlm"), 0u);
    EXPECT_EQ(m.file().scripts.at("Pullback.qlm").params.at("entry_level"), 15);
    EXPECT_EQ(Project::load(m.folder()).file.scripts.at("Pullback.qlm").params.at("entry_level"), 15) << "saved";
    EXPECT_EQ(m.selection(), SidebarItem::script("Pullback.qlm"));
    EXPECT_EQ(mix.read().strategies.at(0).script, "../Pullback.qlm");

    // Its own name (any case of the extension, spaces around) changes nothing.
    const ScriptFile renamed = script(m, "Pullback");
    const auto file = m.file();
    EXPECT_EQ(m.scriptActions().renameScript(renamed, " Pullback.QLM\n"), renamed);
    EXPECT_EQ(m.file(), file);

    // A taken name and a bad one are refused with nothing changed; another script stays selected.
    fs::remove(m.folder() / "Broken.qlmp");
    m.contents().reloadPortfolios();
    m.setSelection(SidebarItem::script("ma_trend.qlm"));
    struct Refused {
        std::string typed, message;
    };
    const std::vector<Refused> refusals{
        {"ma_trend", "A script named \u201Cma_trend\u201D already exists here. Choose another name."},
        {"a/b", "A script name can\u2019t contain \u201C/\u201D or \u201C:\u201D."},
        {".hidden", "A script name can\u2019t start with \u201C.\u201D: the file would be hidden."},
        {"  .qlm ", "A script needs a name."},
    };
    const std::string ma = disk(m.folder() / "ma_trend.qlm");
    for (const auto& r : refusals) {
        try {
            m.scriptActions().renameScript(renamed, r.typed);
            ADD_FAILURE() << r.typed << " was taken";
        } catch (const ProjectError& e) {
            EXPECT_EQ(std::string(e.what()), r.message);
        }
        EXPECT_TRUE(listed(m, "Pullback.qlm")) << r.typed;
    }
    EXPECT_EQ(disk(m.folder() / "ma_trend.qlm"), ma);

    const ScriptFile back = m.scriptActions().renameScript(renamed, "Pullback 2");
    EXPECT_EQ(back.relativePath, "Pullback 2.qlm");
    EXPECT_EQ(m.selection(), SidebarItem::script("ma_trend.qlm")) << "another script's selection stays";
    EXPECT_EQ(mix.read().strategies.at(0).script, "../Pullback 2.qlm");
}

TEST_F(ScriptActionsTest, DuplicateCopiesTheEditorsTextSettingsAndCheck) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile rsi = script(m, "rsi2_pullback");
    await(m.scriptChecks().ensureCheck(rsi));
    m.params().setParam("entry_level", 12, rsi);
    const std::string unsaved = m.unsaved().source(rsi) + "// edited, not saved\n";
    m.unsaved().setUnsavedText(rsi.relativePath, unsaved);
    m.tabs().setRunTab(RunTab::trades);

    const ScriptFile copy = m.scriptActions().duplicateScript(rsi);
    EXPECT_EQ(copy.relativePath, "rsi2_pullback copy.qlm");
    EXPECT_EQ(disk(copy.url), unsaved);
    EXPECT_EQ(m.file().scripts.at(copy.relativePath).params.at("entry_level"), 12);
    EXPECT_EQ(m.scriptChecks().checks().at(copy.relativePath), m.scriptChecks().checks().at(rsi.relativePath));
    EXPECT_EQ(m.selection(), SidebarItem::script(copy.relativePath));
    EXPECT_FALSE(m.tabs().editorHidden());
    EXPECT_EQ(m.tabs().runTab(), RunTab::overview);
    EXPECT_EQ(m.scriptActions().duplicateScript(rsi).relativePath, "rsi2_pullback copy 2.qlm");
    EXPECT_EQ(disk(copy.url), unsaved) << "the first copy is never overwritten";
}

TEST_F(ScriptActionsTest, RemovingWritesTheLatestTextFirstAndSelectsTheNeighbour) {
    ProjectModel& m = openSample(freshFolder());
    const auto names = m.scripts();
    ASSERT_GE(names.size(), 3u);
    const ScriptFile middle = names[1];
    m.setSelection(SidebarItem::script(middle.relativePath));
    m.unsaved().setUnsavedText(middle.relativePath, std::string("// the latest text\n"));
    std::string handed;
    m.scriptActions().removeScript(middle, [&](const fs::path& url) {
        handed = disk(url);
        fs::remove(url);
    });
    EXPECT_EQ(handed, "// the latest text\n");
    EXPECT_EQ(m.unsaved().unsavedText().count(middle.relativePath), 0u);
    EXPECT_EQ(m.selection(), SidebarItem::script(names[2].relativePath)) << "the next one";
    EXPECT_TRUE(m.tries().retiring.count(middle.relativePath));

    // The last selects the one before it; the only one leaves nothing selected.
    const ScriptFile last = m.scripts().back();
    const ScriptFile before = m.scripts()[m.scripts().size() - 2];
    m.setSelection(SidebarItem::script(last.relativePath));
    m.scriptActions().removeScript(last, [](const fs::path& url) { fs::remove(url); });
    EXPECT_EQ(m.selection(), SidebarItem::script(before.relativePath));
    while (m.scripts().size() > 1) m.scriptActions().removeScript(m.scripts().front(), [](const fs::path& url) { fs::remove(url); });
    const ScriptFile only = m.scripts().front();
    m.setSelection(SidebarItem::script(only.relativePath));
    m.scriptActions().removeScript(only, [](const fs::path& url) { fs::remove(url); });
    EXPECT_EQ(m.selection(), std::nullopt);

    // A remover that fails leaves the script and its settings.
    m.scriptActions().newScript();
    const ScriptFile made = script(m, "untitled");
    EXPECT_THROW(m.scriptActions().removeScript(made, [](const fs::path&) { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_TRUE(listed(m, made.relativePath));
    ScriptEditor::focusRequest().reset();
}

TEST_F(ScriptActionsTest, TrashAndUndoPutTheScriptBackByteForByteWithItsSettings) {
    ProjectModel& m = openSample(freshFolder());
    ownTrash(m, m.folder().parent_path() / "trash");
    Undos undos;
    undos.install(m);
    const ScriptFile rsi = script(m, "rsi2_pullback");
    m.params().setParam("entry_level", 15, rsi);
    const std::string bytes = disk(rsi.url) + "\xE2\x82\xAC // no final line break";
    core::writeFileAtomically(rsi.url, bytes);
    m.setSelection(SidebarItem::script(rsi.relativePath));

    m.scriptActions().trashScript(rsi);
    EXPECT_FALSE(fileThere(rsi.url));
    EXPECT_FALSE(listed(m, rsi.relativePath));
    EXPECT_EQ(m.file().scripts.count(rsi.relativePath), 0u);
    ASSERT_TRUE(m.undo().undoNotice().has_value());
    EXPECT_EQ(m.undo().undoNotice()->message, "Moved rsi2_pullback to the Trash.");
    ASSERT_EQ(undos.steps.size(), 1u);
    EXPECT_EQ(undos.steps.back().first, "Move to Trash");

    undos.undo();
    EXPECT_EQ(disk(rsi.url), bytes);
    EXPECT_TRUE(listed(m, rsi.relativePath));
    EXPECT_EQ(m.file().scripts.at(rsi.relativePath).params.at("entry_level"), 15);
    EXPECT_EQ(Project::load(m.folder()).file.scripts.at(rsi.relativePath).params.at("entry_level"), 15);
    EXPECT_EQ(m.selection(), SidebarItem::script(rsi.relativePath));
    ASSERT_EQ(undos.steps.size(), 1u) << "the redo";

    // Redo trashes it again; a script made meanwhile under its name is never overwritten.
    undos.undo();
    EXPECT_FALSE(fileThere(rsi.url));
    core::writeNewFile(rsi.url, "// a new script under the old name\n");
    m.refresh().refresh({ProjectArea::files}, {});
    undos.undo();
    EXPECT_EQ(disk(rsi.url), "// a new script under the old name\n");
    ASSERT_TRUE(m.undo().undoNotice().has_value());
    EXPECT_EQ(m.undo().undoNotice()->message, "Something else is now called \u201crsi2_pullback.qlm\u201d, so it can\u2019t be put back.");
}

TEST_F(ScriptActionsTest, AnExampleTheDataFitsIsAddedUnchanged) {
    ProjectModel& m = openSample(freshFolder());
    std::vector<ScriptFile> noted;
    auto examples = ExampleScript::load(exampleScripts());
    const ExampleScript* momentum = nullptr;
    for (const auto& e : examples)
        if (e.name == "momentum_rotation") momentum = &e;
    ASSERT_NE(momentum, nullptr);
    const auto adding = awaited(m.scriptActions().addFittedExample(*momentum, [&](const ScriptFile& s) { noted.push_back(s); }));
    ASSERT_FALSE(adding.asking());
    EXPECT_EQ(adding.added->relativePath, "momentum_rotation 2.qlm") << "the sample already has one";
    EXPECT_EQ(disk(adding.added->url), momentum->source.toStdString());
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(m.selection(), SidebarItem::script("momentum_rotation 2.qlm"));
    EXPECT_EQ(m.scriptActions().exampleFit(), nullptr);

}

TEST_F(ScriptActionsTest, MissingNamesAreAskedForAndTheChoicesWritten) {
    ProjectModel& m = openSample(freshFolder());
    const ExampleScript example("Fitted",
                                "// Names the sample lacks.\nlanguage 1\nstrategy \"Fitted\" {\n"
                                "  universe   members(\"NOPE100\")\n"
                                "  up         close(\"ZZQX\") > sma(close(\"ZZQX\"), 50) and close(\"synspy\") > 0\n"
                                "  enter long when up\n  fill       next_open\n}\n");
    EXPECT_TRUE(awaited(m.scriptActions().hasTicker("synspy"))) << "a ticker fits whatever its case";
    EXPECT_FALSE(awaited(m.scriptActions().hasTicker("ZZQX")));
    EXPECT_FALSE(awaited(m.scriptActions().hasTicker("")));
    EXPECT_FALSE(awaited(m.scriptActions().hasTicker("SYN\"SPY")));
    const QStringList labels = awaited(m.scriptActions().indexLabels());
    EXPECT_TRUE(labels.contains("SYN500"));

    const auto adding = awaited(m.scriptActions().addFittedExample(example));
    ASSERT_TRUE(adding.asking());
    auto fit = m.scriptActions().exampleFit();
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->indexes, QStringList{"NOPE100"});
    EXPECT_EQ(fit->tickers, QStringList{"ZZQX"}) << "once; synspy fits";
    EXPECT_EQ(fit->labels, labels);
    EXPECT_EQ(fit->indexChoices.value("NOPE100"), std::optional<QString>(labels.front()));
    // The proposal: never the sample's benchmark; the first common ticker the data has, else none.
    const QString proposal = fit->tickerChoices.value("ZZQX");
    std::optional<QString> expected;
    for (const auto& t : BenchmarkLookup::commonTickers()) {
        if (t == "SYNSPY") continue;
        if (awaited(m.scriptActions().hasTicker(QString::fromStdString(t)))) {
            expected = QString::fromStdString(t);
            break;
        }
    }
    EXPECT_EQ(proposal, expected.value_or(QString()));
    EXPECT_EQ(ExampleFitText::explanation(*fit, QLocale(QLocale::English, QLocale::UnitedStates)),
              "Your data has no NOPE100 or ZZQX. Read instead:");

    // The choices are written, tickers in capitals, every use of a ticker replaced.
    int added = 0;
    fit->added = [&](const ScriptFile&) { ++added; };
    fit->indexChoices.insert("NOPE100", QString("SYN500"));
    fit->tickerChoices.insert("ZZQX", "synspy");
    const ScriptFile made = m.scriptActions().addFitted(*fit);
    const std::string text = disk(made.url);
    EXPECT_NE(text.find("members(\"SYN500\")"), std::string::npos);
    EXPECT_NE(text.find("close(\"SYNSPY\") > sma(close(\"SYNSPY\"), 50) and close(\"synspy\")"), std::string::npos)
        << "both uses replaced, a name that fitted kept: " << text;
    EXPECT_EQ(m.scriptActions().exampleFit(), nullptr);
    EXPECT_EQ(added, 1);

    // A remembered run-panel benchmark is proposed even when the data lacks it; no label means "all".
    m.runPanel().setBenchmark(BenchmarkName{core::SecurityID{77}, "QQQX", "Elsewhere"});
    ASSERT_TRUE(awaited(m.scriptActions().addFittedExample(example)).asking());
    fit = m.scriptActions().exampleFit();
    EXPECT_EQ(fit->tickerChoices.value("ZZQX"), "QQQX");
    fit->indexChoices.insert("NOPE100", std::nullopt);
    fit->tickerChoices.insert("ZZQX", "A\"B");  // never written between quotes
    const ScriptFile second = m.scriptActions().addFitted(*fit);
    const std::string secondText = disk(second.url);
    EXPECT_NE(secondText.find("universe   all\n"), std::string::npos) << secondText;
    EXPECT_EQ(secondText.find("A\"B"), std::string::npos);

    // Added as written: the text stands, whatever was chosen.
    ASSERT_TRUE(awaited(m.scriptActions().addFittedExample(example)).asking());
    m.scriptActions().exampleFit()->tickerChoices.insert("ZZQX", "SYNSPY");
    const ScriptFile asWritten = m.scriptActions().addUnfitted(*m.scriptActions().exampleFit());
    EXPECT_EQ(disk(asWritten.url), example.source.toStdString());
}

TEST_F(ScriptActionsTest, WithoutOpenDataAnExampleIsAddedAsWritten) {
    const fs::path folder = freshFolder();
    makeSample(folder);
    ProjectModel& m = open(folder);  // the engine never started: no data open
    const ExampleScript example("Elsewhere", "language 1\nstrategy \"E\" {\n  universe members(\"NOPE\")\n}\n");
    const auto adding = awaited(m.scriptActions().addFittedExample(example));
    ASSERT_FALSE(adding.asking());
    EXPECT_EQ(disk(adding.added->url), example.source.toStdString());
}

}  // namespace

TEST(ExampleMenuItems, LooseExamplesFirstThenFoldersByCodePoint) {
    std::vector<ExampleScript> examples{
        ExampleScript("b", "", QString("trend/weekly")), ExampleScript("a", ""),
        ExampleScript("c", "", QString("Scans")),        ExampleScript("d", "", QString("trend/weekly")),
        ExampleScript("e", ""),
    };
    const auto groups = ExampleMenuItems::groups(examples);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (ExampleMenuGroup{QString(), {1, 4}}));
    EXPECT_EQ(groups[1], (ExampleMenuGroup{"Scans", {2}})) << "capitals sort before lower case";
    EXPECT_EQ(groups[2], (ExampleMenuGroup{"Trend/weekly", {0, 3}}));
    EXPECT_TRUE(ExampleMenuItems::groups({}).empty());
    EXPECT_EQ(ExampleMenuItems::folderTitle("MEAN reversion  ideas"), "Mean Reversion  Ideas");
}

TEST(ExampleFitText, NamesJoinAsOneOrList) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(ExampleFitText::orList({"A"}, english), "A");
    EXPECT_EQ(ExampleFitText::orList({"A", "B"}, english), "A or B");
    EXPECT_EQ(ExampleFitText::orList({"A", "B", "C"}, english), "A, B, or C");
    ExampleFitModel fit(ExampleScript("x", "strategy \"Mom\" {}"), {"IDX"}, {"T1", "T2"}, {}, std::nullopt);
    EXPECT_EQ(ExampleFitText::explanation(fit, english), "Your data has no IDX, T1, or T2. Read instead:");
    EXPECT_EQ(ExampleFitText::title(fit), "Fit \u201cMom\u201d to Your Data");
    EXPECT_FALSE(ExampleFitText::tickersConfirmed(fit));
    fit.found.insert("T1", true);
    fit.found.insert("T2", false);
    EXPECT_FALSE(ExampleFitText::tickersConfirmed(fit));
    fit.found.insert("T2", true);
    EXPECT_TRUE(ExampleFitText::tickersConfirmed(fit));
    ExampleFitModel indexesOnly(ExampleScript("x", ""), {"IDX"}, {}, {}, std::nullopt);
    EXPECT_TRUE(ExampleFitText::tickersConfirmed(indexesOnly));
    EXPECT_EQ(indexesOnly.indexChoices.value("IDX", QString("unset")), std::nullopt) << "no labels: every stock and ETF";
}

TEST_F(ScriptActionsTest, ARenamedScriptKeepsItsRunsAndANewScriptShowsNoneOfThem) {
    ProjectModel& m = openSample(freshFolder());
    m.scriptActions().newScript();
    runToEnd(m, "untitled");
    ASSERT_FALSE(m.jobs().runFailure());
    ASSERT_TRUE(m.selection() && m.selection()->kind == SidebarItem::Case::run) << "the new run is shown";
    const std::string run = m.selection()->payload;
    ASSERT_NE(run.find("-untitled-"), std::string::npos);

    // The window stays on the run, now the renamed script's, with a script to run.
    m.scriptActions().renameScript(script(m, "untitled"), "ma_cross");
    EXPECT_EQ(m.selection(), SidebarItem::run(run));
    ASSERT_TRUE(m.selectedScript());
    EXPECT_EQ(m.selectedScript()->relativePath, "ma_cross.qlm");
    EXPECT_EQ(m.runEntry(run)->script, "ma_cross");
    // The run folder stays as it was written; the project file links it to the new name.
    EXPECT_TRUE(fileThere(m.folder() / "runs" / run));
    EXPECT_EQ(Project::load(m.folder()).file.runOwners, (std::map<std::string, std::string>{{run, "ma_cross"}}));

    // One click away: the renamed script shows its run.
    m.setSelection(SidebarItem::script("ma_cross.qlm"));
    ASSERT_TRUE(m.selectedRun());
    EXPECT_EQ(m.selectedRun()->id(), run);
    EXPECT_EQ(m.ownerRuns().size(), 1u);

    // A new script takes a name no run carries and shows no run; its own run is its own.
    m.scriptActions().newScript();
    EXPECT_EQ(m.selection(), SidebarItem::script("untitled 2.qlm"));
    EXPECT_FALSE(m.selectedRun());
    EXPECT_TRUE(m.ownerRuns().empty());
    runToEnd(m, "untitled 2");
    m.setSelection(SidebarItem::script("untitled 2.qlm"));
    ASSERT_EQ(m.ownerRuns().size(), 1u);
    EXPECT_NE(m.ownerRuns()[0].id(), run);
    m.setSelection(SidebarItem::script("ma_cross.qlm"));
    EXPECT_EQ(m.ownerRuns().size(), 1u);

    // A second rename carries the run on, and another window on the project reads the same.
    m.scriptActions().renameScript(script(m, "ma_cross"), "cross");
    EXPECT_EQ(m.runEntry(run)->script, "cross");
    ProjectModel& other = open(m.folder());
    std::map<std::string, size_t> owned;
    for (const auto& r : other.runs()) ++owned[r.script];
    EXPECT_EQ(owned["cross"], 1u);
    EXPECT_EQ(owned["untitled 2"], 1u);
    EXPECT_EQ(owned.count("untitled"), 0u);
    ScriptEditor::focusRequest().reset();
}

// A study follows its script's rename as the runs do: its folder keeps the name it was written
// under, the project lists it as the renamed script's, and its trials' values go to that script.
// Only the script moved to the Trash leaves it without one.
TEST_F(ScriptActionsTest, ARenamedScriptKeepsItsStudiesAndOnlyATrashedOneLeavesThemWithout) {
    ProjectModel& m = openSample(freshFolder());
    ownTrash(m, m.folder().parent_path() / "Trash");
    const std::string study = runFolderName("rsi2_pullback", std::chrono::system_clock::from_time_t(1760000000), 0);
    fs::create_directories(m.folder() / "searches" / study);
    core::writeFileAtomically(m.folder() / "searches" / study / Project::manifestName, "{}");
    m.contents().reloadSearches();
    ASSERT_TRUE(m.folders().searchEntry(study));
    EXPECT_EQ(m.folders().searchEntry(study)->script, "rsi2_pullback");
    EXPECT_EQ(m.studies().studySubject(*m.folders().searchEntry(study)), SearchSubject::script(script(m, "rsi2_pullback")));
    EXPECT_FALSE(m.folders().searchEntry("no-such-study"));

    const ScriptFile renamed = m.scriptActions().renameScript(script(m, "rsi2_pullback"), "rsi2_dip");
    ASSERT_EQ(renamed.relativePath, "rsi2_dip.qlm");
    const auto entry = m.folders().searchEntry(study);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->script, "rsi2_dip");
    EXPECT_EQ(entry->url, m.folder() / "searches" / study);
    EXPECT_EQ(m.studies().studySubject(*entry), SearchSubject::script(renamed));
    EXPECT_EQ(Project::load(m.folder()).file.runOwners.at(study), "rsi2_dip");
    m.setSelection(SidebarItem::script(renamed.relativePath));
    ASSERT_EQ(m.ownerSearches().size(), 1u);
    EXPECT_EQ(m.ownerSearches()[0].id(), study);

    core::TrialRow trial;
    trial.params = {{"entry_level", 15}};
    m.studies().useParams(trial, *entry);
    EXPECT_EQ(m.file().scripts.at(renamed.relativePath).params.at("entry_level"), 15);
    EXPECT_EQ(m.file().scripts.count("rsi2_pullback.qlm"), 0u);

    // Another window on the project reads the study as the renamed script's.
    ProjectModel& other = open(m.folder());
    other.contents().reloadSearches();
    ASSERT_TRUE(other.folders().searchEntry(study));
    EXPECT_EQ(other.folders().searchEntry(study)->script, "rsi2_dip");

    // Gone to the Trash: the study stays, under the name it last had, with no script to act on.
    m.scriptActions().trashScript(renamed);
    ASSERT_TRUE(m.folders().searchEntry(study));
    EXPECT_EQ(m.folders().searchEntry(study)->script, "rsi2_dip");
    EXPECT_FALSE(m.studies().studySubject(*m.folders().searchEntry(study)));
    EXPECT_EQ(BestSettingText::gone(*m.folders().searchEntry(study), false), "rsi2_dip.qlm is no longer in the project.");
    ScriptEditor::focusRequest().reset();
}

// Runs of a script moved to the Trash keep its name: a rename to that name is refused, so the
// renamed script never shows them as its own. A script renamed back to the name its own runs were
// written under takes it again.
TEST_F(ScriptActionsTest, ARenameNeverTakesTheNameATrashedScriptsRunsCarry) {
    ProjectModel& m = openSample(freshFolder());
    const fs::path trash = m.folder().parent_path() / "Trash";
    fs::create_directories(trash);
    m.moveToTrash = [trash](const fs::path& item) {
        fs::rename(item, trash / item.filename());
        return trash / item.filename();
    };
    runToEnd(m, "ma_trend");
    ASSERT_FALSE(m.jobs().runFailure());
    const std::string run = m.runs().front().id();
    m.scriptActions().trashScript(script(m, "ma_trend"));

    const ScriptFile rsi = script(m, "rsi2_pullback");
    try {
        m.scriptActions().renameScript(rsi, "ma_trend");
        ADD_FAILURE() << "the rename took the name of the trashed script's runs";
    } catch (const ProjectError& e) {
        EXPECT_EQ(e.message(),
                  "Runs of an earlier script named \u201cma_trend\u201d are still in this project and would show as this "
                  "one\u2019s. Choose another name.");
    }
    EXPECT_TRUE(fileThere(rsi.url));
    EXPECT_FALSE(fileThere(m.folder() / "ma_trend.qlm"));
    EXPECT_EQ(m.runEntry(run)->script, "ma_trend");
    m.setSelection(SidebarItem::script(rsi.relativePath));
    EXPECT_TRUE(m.ownerRuns().empty());

    // Its own runs' name: renamed away and back, it keeps them.
    runToEnd(m, "rsi2_pullback");
    ASSERT_FALSE(m.jobs().runFailure());
    const std::string own = m.runs().front().id();
    ASSERT_NE(own, run);
    m.scriptActions().renameScript(script(m, "rsi2_pullback"), "pullback");
    EXPECT_NO_THROW(m.scriptActions().renameScript(script(m, "pullback"), "rsi2_pullback"));
    EXPECT_EQ(m.runEntry(own)->script, "rsi2_pullback");
    EXPECT_EQ(m.runEntry(run)->script, "ma_trend");
}

TEST_F(ScriptActionsTest, PuttingBackATrashedScriptKeepsItsTriesAndLeavesNoTrashRecord) {
    ProjectModel& m = openSample(freshFolder());
    // A Trash laid out as the desktop's: the item in "files", its record in "info".
    const fs::path trash = m.folder().parent_path() / "Trash";
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    m.moveToTrash = [trash](const fs::path& item) {
        const fs::path to = trash / "files" / item.filename();
        core::writeNewFile(trash / "info" / (item.filename().string() + ".trashinfo"), "[Trash Info]\nPath=" + item.string() + "\n");
        fs::rename(item, to);
        return to;
    };
    Undos undos;
    undos.install(m);
    const auto head = m.file().triesHead;
    runToEnd(m, "rsi2_pullback");
    ASSERT_TRUE(spinUntil([&] { return m.file().triesHead != head; }, 60000)) << "the run's try was never recorded";
    const ScriptFile rsi = script(m, "rsi2_pullback");
    auto shown = [&] {
        const auto ref = m.tries().triesRef(rsi.relativePath);
        EXPECT_TRUE(ref);
        return ref ? awaited(m.engine().showTries(*ref)).tries : -1;
    };
    const int64_t tries = shown();
    ASSERT_GE(tries, 1);

    m.scriptActions().trashScript(rsi);
    EXPECT_TRUE(fileThere(trash / "files" / "rsi2_pullback.qlm"));
    undos.undo();
    EXPECT_TRUE(listed(m, rsi.relativePath));
    EXPECT_FALSE(fileThere(trash / "files" / "rsi2_pullback.qlm"));
    EXPECT_FALSE(fileThere(trash / "info" / "rsi2_pullback.qlm.trashinfo")) << "no ghost in the desktop's Trash";
    EXPECT_EQ(m.tries().retiring.count(rsi.relativePath), 0u);

    // Nothing retires its tries, now or when the window closes; the luck figure counts them all.
    await(m.tries().retirePendingTries());
    EXPECT_EQ(shown(), tries);
    EXPECT_EQ(core::readFile(m.folder() / "tries.jsonl").find("retire"), std::string::npos);
    EXPECT_EQ(m.tries().triesRefForRun(m.runs()[0].id())->script, rsi.relativePath);
}

// A script whose run is under way keeps its name until the run has ended: renamed meanwhile, the
// run would finish under the old name and belong to no script. Once it has ended, the rename takes
// the run along.
TEST_F(ScriptActionsTest, AScriptIsNotRenamedWhileItRunsAndItsRunFollowsARenameAfter) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile rsi = script(m, "rsi2_pullback");
    m.running().runCurrent(rsi, m.file().run);
    ASSERT_TRUE(m.jobs().activeRun());
    try {
        m.scriptActions().renameScript(rsi, "pullback");
        ADD_FAILURE() << "renamed while its run was under way";
    } catch (const ProjectError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "\u201crsi2_pullback\u201d can\u2019t be renamed while it runs. Rename it once the job has finished or been stopped.");
    }
    EXPECT_TRUE(fileThere(rsi.url));
    EXPECT_TRUE(listed(m, "rsi2_pullback.qlm"));
    // Its own name changes nothing and is no refusal.
    EXPECT_EQ(m.scriptActions().renameScript(rsi, "rsi2_pullback"), rsi);
    // Another script is renamed meanwhile.
    EXPECT_EQ(m.scriptActions().renameScript(script(m, "ma_trend"), "trend").relativePath, "trend.qlm");

    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    ASSERT_TRUE(spinUntil([&] { return m.runs().size() == 1; }, 60000));
    const std::string run = m.runs().front().id();
    EXPECT_EQ(m.runs().front().script, "rsi2_pullback");
    m.scriptActions().renameScript(script(m, "rsi2_pullback"), "pullback");
    ASSERT_TRUE(m.runEntry(run));
    EXPECT_EQ(m.runEntry(run)->script, "pullback");
}

// A script whose job is under way stays where the job will file its run: the Trash refuses it with
// the reason and touches nothing, another script goes meanwhile, and once the run has landed with
// the script the script goes to the Trash as usual.
TEST_F(ScriptActionsTest, AScriptIsNotTrashedWhileItRunsAndGoesOnceItsRunHasLanded) {
    ProjectModel& m = openSample(freshFolder());
    ownTrash(m, m.folder().parent_path() / "trash");
    Undos undos;
    undos.install(m);
    const ScriptFile rsi = script(m, "rsi2_pullback");
    const std::string bytes = disk(rsi.url);
    m.setSelection(SidebarItem::script(rsi.relativePath));
    m.running().runCurrent(rsi, m.file().run);
    ASSERT_TRUE(m.jobs().activeRun());
    m.unsaved().setUnsavedText(rsi.relativePath, std::string("// typed while it runs\n"));
    try {
        m.scriptActions().trashScript(rsi);
        ADD_FAILURE() << "moved to the Trash while its run was under way";
    } catch (const ProjectError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "\u201crsi2_pullback\u201d can\u2019t be moved to the Trash while it runs. Move it to the Trash once "
                  "the job has finished or been stopped.");
    }
    EXPECT_EQ(disk(rsi.url), bytes) << "the unsaved text was written out by a refused removal";
    EXPECT_EQ(m.unsaved().unsavedText().at(rsi.relativePath), "// typed while it runs\n");
    EXPECT_TRUE(listed(m, rsi.relativePath));
    EXPECT_EQ(m.tries().retiring.count(rsi.relativePath), 0u);
    EXPECT_EQ(m.selection(), SidebarItem::script(rsi.relativePath));
    EXPECT_FALSE(m.undo().undoNotice().has_value());
    EXPECT_TRUE(undos.steps.empty());
    // Another script goes to the Trash meanwhile.
    const ScriptFile ma = script(m, "ma_trend");
    m.scriptActions().trashScript(ma);
    EXPECT_FALSE(fileThere(ma.url));

    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    ASSERT_TRUE(spinUntil([&] { return m.runs().size() == 1; }, 60000));
    const std::string run = m.runs().front().id();
    EXPECT_EQ(m.runs().front().script, "rsi2_pullback");
    m.scriptActions().trashScript(script(m, "rsi2_pullback"));
    EXPECT_FALSE(fileThere(rsi.url));
    EXPECT_TRUE(m.tries().retiring.count(rsi.relativePath));
    // Its run is kept, still carrying the script's name.
    ASSERT_TRUE(m.runEntry(run));
    EXPECT_EQ(m.runEntry(run)->script, "rsi2_pullback");
}

// The evening routine names the scan scripts it runs by their paths: a renamed scan is still
// scanned, under its new name, and the routine's other steps stay as they were.
TEST_F(ScriptActionsTest, ARenamedScanStaysInTheEveningRoutine) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile scan = script(m, "oversold_above_trend");
    EveningRoutine routine;
    routine.scans = {{scan.relativePath}, {"elsewhere/other.qlm"}};
    routine.time = EveningRoutine::TimeOfDay{18, 30};
    routine.write(m.folder());

    EXPECT_EQ(m.scriptActions().renameScript(scan, "oversold").relativePath, "oversold.qlm");
    auto after = EveningRoutine::read(m.folder());
    ASSERT_TRUE(after);
    EveningRoutine expected = routine;
    expected.scans[0].script = "oversold.qlm";
    EXPECT_EQ(*after, expected);

    // A script the routine doesn't scan leaves its file untouched.
    const std::string bytes = disk(EveningRoutine::url(m.folder()));
    m.scriptActions().renameScript(script(m, "ma_trend"), "trend");
    EXPECT_EQ(disk(EveningRoutine::url(m.folder())), bytes);
}
