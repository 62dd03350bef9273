/*
 * Shows one study as a two-line row and offers the menu that opens, checks or deletes it. The row
 * draws itself first from its entry alone, then asks the project's folders for the study through a
 * future and redraws when the answer or a failure comes, so study_ is the one piece of state that
 * decides what is drawn. The menu holds no study data: its actions carry copies of the entry and
 * reach the project's models by reference, so those models must outlive it. A deletion runs in a
 * fixed order: question, move, re-listing, then the selection.
 */
#include "app/Search/SearchRow.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/Design/Alert.h"
#include "app/Design/ElidedLabel.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Support/Desktop.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectRepro.h"
#include "kit/Model/ProjectSelection.h"

namespace qm::app {

namespace {

QString rowText(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// For gain, loss and warning a symbol and a text get different shades; secondary has one shade for
// both. That case breaks out to the last return, which also gives a colour to a value outside the
// enumeration.
QColor verdictColour(kit::VerdictInk ink, const QPalette& p, bool symbol) {
    switch (ink) {
    case kit::VerdictInk::gain: return symbol ? Palette::gain(p) : Palette::gainInk(p);
    case kit::VerdictInk::loss: return symbol ? Palette::loss(p) : Palette::lossInk(p);
    case kit::VerdictInk::warning: return symbol ? Palette::warning(p) : Palette::warningInk(p);
    case kit::VerdictInk::secondary: break;
    }
    return Palette::secondary(p);
}

// ---- Row ----

SearchRow::SearchRow(kit::SearchEntry entry, kit::ProjectFolders& folders, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), folders_(folders) {
    auto* row = new QHBoxLayout(this);
    // wholeWidth() reads these margins and the row's spacing back from the layout, so they can
    // change here without touching it.
    row->setContentsMargins(4, 4, 6, 4);
    row->setSpacing(6);
    icon_ = new QLabel(this);
    icon_->setFixedSize(16, 16);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(1);
    lines->setContentsMargins(0, 0, 0, 0);
    auto* first = new QHBoxLayout();
    // wholeWidth() repeats this 8 as a plain number, so the two must change together.
    first->setSpacing(8);
    title_ = new ElidedLabel(rowText(entry_.script), this);
    // Plain text keeps a script name that contains markup characters from being rendered as rich
    // text.
    title_->setTextFormat(Qt::PlainText);
    first->addWidget(title_, 1);
    mark_ = new QLabel(this);
    mark_->setFixedSize(14, 14);
    // Hidden explicitly until a study is read; markTitle() and wholeWidth() test this flag.
    mark_->hide();
    first->addWidget(mark_);
    lines->addLayout(first);
    caption_ = new ElidedLabel(QString(), this);
    caption_->setFont(Fonts::figures(Fonts::style(TextStyle::caption)));
    QPalette pal = caption_->palette();
    pal.setColor(QPalette::WindowText, Palette::secondary(pal));
    caption_->setPalette(pal);
    lines->addWidget(caption_);
    row->addLayout(lines, 1);
    setToolTip(rowText(entry_.id()));
    // The first drawing has no study yet: it gives the icon and caption for an unread entry and
    // leaves the mark hidden.
    refresh();

    // Shared by the immediate and the delayed path. result() rethrows what the reading threw, so a
    // failure ends as an empty study_ and a plain row. studyRead is emitted in both outcomes, so a
    // listener has to look at study() to tell them apart. On the immediate path it is emitted
    // inside the constructor, before a caller can connect, and study() is then already settled.
    const auto take = [this](QFuture<core::StudyFolder> done) {
        try {
            study_ = done.result();
        } catch (const std::exception&) {
            study_.reset();  // the study's page says why
        }
        refresh();
        emit studyRead();
    };
    QFuture<core::StudyFolder> future = folders_.study(entry_);
    if (future.isFinished()) {  // read before: the row is drawn whole at once, without a flicker
        take(future);
        return;
    }
    // The watcher is a child of the row, and the row is the connection's context: if the row is
    // destroyed before the reading ends, nothing calls back into it.
    auto* watcher = new QFutureWatcher<core::StudyFolder>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, take] {
        // Deferred because the watcher is still emitting its signal; it also stays valid for the
        // future() call that follows.
        watcher->deleteLater();
        take(watcher->future());
    });
    // Set after connecting, so a future that finishes in between still reports to the handler.
    watcher->setFuture(future);
}

QString SearchRow::caption() const { return caption_->text(); }

// isHidden() asks for the explicit flag, not for visibility on screen, so the title is right even
// before the row's window is shown.
QString SearchRow::markTitle() const { return mark_->isHidden() ? QString() : mark_->toolTip(); }

QSize SearchRow::sizeHint() const { return {QWidget::sizeHint().width(), std::max(40, QWidget::sizeHint().height())}; }

// Adds up the row's parts around the wider of its two lines. With a title of 100 and a visible
// mark the first line is 100 + 8 + 14 = 122; over a shorter caption the whole is 4 + 16 + 6 + 122
// + 6 = 154.
int SearchRow::wholeWidth() const {
    const auto* row = static_cast<const QHBoxLayout*>(layout());
    const QMargins m = row->contentsMargins();
    const int first = title_->sizeHint().width() + (mark_->isHidden() ? 0 : 8 + mark_->width());
    return m.left() + icon_->width() + row->spacing() + std::max(first, caption_->sizeHint().width()) + m.right();
}

void SearchRow::refresh() {
    // A null study stands for "not read, or failed" in the text helpers below, so both cases look
    // alike.
    const core::StudyFolder* study = study_ ? &*study_ : nullptr;
    symbol_ = rowText(kit::SearchRowText::icon(study));
    icon_->setPixmap(Symbols::pixmap(symbol_, Palette::secondary(palette()), 14, devicePixelRatioF()));
    caption_->setText(rowText(kit::SearchRowText::caption(entry_, study)));
    if (study) {
        const auto mark = kit::VerdictMark::of(*study);
        mark_->setPixmap(Symbols::pixmap(rowText(mark.symbol), verdictColour(mark.ink, palette(), true), 12, devicePixelRatioF()));
        // This tooltip is also the stored value that markTitle() answers from.
        mark_->setToolTip(rowText(mark.title));
        mark_->setAccessibleName(rowText(mark.title));
        mark_->show();
    } else {
        mark_->hide();
    }
}

// ---- Menu ----

QMessageBox* SearchMenu::confirmation(QWidget* parent, const kit::SearchEntry& entry) {
    // Asked as the application asks before anything goes to the Trash: Return never deletes.
    return Alert::trashQuestion(QStringLiteral("Delete the search of \u201c") + rowText(entry.script) + QStringLiteral("\u201d?"),
                                QStringLiteral("Its folder moves to the Trash. Its trials still count as tries of this script."),
                                parent)
        .release();
}

// Returns a reference to one function shared by the whole process: assigning to it replaces the
// question for each later deletion, until it is assigned again.
std::function<bool(QWidget*, const kit::SearchEntry&)>& SearchMenu::confirm() {
    static std::function<bool(QWidget*, const kit::SearchEntry&)> ask = [](QWidget* parent, const kit::SearchEntry& entry) {
        // confirmation() releases its box to the caller, so it is owned again here and destroyed
        // once answered.
        std::unique_ptr<QMessageBox> box(confirmation(parent, entry));
        box->exec();
        // Judged by the button's role, not its text; a box closed with no button clicked counts as
        // a refusal.
        return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
    };
    return ask;
}

// The models can be changed through a const project because its members are references.
bool SearchMenu::deleteStudy(const kit::SearchEntry& entry, const SearchMenuModels& project, QWidget* parent) {
    if (!confirm()(parent, entry)) return false;
    try {
        // Whichever mover runs, an exception from it ends in the warning below, before the list or
        // the selection is touched.
        if (project.moveToTrash)
            project.moveToTrash(entry.url);
        else
            Desktop::moveToTrash(entry.url);
    } catch (const std::exception& e) {
        Alert::showWarning(QStringLiteral("The search wasn\u2019t moved."), rowText(e.what()), parent);
        return false;
    }
    // Only after a successful move, so the listing reads the folders as they are now. The
    // selection is looked at afterwards and changed only if it still names this study; another
    // selected item stays.
    project.contents.reloadSearches();
    const auto& selection = project.selection.selection();
    if (selection && selection->kind == kit::SidebarItem::Case::search && selection->payload == entry.id())
        project.selection.setSelection(kit::SidebarItem::history());
    return true;
}

SearchMenu::SearchMenu(kit::SearchEntry entry, SearchMenuModels project, QWidget* parent) : QMenu(parent) {
    const std::string id = entry.id();
    // The actions capture pointers to the models themselves, since the parameter holding the
    // references is gone once the constructor returns.
    kit::ProjectSelection* selection = &project.selection;
    open_ = addAction(QStringLiteral("Open"), this, [selection, id] { selection->setSelection(kit::SidebarItem::search(id)); });
    const auto folder = entry.url;
    show_ = addAction(QStringLiteral("Show in Files"), this, [folder] { Desktop::showInFiles(folder); });
    kit::ProjectRepro* repro = &project.reproChecks;
    check_ = addAction(QStringLiteral("Check It Reproduces\u2026"), this, [repro, entry] { repro->checkReproduces(entry); });
    // Read once, while the menu is built; a later change does not reach this action.
    check_->setEnabled(repro->canCheckReproduces());
    addSeparator();
    // The action keeps its own copies of the entry and the models, because the deletion runs after
    // the menu has closed and may outlast it.
    delete_ = addAction(QStringLiteral("Delete Search\u2026"), this, [project, entry, parent] {
        // Asked once the menu has closed.
        QPointer<QWidget> owner = parent;
        // A zero timer runs on the next pass of the event loop. With the selection model as
        // context, the call is dropped if that model is destroyed first; if only the parent widget
        // goes, owner turns null and the question is asked without a parent.
        QTimer::singleShot(0, &project.selection, [project, entry, owner] { deleteStudy(entry, project, owner); });
    });
}

}  // namespace qm::app
