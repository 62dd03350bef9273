/*
 * Builds the dialog that puts a staged update to the user and passes the choice to the library
 * model. The constructor does nearly all the work: it compares fingerprints to choose between an
 * "up to date" form and a "what changes" form, and each form adds its own buttons. Each button
 * hands one decision to the model, or discards the update, and then closes the sheet. The sheet
 * follows the model's busy state for as long as it is open, so that no second decision can start
 * while one is running.
 */
#include "app/Data/UpdateSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/ElidedLabel.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/DateText.h"
#include "kit/Model/DataEntryFacts.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/UpdateWords.h"

namespace qm::app {

namespace {

QString updateText(const std::string& text) { return QString::fromStdString(text); }

// Passed to the UpdateWords functions as their day formatter, so the days in their sentences read
// like the one in the history callout's title.
std::string updateDay(const core::Day& day) { return kit::DateText::day(day); }

}  // namespace

// The staged update is moved into update_, so everything below reads update_; the parameter no
// longer holds the data.
UpdateSheet::UpdateSheet(kit::DataLibraryModel& model, kit::StagedUpdate update, QWidget* parent)
    : QDialog(parent), model_(model), update_(std::move(update)) {
    setObjectName(QStringLiteral("update-sheet"));
    const QString name = updateText(update_.name);
    setWindowTitle(QStringLiteral("Update \u201C%1\u201D").arg(name));
    setFixedWidth(668);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* title = new QLabel(windowTitle(), this);
    title->setFont(Fonts::pageTitle());
    // The title and the folder under it, close together.
    auto* header = new QVBoxLayout();
    header->setSpacing(4);
    header->addWidget(title);
    column->addLayout(header);
    const auto updateFolder = update_.source.folder();
    if (updateFolder) {
        // The folder in the callout size and the secondary colour, cut in its middle when long.
        auto* path = new ElidedLabel(updateText(kit::DataEntryFacts::shortPath(updateFolder->string())), this);
        path->setObjectName(QStringLiteral("update-folder"));
        path->setElideMode(Qt::ElideMiddle);
        path->setFont(Fonts::style(TextStyle::callout));
        QPalette ink = path->palette();
        ink.setColor(QPalette::WindowText, Palette::secondary(ink));
        path->setPalette(ink);
        path->setToolTip(path->text());
        header->addWidget(path);
    }

    // The entry's current source, when it reads a folder and differs from the update's.
    std::optional<std::filesystem::path> currentFolder;
    // Finds the entry by name and stops at the first match. currentFolder stays empty when no
    // entry has the name, when its source equals the update's, or when that source has no folder;
    // the up-to-date form then has nothing to ask and shows only Done.
    for (const auto& e : model_.entries())
        if (e.name == update_.name) {
            if (!(e.source == update_.source)) currentFolder = e.source.folder();
            break;
        }

    const auto& diff = update_.report.diff;
    // Creates a button and appends it to buttons_, so the order of the add calls is the order on
    // screen and in buttonTitles().
    auto add = [this](const QString& t) {
        auto* b = new QPushButton(t, this);
        // Return presses the sheet's default button wherever the focus is (Space the focused one):
        // a button doesn't become the default by taking the focus.
        b->setAutoDefault(false);
        buttons_ << b;
        return b;
    };
    if (upToDate()) {
        column->addWidget(new Callout(kit::NoticeKind::success, QString(),
                                      QStringLiteral("\u201C%1\u201D is up to date: this folder holds the same data.").arg(name), this));
        if (currentFolder) {
            // The sources are known to differ here, so equal folders mean that something else in
            // the source differs, which is why the question turns to the conversion's settings.
            // With different folders it asks about the folder instead.
            const bool same = updateFolder && *currentFolder == *updateFolder;
            auto* question = new QLabel(
                same ? QStringLiteral("Keep this conversion\u2019s settings for its updates from now on?")
                     : QStringLiteral("Its updates come from %1. Read them from this folder from now on?")
                           .arg(updateText(kit::DataEntryFacts::shortPath(currentFolder->string()))),
                this);
            question->setWordWrap(true);
            column->addWidget(question);
            connect(add(QStringLiteral("Cancel")), &QPushButton::clicked, this, [this] { discardAndClose(); });
            auto* use = add(same ? QStringLiteral("Keep Settings") : QStringLiteral("Use This Folder"));
            use->setDefault(true);
            connect(use, &QPushButton::clicked, this, [this] {
                // Keeps the entry's data, which is the same, and takes over only where its updates
                // are read from.
                model_.useUpdateSource();
                accept();
            });
        } else {
            auto* done = add(QStringLiteral("Done"));
            done->setDefault(true);
            connect(done, &QPushButton::clicked, this, [this] { discardAndClose(); });
        }
    } else {
        added_ = new QLabel(updateText(kit::UpdateWords::added(diff, updateDay)), this);
        added_->setObjectName(QStringLiteral("added"));
        added_->setWordWrap(true);
        column->addWidget(added_);
        // Shown only when the update is marked partial and its report also carries the partial
        // counts. With repeated at 0 every row is new; with 12, say, the note tells that 12 rows
        // were already in the data.
        if (update_.partial && update_.report.partial) {
            const auto repeated = update_.report.partial->repeated;
            auto* note = new QLabel(repeated == 0 ? QStringLiteral("From a file of the newest days: every row in it is new.")
                                                  : QStringLiteral("From a file of the newest days: %1 of its rows were already in the data.")
                                                        .arg(QLocale().toString(qlonglong(repeated))),
                                    this);
            note->setWordWrap(true);
            column->addWidget(note);
        }
        // No date here means the older days are unchanged. The callout is then plain information
        // if the old data holds later dates than the new, and a success otherwise.
        if (!diff.historyChangedFrom) {
            column->addWidget(new Callout(diff.oldHoldsLaterDates ? kit::NoticeKind::info : kit::NoticeKind::success, QString(),
                                          updateText(kit::UpdateWords::history(diff, updateDay)), this));
        } else {
            QStringList lines{QStringLiteral("Runs made on the earlier data won\u2019t reproduce on the new data. Import it "
                                             "as a new entry to keep both.")};
            // Lists at most five changes and counts the rest: 5 changes give five lines and no
            // count, 7 give five lines and "and 2 more". The size check before the subtraction
            // also keeps the unsigned difference from wrapping.
            for (std::size_t i = 0; i < diff.history.size() && i < 5; ++i) lines << updateText(kit::DateText::isoDays(diff.history[i].message));
            if (diff.history.size() >= 6) lines << QStringLiteral("and %1 more").arg(diff.history.size() - 5);
            history_ = new Callout(kit::NoticeKind::warning,
                                   QStringLiteral("History changed from ") + updateText(updateDay(*diff.historyChangedFrom)),
                                   lines.join('\n'), this);
            history_->setObjectName(QStringLiteral("history-changed"));
            column->addWidget(history_);
        }
        connect(add(QStringLiteral("Cancel")), &QPushButton::clicked, this, [this] { discardAndClose(); });
        // A partial update comes from a file of the newest days, so it isn't offered as an entry
        // of its own; only Cancel and Update remain.
        if (!update_.partial) {
            auto* asNew = add(QStringLiteral("Import as New Entry"));
            asNew->setToolTip(QStringLiteral("Keep \u201C%1\u201D as it is and add this data beside it").arg(name));
            connect(asNew, &QPushButton::clicked, this, [this] {
                model_.applyUpdateAsNewEntry();
                accept();
            });
        }
        auto* apply = add(QStringLiteral("Update"));
        apply->setDefault(true);
        apply->setToolTip(QStringLiteral("Replace \u201C%1\u201D with this data; projects that use it open it").arg(name));
        connect(apply, &QPushButton::clicked, this, [this] {
            model_.applyUpdate();
            accept();
        });
    }
    // Stands outside both forms, so import warnings show even when the data is up to date.
    const auto warnings = update_.report.report.warnings().size();
    if (warnings > 0) {
        warnings_ = new QLabel(QStringLiteral("\u26A0 ") + warningsText(static_cast<int64_t>(warnings)), this);
        warnings_->setObjectName(QStringLiteral("warnings"));
        column->addWidget(warnings_);
    }
    // The row is filled last, below the warnings, and the stretch in front pushes the buttons to
    // the right edge.
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    for (auto* b : buttons_) row->addWidget(b);
    column->addLayout(row);
    // While the library imports, converts or commits, the sheet waits with it: nothing in it can
    // start a second flow, nor Return or Escape close it.
    const auto showBusy = [this] {
        // Direct children are enough: the labels, callouts and buttons are all made with the sheet
        // as parent, and disabling a widget disables what is inside it. A disabled default button
        // also ignores Return.
        for (auto* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(!model_.busy());
    };
    connect(&model_, &kit::DataLibraryModel::busyChanged, this, showBusy);
    // Called once by hand, after every widget exists, because the signal reports only later
    // changes and the model may already be busy.
    showBusy();
}

// Compares the fingerprints of the old and the fresh data, not their folders or settings, so the
// same data from another folder counts as up to date.
bool UpdateSheet::upToDate() const {
    return update_.report.diff.old.fingerprint == update_.report.diff.fresh.fingerprint;
}

QStringList UpdateSheet::buttonTitles() const {
    QStringList out;
    for (auto* b : buttons_) out << b->text();
    return out;
}

// Matches the exact text shown and gives null when no button has it. reject() relies on this, so
// renaming "Cancel" in the constructor must be matched there.
QPushButton* UpdateSheet::button(const QString& title) const {
    for (auto* b : buttons_)
        if (b->text() == title) return b;
    return nullptr;
}

QString UpdateSheet::warningsText(int64_t warnings) {
    if (warnings < 1) return {};
    if (warnings == 1) return QStringLiteral("1 import warning");
    return QString::number(warnings) + QStringLiteral(" import warnings");
}

QString UpdateSheet::added() const { return added_ ? added_->text() : QString(); }

// Does nothing while the model is busy, or in the form that has only Done; the sheet then stays
// open.
void UpdateSheet::reject() {
    if (!model_.busy() && button(QStringLiteral("Cancel"))) discardAndClose();
}

// Drops the staged update before closing. It closes with accept() because reject() is overridden
// to call this method and would recurse. The dialog's result is therefore Accepted on every path
// and doesn't tell what the user chose.
void UpdateSheet::discardAndClose() {
    model_.cancelUpdate();
    accept();
}

}  // namespace qm::app
