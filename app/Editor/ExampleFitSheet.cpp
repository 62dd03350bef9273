/*
 * Lets the user choose the indexes and tickers an example script should use, then adds the script
 * with those choices or as written. Choices and look-up answers live in the shared fit model, and
 * the ticker states and the Add Script button are refreshed from it. Typed text passes through
 * typed, a timer and lookUp, whose answer arrives later and counts only if the text has not moved
 * on. follow opens and closes the sheet as the project's pending fit changes; adding_ and
 * finished_ keep that from colliding with the sheet's own closing.
 */
#include "app/Editor/ExampleFitSheet.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Editor/EditorStyle.h"
#include "kit/Editor/ExampleFit.h"
#include "kit/Editor/ExampleMenuItems.h"
#include "kit/Model/ProjectScripts.h"

namespace qm::app {

namespace {

// Dynamic property on the window that points to its open sheet; follow reads it to keep a window
// to one sheet at a time.
constexpr const char* sheetProperty = "qmExampleFitSheet";

// The pages of a ticker row's look-up state.
enum StatePage { checkingPage = 0, foundPage = 1, missingPage = 2 };

}  // namespace

ExampleFitSheet::ExampleFitSheet(std::shared_ptr<kit::ExampleFitModel> fit, kit::ProjectScripts& scripts, QWidget* parent)
    : QDialog(parent), fit_(std::move(fit)), scripts_(scripts) {
    setObjectName(QStringLiteral("exampleFitSheet"));
    setWindowTitle(kit::ExampleFitText::title(*fit_));
    setFixedWidth(440);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(16);
    // Holds the dialog at its layout's size hint, so it grows by itself when the failure callout
    // appears.
    column_->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = new QLabel(kit::ExampleFitText::title(*fit_), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Fonts::style(TextStyle::headline));
    title->setWordWrap(true);
    // 392 is the sheet's 440 less a margin of 24 on both sides; a word-wrapped label needs a
    // settled width to work out its height.
    title->setFixedWidth(440 - 48);
    column_->addWidget(title);

    explanation_ = new QLabel(kit::ExampleFitText::explanation(*fit_), this);
    explanation_->setTextFormat(Qt::PlainText);
    explanation_->setWordWrap(true);
    explanation_->setFixedWidth(440 - 48);
    QPalette secondary = explanation_->palette();
    secondary.setColor(QPalette::WindowText, Palette::secondary(palette()));
    explanation_->setPalette(secondary);
    column_->addWidget(explanation_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(2, 1);
    int row = 0;
    auto nameLabel = [this](const QString& name) {
        auto* label = new QLabel(name, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(EditorStyle::font());
        return label;
    };
    for (const QString& name : fit_->indexes) {
        grid->addWidget(nameLabel(name), row, 0, Qt::AlignRight | Qt::AlignVCenter);
        auto* picker = new QComboBox(this);
        picker->setAccessibleName(QStringLiteral("Index"));
        for (const QString& label : fit_->labels) picker->addItem(label, label);
        if (!fit_->labels.isEmpty()) picker->insertSeparator(picker->count());
        // The invalid QVariant marks this entry as naming no index; the change handler below
        // stores it as nullopt.
        picker->addItem(QStringLiteral("Every Stock and ETF"), QVariant());
        const auto chosen = fit_->indexChoices.value(name, std::nullopt);
        // A missing choice and a stored nullopt both select the last entry. The separator takes up
        // an index too: with three labels they sit at 0 to 2, the separator at 3 and the last
        // entry at 4, which is count() - 1.
        const int at = chosen ? picker->findData(*chosen) : picker->count() - 1;
        picker->setCurrentIndex(at >= 0 ? at : picker->count() - 1);
        connect(picker, &QComboBox::currentIndexChanged, this, [this, picker, name](int i) {
            const QVariant data = picker->itemData(i);
            fit_->indexChoices.insert(name, data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt);
        });
        grid->addWidget(picker, row, 1, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
        pickers_.insert(name, picker);
        ++row;
    }
    for (const QString& name : fit_->tickers) {
        grid->addWidget(nameLabel(name), row, 0, Qt::AlignRight | Qt::AlignVCenter);
        TickerRow r;
        r.field = new QLineEdit(fit_->tickerChoices.value(name), this);
        r.field->setAccessibleName(QStringLiteral("Ticker"));
        r.field->setPlaceholderText(QStringLiteral("SPY"));
        r.field->setFixedWidth(110);
        grid->addWidget(r.field, row, 1, Qt::AlignLeft | Qt::AlignVCenter);

        r.state = new QStackedWidget(this);
        auto* busy = new QProgressBar(r.state);
        // A range of 0 to 0 makes the bar show activity without a percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(32, 8);
        busy->setAccessibleName(QStringLiteral("Checking"));
        auto* busyHolder = new QWidget(r.state);
        auto* busyRow = new QHBoxLayout(busyHolder);
        busyRow->setContentsMargins(0, 0, 0, 0);
        busyRow->addWidget(busy, 0, Qt::AlignLeft | Qt::AlignVCenter);
        busyRow->addStretch();
        auto* found = new QLabel(r.state);
        found->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), Palette::gain(palette()), 16,
                                         devicePixelRatioF()));
        found->setAccessibleName(QStringLiteral("In your data"));
        found->setToolTip(QStringLiteral("In your data"));
        auto* missing = new QLabel(QStringLiteral("Not in your data"), r.state);
        missing->setFont(Fonts::note());
        QPalette ink = missing->palette();
        ink.setColor(QPalette::WindowText, Palette::warningInk(palette()));
        missing->setPalette(ink);
        // The pages must be added in the order of StatePage, since refreshRow selects them by
        // those numbers.
        r.state->addWidget(busyHolder);
        r.state->addWidget(found);
        r.state->addWidget(missing);
        r.state->setFixedHeight(r.field->sizeHint().height());
        grid->addWidget(r.state, row, 2, Qt::AlignLeft | Qt::AlignVCenter);

        r.wait = new QTimer(this);
        r.wait->setSingleShot(true);
        // The handlers capture the name and find the row again through tickers_, because r is a
        // local that is copied into the map further down.
        connect(r.wait, &QTimer::timeout, this, [this, name] { lookUp(name); });
        // textEdited reports the user's edits but not setText, so filling the field from code
        // would start no look-up.
        connect(r.field, &QLineEdit::textEdited, this, [this, name](const QString& t) { typed(name, t); });
        // Return reaches the default button, Add Script, which is enabled only once every ticker is confirmed.
        tickers_.insert(name, r);
        ++row;
    }
    column_->addLayout(grid);

    failure_ = new Callout(Callout::Severity::error, QString(), QString(), this);
    failure_->setFixedWidth(440 - 48);
    failure_->hide();
    column_->addWidget(failure_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    addAsWritten_ = new QPushButton(QStringLiteral("Add as Written"), this);
    addAsWritten_->setToolTip(QStringLiteral("Add the example with the sample data\u2019s names, to change them yourself"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    add_ = new QPushButton(QStringLiteral("Add Script"), this);
    // An auto-default button becomes the dialog's default while it has focus. Turning that off
    // keeps Return in a ticker field from triggering Cancel or Add as Written.
    for (auto* b : {addAsWritten_, cancel_, add_}) b->setAutoDefault(false);
    add_->setDefault(true);
    buttons->addWidget(addAsWritten_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(add_);
    column_->addLayout(buttons);
    connect(addAsWritten_, &QPushButton::clicked, this, [this] { addWith(false); });
    connect(cancel_, &QPushButton::clicked, this, &ExampleFitSheet::reject);
    connect(add_, &QPushButton::clicked, this, [this] {
        if (kit::ExampleFitText::tickersConfirmed(*fit_)) addWith(true);
    });

    // Every ticker row checks its proposal as soon as the sheet shows.
    for (const QString& name : fit_->tickers) {
        // Forgets any answer the model still holds from before, so the row starts as checking. The
        // zero timer runs the look-up from the event loop, after the constructor has returned.
        fit_->found.remove(name);
        refreshRow(name);
        tickers_[name].wait->start(0);
    }
    refreshButtons();
    if (!fit_->tickers.isEmpty()) tickers_[fit_->tickers.front()].field->setFocus();
}

ExampleFitSheet::~ExampleFitSheet() = default;

QComboBox* ExampleFitSheet::indexPicker(const QString& name) const { return pickers_.value(name); }

QLineEdit* ExampleFitSheet::tickerField(const QString& name) const {
    auto it = tickers_.find(name);
    return it == tickers_.end() ? nullptr : it->field;
}

// The model's found map carries three states: no entry means the answer is pending, true means
// found and false means missing. A name without a ticker row therefore also reads as checking.
QString ExampleFitSheet::tickerState(const QString& name) const {
    auto it = fit_->found.constFind(name);
    if (it == fit_->found.constEnd()) return QStringLiteral("checking");
    return *it ? QStringLiteral("found") : QStringLiteral("missing");
}

void ExampleFitSheet::typed(const QString& name, const QString& text) {
    auto it = tickers_.find(name);
    if (it == tickers_.end()) return;
    // An answer belongs to one text, so it is dropped as soon as the text differs; otherwise Add
    // Script could stay enabled for a ticker nobody has checked.
    if (fit_->tickerChoices.value(name) != text || !fit_->tickerChoices.contains(name)) fit_->found.remove(name);
    fit_->tickerChoices.insert(name, text);
    ++it->generation;  // an answer for an earlier text is dropped
    // Starting a running timer restarts it. Typing S, P and Y faster than lookUpDelay gives three
    // calls here but a single look-up, for SPY, one delay after the last key.
    it->wait->start(lookUpDelay);
    refreshRow(name);
    refreshButtons();
}

// Asks whether the ticker now in the model is in the data. The row goes back to checking first, so
// Add Script waits for this answer.
void ExampleFitSheet::lookUp(const QString& name) {
    auto it = tickers_.find(name);
    if (it == tickers_.end()) return;
    const QString asked = fit_->tickerChoices.value(name);
    fit_->found.remove(name);
    refreshRow(name);
    refreshButtons();
    // The new number makes answers still on their way stale. If a look-up left with 1 and one more
    // key was typed, the row is at 2 and then 3 here, so the answer carrying 1 is ignored.
    const uint64_t generation = ++it->generation;
    ++sent_;
    auto* watcher = new QFutureWatcher<bool>(this);
    QPointer<ExampleFitSheet> self(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, name, asked, generation] {
        watcher->deleteLater();
        // A future that finished without a result counts as not found; result() may only be read
        // when there is one.
        const bool found = watcher->future().resultCount() > 0 && watcher->future().result();
        auto row = tickers_.find(name);
        if (row == tickers_.end() || row->generation != generation) return;
        // The model is shared and its choice could change without passing through typed, so the
        // text is compared as well as the generation.
        if (fit_->tickerChoices.value(name) != asked) return;
        fit_->found.insert(name, found);
        refreshRow(name);
        refreshButtons();
    });
    // Set after the connection is made, so that a future which is already finished still reaches
    // the handler.
    watcher->setFuture(scripts_.hasTicker(asked));
}

void ExampleFitSheet::refreshRow(const QString& name) {
    auto it = tickers_.find(name);
    if (it == tickers_.end()) return;
    const QString state = tickerState(name);
    it->state->setCurrentIndex(state == QLatin1String("found") ? foundPage
                               : state == QLatin1String("missing") ? missingPage
                                                                   : checkingPage);
}

void ExampleFitSheet::refreshButtons() { add_->setEnabled(kit::ExampleFitText::tickersConfirmed(*fit_)); }

// Adds the script with the fit's choices when choices is true, or as written when false. A failure
// leaves finished_ unset and the sheet open with the message, so the user can try again; after a
// success or a cancel further calls do nothing.
void ExampleFitSheet::addWith(bool choices) {
    if (finished_) return;
    // The model may let go of the fitting while adding; the sheet keeps its own hold.
    std::shared_ptr<kit::ExampleFitModel> fit = fit_;
    // While this is set, follow ignores changes of the pending fit. Without it, a fit cleared
    // during the add would make follow close the sheet as rejected before accept() is reached.
    adding_ = true;
    try {
        if (choices) scripts_.addFitted(*fit);
        else scripts_.addUnfitted(*fit);
        adding_ = false;
    } catch (const std::exception& e) {
        adding_ = false;
        fit->failure = QString::fromStdString(e.what());
        if (auto* text = qobject_cast<QLabel*>(failure_->content())) text->setText(*fit->failure);
        failure_->show();
        return;
    }
    finished_ = true;
    accept();
}

// Runs for Cancel, and also for Escape and the window's close button, which QDialog routes here.
void ExampleFitSheet::reject() {
    finished_ = true;
    // Clears the pending fit only if it is still this sheet's, so that closing an old sheet does
    // not discard a newer fit.
    if (scripts_.exampleFit() == fit_) scripts_.setExampleFit(nullptr);
    QDialog::reject();
}

ExampleFitSheet* ExampleFitSheet::shown(QWidget* window) {
    return window ? qobject_cast<ExampleFitSheet*>(window->property(sheetProperty).value<QObject*>()) : nullptr;
}

// Reacts to later changes only: a fit already pending at the time of the call opens no sheet until
// the next change is reported. The window is the connection's context, so the handler goes away
// with it.
void ExampleFitSheet::follow(kit::ProjectScripts& scripts, QWidget* window) {
    QPointer<QWidget> on = window;
    kit::ProjectScripts* part = &scripts;
    QObject::connect(part, &kit::ProjectScripts::changed, window, [on, part](const QString& member) {
        if (member != QLatin1String("exampleFit") || !on) return;
        ExampleFitSheet* sheet = shown(on);
        const auto& fit = part->exampleFit();
        if (sheet && sheet->adding_) return;  // the sheet closes itself once added
        // The pending fit was replaced or cleared. The property is emptied first so the window
        // counts as free, and done() is used because it bypasses reject(), which would touch the
        // project's pending fit.
        if (sheet && sheet->fit_ != fit) {
            on->setProperty(sheetProperty, QVariant::fromValue<QObject*>(nullptr));
            sheet->finished_ = true;
            sheet->done(QDialog::Rejected);
            sheet = nullptr;
        }
        if (!fit || sheet) return;
        sheet = new ExampleFitSheet(fit, *part, on);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        on->setProperty(sheetProperty, QVariant::fromValue<QObject*>(sheet));
        QPointer<ExampleFitSheet> guard = sheet;
        QObject::connect(sheet, &QDialog::finished, on, [on, guard] {
            // Empties the property only while it still names this sheet, so a late finish cannot
            // unregister its successor.
            if (on && guard && shown(on) == guard) on->setProperty(sheetProperty, QVariant::fromValue<QObject*>(nullptr));
        });
        sheet->setWindowModality(Qt::WindowModal);
        // open() returns at once, unlike exec(), so the change handler does not block while the
        // sheet is up.
        sheet->open();
    });
}

}  // namespace qm::app
