// The script editor's views for `make shots`: the editor pane on the sample's rsi2_pullback with
// the engine's checks, a misspelt name squiggled and listed, the run made by the engine as the
// status bar's headline; the disk-change bar; the find bar.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/App/QuillmarApp.h"
#include "app/Editor/EditorBars.h"
#include "app/Editor/OverlayPanel.h"
#include "kit/Editor/EditorAssist.h"
#include "kit/Editor/QuickHelpController.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/ExampleFitSheet.h"
#include "app/Editor/ScriptMenu.h"
#include "app/Editor/ScriptPrompt.h"
#include "kit/Editor/ExampleFit.h"
#include "app/Editor/FindBar.h"
#include "app/Editor/NoScriptsPage.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Editor/LineResultsView.h"
#include "app/Editor/ScriptTextView.h"
#include "app/Shots/ShotRegistry.h"
#include "core/io/Files.h"
#include "kit/App/AppModel.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScripts.h"

namespace qm::app {

namespace {

// The pane with the project model it edits; the pane goes first, since closing it saves.
class EditorShot : public QWidget {
public:
    // Returns once the script's check and the headline have arrived, or their waits have run out,
    // so the pictures below can start from a settled pane. A run-out wait is no error here: the
    // picture is then made from what the pane shows.
    EditorShot(ShotContext& c, const std::string& script) {
        // Loaded anew from the sample's folder for each picture. Only the library and the engine
        // are shared with the app, so the selection set below belongs to this model alone.
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(c.project), c.app.model().library(),
                                                     c.app.model().engine());
        // There is no break, so when several run folders hold the script's name the last one in
        // the list stays selected. With no match the model keeps the selection it had.
        for (const auto& run : c.runs)
            if (run.filename().string().find(script) != std::string::npos)
                model_->setSelection(kit::SidebarItem::run(run.filename().string()));
        // Stays a default ScriptFile when no script has exactly this name; the run above needs
        // only to contain the name, the script must equal it.
        kit::ScriptFile file;
        for (const auto& s : model_->scripts())
            if (s.name() == script) file = s;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        pane_ = new EditorPane(EditorPaneModels::of(*model_), file, this);
        pane_->editor().saveDelay = std::chrono::hours(1);  // what the pictures type is never saved
        layout->addWidget(pane_);
        resize(ShotRegistry::width, ShotRegistry::height);
        // On (an unseen) screen from the start, as the overlays show only over a visible text.
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        // The check comes first and gets the longer wait, 20 seconds; the headline then has 5
        // more.
        ShotRegistry::waitFor([this] { return pane_->editor().check().has_value(); }, 20000);
        ShotRegistry::waitFor([this] { return pane_->headline().has_value(); }, 5000);
    }
    // Set by a picture whose edit also changes values the project keeps. The destructor then takes
    // back one undo step, so the picture must make its change as a single step.
    bool undoOnClose = false;
    // The order matters. The undo needs the text view alive, and the unsaved text is cleared after
    // it because the undo edits the text again. The pane is deleted by hand because members are
    // destroyed before QWidget deletes its children: left to QWidget, the pane would close after
    // model_ was gone.
    ~EditorShot() override {
        if (undoOnClose) pane_->textView()->undoStack()->undo();
        model_->unsaved().setUnsavedText(pane_->script().relativePath, std::nullopt);
        delete pane_;
        pane_ = nullptr;
    }
    EditorPane& pane() { return *pane_; }
    kit::ProjectModel& model() { return *model_; }
    // Types as the user does: one key event per character.
    void typeKeys(const QString& text) {
        // sendEvent returns only when the view has handled the key, so the characters arrive in
        // order and each sees the text left by the one before. The key code is 0; the character
        // travels as the event's text.
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(pane_->textView(), &press);
        }
    }
    // Types text at the first place `before` stands, and waits for its check.
    void typeBefore(const QString& before, const QString& text) {
        // The text must contain `before`. For example, "clsoe + " typed before "close > trend"
        // leaves "clsoe + close > trend": one unknown name in an otherwise whole expression.
        ScriptTextView* v = pane_->textView();
        // A selection of length 0 is a bare insertion point, so the insert below replaces nothing.
        v->select({v->text().indexOf(before), 0});
        v->textCursor().insertText(text);
        waitForIssues();
    }

    // Waits for the check of the text as it stands now to list its issues, so that the light and
    // the dark picture both show them.
    void waitForIssues() {
        // A copy of the text at the time of the call. The wait compares the editor's text with it,
        // so issues found for an earlier state do not end the wait. Text without any issue uses up
        // the full 20 seconds, so call this only after typing something the check objects to.
        const QString typed = pane_->textView()->text();
        ShotRegistry::waitFor([this, typed] {
            return pane_->editor().check() && pane_->editor().text() == typed && !pane_->editor().issues().empty();
        }, 20000);
    }

private:
    // Outlives the pane, which works on this model's parts; see the destructor.
    std::unique_ptr<kit::ProjectModel> model_;
    // A child widget of this one, yet deleted in the destructor and not left to QWidget.
    EditorPane* pane_ = nullptr;
};

}  // namespace

// Each entry builds its widget, brings it to the wanted state and waits for it before returning,
// so what is returned can be pictured at once. setPlace holds for the entries added after it,
// until the next setPlace, so moving an entry across such a call changes its place.
void registerEditorShots(ShotRegistry& r) {
    r.setPlace(ShotPlace::source);
    r.add("editor", "line-results", [](ShotContext& c) -> QWidget* {
        auto* shot = new EditorShot(c, "rsi2_pullback");
        // The constructor waits for the check and the headline only; the results column gets its
        // run separately, and the refresh has figures to show only once that run is there.
        ShotRegistry::waitFor([shot] { return shot->pane().lineResults()->column().run() != nullptr; }, 10000);
        shot->pane().lineResults()->refresh();
        return shot;
    });
    r.add("editor", "line-charts", [](ShotContext& c) -> QWidget* {
        // What the chart button of a line of values and of a line of exits opens, side by side.
        auto* frame = new QWidget;
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(24);
        // Only the first matching run that carries its script is used. With none the frame stays
        // empty but keeps its size.
        for (const auto& folder : c.runs) {
            if (folder.filename().string().find("rsi2_pullback") == std::string::npos) continue;
            auto run = std::make_shared<core::RunFolder>(core::RunFolder::read(folder));
            if (!run->script) continue;
            // One chart of each kind is enough: the flags let the first line of values and the
            // first line of exits through and pass over later ones.
            bool values = false, exits = false;
            // The cells are worked out from the script text stored with the run, so the lines fit
            // its figures even if the project's script has changed since.
            for (const auto& cell : kit::LineCells::make(*run, QString::fromStdString(*run->script))) {
                if (!values && std::holds_alternative<kit::LineFigures::Values>(cell.figure)) {
                    values = true;
                    row->addWidget(new ValuesChart(std::get<kit::LineFigures::Values>(cell.figure).values, frame), 0, Qt::AlignTop);
                }
                if (!exits && std::holds_alternative<kit::LineFigures::Exits>(cell.figure)) {
                    exits = true;
                    // The cell only shows that the script has a line of exits; the chart itself
                    // tallies all the trades of the run.
                    row->addWidget(new ExitSplit(kit::ExitTally::all(run->trades), frame), 0, Qt::AlignTop);
                }
            }
            break;
        }
        row->addStretch(1);
        frame->resize(680, 200);
        return frame;
    });
    r.add("editor", "line-popover", [](ShotContext& c) -> QWidget* {
        // A line of values with its chart open, over the editor pane it belongs to.
        auto* shot = new EditorShot(c, "rsi2_pullback");
        ShotRegistry::waitFor([shot] { return shot->pane().lineResults()->column().run() != nullptr; }, 10000);
        shot->pane().lineResults()->refresh();
        // Lets events queued by the refresh be handled before the cells are looked up, since the
        // search below takes visible cells only.
        QApplication::processEvents();
        LineCellView* cell = nullptr;
        for (auto* v : shot->pane().lineResults()->findChildren<LineCellView*>())
            if (v->isVisible() && v->chartButton() && std::holds_alternative<kit::LineFigures::Values>(v->cell().figure)) {
                cell = v;
                break;
            }
        // Without a fitting cell the picture falls back to the plain editor pane, as it does below
        // when the click yields no popover.
        if (!cell || !cell->chartButton()) return shot;
        cell->chartButton()->click();
        QWidget* popover = cell->popover();
        ShotRegistry::waitFor([popover] { return popover && popover->isVisible(); }, 2000);
        if (!popover) return shot;
        // The popover is a window of its own, so a grab of the pane does not include it. The two
        // are grabbed apart and laid together.
        const QPixmap below = shot->grab();
        const QPixmap above = popover->grab();
        // Turns the popover's screen position into one within the pane: a popover at (340, 260)
        // over a pane whose corner is at (100, 50) gives (240, 210).
        const QPoint at = popover->pos() - shot->mapToGlobal(QPoint(0, 0));
        popover->hide();
        // The pixmaps are copies, so the pane can go now; `cell` and `popover` must not be used
        // after this.
        delete shot;
        return new LayeredShot(below, above, at, false);
    });
    r.add("editor", "pane", [](ShotContext& c) -> QWidget* {
        auto* shot = new EditorShot(c, "rsi2_pullback");
        shot->typeBefore(QStringLiteral("close > trend"), QStringLiteral("clsoe + "));
        ScriptTextView* v = shot->pane().textView();
        // One character past the match puts the insertion point inside `rsi2`, away from the
        // misspelt name.
        v->select({v->text().indexOf(QStringLiteral("rsi2 < entry")) + 1, 0});
        v->setFocus();
        return shot;
    });
    r.add("editor", "completion", [](ShotContext& c) -> QWidget* {
        auto* shot = new EditorShot(c, "rsi2_pullback");
        ScriptTextView* v = shot->pane().textView();
        const qsizetype at = v->text().indexOf(QStringLiteral("  rank by"));
        v->select({at, 0});
        // Two spaces, the four letters of `fast` and seven spaces make 13 characters before the
        // line break, so at + 13 below is the end of the new line, where its value is typed.
        v->textCursor().insertText(QStringLiteral("  fast       \n"));
        v->select({at + 13, 0});
        v->setFocus();
        // The two letters go in one at a time: the first brings up the list, and the second is
        // typed only once the list is showing.
        shot->typeKeys(QStringLiteral("s"));
        ShotRegistry::waitFor([shot] { return shot->pane().listPanel()->isVisible(); }, 10000);
        shot->typeKeys(QStringLiteral("m"));
        shot->waitForIssues();
        ShotRegistry::waitFor([shot, v] {
            const auto& list = shot->pane().editor().assist().list();
            // A list made for the text before the second letter may still be showing; comparing
            // texts waits for the one that belongs to `sm`.
            return list && list->text == v->text() && shot->pane().listPanel()->isVisible();
        }, 10000);
        return shot;
    });
    r.add("editor", "call-tip", [](ShotContext& c) -> QWidget* {
        auto* shot = new EditorShot(c, "rsi2_pullback");
        ScriptTextView* v = shot->pane().textView();
        const qsizetype at = v->text().indexOf(QStringLiteral("  rank by"));
        v->select({at, 0});
        v->textCursor().insertText(QStringLiteral("  fast       sma(close, \n"));
        shot->waitForIssues();
        // 13 characters up to the value, then 11 of "sma(close, ", put the insertion point after
        // the comma, inside the unfinished call and just before the line break.
        v->select({at + 24, 0});
        v->setFocus();
        shot->pane().editor().assist().selectionDidChange();
        ShotRegistry::waitFor([shot] { return shot->pane().tipPanel()->isVisible(); }, 10000);
        return shot;
    });
    r.add("editor", "quick-help", [](ShotContext& c) -> QWidget* {
        auto* shot = new EditorShot(c, "rsi2_pullback");
        // Editor ▸ Show Quick Help with the insertion point in the word.
        ScriptTextView* v = shot->pane().textView();
        v->select({v->text().indexOf(QStringLiteral("rsi(close")) + 1, 0});
        v->setFocus();
        shot->pane().editor().quickHelp().showAtInsertionPoint();
        ShotRegistry::waitFor([shot] { return shot->pane().helpPanel()->isVisible(); }, 10000);
        return shot;
    });
    r.add("editor", "quick-help-problem", [](ShotContext& c) -> QWidget* {
        auto* shot = new EditorShot(c, "rsi2_pullback");
        shot->typeBefore(QStringLiteral("close > trend"), QStringLiteral("clsoe + "));
        const auto& issues = shot->pane().editor().issues();
        // The list is empty only if the wait in typeBefore ran out; the picture then shows the
        // pane without help.
        if (!issues.empty()) shot->pane().editor().reveal(issues.front(), true);
        ShotRegistry::waitFor([shot] { return shot->pane().helpPanel()->isVisible(); }, 10000);
        return shot;
    });
    r.add("editor", "step-note", [](ShotContext& c) -> QWidget* {
        auto* shot = new EditorShot(c, "rsi2_pullback");
        ScriptTextView* v = shot->pane().textView();
        v->select({v->text().indexOf(QStringLiteral("entry_level =")) + 3, 0});
        v->setFocus();
        // Goes through the view's own key handling, as a real Alt+Up would, with the insertion
        // point inside `entry_level`.
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::AltModifier);
        QApplication::sendEvent(v, &up);
        // Leave the project's saved values as they were for the other pictures.
        shot->undoOnClose = true;
        return shot;
    });
    r.add("editor", "clean", [](ShotContext& c) -> QWidget* {
        auto* shot = new EditorShot(c, "ma_trend");
        return shot;
    });
    r.add("editor", "disk-change", [](ShotContext& c) -> QWidget* {
        auto* shot = new EditorShot(c, "rsi2_pullback");
        EditorPane& pane = shot->pane();
        pane.textView()->select({0, 0});
        pane.textView()->textCursor().insertText(QStringLiteral("// My note\n"));
        const auto url = pane.script().url;
        // Read before the file is overwritten, because this copy is what restores it below.
        const std::string disk = core::readFile(url);
        core::writeFileAtomically(url, "// Changed in another editor\n" + disk);
        // Asked for directly, while the file still differs, so the picture does not depend on when
        // the editor would look by itself. The unsaved note typed above means both sides have
        // changed.
        pane.editor().checkDisk();
        // Keep the project as it was for the other pictures: the disk file goes back, the edit away.
        core::writeFileAtomically(url, disk);
        QApplication::processEvents();
        return shot;
    });
    // The script prompts over the editor they act on (the user has not answered them yet). A
    // prompt stands over the whole window, not the editor's part of it: at the least size the
    // editor's place alone is shorter than the prompt.
    r.setPlace(ShotPlace::window);
    // The editor is grabbed before `ask` opens its dialog, and both are deleted once their pixmaps
    // exist. `ask` must return a dialog, not null, since it is used without a test.
    const auto overEditor = [](ShotContext& c, const std::function<QDialog*(EditorShot&)>& ask) -> QWidget* {
        auto* shot = new EditorShot(c, "rsi2_pullback");
        const QPixmap below = shot->grab();
        QDialog* dialog = ask(*shot);
        ShotRegistry::waitFor([dialog] { return dialog->isVisible(); }, 2000);
        dialog->adjustSize();
        const QPixmap above = dialog->grab();
        // With this attribute on, done() would also arrange for the dialog's deletion; it is
        // switched off so that the delete below is the only one. The dialog goes before the editor
        // it was opened over.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->done(QDialog::Rejected);  // closed unanswered: nothing is renamed or moved
        delete dialog;
        delete shot;
        // Centred across the picture: at a width of 1000 a dialog 400 wide starts at x = 300. Its
        // top is 120 down.
        return new LayeredShot(below, above, QPoint((ShotRegistry::width - above.width()) / 2, 120), true);
    };
    // overEditor is captured by copy because it is a local of this function, and the entry may be
    // run after the function has returned.
    r.add("editor", "script-rename", [overEditor](ShotContext& c) -> QWidget* {
        return overEditor(c, [](EditorShot& shot) {
            return ScriptPrompt::rename(&shot, QStringLiteral("rsi2_pullback"), ScriptMenu::renameNote, [](const QString&) {});
        });
    });
    r.add("editor", "script-trash", [overEditor](ShotContext& c) -> QWidget* {
        return overEditor(c, [](EditorShot& shot) {
            return ScriptPrompt::trash(&shot, QStringLiteral("rsi2_pullback"), ScriptMenu::trashNote, [] {});
        });
    });
    r.add("editor", "script-rename-refused", [overEditor](ShotContext& c) -> QWidget* {
        // The project's own refusal of a taken name.
        return overEditor(c, [](EditorShot& shot) {
            QString refusal;
            try {
                // The name belongs to another script of the sample, the one the "clean" picture
                // opens, so the call throws and its message becomes the prompt's text.
                shot.model().scriptActions().renameScript(shot.pane().script(), "ma_trend");
            } catch (const std::exception& e) {
                refusal = QString::fromStdString(e.what());
            }
            return ScriptPrompt::showError(&shot, refusal);
        });
    });
    r.add("editor", "rename-binding", [overEditor](ShotContext& c) -> QWidget* {
        return overEditor(c, [](EditorShot& shot) -> QDialog* {
            ScriptTextView* v = shot.pane().textView();
            // "close > " is 8 characters, so + 10 lands inside `trend`, after its second letter;
            // that is the name the prompt is about.
            v->select({v->text().indexOf(QStringLiteral("close > trend")) + 10, 0});
            const auto prompt = shot.pane().editor().renamePrompt();
            if (!prompt) return EditorPane::renameAlert(&shot, QStringLiteral("Nothing to Rename"), QString());
            QDialog* dialog = EditorPane::renameDialog(&shot, prompt->message, prompt->informative, prompt->name);
            // Shown here because overEditor waits for the dialog to be visible but does not show
            // it.
            dialog->show();
            return dialog;
        });
    });
    r.add("editor", "rename-binding-refused", [overEditor](ShotContext& c) -> QWidget* {
        // The editor's own refusal of one of the language's words.
        return overEditor(c, [](EditorShot& shot) -> QDialog* {
            ScriptTextView* v = shot.pane().textView();
            v->select({v->text().indexOf(QStringLiteral("close > trend")) + 10, 0});
            const auto refusal = shot.pane().editor().rename(QStringLiteral("scan"));
            QMessageBox* box = EditorPane::renameAlert(&shot, QStringLiteral("Can\u2019t Rename \u201ctrend\u201d"),
                                                       refusal.value_or(QStringLiteral("(renamed)")));
            box->show();
            return box;
        });
    });
    r.add("editor", "example-fit", [](ShotContext& c) -> QWidget* {
        // An example naming an index and two tickers the sample data lacks; one ticker typed anew.
        auto* frame = new EditorShot(c, "momentum_rotation");
        kit::ProjectModel& model = frame->model();
        // The project's data is opened first, so the example's tickers are compared with data that
        // is already there.
        auto opened = model.projectData().openProjectData();
        ShotRegistry::waitFor([&opened] { return opened.isFinished(); }, 60000);
        const QPixmap below = frame->grab();
        QString source;
        for (const auto& e : kit::ExampleScript::load(kit::AppModel::examplesFolder()))
            if (e.name == QStringLiteral("momentum_rotation")) source = e.source;
        // These replacements work on a copy in memory; the example's own file is not touched. The
        // quotes are part of the match, so only the quoted index name changes. A replacement whose
        // text is absent does nothing.
        source.replace(QStringLiteral("\"SYN500\""), QStringLiteral("\"SP500\""));
        source.replace(QStringLiteral("close(\"SYNSPY\") > sma(close(\"SYNSPY\"), 200)"),
                       QStringLiteral("close(\"SPY\") > sma(close(\"SPY\"), 200) and close(\"TLT\") > 0"));
        auto adding = model.scriptActions().addFittedExample(kit::ExampleScript(QStringLiteral("momentum_rotation"), source));
        ShotRegistry::waitFor([&adding] { return adding.isFinished(); }, 30000);
        auto fit = model.scriptActions().exampleFit();
        if (!fit) return frame;
        auto* sheet = new ExampleFitSheet(fit, model.scriptActions(), frame);
        // Set before any typing, so a typed ticker is looked up without the usual pause.
        sheet->lookUpDelay = 0;
        sheet->show();
        // One ticker the data has, typed in lower case; one it lacks.
        const std::pair<const char*, const char*> typed[] = {{"SPY", "synspy"}, {"TLT", "ZZQX"}};
        for (const auto& [name, text] : typed) {
            if (QLineEdit* field = sheet->tickerField(QString::fromLatin1(name))) {
                field->setText(QString::fromLatin1(text));
                // QLineEdit emits textEdited only for a user's typing, not for setText, so the
                // signal is sent by hand.
                emit field->textEdited(field->text());
            }
        }
        // Holds until no ticker is still being checked, so the picture shows outcomes for both
        // typed names, found or not.
        ShotRegistry::waitFor([sheet, fit] {
            for (const QString& t : fit->tickers)
                if (sheet->tickerState(t) == QLatin1String("checking")) return false;
            return true;
        }, 30000);
        sheet->adjustSize();
        const QPixmap above = sheet->grab();
        // `model` lives inside `frame`, so this must come before frame is deleted; the sheet, a
        // child of frame, is deleted between the two.
        model.scriptActions().setExampleFit(nullptr);
        delete sheet;
        delete frame;
        return new LayeredShot(below, above, QPoint((ShotRegistry::width - above.width()) / 2, 90), true);
    });
    r.add("editor", "no-scripts", [](ShotContext& c) -> QWidget* {
        // A project without scripts: its page with the example menu open.
        const std::filesystem::path folder = c.home / "Shot Projects" / "Empty";
        // Created the first time only; a later picture finds the project file and opens the same
        // folder.
        if (!std::filesystem::exists(folder / kit::ProjectFile::fileName)) kit::Project::create(folder, kit::ProjectFile{});
        QWidget* window = c.app.showProject(folder);
        if (!window) return new QWidget;
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(ShotRegistry::width, ShotRegistry::height);
        window->show();
        // The condition is never true, so this is a plain half-second pause for the window to
        // settle.
        ShotRegistry::waitFor([] { return false; }, 500);
        auto* page = window->findChild<NoScriptsPage*>();
        // If the page is not there, the window is pictured alone, with an empty pixmap as the
        // upper layer.
        if (!page) return new LayeredShot(window->grab(), QPixmap(), QPoint(), false);
        QMenu* menu = page->exampleMenu();
        // The menu is not popped up, so its style and size have to be settled by hand before it is
        // grabbed.
        menu->ensurePolished();
        menu->adjustSize();
        const QPixmap below = window->grab();
        // The button's lower left corner in the window's coordinates, where the menu would drop
        // down. QRect's bottom is the last row inside it: a button at (300, 200) and 28 high gives
        // (300, 227).
        const QPoint at = page->exampleButton()->mapTo(window, page->exampleButton()->rect().bottomLeft());
        return new LayeredShot(below, menu->grab(), at, false);
    });
    // Back from the whole window to the editor's place, for the find bar's picture.
    r.setPlace(ShotPlace::source);
    r.add("editor", "find", [](ShotContext& c) -> QWidget* {
        auto* shot = new EditorShot(c, "rsi2_pullback");
        EditorPane& pane = shot->pane();
        pane.findBar()->perform(ScriptTextView::showReplace);
        pane.findBar()->findField()->setText(QStringLiteral("rsi2"));
        return shot;
    });
}

}  // namespace qm::app
