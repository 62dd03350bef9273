// The script editor pane on a 5,000-line script of about 340 KB: opening it until it is coloured
// and numbered; all the GUI thread does for one character typed in its middle (insert, the
// project's unsaved text, tokens, colours, ruler, occurrences, the completion request), the
// engine's answers handled between keystrokes and not timed; and the whole wait of a letter typed
// in a name, from the key until the completion list for the new text shows, the engine's work
// and both crossings of the pipe included.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "OffscreenApp.h"
#include "kit/Engine/EngineClient.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/OverlayPanel.h"
#include "app/Editor/ScriptTextView.h"
#include "kit/Editor/EditorAssist.h"
#include "core/io/Files.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectModel.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

constexpr int kLines = 5000;

std::string longScript() {
    std::string s = "// A long strategy for timing the editor \u00e9t\u00e9\nlanguage 1\nstrategy \"Long\" {\n"
                    "  universe members(\"SYN500\")\n  param len = 50 in 20..200 step 10\n";
    for (int i = 0, lines = 5; lines < kLines - 2; ++i, ++lines) {
        const std::string n = std::to_string(i);
        switch (i % 3) {
        case 0: s += "  a" + n + " = sma(close, len) / ema(close, " + std::to_string(5 + i % 40) + ") - 1 // trend\n"; break;
        case 1: s += "  b" + n + " = rsi(close, 2) < 10 and trend_x > 0 and highest(high, 20)[1] < close\n"; break;
        default: s += "  c" + n + " = crosses_above(trend_x, 0) or volume > $1000000 and 9:30 < time\n"; break;
        }
    }
    s += "  trend_x = close\n  enter long when trend_x > 1\n}\n";
    return s;
}

struct Fixture {
    fs::path folder;
    std::unique_ptr<kit::EngineClient> engine;
    std::unique_ptr<kit::ProjectModel> model;
    kit::ScriptFile script;

    Fixture() {
        bench::offscreenApp();
        folder = fs::temp_directory_path() / ("qm-bench-editor-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        kit::Project::create(folder / "project", kit::ProjectFile{});
        core::writeFileAtomically(folder / "project" / "long.qlm", longScript());
        engine = std::make_unique<kit::EngineClient>(QString(QM_QLM_PATH),
                                                     QString::fromStdString((folder / "engine.log").string()));
        model = std::make_unique<kit::ProjectModel>(kit::Project::load(folder / "project"),
                                                    kit::DataLibrary::inHome(folder / "home"), *engine);
        for (const auto& s : model->scripts())
            if (s.name() == "long") script = s;
    }
    ~Fixture() {
        model.reset();
        engine.reset();
        fs::remove_all(folder);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_OpenLongScriptColouredAndNumbered(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto pane = std::make_unique<app::EditorPane>(app::EditorPaneModels::of(*f.model), f.script);
        pane->resize(1000, 800);
        pane->show();
        pane->textView()->viewport()->repaint();
        state.PauseTiming();
        pane.reset();
        f.model->unsaved().setUnsavedText(f.script.relativePath, std::nullopt);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLongScriptColouredAndNumbered)->Unit(benchmark::kMillisecond);

// `typed`: a space after a word, or a letter inside a name (which also asks for completions and
// marks the name's occurrences).
void keystrokes(benchmark::State& state, const QString& typed) {
    Fixture& f = fixture();
    auto pane = std::make_unique<app::EditorPane>(app::EditorPaneModels::of(*f.model), f.script);
    pane->editor().saveDelay = std::chrono::hours(1);
    pane->resize(1000, 800);
    pane->show();
    app::ScriptTextView* v = pane->textView();
    v->setFocus();
    // The middle line's first name: "  a123 = …", the caret after its first letter.
    const qsizetype middle = v->text().indexOf(QLatin1Char('\n'), v->text().size() / 2) + 4;
    v->select({middle, 0});
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(v, &press);
        v->viewport()->repaint();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        QCoreApplication::processEvents();  // the engine's answers, outside the measured keystroke
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
    }
    pane->editor().saveDelay = std::chrono::hours(1);
    f.model->unsaved().setUnsavedText(f.script.relativePath, std::nullopt);
}
void BM_KeystrokeInTheMiddle(benchmark::State& state) { keystrokes(state, QStringLiteral(" ")); }
BENCHMARK(BM_KeystrokeInTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(200);
void BM_LetterInANameInTheMiddle(benchmark::State& state) { keystrokes(state, QStringLiteral("x")); }
BENCHMARK(BM_LetterInANameInTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(200);

// A letter typed at the end of "  z = tr" on a line of its own in the middle of the script, until
// the list offering trend_x for "tre" shows; Backspace then puts the line back, outside the timing.
void BM_LetterUntilCompletionsShown(benchmark::State& state) {
    Fixture& f = fixture();
    auto pane = std::make_unique<app::EditorPane>(app::EditorPaneModels::of(*f.model), f.script);
    pane->editor().saveDelay = std::chrono::hours(1);
    pane->resize(1000, 800);
    pane->show();
    app::ScriptTextView* v = pane->textView();
    v->setFocus();
    const qsizetype middle = v->text().indexOf(QLatin1Char('\n'), v->text().size() / 2) + 1;
    v->select({middle, 0});
    v->textCursor().insertText(QStringLiteral("  z = tr\n"));
    const qsizetype caret = middle + 8;
    const kit::EditorAssist& assist = pane->editor().assist();
    auto shownFor = [&](const QString& text) {
        const auto& list = assist.list();
        return list && list->text == text && pane->listPanel()->isVisible();
    };
    auto spin = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    };
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        v->select({caret, 0});
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
        QApplication::sendEvent(v, &press);
        const QString typed = v->text();
        if (!spin([&] { return shownFor(typed); })) {
            state.SkipWithError("the completion list did not show");
            break;
        }
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(v, &back);
        const QString restored = v->text();
        spin([&] { return shownFor(restored) || !assist.list(); });
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.99))];
    }
    f.model->unsaved().setUnsavedText(f.script.relativePath, std::nullopt);
}
BENCHMARK(BM_LetterUntilCompletionsShown)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    bench::offscreenApp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
