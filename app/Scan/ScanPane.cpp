/*
 * Turns signals from a shared scan state and five project models into scans to send and a page to
 * show. The pane keeps no rows itself: each relevant change ends in refresh(), which rebuilds the
 * notices and picks one of four stacked pages from the state as it then stands. The days and Every
 * Member setting last asked for are remembered, and queryChanged() compares them with the state to
 * decide whether a new scan is due. The inspector's row section listens to the same state, so a
 * row picked in the table reaches it without the two widgets knowing each other.
 */
#include "app/Scan/ScanPane.h"

#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLockbox.h"

#include <QPainter>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Scan/ScanControls.h"
#include "app/Scan/ScanTableView.h"
#include "kit/Model/LockboxStatus.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/UnsavedEdits.h"
#include "kit/Results/ScanFormat.h"

namespace qm::app {

namespace {

// The pane's ground at half strength, over the rows of an earlier scan; clicks go through to them.
class RowsVeil : public QWidget {
public:
    explicit RowsVeil(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Read from the palette at each paint, so the veil follows a change of colours.
        QColor ground = palette().color(QPalette::Window);
        ground.setAlphaF(0.5f);
        p.fillRect(rect(), ground);
    }
};

}  // namespace

// The state is looked up with the member script_, since the parameter has been moved from by then.
// This relies on script_ and models_ being declared before state_ in the class.
ScanPane::ScanPane(kit::ScriptFile script, ScanPaneModels models, QWidget* parent)
    : QWidget(parent), script_(std::move(script)), models_(models), state_(models.scans.scanState(script_)) {
    // Starting from the state's own values keeps the first unrelated change from passing for a new
    // query; the first scan is sent at the end of this constructor instead.
    lastDays_ = state_->days();
    lastEvery_ = state_->every();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    controls_ = new ScanControls(script_, state_, models_.scans, models_.data);
    column->addWidget(controls_);
    notices_ = new QWidget;
    noticeRows_ = new QVBoxLayout(notices_);
    noticeRows_->setContentsMargins(0, 0, 0, 0);
    noticeRows_->setSpacing(0);
    column->addWidget(notices_);

    auto* area = new QWidget;
    content_ = new QStackedLayout(area);
    column->addWidget(area, 1);

    table_ = new ScanTableView(state_);
    content_->addWidget(table_);
    // While the next scan runs the rows stay, at half strength: a veil of the pane's ground at half
    // its strength lies over them. (An opacity effect on the table would leave its earlier rows on
    // screen under the new ones once a notice moves it.)
    veil_ = new RowsVeil(table_);
    veil_->hide();
    // The veil is in no layout, so it follows the table's size only through this filter.
    table_->installEventFilter(this);

    placeholder_ = new QWidget;
    auto* ph = new QVBoxLayout(placeholder_);
    ph->addStretch();
    placeholderIcon_ = new QLabel;
    placeholderIcon_->setAlignment(Qt::AlignCenter);
    placeholderTitle_ = new QLabel;
    placeholderTitle_->setAlignment(Qt::AlignCenter);
    placeholderTitle_->setFont(Fonts::style(TextStyle::title3));
    placeholderText_ = new QLabel;
    placeholderText_->setAlignment(Qt::AlignCenter);
    placeholderText_->setWordWrap(true);
    placeholderText_->setStyleSheet(QStringLiteral("color: %1").arg(Palette::secondary(palette()).name()));
    for (auto* l : {placeholderIcon_, placeholderTitle_, placeholderText_}) ph->addWidget(l);
    ph->addStretch();
    content_->addWidget(placeholder_);

    scanning_ = new QWidget;
    auto* sc = new QVBoxLayout(scanning_);
    sc->addStretch();
    auto* bar = new QProgressBar;
    // An empty range makes Qt show a busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    sc->addWidget(bar, 0, Qt::AlignHCenter);
    auto* label = new QLabel("Scanning…");
    label->setAlignment(Qt::AlignCenter);
    sc->addWidget(label);
    sc->addStretch();
    content_->addWidget(scanning_);
    // Shown when there are no rows and nothing to say in their place, as after a failure that the
    // notice above already tells.
    blank_ = new QWidget;
    content_->addWidget(blank_);

    connect(state_.get(), &kit::ScanState::changed, this, [this](const QString& member) {
        // The scan just sent answers the days asked now.
        if (member == QStringLiteral("running") && state_->running()) {
            // This also covers scans that queryChanged() did not send. The queryChanged() call
            // just below then finds nothing new and returns, so one request is not scanned twice.
            lastDays_ = state_->days();
            lastEvery_ = state_->every();
        }
        // A scan that ended (its answer still being recorded) leaves the next one for later.
        if (member == QStringLiteral("running") && !state_->running())
            QMetaObject::invokeMethod(this, &ScanPane::queryChanged, Qt::QueuedConnection);
        else
            queryChanged();
        refresh();
    });
    auto projectChanged = [this](const QString& member) {
        if (member == "openData" || member == "dataProblem" || member == "lockboxLog" || member == "file" ||
            member == "unsavedText" || member == "checks")
            refresh();
        // Queued, so that the scan starts from the event loop and not in the middle of the data's
        // own change signal.
        if (member == "openData") QMetaObject::invokeMethod(this, &ScanPane::scanIfEmpty, Qt::QueuedConnection);
    };
    connect(&models_.data, &kit::ProjectData::changed, this, projectChanged);
    connect(&models_.lockbox, &kit::ProjectLockbox::changed, this, projectChanged);
    connect(&models_.contents, &kit::ProjectContents::changed, this, projectChanged);
    connect(&models_.unsaved, &kit::UnsavedEdits::changed, this, projectChanged);
    connect(&models_.scriptChecks, &kit::ProjectScriptChecks::changed, this, projectChanged);
    refresh();

    // The first look at a script without a result scans it, once its check is known.
    QPointer<ScanPane> self(this);
    auto checked = models_.scriptChecks.ensureCheck(script_);
    // Taking the future rather than its value lets this run even when the check ended in an
    // exception. A result or a running scan found by then is left alone.
    checked.then(this, [self](QFuture<void>) {
        if (!self) return;
        if (!self->state_->result() && !self->state_->running() && self->models_.scans.canScan())
            self->models_.scans.scanSelectedScript();
    });
}

// True only while the veil is really on screen, so it is false when another page is up or the pane
// itself is hidden.
bool ScanPane::rowsDimmed() const { return veil_->isVisible(); }

// The table already has its new size when the resize event arrives. The event is passed on, so the
// table still handles it.
bool ScanPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::Resize) veil_->setGeometry(table_->rect());
    return QWidget::eventFilter(watched, event);
}

bool ScanPane::showsItsScript() const {
    const auto selected = models_.selection.selectedScript();
    return selected && selected->relativePath == script_.relativePath && models_.scans.showsScan();
}

// The early returns leave the remembered days untouched, so a difference is not lost. If Mar 6 is
// picked while Mar 5 is being scanned, lastDays_ stays at Mar 5, and the call queued at the scan's
// end sees the difference and scans Mar 6. Going back to Mar 5 before then sends nothing.
void ScanPane::queryChanged() {
    const auto days = state_->days();
    const bool every = state_->every();
    if (days == lastDays_ && every == lastEvery_) return;
    // Asked while a scan runs: once it ends, the days asked last are scanned.
    if (state_->running()) return;
    if (!showsItsScript()) return;
    // Recorded before canScan() is asked, so a query that can't be scanned now is not tried again
    // at each later change.
    lastDays_ = days;
    lastEvery_ = every;
    if (models_.scans.canScan()) models_.scans.scanSelectedScript();
}

void ScanPane::scanIfEmpty() {
    // A failure counts as an answer here, so new data does not by itself repeat a scan that
    // failed.
    if (state_->result() || state_->running() || state_->failure() || !showsItsScript()) return;
    if (models_.scans.canScan()) models_.scans.scanSelectedScript();
}

void ScanPane::setDataBehindBar(QWidget* bar) {
    delete dataBehindBar_;
    dataBehindBar_ = bar;
    // Index 1 lies between the controls and the notices. Inserting the bar makes it the pane's
    // child; a null bar only removes the earlier one.
    if (bar) static_cast<QVBoxLayout*>(layout())->insertWidget(1, bar);
}

std::string ScanPane::emptyText(const core::ScanResult& result) {
    const std::string span = result.days == 1 ? "on " + kit::ScanFormat::moment(result.from)
                                              : "from " + kit::ScanFormat::moment(result.from) + " to " +
                                                    kit::ScanFormat::moment(result.to);
    if (result.kind == core::ScriptKind::scan) return "No member of its universe passes its filter " + span + ".";
    return "No security could have been entered " + span + ".";
}

std::vector<std::string> ScanPane::noticeTexts() const {
    std::vector<std::string> out;
    // The failure has to stay first: refresh() gives the error look to the text at index 0
    // whenever there is a failure.
    if (state_->failure()) out.push_back(*state_->failure());
    const auto status = kit::LockboxStatus::of(models_.contents.file().lockbox, models_.lockbox.lockboxLog());
    const auto& open = models_.data.openData();
    if (status && status->state == core::LockboxState::sealed && open && open->lastDate) {
        out.push_back("The lockbox is sealed, so scans end on " + kit::ScanFormat::moment(core::Moment{*open->lastDate, std::nullopt}) +
                      ", before the days it keeps back.");
    }
    // Left out during a scan, when the rows are about to be replaced anyway.
    if (state_->source() && !state_->running()) {
        try {
            if (models_.unsaved.source(script_) != *state_->source())
                out.push_back(script_.name() + " has changed since these rows were listed. Scan it again (Ctrl+R).");
        } catch (const std::exception&) {
            // A script that can't be read can't be compared.
        }
    }
    return out;
}

// An empty title has three causes: rows to show, a scan running without a table, or a failure.
// refresh() tells them apart. An empty table is tested before the running scan, so its "Nothing
// Passes" or "No Candidates" stays up while the next scan runs.
std::pair<QString, QString> ScanPane::placeholder() const {
    const auto& table = state_->table();
    const auto& result = state_->result();
    if (table && result) {
        if (!table->empty()) return {};
        return {result->kind == core::ScriptKind::scan ? "Nothing Passes" : "No Candidates",
                QString::fromStdString(emptyText(*result))};
    }
    if (state_->running()) return {};
    if (!models_.data.openData())
        return {"No Data Open", QString::fromStdString(
                                    models_.data.dataProblem().value_or("Waiting for the project’s data…"))};
    if (state_->failure()) return {};
    return {"Not Scanned Yet", QString::fromStdString("Scan " + script_.name() + " (Ctrl+R), and what it lists shows here.")};
}

void ScanPane::refresh() {
    // Notices.
    while (auto* item = noticeRows_->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted.
        delete item->widget();
        delete item;
    }
    const auto texts = noticeTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
        const bool isFailure = i == 0 && state_->failure();
        noticeRows_->addWidget(new NoticeBar(isFailure ? kit::NoticeKind::error : kit::NoticeKind::info,
                                             QString::fromStdString(texts[i])));
    }
    notices_->setVisible(!texts.empty());

    // Content.
    const auto& table = state_->table();
    const auto& result = state_->result();
    if (table && result && !table->empty()) {
        // With a single day the table leaves out its date column.
        table_->refresh(result->days == 1);
        veil_->setGeometry(table_->rect());
        veil_->setVisible(state_->running());
        // The veil is a child of the table, like the viewport that draws the rows, and has to lie
        // above it.
        veil_->raise();
        content_->setCurrentWidget(table_);
        return;
    }
    const auto [title, text] = placeholder();
    if (title.isEmpty()) {
        content_->setCurrentWidget(state_->running() ? scanning_ : blank_);
        return;
    }
    // The symbol is chosen by the title's exact text, so a new wording in placeholder() has to be
    // made here too.
    const QString symbol = title == "No Data Open" ? "cylinder.split.1x2" : "line.3.horizontal.decrease";
    placeholderIcon_->setPixmap(Symbols::pixmap(symbol, Palette::tertiary(palette()), 40, devicePixelRatioF()));
    placeholderTitle_->setText(title);
    placeholderText_->setText(text);
    content_->setCurrentWidget(placeholder_);
}

ScanRowSection::ScanRowSection(std::shared_ptr<kit::ScanState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    connect(state_.get(), &kit::ScanState::changed, this, [this](const QString& member) {
        if (member == "selectedRow" || member == "table") refresh();
    });
    refresh();
}

void ScanRowSection::refresh() {
    while (auto* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto selected = state_->selected();
    auto* section = new InspectorSection("Selected Row", selected ? QString() : "Select a row of the scan to see each of its values.");
    if (selected) {
        // A selected row is taken to imply a table, and its cells are matched to that table's
        // columns by index.
        const kit::ScanTable& table = *state_->table();
        const auto& columns = table.columns;
        // Digits are worked out once per table, not at each selection. The weak pointer doesn't
        // keep a replaced table alive, and once that table is freed it yields null, so a new table
        // at the same address is not mistaken for the old one.
        if (digitsOf_.lock().get() != &table) {
            digits_.clear();
            for (size_t i = 0; i < columns.size(); ++i) digits_.push_back(kit::ScanFormat::digits(table, i));
            digitsOf_ = state_->sharedTable();
        }
        // Goes through the table's full column list, so the id and date columns that the table
        // view may leave out appear here.
        for (size_t i = 0; i < columns.size(); ++i) {
            auto* value = new QLabel(
                QString::fromStdString(kit::ScanFormat::cell(selected->cells[i], columns[i], QLocale(), digits_[i])));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // A long name takes a second line in a narrow inspector rather than run past its edge.
            value->setWordWrap(true);
            section->addRow(QString::fromStdString(kit::ScanFormat::title(columns[i])), value);
        }
    }
    rows_->addWidget(section);
}

}  // namespace qm::app
