// The column beside the script's text on a run the engine made of the sample's rsi2_pullback:
// param sliders on their own lines, each line's result level with it, the comparison's bound
// following the saved param value, and saving a value with its failure reported.
#include <filesystem>

#include "EditorFlowsSupport.h"
#include "kit/Editor/LineResultsColumn.h"
#include "core/io/Files.h"
#include "kit/Model/ProjectModel.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
namespace fs = std::filesystem;

namespace {

class LineResultsColumnTest : public ProjectFlowTest {
protected:
    ProjectModel* model = nullptr;
    std::unique_ptr<ScriptEditor> editor;
    std::unique_ptr<PlainSurface> surface;
    std::shared_ptr<const core::RunFolder> run;

    void SetUp() override {
        ProjectFlowTest::SetUp();
        model = &openSample(freshFolder());
        runToEnd(*model, "rsi2_pullback");
        ASSERT_FALSE(model->runs().empty());
        auto folder = model->runFolder(model->runs().back());
        await(folder);
        run = folder.result();
        ASSERT_TRUE(run && run->lines) << "the application's runs carry line results";
        editor = std::make_unique<ScriptEditor>(script(*model, "rsi2_pullback"), editorModels(*model));
        editor->checkDelay = std::chrono::milliseconds(50);
        editor->saveDelay = std::chrono::hours(1);
        surface = std::make_unique<PlainSurface>();
        surface->editor = editor.get();
        editor->attach(surface.get());
        ASSERT_TRUE(spinUntil([&] { return editor->check().has_value(); }, 30000));
    }
    void TearDown() override {
        editor->close();
        editor.reset();
        ProjectFlowTest::TearDown();
    }
    int64_t lineOf(const QString& words) const {
        const qsizetype at = surface->content.indexOf(words);
        EXPECT_GE(at, 0) << words.toStdString();
        return surface->content.left(at).count('\n') + 1;
    }
    static std::vector<VisibleLine> lines(int64_t first, int64_t last) {
        std::vector<VisibleLine> out;
        for (int64_t n = first; n <= last; ++n) out.push_back({n, double(n - first) * 17, 17});
        return out;
    }
    static const LineRow* rowAt(const std::vector<LineRow>& rows, int64_t line) {
        for (const auto& r : rows)
            if (r.line.number == line) return &r;
        return nullptr;
    }
};

TEST_F(LineResultsColumnTest, ParamLinesShowSlidersOtherLinesTheirResultAndOnlyVisibleLinesHaveRows) {
    LineResultsColumn column(*editor);
    const int64_t total = surface->content.count('\n') + 1;
    const int64_t entryLevel = lineOf("entry_level ="), rsi2 = lineOf("rsi(close, 2)"),
                  universe = lineOf("universe"), comment = 1;

    // Without a run only the params show something.
    auto rows = column.rows(lines(1, total));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].param && rows[0].param->info.name == "entry_level");
    EXPECT_EQ(rows[0].line.number, entryLevel);
    EXPECT_EQ(rows[0].param->value, 10);

    column.setRun(run);
    rows = column.rows(lines(1, total));
    ASSERT_TRUE(rowAt(rows, universe) && rowAt(rows, universe)->cell);
    EXPECT_TRUE(std::holds_alternative<LineFigures::Members>(rowAt(rows, universe)->cell->figure));
    EXPECT_EQ(rowAt(rows, comment), nullptr);
    // The param's line shows its slider, not a result.
    ASSERT_TRUE(rowAt(rows, entryLevel));
    EXPECT_TRUE(rowAt(rows, entryLevel)->param && !rowAt(rows, entryLevel)->cell);
    // rsi2 is compared below entry_level: its bound is the value the next run uses.
    ASSERT_TRUE(rowAt(rows, rsi2) && rowAt(rows, rsi2)->cell);
    ASSERT_TRUE(rowAt(rows, rsi2)->threshold);
    EXPECT_EQ(*rowAt(rows, rsi2)->threshold, ResolvedThreshold(Threshold::Side::below, 10));

    // Scrolled: only the visible lines have rows, each at its line's place.
    rows = column.rows(lines(rsi2, rsi2 + 2));
    ASSERT_FALSE(rows.empty());
    for (const auto& r : rows) EXPECT_TRUE(r.line.number >= rsi2 && r.line.number <= rsi2 + 2);
    EXPECT_EQ(rows.front().line.top, 0);

    // Scrolling does not compute the cells again; an edit does, and marks the edited line.
    const int64_t before = column.computations();
    column.rows(lines(1, 5));
    EXPECT_EQ(column.computations(), before);
    surface->type(surface->content.indexOf("rsi(close, 2)") + 11, "3");
    rows = column.rows(lines(1, total));
    EXPECT_EQ(column.computations(), before + 1);
    ASSERT_TRUE(rowAt(rows, rsi2) && rowAt(rows, rsi2)->cell);
    EXPECT_TRUE(rowAt(rows, rsi2)->cell->changed);
    EXPECT_FALSE(rowAt(rows, universe)->cell->changed);

    // A run without line results is no run for the column.
    auto bare = std::make_shared<core::RunFolder>(*run);
    bare->lines.reset();
    column.setRun(bare);
    EXPECT_EQ(column.run(), nullptr);
    EXPECT_EQ(column.rows(lines(1, total)).size(), 2u);
}

// Lines typed above the params: until the check of the new text arrives, each slider stands beside
// its param's line of the text shown, not at the line the last check gave, and the lines it left
// show their own results again; a param whose line is deleted has no slider.
TEST_F(LineResultsColumnTest, BeforeTheNextCheckSlidersFollowTheirParamsLines) {
    LineResultsColumn column(*editor);
    column.setRun(run);
    const QString checked = surface->content;
    const int64_t fillBefore = lineOf("next_open"), levelBefore = lineOf("entry_level ="),
                  stopBefore = lineOf("stop_pct =");
    ASSERT_EQ(levelBefore, fillBefore + 1) << "the sample's fill line stands right above its first param";

    const struct {
        const char* name;
        qsizetype at;       // where the text goes in, in the checked text
        const char* typed;
    } edits[] = {
        {"a comment above everything", 0, "// mine\n"},
        {"two lines in the middle", checked.indexOf("  rank by"), "  fast       sma(close, \n  slow\n"},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        surface->content = checked;
        editor->textDidChange();
        surface->type(e.at, QString::fromUtf8(e.typed));
        ASSERT_NE(editor->text(), editor->issuesText()) << "the check of the edit came too early to test";
        const int64_t shift = QString::fromUtf8(e.typed).count('\n');
        const int64_t total = surface->content.count('\n') + 1;
        const auto rows = column.rows(lines(1, total));
        const LineRow* level = rowAt(rows, levelBefore + shift);
        const LineRow* stop = rowAt(rows, stopBefore + shift);
        ASSERT_TRUE(level && level->param) << "no slider beside entry_level's line";
        EXPECT_EQ(level->param->info.name, "entry_level");
        ASSERT_TRUE(stop && stop->param) << "no slider beside stop_pct's line";
        EXPECT_EQ(stop->param->info.name, "stop_pct");
        // The fill line shows its result, not the slider of the line that stood there before.
        const LineRow* fill = rowAt(rows, fillBefore + shift);
        ASSERT_TRUE(fill) << "the fill line lost its row";
        EXPECT_FALSE(fill->param) << "a slider stands beside the fill line";
        ASSERT_TRUE(fill->cell);
        EXPECT_TRUE(std::holds_alternative<LineFigures::FillGap>(fill->cell->figure));
        size_t sliders = 0;
        for (const auto& r : rows) sliders += r.param ? 1 : 0;
        EXPECT_EQ(sliders, 2u);
    }

    // entry_level's line deleted: its slider goes with it, stop_pct's moves up to its line.
    surface->content = checked;
    editor->textDidChange();
    const qsizetype from = checked.indexOf("  param      entry_level");
    ASSERT_GE(from, 0);
    surface->content.remove(from, checked.indexOf('\n', from) + 1 - from);
    editor->textDidChange();
    ASSERT_NE(editor->text(), editor->issuesText());
    const auto rows = column.rows(lines(1, surface->content.count('\n') + 1));
    size_t sliders = 0;
    for (const auto& r : rows) sliders += r.param ? 1 : 0;
    EXPECT_EQ(sliders, 1u);
    const LineRow* stop = rowAt(rows, stopBefore - 1);
    ASSERT_TRUE(stop && stop->param);
    EXPECT_EQ(stop->param->info.name, "stop_pct");
}

// The column is laid out again when the editor tells of a check: at that moment the check's
// sliders are there, beside their lines, from the first check of a newly opened script on.
TEST_F(LineResultsColumnTest, WhenACheckIsToldItsSlidersAreAlreadyThere) {
    ScriptEditor opened(script(*model, "rsi2_pullback"), editorModels(*model));
    opened.checkDelay = std::chrono::milliseconds(50);
    opened.saveDelay = std::chrono::hours(1);
    PlainSurface view;
    view.editor = &opened;
    LineResultsColumn column(opened);
    std::vector<std::vector<std::string>> told;  // the sliders' names at each "check"
    QObject::connect(&opened, &ScriptEditor::changed, [&](const QString& member) {
        if (member != QLatin1String("check")) return;
        std::vector<std::string> names;
        for (const auto& r : column.rows(lines(1, view.content.count('\n') + 1)))
            if (r.param) names.push_back(r.param->info.name);
        told.push_back(names);
    });
    opened.attach(&view);
    ASSERT_TRUE(spinUntil([&] { return !told.empty(); }, 30000)) << "no check was told";
    for (const auto& names : told) EXPECT_EQ(names, (std::vector<std::string>{"entry_level", "stop_pct"}));
    opened.close();
}

TEST_F(LineResultsColumnTest, ASavedValueMovesTheBoundAtOnceAndAFailedSaveIsReportedAndChangesNothing) {
    LineResultsColumn column(*editor);
    column.setRun(run);
    const int64_t rsi2 = lineOf("rsi(close, 2)");
    const std::string key = editor->script().relativePath;

    ASSERT_TRUE(column.save("entry_level", 20));
    EXPECT_EQ(model->params().savedParams(editor->script()).at("entry_level"), 20);
    auto rows = column.rows(lines(rsi2, rsi2));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].threshold);
    EXPECT_EQ(rows[0].threshold->second, 20);

    // The project file cannot be replaced: the problem goes to the run panel under the script.
    const fs::path file = model->folder() / "quillmar-project.json";
    const std::string saved = core::readFile(file);
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_FALSE(column.save("entry_level", 25));
    ASSERT_EQ(model->runPanel().paramProblems().count(key), 1u);
    EXPECT_FALSE(model->runPanel().paramProblems().at(key).empty());
    EXPECT_EQ(model->params().savedParams(editor->script()).at("entry_level"), 20);
    fs::remove_all(file);
    core::writeFileAtomically(file, saved);
    // The next save that goes through clears the problem.
    ASSERT_TRUE(column.save("entry_level", 15));
    EXPECT_EQ(model->runPanel().paramProblems().count(key), 0u);
    EXPECT_EQ(model->params().savedParams(editor->script()).at("entry_level"), 15);
}

TEST(LineResultsThreshold, ANumberThenTheSliderValueThenTheRunsOwnValueElseNothing) {
    LineCell cell;
    core::RunFolder run;
    std::map<int64_t, ParamSheet::Row> params;
    EXPECT_FALSE(LineResultsColumn::threshold(cell, &run, params));
    cell.threshold = Threshold{Threshold::Side::above, 0.5};
    EXPECT_EQ(*LineResultsColumn::threshold(cell, &run, params), ResolvedThreshold(Threshold::Side::above, 0.5));
    cell.threshold = Threshold{Threshold::Side::below, Threshold::Param{QStringLiteral("level")}};
    EXPECT_FALSE(LineResultsColumn::threshold(cell, &run, params));
    run.params = std::map<std::string, double>{{"level", 7}};
    EXPECT_EQ(LineResultsColumn::threshold(cell, &run, params)->second, 7);
    ParamSheet::Row row;
    row.info.name = "level";
    row.value = 12;
    params[4] = row;
    EXPECT_EQ(LineResultsColumn::threshold(cell, &run, params)->second, 12);
}

}  // namespace
