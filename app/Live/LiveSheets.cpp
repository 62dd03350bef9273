/*
 * Two dialogs: one collects what a new live account needs and starts it, the other reports what an
 * import did. In the first, edits and model changes all lead to refresh(), which decides what is
 * visible and whether Start is enabled; start() checks the fields again, writes them to the model
 * and hands it to ProjectLive. The starting flag is set around that call and blocks a second
 * start. The second dialog is filled once from a finished outcome, and sizes its list of files
 * from the height the wrapped text needs.
 */
#include "app/Live/LiveSheets.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QPointer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "kit/Design/DateText.h"
#include "kit/Model/ProjectLive.h"

namespace qm::app {

namespace {

// Every label wraps, so its height depends on its width; the sheets count on this when they
// measure themselves. Without an ink the label keeps the palette's text colour.
QLabel* sheetLabel(const QString& text, TextStyle style, QWidget* parent, std::optional<QColor> ink = std::nullopt) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::style(style));
    l->setWordWrap(true);
    if (ink) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, *ink);
        l->setPalette(p);
    }
    return l;
}

// The reverse of the conversion in start(), which turns the field's date back into a core::Day.
QDate sheetDate(core::Day d) { return QDate(int(d.year), int(d.month), int(d.day)); }

// The import sheet's width.
constexpr int sheetWidth = 520;

}  // namespace

// ---- Trade Live ----

TradeLiveSheet::TradeLiveSheet(kit::ProjectLive& live, kit::TradeLiveModel& model, QWidget* parent)
    : QDialog(parent), live_(live), model_(model) {
    setWindowTitle(QStringLiteral("Trade Live"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(12);
    auto* title = sheetLabel(QStringLiteral("Trade ") + QString::fromStdString(model.run.script) + QStringLiteral(" Live"),
                             TextStyle::title3, this);
    title->setFont(Fonts::pageTitle());
    col->addWidget(title);
    col->addWidget(sheetLabel(QStringLiteral("Quillmar replays your broker\u2019s fills through its accounting, makes "
                                             "each session\u2019s orders from your account, and shows how live trading "
                                             "tracks the backtest. It never places an order."),
                              TextStyle::body, this, Palette::secondary(palette())));
    auto* form = new QFormLayout;
    form_ = form;
    name_ = new QLineEdit(QString::fromStdString(model.name()), this);
    // The suggested name selected, as a new item's name is: what is typed first replaces it.
    name_->selectAll();
    form->addRow(QStringLiteral("Name"), name_);
    session_ = new QComboBox(this);
    // The item's data, not its position or text, says which choice it is: true for the next
    // session, false for an earlier day. refresh(), startEnabled() and start() all read that
    // value.
    session_->addItem(nextSessionTitle(model.dataLast), true);
    session_->addItem(QStringLiteral("An earlier day"), false);
    form->addRow(QStringLiteral("First session"), session_);
    dayRow_ = new QWidget(this);
    auto* dayCol = new QVBoxLayout(dayRow_);
    dayCol->setContentsMargins(0, 0, 0, 0);
    // Opens on the last day of the data, or on today when there is no data.
    day_ = new DateField(model.dataLast ? sheetDate(*model.dataLast) : QDate::currentDate(), dayRow_);
    day_->setCalendarPopup(true);
    day_->setDisplayFormat(QString::fromStdString(kit::DateText::fieldFormat()));
    day_->setAccessibleName(QStringLiteral("Day"));
    // The sheet sets the day no bound of its own: a text is told only whether it is a date.
    day_->setAnyDay();
    dayCol->addWidget(day_);
    // A typed text that is no date stays in the field, this says why, and Start waits for a date.
    dayCol->addWidget(dateProblemLabel(day_, dayRow_));
    dayCol->addWidget(sheetLabel(QStringLiteral("Import every fill since that day: the account starts flat with its "
                                                "cash the session before."),
                                 TextStyle::callout, dayRow_, Palette::secondary(palette())));
    form->addRow(QStringLiteral("Day"), dayRow_);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    cash_ = new QLineEdit(QString::fromStdString(kit::TradeLiveModel::cashText(model.cash())), this);
    cash_->setToolTip(QStringLiteral("What you set aside for this strategy, in dollars"));
    form->addRow(QStringLiteral("Starting cash"), cash_);
    col->addLayout(form);
    col->addWidget(sheetLabel(QStringLiteral("The script is pinned: later edits in the editor don\u2019t change what "
                                             "this account trades."),
                              TextStyle::callout, this, Palette::secondary(palette())));
    // Empty for now; refresh() fills it from the model's problem and hides it when there is none.
    problem_ = sheetLabel(QString(), TextStyle::callout, this, Palette::lossInk(palette()));
    col->addWidget(problem_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    startButton_ = new QPushButton(QStringLiteral("Start"), this);
    // Return in a field presses Start, which does nothing while the button is disabled.
    startButton_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(startButton_);
    col->addLayout(buttons);
    setMinimumWidth(480);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(startButton_, &QPushButton::clicked, this, [this] { start(); });
    // textEdited comes only from the user's typing, not from setText, so the name is written to
    // the model only when it is really edited.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
        model_.setName(t.toStdString());
        refresh();
    });
    // Cash, session and day stay in their fields until start() reads them; here they only affect
    // what is shown and enabled. The name alone goes to the model as it is typed.
    connect(cash_, &QLineEdit::textEdited, this, [this] { refresh(); });
    connect(session_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(day_, &DateField::problemChanged, this, [this] { refresh(); });
    // Brings in what the model changes itself: a problem to show, or the starting flag that
    // disables the button.
    connect(&model_, &kit::TradeLiveModel::changed, this, [this] { refresh(); });
    // Form rows begin visible, so this first call hides the day's row for the preselected next
    // session.
    refresh();
}

// Without data there is no last day to name, so the title stays general.
QString TradeLiveSheet::nextSessionTitle(const std::optional<core::Day>& dataLast) {
    if (!dataLast) return QStringLiteral("The next session");
    return QStringLiteral("The session after ") + QString::fromStdString(kit::DateText::day(*dataLast));
}

bool TradeLiveSheet::startEnabled() const {
    // While an account is being created a second click would create another, so the flag is tested
    // first.
    if (model_.starting() || model_.name().empty()) return false;
    // The day counts only when an earlier day is chosen; a bad date left in the hidden field
    // doesn't hold back the next session.
    if (!session_->currentData().toBool() && !day_->problem().isEmpty()) return false;
    // Text that doesn't read counts as 0 here (refused on Start); only an amount outside Money disables.
    const QString text = cash_->text().trimmed();
    // An empty field leaves Start enabled, so that pressing it brings up the cash problem instead
    // of a button that is disabled without a reason.
    if (text.isEmpty()) return true;
    if (kit::TradeLiveModel::readCash(text.toStdString())) return true;
    bool number = false;
    // Reached only when readCash refused the text. It is tried in the user's locale and then in
    // the C locale, so "25000.50" counts as a number even where a comma marks the decimals. A text
    // such as "abc" is a number in neither, which keeps Start enabled and leaves the refusal to
    // start().
    QLocale().toDouble(text, &number);
    if (!number) QLocale::c().toDouble(text, &number);
    return !number;
}

void TradeLiveSheet::refresh() {
    const bool earlier = !session_->currentData().toBool();
    // isVisibleTo asks whether the row would show once the sheet does. Plain isVisible is false
    // for everything before the sheet opens, and the first refresh would then leave the row
    // standing.
    if (dayRow_->isVisibleTo(this) != earlier) {
        // The row goes with its "Day" label: no label is left standing beside nothing.
        form_->setRowVisible(dayRow_, earlier);
        // The sheet takes the height of the day's field and its whole note, and gives it back.
        if (isVisible()) {
            // The layout is recomputed first, so that adjustSize works from the row's new state
            // and not from the old size hint.
            layout()->activate();
            adjustSize();
        }
    }
    problem_->setText(model_.problem() ? QString::fromStdString(*model_.problem()) : QString());
    problem_->setVisible(model_.problem().has_value());
    startButton_->setEnabled(startEnabled());
}

// Checks the fields, copies them to the model and starts the creation. Nothing is written to the
// model except the problem until day and cash have both passed, so a refused start leaves its
// earlier cash and first session as they were.
void TradeLiveSheet::start() {
    // An earlier day typed that is no date is not replaced by another day: Start waits for one.
    if (!session_->currentData().toBool() && !day_->problem().isEmpty()) return;
    auto cash = kit::TradeLiveModel::readCash(cash_->text().toStdString());
    // Zero and negative amounts are refused along with text that can't be read; all three show the
    // same problem.
    if (!cash || cash->micros <= 0) {
        model_.setProblem(std::string(kit::TradeLiveModel::cashProblem));
        return;
    }
    model_.setCash(*cash);
    if (session_->currentData().toBool()) {
        // No day stands for the session after the data. It is set explicitly, because an earlier
        // attempt may have left a day in the model.
        model_.setFirstSession(std::nullopt);
    } else {
        const QDate d = day_->date();
        model_.setFirstSession(core::Day{d.year(), d.month(), d.day()});
    }
    // Set before the creation begins, so startEnabled() already refuses another start while it
    // runs.
    model_.setStarting(true);
    // The model belongs to the caller and may be gone when the creation ends; the QPointer then
    // reads as null and the flag is left alone.
    QPointer<kit::TradeLiveModel> held(&model_);
    auto done = live_.createLiveAccount(&model_);
    auto* watcher = new QFutureWatcher<void>(this);
    // finished comes for success and failure alike, so Start is freed for another try after an
    // error. The result isn't read here, so an exception held by the future isn't rethrown.
    connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, held] {
        if (held) held->setStarting(false);
        watcher->deleteLater();
    });
    // Given to the watcher after connecting, so a creation that has already ended still clears the
    // flag.
    watcher->setFuture(done);
}

// ---- Import report ----

std::vector<FigureList::Item> LiveImportSheet::items(const core::LiveImportReport::FileReport& f) {
    auto n = [](int64_t v) { return QString::number(v); };
    // These three rows are present even at zero, so a file imported a second time still says that
    // its fills were already there. The rows that follow appear only when their count is above
    // zero.
    std::vector<FigureList::Item> out = {
        {QStringLiteral("Fills added"), n(f.added), kit::Tone::neutral, std::nullopt},
        {QStringLiteral("Already there"), n(f.already), kit::Tone::neutral, std::nullopt},
        {QStringLiteral("Statement lines"),
         n(f.statementAdded) + QStringLiteral(" added, ") + n(f.statementAlready) + QStringLiteral(" already there"),
         kit::Tone::neutral, std::nullopt},
    };
    if (f.removedEarlier > 0)
        out.push_back({QStringLiteral("You removed, left out"), n(f.removedEarlier), kit::Tone::neutral,
                       QStringLiteral("Put one back from the Removed menu on the Fills tab")});
    if (f.beforeFirstSession > 0)
        out.push_back({QStringLiteral("Before the first session"), n(f.beforeFirstSession), kit::Tone::neutral, std::nullopt});
    // The one row in the loss tone, as these fills need the user to do something: with 3 waiting,
    // the row shows 3 and its hint says to update and import again.
    if (f.waiting > 0)
        out.push_back({QStringLiteral("After your data"), n(f.waiting), kit::Tone::loss,
                       QStringLiteral("Update your data, then import this file again")});
    // Copied so that the reasons can be normalized before sorting: an accented letter may be
    // stored as one character or as a letter and a combining mark, and the composed form makes
    // both sort alike.
    std::vector<std::pair<QString, int64_t>> skipped;
    for (const auto& [reason, count] : f.skipped)
        skipped.emplace_back(QString::fromStdString(reason).normalized(QString::NormalizationForm_C), count);
    // Compared by code point. QString's own order goes by UTF-16 unit, where a character above
    // U+FFFF starts with a surrogate from D800 and so would come before one at U+FF5E, although
    // its code point is higher.
    std::sort(skipped.begin(), skipped.end(), [](const auto& a, const auto& b) {
        return a.first.toUcs4() < b.first.toUcs4();
    });
    for (const auto& [reason, count] : skipped)
        out.push_back({QStringLiteral("Skipped: ") + reason, n(count), kit::Tone::neutral, std::nullopt});
    return out;
}

LiveImportSheet::LiveImportSheet(const kit::LiveImportOutcome& outcome, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Import"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    // Chooses icon, colour and title and adds the reason below. The report is tested separately
    // further down, so a failed outcome without one shows only header and button.
    const bool failed = outcome.failure.has_value();
    icon->setPixmap(Symbols::pixmap(failed ? QStringLiteral("xmark.octagon.fill") : QStringLiteral("square.and.arrow.down.fill"),
                                    failed ? Palette::loss(palette()) : Palette::accent(palette()), 32, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    title_ = sheetLabel(failed ? QStringLiteral("The Import Didn\u2019t Run")
                               : QStringLiteral("Imported into ") + QString::fromStdString(outcome.account),
                        TextStyle::title3, this);
    title_->setFont(Fonts::pageTitle());
    titles->addWidget(title_);
    if (failed)
        titles->addWidget(sheetLabel(QString::fromStdString(*outcome.failure), TextStyle::body, this, Palette::secondary(palette())));
    header->addLayout(titles, 1);
    col->addLayout(header);
    if (outcome.report) {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(360);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
        auto* list = new QWidget;
        auto* files = new QVBoxLayout(list);
        files->setContentsMargins(0, 0, 0, 0);
        files->setSpacing(16);
        for (const auto& f : outcome.report->files) {
            auto* block = new QVBoxLayout;
            block->setSpacing(8);
            // Only the last part of the path is shown: "exports/may/fills.csv" appears as
            // "fills.csv".
            block->addWidget(sheetLabel(QString::fromStdString(std::filesystem::path(f.file).filename().string()),
                                        TextStyle::headline, list));
            block->addWidget(sheetLabel(QString::fromStdString(f.formatName()), TextStyle::callout, list,
                                        Palette::secondary(palette())));
            block->addWidget(new FigureList(items(f), list));
            // The heading appears only with lines to list under it, so a file read without
            // problems ends at its figures.
            if (!f.problems.empty()) {
                auto* heading = sheetLabel(QStringLiteral("Not imported"), TextStyle::callout, list);
                QFont medium = heading->font();
                medium.setWeight(QFont::Medium);
                heading->setFont(medium);
                heading->setObjectName(QStringLiteral("notImported"));
                heading->setContentsMargins(0, 4, 0, 0);
                block->addWidget(heading);
                for (const auto& p : f.problems)
                    block->addWidget(sheetLabel(QStringLiteral("Line ") + QString::number(p.line) + QStringLiteral(": ") +
                                                    QString::fromStdString(p.message),
                                                TextStyle::callout, list, Palette::warningInk(palette())));
            }
            files->addLayout(block);
        }
        // Takes up any height left over, so the blocks stay together at the top.
        files->addStretch(1);
        scroll->setWidget(list);
        // As tall as the report, up to the most it takes before it scrolls: a short report leaves
        // no empty band above "OK".
        const int width = sheetWidth - col->contentsMargins().left() - col->contentsMargins().right();
        // A function and not a value, because the margin set below narrows the text and may make
        // it taller; the second call measures again.
        const auto height = [&] { return list->hasHeightForWidth() ? list->heightForWidth(width) : list->sizeHint().height(); };
        // The figures end where "OK" ends; a report that scrolls keeps them a gap clear of its bar.
        if (height() > 360) files->setContentsMargins(0, 0, 16, 0);
        // At that height exactly: the report's own size hint takes its wrapping values at their
        // narrowest, taller than they are drawn at the sheet's width.
        scroll->setFixedHeight(std::min(360, height()));
        col->addWidget(scroll, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    col->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Keeps the sheet at least as wide as the width the list was measured for; any narrower and
    // the text would wrap into more lines than the fixed height allows.
    setMinimumWidth(sheetWidth);
}

}  // namespace qm::app
