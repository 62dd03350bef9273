// The script editing model on a 5,000-line script of about 340 KB: what the editor computes on
// the GUI thread for a keystroke, a run's line column, Fix All and renaming.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <cmath>

#include "kit/Editor/FixIt.h"
#include "kit/Editor/LineCells.h"
#include "kit/Editor/LineMap.h"
#include "kit/Editor/ScriptSyntax.h"
#include "kit/Editor/SourceText.h"

using namespace qm;
using namespace qm::kit;

namespace {

constexpr int kLines = 5000;

// `salt` makes every line differ from the same line of another salt.
QString script(int salt = 0) {
    // The accented letters take one unit in a QString but two bytes in UTF-8, so past this first
    // line a byte offset is the QString index plus 2.
    QString s = "// A long strategy for timing the editor \u00e9t\u00e9\nlanguage 1\nstrategy \"Long\" {\n"
                "  universe members(\"SYN500\")\n  param len = 50 in 20..200 step 10\n";
    // Five opening lines, 4,993 generated ones and three closing ones. The generated lines take
    // three forms in turn; the second and third each use trend_x, 3,328 times together, and the
    // closing lines add two more for the rename benchmark.
    for (int i = 0, lines = 5; lines < kLines - 2; ++i, ++lines) {
        const QString n = QString::number(i) + (salt ? "_" + QString::number(salt) : QString());
        switch (i % 3) {
        case 0: s += "  a" + n + " = sma(close, len) / ema(close, " + QString::number(5 + i % 40) + ") - 1 // trend\n"; break;
        case 1: s += "  b" + n + " = rsi(close, 2) < 10 and trend_x > 0 and highest(high, 20)[1] < close\n"; break;
        default: s += "  c" + n + " = crosses_above(trend_x, 0) or volume > $1000000 and 9:30 < time\n"; break;
        }
    }
    s += "  trend_x = close\n  enter long when trend_x > 1\n}\n";
    return s;
}

void BM_Tokens(benchmark::State& state) {
    // Two texts in turn: the tokens of the last text asked about are kept, and each edit makes a new text.
    const QString text = script(), other = script(1);
    bool first = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScriptSyntax::tokens(first ? text : other));
        first = !first;
    }
    state.counters["lines"] = text.count(u'\n');
    state.counters["bytes"] = static_cast<double>(text.toUtf8().size());
}
BENCHMARK(BM_Tokens)->Unit(benchmark::kMillisecond);

void BM_CaretUtf8Offset(benchmark::State& state) {
    const QString text = script();
    // The caret sits halfway, past the accented letters, so the answer is not simply the index
    // given.
    for (auto _ : state) benchmark::DoNotOptimize(SourceText::utf8Offset(text.size() / 2, text));
}
BENCHMARK(BM_CaretUtf8Offset)->Unit(benchmark::kMicrosecond);

void BM_LineMapAfterOneLineEdit(benchmark::State& state) {
    const QString before = script();
    QString after = before;
    // One letter without a line break: the two texts have equally many lines and differ in one.
    after.insert(after.size() / 2, "x");
    for (auto _ : state) benchmark::DoNotOptimize(LineMap(before, after));
}
BENCHMARK(BM_LineMapAfterOneLineEdit)->Unit(benchmark::kMillisecond);

void BM_LineMapUnrelatedTexts(benchmark::State& state) {
    // The salt is part of each generated name, so none of the 4,993 generated lines match and only
    // the opening and closing ones are common to both texts.
    const QString a = script(1), b = script(2);
    for (auto _ : state) benchmark::DoNotOptimize(LineMap(a, b));
    // The bounded method keeps about 2·√n rows of m + 1 integers.
    const double n = kLines, m = kLines;
    // Computed from the formula, not measured: about 143.4 rows of 5,001 four-byte integers are
    // 2.87 MB, where a full table of 5,001 by 5,001 would take 100 MB.
    state.counters["table_MB"] = (2 * std::sqrt(n) + 2) * (m + 1) * 4 / 1e6;
}
BENCHMARK(BM_LineMapUnrelatedTexts)->Unit(benchmark::kMillisecond);

// Makes a run whose script is `text`, with results for the generated a and b lines: a lines carry
// values and b lines a share. The other lines are left without results.
core::RunFolder runOf(const QString& text) {
    core::RunFolder run;
    run.script = text.toStdString();
    core::LineResults lr;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith("  a") && !lines[i].startsWith("  b")) continue;
        core::LineResults::Line l;
        // Results count lines from 1, the split list from 0.
        l.line = l.lastLine = i + 1;
        l.statement = core::LineResults::Statement::binding;
        // The name lies between the two-space indent and the next space: in "  a0 = sma(" that
        // space is at 4, so 4 - 2 = 2 characters are taken, "a0".
        l.name = lines[i].mid(2, lines[i].indexOf(u' ', 2) - 2).toStdString();
        if (lines[i].startsWith("  a")) l.values = core::LineResults::Values{100, -1, 0, 1, -2, 2, {1, 2, 3}};
        else l.share = 0.4;
        lr.lines.push_back(l);
    }
    run.lines = lr;
    return run;
}

void BM_LineCellsAfterEdit(benchmark::State& state) {
    const QString text = script();
    const core::RunFolder run = runOf(text);
    QString edited = text;
    // The run keeps the script as it was, so the cells have to be made for a text that is no
    // longer the one the results belong to.
    edited.insert(edited.size() / 2, "x");
    for (auto _ : state) benchmark::DoNotOptimize(LineCells::make(run, edited));
}
BENCHMARK(BM_LineCellsAfterEdit)->Unit(benchmark::kMillisecond);

void BM_FixAll200(benchmark::State& state) {
    QString text = script();
    std::vector<FixableDiagnostic> ds;
    qsizetype at = 0;
    for (int i = 0; i < 200; ++i) {
        at = text.indexOf("close", at + 1);
        // The misspelling is as long as the word, so the positions already recorded in `ds` stay
        // right as later words are replaced. The search goes on from at + 1 and cannot find the
        // same place again.
        text.replace(at, 5, "clsoe");
        ds.push_back({"unknown name `clsoe`; did you mean `close`?", {at, 5}});
    }
    for (auto _ : state) {
        QString out = text;
        // Each edit is applied to the outcome of the one before, starting from a new copy of the
        // misspelled text in each pass, so no pass finds the work already done.
        for (const LineEdit& e : FixIt::edits(ds, text)) out = applied(out, e);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_FixAll200)->Unit(benchmark::kMillisecond);

void BM_Rename2000Uses(benchmark::State& state) {
    // Two texts in turn, as the names of the last text scanned are kept.
    const QString texts[2] = {script(), script(1)};
    // Guards the benchmark's name against changes to script(); an error set before the loop keeps
    // the loop from running.
    if (texts[0].count("trend_x") < 2000) state.SkipWithError("the script uses trend_x fewer than 2,000 times");
    int k = 0;
    for (auto _ : state) {
        const QString& text = texts[k];
        k = 1 - k;
        // The last trend_x is the one on the "enter long" line; it tells the rename which name is
        // meant.
        RenameResult r = ScriptSyntax::rename(text.lastIndexOf("trend_x"), text, "trend_y");
        // The whole rename comes back as one edit. std::get throws if the result holds anything
        // but RenameDone, so a refused rename cannot pass for a fast one.
        QString out = applied(text, std::get<RenameDone>(*r).edit);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Rename2000Uses)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// Needs the script alone, no run. Two thirds of its generated lines compare something with a
// literal, such as "< 10" or "> $1000000".
void BM_Thresholds(benchmark::State& state) {
    const QString text = script();
    for (auto _ : state) benchmark::DoNotOptimize(LineCells::thresholds(text));
}
BENCHMARK(BM_Thresholds)->Unit(benchmark::kMillisecond);
}  // namespace
