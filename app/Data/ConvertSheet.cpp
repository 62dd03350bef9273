/*
 * Builds a dialog over the library model's pending conversion and keeps that model as the one
 * place where choices live. An edit goes through write(), which changes a copy of the set-up and
 * hands it back to the model; the model's conversionChanged signal then runs refresh(), which sets
 * enabling, warnings and the "Add to" row from what the model holds. A conversion that becomes
 * empty closes the sheet. The pending conversion should be set before the sheet is built, because
 * the constructor picks its rows and wording from it once and refresh() doesn't rebuild them.
 */
#include "app/Data/ConvertSheet.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Support/Desktop.h"
#include "core/messages/ConvertReport.h"
#include "kit/Model/DataEntryFacts.h"
#include "kit/Model/DataLibraryModel.h"

namespace qm::app {

namespace {

QString sheetText(const std::string& text) { return QString::fromStdString(text); }

// Changes only the text colour, starting from the label's own palette. A second call on the same
// label would start from the faded colour, which is why refresh() takes the sheet's palette
// instead.
void secondaryInk(QLabel* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    label->setPalette(p);
}

}  // namespace

// The rows depend on the kind of conversion, so fields for rows that aren't built stay null: name_
// while updating, and the ticker, exchange, currency and session fields, the volume box and
// ratesNote_ for futures. Code that touches them later has to check first, as refresh() does. With
// no pending conversion the sheet is laid out from a default set-up.
ConvertSheet::ConvertSheet(kit::DataLibraryModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("convert-sheet"));
    const kit::ConversionSetup setup = model_.conversion().value_or(kit::ConversionSetup{});
    const QString kind = setup.futures ? QStringLiteral("Futures Contracts") : QStringLiteral("Per-Symbol Files");
    const QString title = setup.updating
                              ? QStringLiteral("Update \u201C%1\u201D from %2").arg(sheetText(*setup.updating), kind)
                              : QStringLiteral("Import ") + kind;
    setWindowTitle(title);
    setFixedWidth(608);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setFont(Fonts::pageTitle());
    const QString path = sheetText(kit::DataEntryFacts::shortPath(setup.source.string()));
    source_ = new QLabel(this);
    source_->setObjectName(QStringLiteral("source-folder"));
    source_->setFont(Fonts::style(TextStyle::callout));
    secondaryInk(source_);
    source_->setToolTip(path);
    // One line at the sheet's width, a long path cut in its middle.
    const int pathRoom = 608 - 2 * 24;
    // The room comes to 608 - 48 = 560 pixels. It repeats the fixed width and the side margins set
    // above, so a change to either belongs here too. The label's font has to be set before this
    // line, since the cut is measured with it.
    source_->setText(source_->fontMetrics().elidedText(path, Qt::ElideMiddle, pathRoom));
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(heading);
    header->addWidget(source_);
    column->addLayout(header);
    QString explanation =
        setup.futures
            ? QStringLiteral("The folder holds roots.csv (root, name, point_value, tick, roll_days), contracts.csv "
                             "(contract, root, last_trade_date) and a file per contract named after it, such as "
                             "ESZ2024.csv. Each root becomes a chain that holds its nearest contract and rolls to the "
                             "next roll_days sessions before the last trading day.")
            : QStringLiteral("Each .csv or .txt file becomes one security named after the file, such as AAPL.csv. "
                             "Date, open, high, low, close and volume columns are found by name.");
    if (setup.updating) explanation += QStringLiteral(" Quillmar keeps these choices for the next update.");
    auto* explain = new QLabel(explanation, this);
    explain->setWordWrap(true);
    secondaryInk(explain);
    column->addWidget(explain);

    form_ = new QWidget(this);
    auto* form = new QFormLayout(form_);
    // Adds a text row and ties it to one member of the set-up. The store argument is a plain
    // function pointer, so the lambdas passed in can't capture anything; the connection keeps its
    // own copy of the pointer, because this helper is gone once the constructor returns. It
    // listens to textEdited, which Qt sends for typing but not for setText(), so filling a field
    // from code doesn't write to the model.
    auto field = [this, form](const QString& label, const std::string& value, const QString& prompt, const QString& help,
                              void (*store)(kit::ConversionSetup&, const std::string&)) {
        auto* edit = new QLineEdit(sheetText(value), form_);
        edit->setPlaceholderText(prompt);
        edit->setToolTip(help);
        connect(edit, &QLineEdit::textEdited, this, [this, store](const QString& text) {
            write([&](kit::ConversionSetup& s) { store(s, text.toStdString()); });
        });
        form->addRow(label, edit);
        return edit;
    };
    // An update keeps the name it already has, shown in the title, so only a new import asks for
    // one.
    if (!setup.updating)
        name_ = field(QStringLiteral("Name"), setup.name, {}, {}, [](kit::ConversionSetup& s, const std::string& v) { s.name = v; });
    if (!setup.futures) {
        etfs_ = field(QStringLiteral("ETFs"), setup.etfs, QStringLiteral("SPY, QQQ"),
                      QStringLiteral("Tickers to mark as ETFs; the others are stocks"),
                      [](kit::ConversionSetup& s, const std::string& v) { s.etfs = v; });
        neverTraded_ = field(QStringLiteral("Never traded"), setup.neverTraded, QStringLiteral("VIX"),
                             QStringLiteral("Tickers strategies can read but never trade, such as an index like VIX"),
                             [](kit::ConversionSetup& s, const std::string& v) { s.neverTraded = v; });
        coins_ = field(QStringLiteral("Coins"), setup.coins, QStringLiteral("BTC-USD, ETH-USD"),
                       QStringLiteral("Tickers to mark as coins: they trade every day, long only, bought with cash"),
                       [](kit::ConversionSetup& s, const std::string& v) { s.coins = v; });
        dollarVolume_ = new QCheckBox(form_);
        // Set before the connection below, because toggled also fires for changes made from code
        // and would write to the model while the sheet is still being built.
        dollarVolume_->setChecked(setup.dollarVolume);
        dollarVolume_->setToolTip(QStringLiteral("The coins\u2019 files give each day\u2019s volume in dollars, as "
                                                 "Yahoo\u2019s do; Quillmar divides it by the close to count coins"));
        connect(dollarVolume_, &QCheckBox::toggled, this,
                [this](bool on) { write([on](kit::ConversionSetup& s) { s.dollarVolume = on; }); });
        form->addRow(QStringLiteral("Coin volume in dollars"), dollarVolume_);
        forex_ = field(QStringLiteral("Forex pairs"), setup.forex, QStringLiteral("EURUSD, AUDUSD"),
                       QStringLiteral("Tickers of currency pairs, named by their two currencies; files named as Yahoo "
                                      "names pairs, such as EURUSD=X, are pairs without being listed. They trade on "
                                      "exchange FX."),
                       [](kit::ConversionSetup& s, const std::string& v) { s.forex = v; });
        exchange_ = field(QStringLiteral("Exchange"), setup.exchange, QStringLiteral("OTHER"),
                          QStringLiteral("The exchange of every security but the pairs, such as ASX or LSE: each "
                                         "exchange trades on its own days"),
                          [](kit::ConversionSetup& s, const std::string& v) { s.exchange = v; });
        currency_ = field(QStringLiteral("Currency"), setup.currency, QStringLiteral("USD"),
                          QStringLiteral("The currency of every security\u2019s prices but the pairs\u2019, such as AUD"),
                          [](kit::ConversionSetup& s, const std::string& v) { s.currency = v; });
        session_ = field(QStringLiteral("Session hours"), setup.session, QStringLiteral("09:30-16:00"),
                         QStringLiteral("For files with a time of day: bars starting outside these hours, such as "
                                        "extended hours, are left out and counted. Leave it empty to keep every bar."),
                         [](kit::ConversionSetup& s, const std::string& v) { s.session = v; });
    }
    // "Add to": an import folder whose securities the converted ones join.
    {
        const QString help = setup.futures
                                 ? QStringLiteral("An import folder in the Quillmar format, such as stocks you converted: "
                                                  "the chains join its securities, so one strategy can trade both")
                                 : QStringLiteral("An import folder in the Quillmar format, such as US stocks you "
                                                  "converted: these securities join its own, so one strategy can trade both");
        auto* row = new QWidget(form_);
        row->setObjectName(QStringLiteral("add-to"));
        row->setToolTip(help);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        withText_ = new QLabel(row);
        withText_->setMinimumWidth(120);
        // With the Ignored policy a long path can't widen the row or push the buttons out: the
        // label takes the width left over, down to 120 pixels, and refresh() cuts the path to fit.
        withText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        withChoose_ = new QPushButton(row);
        connect(withChoose_, &QPushButton::clicked, this, [this] { chooseWith(); });
        withClear_ = new QPushButton(QStringLiteral("Clear"), row);
        connect(withClear_, &QPushButton::clicked, this,
                [this] { write([](kit::ConversionSetup& s) { s.with.reset(); }); });
        line->addWidget(withText_, 1);
        line->addWidget(withChoose_);
        line->addWidget(withClear_);
        form->addRow(QStringLiteral("Add to"), row);
    }
    dates_ = new QComboBox(form_);
    // The items stand in the order of core::DateOrder's values, because the index is cast to that
    // type and back. The second item, for example, is stored as DateOrder(1), so moving or
    // inserting an item here without changing the enum would store a different order from the one
    // shown.
    dates_->addItems({QStringLiteral("Read from the files"), QStringLiteral("Month first (03/04 is March 4)"),
                      QStringLiteral("Day first (03/04 is April 3)")});
    dates_->setCurrentIndex(int(setup.dateOrder));
    connect(dates_, &QComboBox::currentIndexChanged, this, [this](int i) {
        write([i](kit::ConversionSetup& s) { s.dateOrder = core::DateOrder(i); });
    });
    form->addRow(QStringLiteral("Dates"), dates_);
    column->addWidget(form_);

    problemCallout_ = new Callout(kit::NoticeKind::warning, QString(), QString(), this);
    // The callout is created once with empty text, and refresh() writes each new problem into its
    // label. This relies on a callout built from text having a QLabel as its content.
    problem_ = qobject_cast<QLabel*>(problemCallout_->content());
    problem_->setObjectName(QStringLiteral("code-problem"));
    column->addWidget(problemCallout_);
    // One date such as 25/04 would settle the order, as there is no month 25; 03/04 reads both
    // ways. refresh() shows this callout while the set-up's needsDateOrder is set.
    dateWarning_ = new Callout(kit::NoticeKind::warning, QStringLiteral("Which comes first in these dates?"),
                               QStringLiteral("No day in these files is after the 12th, so a date like 03/04 could be "
                                              "March 4 or April 3. Choose the order under Dates."),
                               this);
    column->addWidget(dateWarning_);
    if (setup.futures) {
        column->addWidget(new Callout(kit::NoticeKind::info, QStringLiteral("How Quillmar keeps futures"),
                                      sheetText(core::ConvertReport::futuresNote()), this));
    } else {
        // One line per caveat, then the note on rates while pairs are listed.
        auto* caveats = new QWidget;
        auto* lines = new QVBoxLayout(caveats);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        // Returns the label so that the last line, the note on rates, can be kept and hidden on
        // its own while the general caveats stay in view.
        auto caveatLine = [&](const std::string& text) {
            auto* line = new QLabel(sheetText(text), caveats);
            line->setWordWrap(true);
            lines->addWidget(line);
            return line;
        };
        for (const auto& c : core::ConvertReport::caveats()) caveatLine(c);
        ratesNote_ = caveatLine(core::ConvertReport::ratesNote());
        ratesNote_->setObjectName(QStringLiteral("rates-note"));
        column->addWidget(new Callout(kit::NoticeKind::info, QStringLiteral("What converted data can\u2019t tell Quillmar"),
                                      caveats, this));
    }

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    auto* cancel = cancel_;
    // Cancel doesn't close the sheet directly. It empties the model's conversion, and the
    // conversionChanged handler below does the closing, so there is one way out whoever ends the
    // conversion.
    connect(cancel, &QPushButton::clicked, this, [this] { model_.setConversion(std::nullopt); });
    convert_ = new QPushButton(setup.updating ? QStringLiteral("Convert and Update") : QStringLiteral("Convert and Import"), this);
    // As the default button it also answers Enter pressed in a text field, but only while
    // refresh() leaves it enabled.
    convert_->setDefault(true);
    connect(convert_, &QPushButton::clicked, this, [this] { model_.convert(); });
    buttons->addWidget(cancel);
    buttons->addWidget(convert_);
    column->addLayout(buttons);

    // The sheet closes with accept() whether the conversion was cancelled or cleared by the model,
    // so the dialog's result doesn't tell the two apart.
    connect(&model_, &kit::DataLibraryModel::conversionChanged, this, [this] {
        if (!model_.conversion()) {
            accept();
            return;
        }
        refresh();
    });
    connect(&model_, &kit::DataLibraryModel::busyChanged, this, [this] { refresh(); });
    refresh();
}

// Takes the folder from the chooser set by setFolderChooser() when there is one, otherwise from a
// modal panel. Dismissing either leaves the set-up as it was, including a folder chosen earlier.
void ConvertSheet::chooseWith() {
    const bool futures = model_.conversion() && model_.conversion()->futures;
    const QString title = futures ? QStringLiteral("Add Futures to an Import Folder") : QStringLiteral("Add to an Import Folder");
    const QString message =
        QStringLiteral("Choose a folder in the Quillmar format, with securities.csv, tickers.csv, bars.csv and "
                       "actions.csv. Quillmar copies it and adds the %1; the folder isn\u2019t changed.")
            .arg(futures ? QStringLiteral("chains") : QStringLiteral("securities"));
    std::optional<std::filesystem::path> chosen;
    if (chooseFolder_) {
        chosen = chooseFolder_(title, message);
    } else {
        QFileDialog panel(this, title, Desktop::panelFolder());
        // The note added below needs Qt's own dialog: a native panel would offer no grid layout to
        // put it in.
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
        panel.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
        panel.setWindowModality(Qt::ApplicationModal);
        if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
            auto* note = new QLabel(message, &panel);
            note->setWordWrap(true);
            // rowCount() is the first row after the dialog's own, and a column span of -1
            // stretches the note to the right edge.
            grid->addWidget(note, grid->rowCount(), 0, 1, -1);
        }
        // exec() runs its own event loop, so the model can change while the panel is open. The
        // choice is therefore applied through write(), which looks at the pending conversion
        // afresh.
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty()) {
            Desktop::notePanelChoice(panel.selectedFiles().front());
            chosen = std::filesystem::path(panel.selectedFiles().front().toStdString());
        }
    }
    if (!chosen) return;
    write([&](kit::ConversionSetup& s) { s.with = *chosen; });
}

// Runs the change at once on a copy and passes the result to setConversion(), so the model gets
// the new set-up whole. Because the change has finished when this returns, callers may capture
// their locals by reference.
void ConvertSheet::write(const std::function<void(kit::ConversionSetup&)>& change) {
    // A sheet that is closing can neither bring back nor alter the set-up.
    if (!model_.conversion()) return;
    auto setup = *model_.conversion();
    change(setup);
    model_.setConversion(std::move(setup));
}

// Brings the widgets in line with the model after a change of the set-up or of the busy state. It
// leaves the text fields alone, so the cursor and selection stay put while the user types.
void ConvertSheet::refresh() {
    if (!model_.conversion()) return;
    const auto& setup = *model_.conversion();
    const bool busy = model_.busy().has_value();
    form_->setEnabled(!busy);
    // The choice matters only when at least one coin is listed; the tick itself is kept while the
    // box is disabled. Enabling it here has no effect while the form around it is disabled.
    if (dollarVolume_) dollarVolume_->setEnabled(!kit::ConversionSetup::tickers(setup.coins).empty());
    // Setting the index fires the picker's handler, which writes to the model and can lead back
    // here. The comparison ends that round, as the index then already matches.
    if (dates_->currentIndex() != int(setup.dateOrder)) dates_->setCurrentIndex(int(setup.dateOrder));
    const auto problem = setup.codeProblem();
    problem_->setText(problem ? sheetText(*problem) : QString());
    problemCallout_->setVisible(problem.has_value());
    // A field holding only spaces counts as no pairs.
    if (ratesNote_) ratesNote_->setVisible(!QString::fromStdString(setup.forex).trimmed().isEmpty());
    // The whole sheet waits while the conversion runs.
    cancel_->setEnabled(!busy);
    dateWarning_->setVisible(setup.needsDateOrder);
    if (setup.with) {
        const QString path = sheetText(kit::DataEntryFacts::shortPath(setup.with->string()));
        // The floor of 120 is the label's minimum width, for a label that hasn't been laid out and
        // reports less: a width of 100 gives 120, while 300 stays 300.
        withText_->setText(withText_->fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(120, withText_->width())));
        withText_->setToolTip(path);
        // Brings back the normal ink after a turn in which no folder was chosen and the text was
        // faded.
        withText_->setPalette(palette());
    } else {
        withText_->setText(setup.futures ? QStringLiteral("Nothing: futures only") : QStringLiteral("Nothing: these files only"));
        withText_->setToolTip(QString());
        // From the sheet's own palette: the label's already holds the faded colour of the last turn.
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Palette::secondary(palette()));
        withText_->setPalette(p);
    }
    withChoose_->setText(setup.with ? QStringLiteral("Change\u2026") : QStringLiteral("Choose\u2026"));
    withClear_->setVisible(setup.with.has_value());
    convert_->setEnabled(!busy && setup.canConvert());
    // Comes last, because the callouts shown and the texts set above decide how tall the sheet
    // must be.
    fitHeight();
}

// Measures again on showing, since applying the style can change the text sizes that the
// constructor's refresh() measured with.
void ConvertSheet::showEvent(QShowEvent* event) {
    fitHeight();
    QDialog::showEvent(event);
}

// Asks the layout for its height at the current width, with wrapped text and margins counted. The
// height is fixed, so the user can't drag the sheet taller, and each refresh() has to set it anew.
void ConvertSheet::fitHeight() {
    if (QLayout* column = layout()) setFixedHeight(column->totalHeightForWidth(width()));
}

}  // namespace qm::app
