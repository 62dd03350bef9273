/*
 * Keeps one script's text in step with the editing surface, the project's store of unsaved text,
 * the file on disk and the engine's checks. An edit goes from the surface into the store and
 * starts two timers, one for a check and one for a save; the save writes what the store holds, not
 * what the surface shows. A check's answer is accepted only for the text it was asked about, and
 * fixes and issue jumps wait until text and issues agree. savedText_ is the disk text last known,
 * against which edits and changes by other programs are judged. attach() must come first, and
 * close() ends it.
 */
#include "kit/Editor/ScriptEditor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/io/Files.h"
#include "core/io/Utf8.h"
#include "kit/Design/Format.h"
#include "kit/Editor/EditorAssist.h"
#include "kit/Editor/FixIt.h"
#include "kit/Editor/LineCells.h"
#include "kit/Editor/ParamStepping.h"
#include "kit/Editor/QuickHelpController.h"
#include "kit/Editor/ScriptFiles.h"
#include "kit/Editor/ScriptSyntax.h"
#include "kit/Engine/EngineError.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ActiveEditor.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Model/ProjectPreviews.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectUndo.h"
#include "kit/Model/RegularFile.h"
#include "kit/Model/UnsavedEdits.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::kit {

namespace {

// Gives nothing both for a file that can't be read and for one whose bytes aren't valid UTF-8;
// callers can't tell the two apart.
std::optional<std::string> readScriptUtf8(const std::filesystem::path& url) {
    try {
        std::string bytes = RegularFile::read(url);
        if (!core::isValidUtf8(bytes)) return std::nullopt;
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The length is passed on, so a NUL inside the text doesn't cut it short.
QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

void saveScriptText(const std::filesystem::path& url, const std::string& text) {
    std::error_code ec;
    std::filesystem::path target = url;
    // A link is followed to its target, so the write lands on the real file and the link stays a
    // link. If the target can't be resolved, as with a dangling link, the given path is used.
    if (std::filesystem::is_symlink(url, ec)) {
        auto resolved = std::filesystem::canonical(url, ec);
        if (!ec) target = resolved;
    }
    // The mode is taken before the write, for the permission test and for putting it back
    // afterwards. A file that doesn't exist yet skips both.
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    // A file nobody may write stays as it is, also for the superuser, whom access() lets through.
    const std::string name = "\u201c" + url.filename().string() + "\u201d";
    // errno is read in the same expression as access(), before another call can change it; 0 means
    // the file may be written or doesn't exist.
    const int denied = exists && ::access(target.c_str(), W_OK) != 0 ? errno : 0;
    // The mode bits are tested as well as access(): a file of mode 0444 passes access() for the
    // superuser, but 0444 & 0222 is 0, so it is refused here.
    if (exists && (denied != 0 || (st.st_mode & 0222) == 0)) {
        // A disk mounted read-only is told as such: no permission would let the file be written.
        if (denied == EROFS) {
            const std::string reason = std::error_code(EROFS, std::generic_category()).message();
            throw ScriptSaveError("The file " + name + " couldn\u2019t be saved: " + reason + ".", reason);
        }
        throw ScriptSaveError("The file " + name + " couldn\u2019t be saved because you don\u2019t have permission.",
                              "you don\u2019t have permission");
    }
    try {
        core::writeFileAtomically(target, text);
    } catch (const std::system_error& e) {
        // "Read-only file system", "No space left on device", "Permission denied" (the folder's).
        const std::string reason = e.code().message();
        throw ScriptSaveError("The file " + name + " couldn\u2019t be saved: " + reason + ".", reason);
    } catch (const std::exception& e) {
        throw ScriptSaveError("The file " + name + " couldn\u2019t be saved: " + e.what(), e.what());
    }
    // Puts back the permissions the file had, with the set-id and sticky bits that 07777 covers,
    // so that a script marked executable remains so after a save.
    if (exists) ::chmod(target.c_str(), st.st_mode & 07777);
}

ScriptEditor::ScriptEditor(ScriptFile script, ScriptEditorModels models, QObject* parent)
    : QObject(parent), script_(std::move(script)), models_(models) {
    // Starting a single-shot timer that already runs restarts it, so a burst of typing ends in one
    // check and one save, counted from the last edit.
    checkTimer_.setSingleShot(true);
    saveTimer_.setSingleShot(true);
    connect(&checkTimer_, &QTimer::timeout, this, [this] { runCheck(); });
    connect(&saveTimer_, &QTimer::timeout, this, [this] { save(false); });
    // The check reads the open data's names (a ticker the data lacks is flagged, and a check while
    // the data's store was out of reach fails): other data, or the same opened again, checks the
    // script again.
    connect(&models_.data, &ProjectData::changed, this, [this](const QString& member) {
        // A zero delay still goes through the event loop, so the check starts after the other
        // listeners of this signal have been told.
        if (member == QStringLiteral("openData") && surface_ && !closed_ && !loadProblem_) scheduleCheck(std::chrono::milliseconds(0));
    });
    // A window that goes takes its model with it, possibly before the views holding this editor:
    // from then on the editor answers nothing and never reaches the model again.
    connect(&models_.owner, &QObject::destroyed, this, [this] {
        // With closed_ set, close() returns at once when the destructor calls it later, so it
        // neither saves nor touches the models that are gone.
        closed_ = true;
        checkTimer_.stop();
        saveTimer_.stop();
        ++checkGeneration_;
        link_.reset();
    });
}

ScriptEditor::~ScriptEditor() {
    close();
}

// One request shared by all editors. It names a project and a script, and the attach() that
// matches both clears it, so it is honoured once.
std::optional<ScriptEditor::FocusRequest>& ScriptEditor::focusRequest() {
    static std::optional<FocusRequest> request;
    return request;
}

// Connects the editor to its view. The text is loaded first, because showing a stored check
// computes its ranges from the surface's text; the link other parts use comes after that, and the
// focus request last.
void ScriptEditor::attach(EditorSurface* surface) {
    surface_ = surface;
    const std::optional<std::string> file = readScriptUtf8(script_.url);
    QString shown;
    bool tookUnsaved = false;
    // Unsaved text wins over the file's, while savedText_ still takes the file's, so the two can
    // be compared. A file that can't be read counts as empty here.
    auto unsaved = models_.unsaved.unsavedText().find(script_.relativePath);
    if (unsaved != models_.unsaved.unsavedText().end()) {
        shown = fromUtf8(unsaved->second);
        savedText_ = file.value_or("");
        tookUnsaved = true;
    } else if (!file) {
        // Returns before a link is made, so this editor doesn't become the active one.
        // loadProblem_ also stops saving and looking at the disk, which leaves the unreadable file
        // as it is.
        assign(loadProblem_, std::optional<std::string>("\u201c" + script_.relativePath +
                                                         "\u201d can\u2019t be read as UTF-8 text."),
               "loadProblem");
        surface_->setEditable(false);
        return;
    } else {
        shown = fromUtf8(*file);
        savedText_ = *file;
    }
    surface_->load(shown);
    textChanged(shown);
    // The last check known for this script fills in the issues until the fresh one, asked for just
    // below, answers.
    const auto& checks = models_.scriptChecks.checks();
    if (auto c = checks.find(script_.relativePath); c != checks.end()) show(c->second);
    scheduleCheck(std::chrono::milliseconds(0));

    // The callbacks hold the editor through a QPointer, so a link someone keeps after the editor
    // is gone does nothing. The script's path is copied, so it can still be asked for then.
    link_ = std::make_shared<ScriptEditorLink>();
    QPointer<ScriptEditor> self(this);
    link_->script = [rel = script_.relativePath] { return rel; };
    link_->checkDisk = [self] {
        if (self) self->checkDisk();
    };
    link_->restore = [self](const std::string& text) {
        if (self) self->restore(text);
    };
    // Gives nothing when there is no problem to tell of, otherwise the reason in a form that fits
    // into the caller's own sentence.
    link_->save = [self]() -> std::optional<std::string> {
        if (!self) return std::nullopt;
        // A change another program made since the last look at the disk is seen now, not when the
        // folder's watch next reports it.
        if (!self->changedOnDisk_ && self->pendingText()) self->checkDisk();
        // A file another program changed is not written over without a question: the caller asks
        // and keeps a copy of the window's text.
        if (self->changedOnDisk_ && self->pendingText()) {
            self->keepDiskAtClose_ = true;
            return std::string(changedOnDiskReason);
        }
        // The disk has just been compared with the pending text, so this save needn't compare
        // again.
        self->save(true);
        if (!self->saveProblem_) return std::nullopt;
        return self->saveReason_;
    };
    link_->standDown = [self] {
        if (!self) return;
        self->superseded_ = true;
        self->saveTimer_.stop();
    };
    link_->savedText = [self] { return self ? self->savedText_ : std::string(); };
    // An editor of this script shown before stands down: the shared pending text is saved, and a
    // change on disk asked about, by this one alone, so the older one can't write over a file
    // whose change only this one was told of.
    if (const auto& before = models_.editor.activeEditor();
        before && before->script && before->standDown && before->script() == script_.relativePath)
        before->standDown();
    models_.editor.setActiveEditor(link_);
    // Text taken over from the store has had no edit here to start the save timer.
    if (tookUnsaved) scheduleSave();

    auto& request = focusRequest();
    if (request && request->project == &models_.owner && request->relativePath == script_.relativePath) {
        request.reset();
        // Selects the template's placeholder name, so that typing replaces it: the strategy's is
        // sought first, then the scan's. With neither in the text, the surface only gets the
        // keyboard.
        qsizetype at = shown.indexOf(QString::fromUtf8(ScriptTemplate::strategyName));
        QString name = QString::fromUtf8(ScriptTemplate::strategyName);
        if (at < 0) {
            name = QString::fromUtf8(ScanTemplate::scanName);
            at = shown.indexOf(name);
        }
        if (at >= 0) surface_->select({at, name.size()});
        surface_->focusWhenShown();
    }
}

// The editor can live on without a view: a save reads the store, so pending text still reaches the
// file, while checks and edits return early until a surface is attached again.
void ScriptEditor::detach() {
    surface_ = nullptr;
}

void ScriptEditor::close() {
    if (closed_) return;
    // Comes before closed_ is set, since save() does nothing on a closed editor. With
    // keepDiskAtClose_ the call becomes save(false), which stops at changedOnDisk_ and leaves the
    // other program's text in the file; without it the pending text is written whatever the disk
    // holds.
    save(!keepDiskAtClose_);
    closed_ = true;
    checkTimer_.stop();
    saveTimer_.stop();
    ++checkGeneration_;
    if (assist_) {
        assist_->hideList();
        assist_->hideTip();
    }
    if (quickHelp_) quickHelp_->hide();
    // A newer editor may have become the active one since; its link must not be cleared.
    if (link_ && models_.editor.activeEditor() == link_) models_.editor.setActiveEditor(nullptr);
    link_.reset();
}

// The store holds an entry only while the text differs from savedText_. With "a" saved, typing
// "ab" stores it, and deleting the "b" again removes the entry, so the scheduled save finds
// nothing to write.
void ScriptEditor::storeUnsaved(const QString& text) {
    std::string bytes = text.toStdString();
    if (bytes == savedText_) models_.unsaved.setUnsavedText(script_.relativePath, std::nullopt);
    else models_.unsaved.setUnsavedText(script_.relativePath, std::move(bytes));
}

void ScriptEditor::textDidChange() {
    if (!surface_ || closed_) return;
    const QString text = surface_->text();
    storeUnsaved(text);
    textChanged(text);
    if (quickHelp_) quickHelp_->hide();
    // Remembers that a preview is owed; the next check without errors pays it. A check run merely
    // because the editor opened or the data changed starts none.
    edited_ = true;
    models_.previews.timer.stop();  // the pending preview waits for the next good check
    scheduleCheck(checkDelay);
    scheduleSave();
    assist().textDidChange();
}

void ScriptEditor::textChanged(const QString& text) {
    if (text_ != text) {
        text_ = text;
        emit changed(QStringLiteral("text"));
    }
    // Done even when the text is the same, because a surface just attached has no colours yet.
    if (surface_) surface_->applySyntax(ScriptSyntax::tokens(text));
    updateVisibleLines();
}

void ScriptEditor::updateVisibleLines() {
    assign(visibleLines_, surface_ ? surface_->visibleLines() : std::vector<VisibleLine>{}, "visibleLines");
}

void ScriptEditor::viewMoved() {
    updateVisibleLines();
    if (assist_) assist_->reposition();
    if (quickHelp_) quickHelp_->hide();
}

// Made on first use. Code that only hides or moves the list tests assist_ itself, so that it
// doesn't create one for nothing.
EditorAssist& ScriptEditor::assist() {
    if (!assist_) assist_ = new EditorAssist(*this);
    return *assist_;
}

QuickHelpController& ScriptEditor::quickHelp() {
    if (!quickHelp_) quickHelp_ = new QuickHelpController(*this);
    return *quickHelp_;
}

namespace {

// A figure of the last run in the user's locale, its decimals by its size, with a true minus sign.
QString runFigure(std::optional<double> v) {
    if (!v) return QStringLiteral("\u2013");
    const double a = std::abs(*v);
    // For example 1234.5 gets no decimals, 12.34 one, 1.234 two and 0.1234 three. The size is
    // judged before rounding, so 0.9996 shows as 1.000.
    const int digits = a >= 1000 ? 0 : a >= 10 ? 1 : a >= 1 ? 2 : 3;
    return QLocale().toString(*v, 'f', digits).replace(QLatin1Char('-'), QChar(0x2212));
}

}  // namespace

// Answers only for a binding with a known line in the script. The run's figures are laid over the
// present text, and a line changed since the run gives nothing, so an old figure isn't shown
// beside new code.
std::optional<QString> ScriptEditor::lastRun(const core::ScriptInfo& info) const {
    if (!info.help || info.help->kind != "binding" || !info.definition || !info.definition->line) return std::nullopt;
    if (!shownRun || !surface_) return std::nullopt;
    const std::vector<LineCell> cells = LineCells::make(*shownRun, surface_->text());
    auto cell = std::find_if(cells.begin(), cells.end(), [&](const LineCell& c) { return c.line == *info.definition->line; });
    if (cell == cells.end() || cell->statement != core::LineResults::Statement::binding || cell->changed) return std::nullopt;
    if (auto* share = std::get_if<LineFigures::Share>(&cell->figure))
        return QStringLiteral("true ") + QString::fromStdString(Format::percent(share->share, 0)) + QStringLiteral(" of the time");
    if (auto* values = std::get_if<LineFigures::Values>(&cell->figure))
        return runFigure(values->values.p10) + QStringLiteral(" to ") + runFigure(values->values.p90) +
               QStringLiteral(" (10th to 90th percentile), median ") + runFigure(values->values.p50);
    return std::nullopt;
}

void ScriptEditor::selectionDidChange() {
    if (!surface_) return;
    // The view may tell of the caret before it tells of the text change that moved it.
    const QString text = surface_->text();
    const TextRange sel = surface_->selection();
    cursor_ = SourceText::position(sel.location, text);
    emit changed(QStringLiteral("cursor"));
    // Occurrences need a name at the caret: a word character on either side of it.
    auto wordAt = [&text](qsizetype i) {
        return i >= 0 && i < text.size() && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_'));
    };
    // Looking one character back catches a caret just behind a name: in "ab cd" position 2 is a
    // space, but position 1 is the "b", so "ab" is marked. A selection of any length clears the
    // marks.
    if (sel.length == 0 && (wordAt(sel.location) || wordAt(sel.location - 1)))
        surface_->showOccurrences(ScriptSyntax::occurrences(sel.location, text));
    else
        surface_->showOccurrences({});
    assist().selectionDidChange();
}

void ScriptEditor::setChangedOnDisk(bool changed) {
    // Once the conflict is settled, the promise to leave the disk's text alone at closing goes
    // with it; otherwise later edits would be held back by it.
    if (!changed) keepDiskAtClose_ = false;
    assign(changedOnDisk_, changed, "changedOnDisk");
}

// No question can be put to the user now. Without a conflict the text is saved; with one the file
// stays as it is, the window's text goes into a recovery copy, and the flag keeps a later close()
// from writing over the file.
void ScriptEditor::appWillTerminate() {
    if (closed_ || loadProblem_ || superseded_) return;
    if (!changedOnDisk_ || !pendingText()) {
        save(true);
        return;
    }
    keepDiskAtClose_ = true;
    try {
        (void)models_.unsaved.keepRecoveryCopy(script_.relativePath);
    } catch (const std::exception&) {
        // Nothing more can be done at termination; the file keeps the other program's text.
    }
}

int64_t ScriptEditor::errorCount() const {
    return std::count_if(issues_.begin(), issues_.end(),
                         [](const EditorIssue& i) { return i.diagnostic.severity == core::Severity::error; });
}

// Whatever isn't an error is counted as a warning, so the two counts add up to the number of
// issues.
int64_t ScriptEditor::warningCount() const {
    return int64_t(issues_.size()) - errorCount();
}

// ---- Checks ----

void ScriptEditor::scheduleCheck(std::chrono::milliseconds delay) {
    ++checkGeneration_;  // an answer still on its way is stale from here on
    checkTimer_.start(delay);
}

// Guards against storing a result for a script that was removed from the project or renamed while
// the engine worked.
bool ScriptEditor::scriptStillListed() const {
    const auto& scripts = models_.contents.scripts();
    return std::any_of(scripts.begin(), scripts.end(),
                       [&](const ScriptFile& s) { return s.relativePath == script_.relativePath; });
}

void ScriptEditor::runCheck() {
    if (!surface_ || closed_) return;
    const QString source = surface_->text();
    // The number serves the retry after a crash: it tells whether another check was scheduled or
    // started meanwhile. Whether a result still fits is decided by comparing texts.
    const uint64_t generation = ++checkGeneration_;
    auto future = models_.engine.checkScript(source.toStdString());
    // A child of the editor, so it goes with it and its handler can't run on a destroyed editor.
    auto* watcher = new QFutureWatcher<core::ScriptCheck>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, source, generation] {
        watcher->deleteLater();
        QFuture<core::ScriptCheck> f = watcher->future();
        if (closed_) return;
        try {
            // A request that failed reads as cancelled too: waiting on it throws its error.
            f.waitForFinished();
            if (f.isCanceled()) return;
            core::ScriptCheck result = f.result();
            if (!surface_ || surface_->text() != source || !scriptStillListed()) return;
            assign(checkProblem_, std::optional<std::string>(), "checkProblem");
            // A good answer clears the memory of the crash, so a later crash on this same text
            // earns a retry again.
            crashedCheck_.reset();
            models_.scriptChecks.setCheck(script_.relativePath, result);
            show(result);
            // While errors remain edited_ stays set, so the preview comes with the check that
            // follows the repair.
            if (edited_ && result.errors().empty()) {
                edited_ = false;
                models_.previews.schedulePreview(script_);
            }
        } catch (const EngineError& e) {
            assign(checkProblem_, std::optional<std::string>(e.what()), "checkProblem");
            // One retry for each text: the first crash notes the source and schedules another
            // check, and a second crash on that source finds it noted and stops. Without the note,
            // a script that brings the engine down would do so endlessly. No retry is made if a
            // newer check is already due.
            if (e.kind() == EngineError::Kind::crashed && crashedCheck_ != source) {
                crashedCheck_ = source;
                if (generation == checkGeneration_) scheduleCheck(checkDelay);
            }
        } catch (const std::exception& e) {
            assign(checkProblem_, std::optional<std::string>(e.what()), "checkProblem");
        }
    });
    // Set after the connection is made, so that a future which is already finished is still
    // reported.
    watcher->setFuture(future);
}

// Turns the diagnostics' spans into ranges of the text now on the surface, so the check must
// belong to that text. Each issue takes its place in the list as its number.
void ScriptEditor::show(const core::ScriptCheck& check) {
    if (!surface_) return;
    const QString text = surface_->text();
    std::vector<EditorIssue> issues;
    issues.reserve(check.diagnostics.size());
    for (size_t i = 0; i < check.diagnostics.size(); ++i)
        issues.push_back({int64_t(i), check.diagnostics[i], SourceText::range(check.diagnostics[i].span, text)});
    // The text the check belongs to is known before anyone hears of the check.
    issuesText_ = text;
    assign(check_, std::optional<core::ScriptCheck>(check), "check");
    // A check that found no strategy, as while the script is half typed, leaves the last known one
    // standing.
    if (check.strategy) assign(strategy_, check.strategy, "strategy");
    // Issues are compared with their ranges: the same diagnostics over another text move.
    if (issues_ != issues) {
        issues_ = std::move(issues);
        emit changed(QStringLiteral("issues"));
    }
    // Told even when the issues are unchanged, since the surface may have been attached after they
    // were found.
    surface_->showIssues(issues_);
}

std::vector<core::Diagnostic> ScriptEditor::problems(qsizetype index) const {
    std::vector<core::Diagnostic> out;
    // Ranges hold only for the text they were computed from; after an edit nothing is reported
    // until the next check.
    if (!surface_ || surface_->text() != issuesText_) return out;
    for (const auto& i : issues_)
        if (i.range.contains(index)) out.push_back(i.diagnostic);
    return out;
}

void ScriptEditor::restore(const std::string& text) {
    replaceText(fromUtf8(text), QStringLiteral("Use Run\u2019s Script"));
    // Taken from another view (the run's inspector): the keyboard goes to the text, where Undo
    // takes it back.
    if (surface_) surface_->focusWhenShown();
}

// Puts in a whole new text as a single edit under the given name. Equal text makes no edit, but
// the store is still brought up to date, which drops an entry that now equals savedText_. The
// caret keeps its offset as far as the new text reaches: from 120 it moves to 80 in a text of 80
// characters.
void ScriptEditor::replaceText(const QString& text, const QString& actionName) {
    if (!surface_) return;
    const qsizetype start = surface_->selection().location;
    const QString current = surface_->text();
    if (current != text) surface_->perform(LineEdit{{0, current.size()}, text, {0, 0}}, actionName);
    storeUnsaved(surface_->text());
    const qsizetype caret = std::min(start, text.size());
    surface_->select({caret, 0});
}

// ---- Saving and disk changes ----

std::optional<std::string> ScriptEditor::pendingText() const {
    // The entry is found by the script's path, not by editor, so two editors of one script share
    // it.
    auto it = models_.unsaved.unsavedText().find(script_.relativePath);
    if (it == models_.unsaved.unsavedText().end()) return std::nullopt;
    return it->second;
}

void ScriptEditor::scheduleSave() {
    saveTimer_.start(saveDelay);
}

// Writes the pending text, if there is any. Without overridingDisk it first makes sure that no
// other program's change would be lost. After a failure the store keeps its entry, so the text
// isn't lost and a later save tries again.
void ScriptEditor::save(bool overridingDisk) {
    saveTimer_.stop();
    if (closed_ || loadProblem_ || superseded_) return;
    const std::optional<std::string> pending = pendingText();
    if (!pending) return;
    if (!overridingDisk) {
        // This flag has to be tested by itself: checkDisk() has by then taken the disk's text as
        // savedText_, so the comparison below would find no difference.
        if (changedOnDisk_) return;
        const std::optional<std::string> disk = readScriptUtf8(script_.url);
        // With "a" last saved and "b" pending, "a" on disk may be written over, and "b" on disk
        // loses nothing, but "c" is someone else's change and raises the question. A file that
        // can't be read doesn't hold up the save.
        if (disk && *disk != savedText_ && *disk != *pending) {
            setChangedOnDisk(true);
            return;
        }
    }
    try {
        saveScriptText(script_.url, *pending);
    } catch (const ScriptSaveError& e) {
        saveReason_ = e.reason();
        assign(saveProblem_, std::optional<std::string>(e.what()), "saveProblem");
        return;
    } catch (const std::exception& e) {
        saveReason_ = e.what();
        assign(saveProblem_, std::optional<std::string>(e.what()), "saveProblem");
        return;
    }
    savedText_ = *pending;
    // The entry is dropped only if it still is the text just written; newer text stays pending.
    if (pendingText() == pending) models_.unsaved.setUnsavedText(script_.relativePath, std::nullopt);
    setChangedOnDisk(false);
    assign(saveProblem_, std::optional<std::string>(), "saveProblem");
}

// Takes over a change made by another program. With no differing edits pending, the new text
// simply replaces the old and can be undone; otherwise the conflict is flagged and the window's
// text stays.
void ScriptEditor::checkDisk() {
    if (closed_ || loadProblem_ || superseded_) return;
    const std::optional<std::string> disk = readScriptUtf8(script_.url);
    if (!disk || *disk == savedText_) return;
    // Noted before the conflict is raised, so the next look at an unchanged disk returns early and
    // doesn't raise it again.
    savedText_ = *disk;
    const std::optional<std::string> pending = pendingText();
    if (pending && *pending != *disk) {
        setChangedOnDisk(true);
        return;
    }
    replaceText(fromUtf8(*disk), QStringLiteral("Use Disk Version"));
}

void ScriptEditor::useDiskVersion() {
    const std::optional<std::string> disk = readScriptUtf8(script_.url);
    if (!disk) return;
    // Must come before replaceText(), which compares the new text with savedText_: the other way
    // round, the disk's own text would be stored as an unsaved edit.
    savedText_ = *disk;
    setChangedOnDisk(false);
    replaceText(fromUtf8(*disk), QStringLiteral("Use Disk Version"));
    // Chosen on the bar, which goes: the keyboard goes to the text, where Undo brings the edits back.
    if (surface_) surface_->focusWhenShown();
}

// ---- Fixes and issue jumps ----

std::optional<LineEdit> ScriptEditor::fix(const EditorIssue& issue) const {
    // The issue's range points into the text that was checked; applied to a text edited since, the
    // fix would change the wrong characters.
    if (text_ != issuesText_) return std::nullopt;
    return FixIt::edit(QString::fromStdString(issue.diagnostic.message), issue.range, text_);
}

bool ScriptEditor::applyFix(const EditorIssue& issue) {
    auto edit = fix(issue);
    if (!edit || !surface_) return false;
    // The keyboard goes to the text, so that Undo is the fix's.
    quickHelp().hide();
    surface_->focusWhenShown();
    return surface_->fix({*edit}, QStringLiteral("Fix"));
}

// Works out the fixes for all issues against one text, so that they can be handed to the surface
// together as one action.
std::vector<LineEdit> ScriptEditor::fixes() const {
    if (text_ != issuesText_) return {};
    std::vector<FixableDiagnostic> pairs;
    pairs.reserve(issues_.size());
    for (const auto& i : issues_) pairs.push_back({QString::fromStdString(i.diagnostic.message), i.range});
    return FixIt::edits(pairs, text_);
}

bool ScriptEditor::applyAllFixes() {
    auto all = fixes();
    if (all.empty() || !surface_) return false;
    quickHelp().hide();
    surface_->focusWhenShown();
    return surface_->fix(all, QStringLiteral("Fix All Issues"));
}

void ScriptEditor::reveal(const EditorIssue& issue, bool explaining) {
    if (!surface_) return;
    // The text may have become shorter since the check, so the range is cut to what is there. An
    // empty rest only places the caret.
    const TextRange clipped = issue.range.intersected({0, surface_->text().size()});
    // The text takes the keyboard, so typing goes on at the issue.
    surface_->focusWhenShown();
    surface_->select(clipped);
    if (clipped.length > 0) surface_->indicate(clipped);
    if (explaining && explain) explain(clipped.location);
}

std::optional<EditorIssue> ScriptEditor::nextIssue(bool forward) const {
    if (!surface_ || text_ != issuesText_ || issues_.empty()) return std::nullopt;
    std::vector<EditorIssue> sorted = issues_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const EditorIssue& a, const EditorIssue& b) { return a.range.location < b.range.location; });
    // The comparisons with the caret are strict, so a jump leaves the issue it stands on. With
    // issues at 10, 40 and 90 and the caret at 40, forward gives 90 and backward 10. There is no
    // wrapping: forward from 90 gives nothing.
    const qsizetype caret = surface_->selection().location;
    if (forward) {
        for (const auto& i : sorted)
            if (i.range.location > caret) return i;
    } else {
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
            if (it->range.location < caret) return *it;
    }
    return std::nullopt;
}

// True means the command was dealt with, also when it only beeped because the issues belong to an
// older text; false means there was no surface or no issue in that direction.
bool ScriptEditor::jumpToIssue(bool forward) {
    if (!surface_) return false;
    if (surface_->text() != issuesText_) {
        if (beep) beep();
        return true;
    }
    auto issue = nextIssue(forward);
    if (!issue) return false;
    reveal(*issue, true);
    return true;
}

std::optional<ScriptEditor::RenamePrompt> ScriptEditor::renamePrompt() const {
    if (!surface_) return std::nullopt;
    auto symbol = ScriptSyntax::symbol(surface_->selection().location, surface_->text());
    if (!symbol) return std::nullopt;
    RenamePrompt p;
    p.name = symbol->name;
    p.isParam = symbol->isParam;
    p.message = QStringLiteral("Rename \u201c") + symbol->name + QStringLiteral("\u201d");
    const QString script = QString::fromStdString(script_.name());
    p.informative = symbol->isParam
                        ? QStringLiteral("Every use in ") + script +
                              QStringLiteral(" changes. Its saved value, search range and the values portfolios give it move to the new name.")
                        : QStringLiteral("Every use in ") + script + QStringLiteral(" changes.");
    return p;
}

// Returns a message only when the new name is refused. Nothing comes back both after a rename and
// when there was nothing to rename.
std::optional<QString> ScriptEditor::rename(const QString& typed) {
    if (!surface_) return std::nullopt;
    const qsizetype caret = surface_->selection().location;
    const QString text = surface_->text();
    // Looked up before the edit, while the caret's offset still fits the text.
    auto symbol = ScriptSyntax::symbol(caret, text);
    RenameResult result = ScriptSyntax::rename(caret, text, typed.trimmed());
    if (!result) return std::nullopt;
    if (auto* refusal = std::get_if<RenameRefusal>(&*result)) return refusal->message;
    const RenameDone& done = std::get<RenameDone>(*result);
    // The text and, for a param, what the project keeps under its name: one step of the editor's.
    surface_->asOneStep(QStringLiteral("Rename"), [&] {
        if (surface_->perform(done.edit, QStringLiteral("Rename")) && symbol && symbol->isParam)
            models_.params.renameParam(done.old.toStdString(), typed.trimmed().toStdString(), script_,
                                          surfaceUndo());
    });
    return std::nullopt;
}

// Makes a registrar that lets the project's undo actions live in the text's undo history. One
// closure serves both directions: if a change from 1 to 2 registers "set 1", undoing runs it, and
// the "set 2" registered meanwhile becomes the next run, which redoes the change and leaves "set
// 1" again. An action that registers nothing while it runs ends the chain.
ProjectUndo::UndoRegistrar ScriptEditor::surfaceUndo() {
    // A registration made while a step of this kind runs is that step's reverse: its next run.
    struct Running {
        bool on = false;
        std::function<void()> reverse;
    };
    // Shared by the registrar and every closure it makes, so a registration made inside a running
    // step is recognised and not pushed as a new step.
    auto running = std::make_shared<Running>();
    return [editor = QPointer<ScriptEditor>(this), running](const std::string& name, std::function<void()> action) {
        if (running->on) {
            running->reverse = std::move(action);
            return;
        }
        if (!editor || !editor->surface_) return;
        auto next = std::make_shared<std::function<void()>>(std::move(action));
        auto run = [running, next] {
            if (!*next) return;
            const std::function<void()> step = std::move(*next);
            running->on = true;
            running->reverse = nullptr;
            step();
            running->on = false;
            *next = std::move(running->reverse);
        };
        editor->surface_->pushUndo(QString::fromStdString(name), run, run);
    };
}

// While the script has errors the latest check may carry no params; those of the last good one
// then keep stepping possible.
std::vector<core::ParamInfo> ScriptEditor::stepParams() const {
    if (check_ && check_->params && !check_->params->empty()) return *check_->params;
    auto good = models_.runPanel.lastGood().find(script_.relativePath);
    if (good != models_.runPanel.lastGood().end() && good->second.params) return *good->second.params;
    return {};
}

std::optional<std::pair<core::ParamInfo, TextRange>> ScriptEditor::paramAtInsertionPoint() const {
    if (!surface_) return std::nullopt;
    const qsizetype caret = surface_->selection().location;
    auto symbol = ScriptSyntax::symbol(caret, surface_->text());
    if (!symbol || !symbol->isParam) return std::nullopt;
    // Both ends count, so for a use at 10 with four characters any caret from 10 to 14 finds it.
    auto use = std::find_if(symbol->uses.begin(), symbol->uses.end(),
                            [caret](const TextRange& r) { return r.location <= caret && caret <= r.end(); });
    if (use == symbol->uses.end()) return std::nullopt;
    for (const auto& p : stepParams())
        if (QString::fromStdString(p.name) == symbol->name) return std::pair{p, *use};
    return std::nullopt;
}

bool ScriptEditor::stepParamAtInsertionPoint(int steps) {
    auto at = paramAtInsertionPoint();
    if (!at || !surface_) return false;
    const core::ParamInfo info = at->first;
    // Made once and kept, so that successive steps go through one registrar. The callbacks may
    // hold the bare editor because the editor owns the stepper.
    if (!stepper_) {
        auto save = [this](const std::string& name, std::optional<double> value) {
            models_.params.setParam(name, value, script_);
        };
        auto report = [this](std::optional<std::string> message) {
            auto problems = models_.runPanel.paramProblems();
            if (message) problems[script_.relativePath] = *message;
            else problems.erase(script_.relativePath);
            models_.runPanel.setParamProblems(problems);
        };
        auto registerUndo = [undo = surfaceUndo()](const QString& name, std::function<void()> action) {
            undo(name.toStdString(), std::move(action));
        };
        stepper_ = std::make_unique<ParamStepper>(save, report, registerUndo);
    }
    const auto saved = models_.params.savedParams(script_);
    auto it = saved.find(info.name);
    // A param without a saved value is passed as nothing, which lets the stepper tell it apart
    // from one saved at 0.
    auto done = stepper_->step(info, it == saved.end() ? std::nullopt : std::optional<double>(it->second), steps);
    if (!done) return false;
    emit paramStepped(done->note, at->second);
    return true;
}

void ScriptEditor::jumpToDefinition(qsizetype character) {
    if (!surface_) return;
    const QString source = surface_->text();
    auto* watcher = new QFutureWatcher<core::ScriptInfo>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, source] {
        watcher->deleteLater();
        QFuture<core::ScriptInfo> f = watcher->future();
        // The answer's offsets belong to the text that was sent. After an edit, a failure or
        // closing it is dropped silently, as the user has moved on.
        if (f.isCanceled() || closed_ || !surface_ || surface_->text() != source) return;
        core::ScriptInfo info;
        try {
            info = f.result();
        } catch (const std::exception&) {
            return;
        }
        if (!info.definition) return;
        if (const auto& name = info.definition->name) {
            // The engine counts bytes of UTF-8 and the surface counts UTF-16 units, so both ends
            // are converted against the text that was sent. An end before the start is raised to
            // it and gives an empty selection.
            const qsizetype start = SourceText::utf16Offset(name->start, source);
            const qsizetype end = SourceText::utf16Offset(std::max(name->end, name->start), source);
            surface_->focusWhenShown();
            surface_->select({start, end - start});
            surface_->indicate({start, end - start});
        } else if (info.definition->anchor && openHelp) {
            openHelp(*info.definition->anchor);
        }
    });
    // The offset is converted as well: in "é = 1" the "=" stands at 2 in UTF-16 but at 3 in UTF-8.
    watcher->setFuture(models_.engine.info(source.toStdString(), SourceText::utf8Offset(character, source)));
}

}  // namespace qm::kit
