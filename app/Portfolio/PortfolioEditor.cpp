/*
 * Builds the page on which a portfolio is edited, from the spec that contents_ holds for its file.
 * The small widgets for weight, parameters and rebalancing keep the values they were built with
 * and report a new one through a callback; the editor's callbacks pass it to change, which edits a
 * copy of the stored spec, saves it and schedules a rebuild. A rebuild throws the form away and
 * makes a new one, so the widget pointers hold only until the next one, while selection_, failure_
 * and checked_ carry over. Open popover, scroll place and keyboard focus are noted before the old
 * form goes and restored in the new one.
 */
#include "app/Portfolio/PortfolioEditor.h"

#include <QApplication>
#include <algorithm>
#include <memory>
#include <QScrollBar>
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Design/TableStyle.h"
#include "app/Design/TextLabel.h"
#include "app/Design/Callout.h"
#include "app/Design/ChoiceButtons.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "kit/Design/Format.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectPortfolios.h"
#include "kit/Model/ProjectRenames.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Run/ParamSheet.h"

namespace qm::app {

namespace {

using kit::PortfolioEdits;

// The strategy table as assistive technology reads it: a table whose children are the controls
// of its rows, row by row in reading order (script, weight and its steps, parameters, remove),
// where an item view would give only its cells' texts and leave the controls in them out.
// The cell that centres the script picker in its row; the picker is the control read.
const QString pickerCell = QStringLiteral("scriptPickerCell");

// Gives the widget that stands for a table cell: the combo box inside a picker cell, or the cell's
// own widget in the other columns. Both the accessible reading and scriptPicker go through here,
// so a new wrapped cell would have to be unwrapped here too.
QWidget* control(QWidget* cell) {
    if (cell->objectName() == pickerCell)
        if (auto* picker = cell->findChild<QComboBox*>(QString(), Qt::FindDirectChildrenOnly)) return picker;
    return cell;
}

// Holds no list of its own: each query walks the table's cells afresh, so the answers follow the
// cells the table has at that moment. child and indexOfChild agree on positions because both count
// along controls().
class StrategyRowsInterface : public QAccessibleWidget {
public:
    explicit StrategyRowsInterface(QTableWidget* table) : QAccessibleWidget(table, QAccessible::Table) {}

    int childCount() const override { return int(controls().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto all = controls();
        // An index outside the list gives null, so a caller may pass one that has gone stale.
        return index >= 0 && index < int(all.size()) ? QAccessible::queryAccessibleInterface(all[size_t(index)]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto all = controls();
        // A null child ends the loop before its first turn and gives -1, the same answer as for an
        // object that isn't in the table.
        for (size_t i = 0; child && i < all.size(); ++i)
            if (all[i] == child->object()) return int(i);
        return -1;
    }
    // The point comes in screen coordinates, so each control's rectangle is moved to the screen
    // before the test. Hidden controls are passed over.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* w : controls())
            if (w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(w);
        return nullptr;
    }

private:
    // Goes row by row, then by column. Column 0 holds an item and no widget, so a full row adds
    // four entries: picker, weight, parameters, remove. The second row thus starts at index 4, and
    // its weight is at 5.
    std::vector<QWidget*> controls() const {
        auto* table = static_cast<QTableWidget*>(widget());
        std::vector<QWidget*> out;
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                if (QWidget* w = table->cellWidget(r, c)) out.push_back(control(w));
        return out;
    }
};

// Puts the strategy table's own reading in place of the item view's.
void readRowsAsControls(QTableWidget* table) {
    // Qt keeps one interface for an object and hands the same one out again. The standard one,
    // which this query makes if there is none yet, has to go first, so that later queries find the
    // one registered below.
    if (QAccessibleInterface* now = QAccessible::queryAccessibleInterface(table))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(now));
    QAccessible::registerAccessibleInterface(new StrategyRowsInterface(table));
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLabel* portfolioLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent = nullptr) {
    return textLabel(text, style, secondary, false, parent);
}

// The accessible name does a second job: focusKey uses it to find the field again after a rebuild,
// so fields of one form need different names.
QLineEdit* numberField(const QString& accessibleName, const QString& text, QWidget* parent = nullptr) {
    auto* f = new QLineEdit(text, parent);
    f->setAccessibleName(accessibleName);
    f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    f->setFixedWidth(64);
    return f;
}

// The text is a bare sign that repeats in each row, so buildTable gives the weight steps
// accessible names of their own; by the sign alone, focusKey could not tell one row's step from
// another's.
QToolButton* stepButton(const QString& text, const QString& help, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(help);
    b->setAutoRaise(true);
    b->setFixedWidth(20);
    return b;
}

// The caption of a parameter row: its range and step, and the default when the value differs.
QString paramCaption(const kit::ParamSheet::Row& row) {
    // For a range of 5 to 50 with step 5, a value of 20 and a default of 10, this reads "5 to 50,
    // step 5 · default 10". With a step of zero that part is left out, and with the value at 10 so
    // is the default.
    QString text = qs(kit::Format::paramValue(row.info.lo)) + QStringLiteral(" to ") +
                   qs(kit::Format::paramValue(row.info.hi));
    if (row.info.step > 0) text += QStringLiteral(", step ") + qs(kit::Format::paramValue(row.info.step));
    if (row.value != row.info.defaultValue)
        text += QStringLiteral(" \u00b7 default ") + qs(kit::Format::paramValue(row.info.defaultValue));
    return text;
}

// An inspector row whose label keeps the height its offset needs beside a control.
InspectorRow* editorRow(const QString& label, QWidget* content, QWidget* parent) {
    auto* row = new InspectorRow(label, content, parent);
    // The style has to be applied before the size hint is read, or the minimum height would be
    // measured with a font the label doesn't end up with.
    row->ensurePolished();
    row->label()->setMinimumHeight(row->label()->sizeHint().height() + 4);
    return row;
}

}  // namespace

// ---- Weight ----

WeightField::WeightField(int64_t weight, std::function<void(int64_t)> commit, QWidget* parent)
    : QWidget(parent), weight_(weight), commit_(std::move(commit)) {
    // The methods here leave weight_ at the saved value the field was built with. A weight handed
    // to commit_ comes back as a new WeightField when the editor rebuilds its rows.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    field_ = numberField(QStringLiteral("Weight"), qs(PortfolioEdits::fieldText(weight)), this);
    row->addWidget(field_);
    percent_ = portfolioLabel(QStringLiteral("%"), TextStyle::callout, true, this);
    row->addWidget(percent_);
    down_ = stepButton(QStringLiteral("\u2212"), QStringLiteral("5% more or less"), this);
    up_ = stepButton(QStringLiteral("+"), QStringLiteral("5% more or less"), this);
    row->addWidget(down_);
    row->addWidget(up_);
    row->addStretch(1);
    // editingFinished comes on Return and also when the focus leaves, so merely tabbing through
    // the field ends in commitText, which has to tell an edit from no edit.
    connect(field_, &QLineEdit::editingFinished, this, [this] { commitText(); });
    // Steps start from weight_, not from the text standing in the field.
    connect(up_, &QToolButton::clicked, this, [this] { commit_(PortfolioEdits::steppedWeight(weight_, true)); });
    connect(down_, &QToolButton::clicked, this, [this] { commit_(PortfolioEdits::steppedWeight(weight_, false)); });
}

// Text that doesn't read as a weight is dropped and the saved weight put back; only a readable
// weight that differs from the saved one is committed.
void WeightField::commitText() {
    auto typed = PortfolioEdits::weight(field_->text().toStdString());
    if (!typed) {
        field_->setText(qs(PortfolioEdits::fieldText(weight_)));
        return;
    }
    // The text is written again even though the weight is the same, so another spelling of it
    // returns to the form fieldText gives. Leaving without a commit spares a save and a rebuild.
    if (*typed == weight_) {
        field_->setText(qs(PortfolioEdits::fieldText(weight_)));
        return;
    }
    commit_(*typed);
}

// Called by buildTable for each row, once when the rows are made and again whenever the selection
// changes. The palette passed in is the table's, since the highlight behind the sign is drawn by
// the table.
void WeightField::setOnSelection(bool selected, const QPalette& palette) {
    // Starting from the label's own palette keeps its other colours; only the two text roles
    // change.
    QPalette p = percent_->palette();
    const QColor ink = selected ? palette.color(QPalette::HighlightedText) : Palette::secondary(palette);
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Text, ink);  // the role it draws with on the page
    percent_->setPalette(p);
}

// ---- Parameters ----

ParamsCell::ParamsCell(const core::PortfolioSpec::Strategy& strategy, const kit::PortfolioReadiness::Leg& leg,
                       std::function<void(const std::string&, double)> set, QWidget* parent)
    : QWidget(parent), strategy_(strategy), leg_(leg), set_(std::move(set)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    // Three cases count as having no parameters: the script has no check result yet, the check
    // gives no parameter list, or the list is empty. The row then shows "No params" and gets no
    // Edit button, which the other methods test for through edit_.
    const bool none = !leg_.check || !leg_.check->params || leg_.check->params->empty();
    QString text = none ? QStringLiteral("No params")
                        : qs(PortfolioEdits::paramsSummary(*leg_.check->params, strategy_.params));
    summary_ = portfolioLabel(text, TextStyle::callout, true, this);
    summary_->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    // A minimum of zero and the Ignored policy let the summary become narrower than its text
    // instead of forcing the column wider. The tooltip keeps the whole text readable when it is
    // cut.
    summary_->setMinimumWidth(0);
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summary_->setToolTip(text);
    row->addWidget(summary_, 1);
    if (none) return;
    edit_ = new QToolButton(this);
    edit_->setText(QStringLiteral("Edit\u2026"));
    edit_->setAutoRaise(true);
    QPalette p = edit_->palette();
    p.setColor(QPalette::ButtonText, Palette::accent(p));
    edit_->setPalette(p);
    row->addWidget(edit_);
    connect(edit_, &QToolButton::clicked, this, [this] { openPopover(); });
}

// focus is the place of a field among the popover's line edits, counted from 0, as focusedField
// gives it. A negative or too large one leaves the focus alone, so a parameter list that has
// become shorter does no harm.
void ParamsCell::openPopover(int focus) {
    if (!edit_) return;
    QFrame* pop = makePopover();
    // The size has to be settled before the move, which uses the popover's width to line its right
    // edge up with the button's. With a button 50 wide and the popover 300 wide, it starts 250 to
    // the left of the button, just below it.
    pop->adjustSize();
    pop->move(edit_->mapToGlobal(QPoint(edit_->width() - pop->width(), edit_->height())));
    pop->show();
    popover_ = pop;
    const auto fields = pop->findChildren<QLineEdit*>();
    if (focus >= 0 && focus < int(fields.size())) fields[focus]->setFocus(Qt::TabFocusReason);
}

// Counts the fields in the same findChildren order as openPopover, so rebuild can hand the number
// from the old popover to the new one. The answer is -1 when the popover is closed or when
// something other than a field, such as a step button, has the focus.
int ParamsCell::focusedField() const {
    if (!popoverOpen()) return -1;
    const auto fields = popover_->findChildren<QLineEdit*>();
    for (int i = 0; i < int(fields.size()); ++i)
        if (fields[i]->hasFocus()) return i;
    return -1;
}

void ParamsCell::setOnSelection(bool selected, const QPalette& palette) {
    const QColor ink = palette.color(QPalette::HighlightedText);
    QPalette p = summary_->palette();
    p.setColor(QPalette::WindowText, selected ? ink : Palette::secondary(palette));
    p.setColor(QPalette::Text, selected ? ink : Palette::secondary(palette));  // the role it draws with on the page
    summary_->setPalette(p);
    // A row without parameters has only the summary to colour.
    if (!edit_) return;
    p = edit_->palette();
    p.setColor(QPalette::ButtonText, selected ? ink : Palette::accent(palette));
    edit_->setPalette(p);
}

bool ParamsCell::popoverOpen() const { return popover_ && popover_->isVisible(); }

// Closing also deletes the frame, by the attribute makePopover sets.
void ParamsCell::closePopover() {
    if (popover_) popover_->close();
}

// Makes one block for each parameter the script declares: name, field and steps on a line, the
// caption under it, and a warning where the saved value was not taken. The caller places and shows
// the frame.
QFrame* ParamsCell::makePopover() {
    auto* pop = new QFrame(this, Qt::Popup);
    // The popover goes when it closes, whether by closePopover or by a click outside it, so each
    // opening builds a new one from strategy_ and leg_.
    pop->setAttribute(Qt::WA_DeleteOnClose);
    pop->setFrameShape(QFrame::StyledPanel);
    pop->setFixedWidth(300);
    inspectorStyle(pop);
    auto* stack = new QVBoxLayout(pop);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);
    // Without a parameter list the frame comes back empty; the Edit button that leads here isn't
    // made in that case.
    if (!leg_.check || !leg_.check->params) return pop;
    // The sheet joins the declared parameters with the values saved for this strategy. Each of its
    // rows has the value in force and, where a saved one was refused, that one as well.
    kit::ParamSheet sheet(*leg_.check->params, strategy_.params);
    for (const auto& row : sheet.rows) {
        auto* line = new QWidget(pop);
        auto* grid = new QVBoxLayout(line);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(2);
        auto* top = new QHBoxLayout;
        top->setSpacing(4);
        auto* name = portfolioLabel(qs(row.info.name), TextStyle::callout, false, line);
        auto* field = numberField(qs(row.info.name), qs(kit::Format::paramValue(row.value)), line);
        field->setFixedWidth(80);
        auto* down = stepButton(QStringLiteral("\u2212"), QStringLiteral("One step less"), line);
        auto* up = stepButton(QStringLiteral("+"), QStringLiteral("One step more"), line);
        // As a spin box's arrows, the steps take clicks and leave Tab to go from field to field.
        down->setFocusPolicy(Qt::ClickFocus);
        up->setFocusPolicy(Qt::ClickFocus);
        top->addWidget(name, 1);
        top->addWidget(field);
        top->addWidget(down);
        top->addWidget(up);
        grid->addLayout(top);
        grid->addWidget(portfolioLabel(paramCaption(row), TextStyle::caption, true, line));
        // row.rejected is the saved number, while row.value is the one a run uses. The field above
        // shows row.value, so without this line the saved number would be replaced unseen at the
        // next edit.
        if (row.rejected) {
            auto* warn = portfolioLabel(QStringLiteral("The saved ") + qs(kit::Format::paramValue(*row.rejected)) +
                                            QStringLiteral(" is outside this range, so it runs at ") +
                                            qs(kit::Format::paramValue(row.value)) + QStringLiteral("."),
                                        TextStyle::caption, false, line);
            QPalette p = warn->palette();
            p.setColor(QPalette::WindowText, Palette::warningInk(p));
            warn->setPalette(p);
            warn->setWordWrap(true);
            grid->addWidget(warn);
        }
        stack->addWidget(line);
        // Copied out of the row because the handlers below run long after the sheet, a local of
        // this method, is gone.
        const core::ParamInfo info = row.info;
        const double value = row.value;
        // The field and both steps share this one current value, as strategy_ keeps the old one.
        // Starting at 10 with a step of 5, two clicks on + before the rows are rebuilt give 15 and
        // then 20, not 15 twice.
        auto shown = std::make_shared<double>(value);
        // With line as the context object the connection ends when the popover is deleted. The
        // cell is the popover's parent, so it is still there whenever a handler runs.
        connect(field, &QLineEdit::editingFinished, line, [this, info, field, shown] {
            auto typed = PortfolioEdits::number(field->text().toStdString());
            if (!typed) {
                // Unreadable text gives way to the last value this popover held, and nothing is
                // saved.
                field->setText(qs(kit::Format::paramValue(*shown)));
                return;
            }
            *shown = kit::ParamRules::coerced(info, *typed);
            // The coerced value is shown before it is saved, so the field and the spec agree even
            // where the typed number had to be changed to fit the parameter.
            field->setText(qs(kit::Format::paramValue(*shown)));
            set_(info.name, *shown);
        });
        // Both buttons get a copy of this lambda, and the copies point to the same shown value, so
        // steps up and down and typed numbers build on one another.
        auto stepBy = [this, info, field, shown](int64_t n) {
            *shown = kit::ParamRules::stepped(info, *shown, n);
            field->setText(qs(kit::Format::paramValue(*shown)));
            set_(info.name, *shown);
        };
        connect(up, &QToolButton::clicked, line, [stepBy] { stepBy(1); });
        connect(down, &QToolButton::clicked, line, [stepBy] { stepBy(-1); });
    }
    return pop;
}

// ---- Rebalance ----

SleeveRebalanceSection::SleeveRebalanceSection(std::optional<Rebalance> rebalance,
                                               std::function<void(std::optional<Rebalance>)> commit, QWidget* parent)
    : QWidget(parent), rebalance_(rebalance), commit_(std::move(commit)) {
    // An empty rebalance_ stands for Never: the section is then only the picker and the
    // explanation. Otherwise band and sell rows are added, and a days row if the period counts
    // days. Each edit commits a whole new Rebalance rather than changing rebalance_, and the
    // editor's rebuild brings the rows that suit it.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(portfolioLabel(QStringLiteral("Rebalance between sleeves"), TextStyle::headline, false, this));

    picker_ = new QComboBox(this);
    picker_->setAccessibleName(QStringLiteral("Rebalance"));
    // The order has to match PortfolioEdits::Choice, because the index is cast to and from it
    // below. An item moved or put in between would show one period and save another.
    for (const char* item : {"Never", "Weekly", "Monthly", "Quarterly", "Every N Days"})
        picker_->addItem(QString::fromUtf8(item));
    picker_->setCurrentIndex(int(PortfolioEdits::choice(rebalance_)));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* pickerBox = new QWidget(this);
    auto* pickerRow = new QHBoxLayout(pickerBox);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->addWidget(picker_);
    pickerRow->addStretch(1);
    stack->addWidget(editorRow(QStringLiteral("Rebalance"), pickerBox, this));
    // activated comes only from the person's choice, not from the setCurrentIndex above, so
    // building the section commits nothing.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        commit_(PortfolioEdits::rebalance(PortfolioEdits::Choice(index), rebalance_));
    });

    // Sets a field and the unit after it side by side; the stretch keeps both at the left. Adding
    // the field to this layout also moves it under the new box.
    auto fieldRow = [this](QLineEdit* field, const QString& after) {
        auto* box = new QWidget(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(field);
        row->addWidget(portfolioLabel(after, TextStyle::callout, true, box));
        row->addStretch(1);
        return box;
    };
    // The handlers in this block read *rebalance_ without a test. They may, because their controls
    // are made only when it holds a value and nothing in this section empties it later.
    if (rebalance_) {
        // Weekly, monthly and quarterly periods get the band and sell rows but no number of days.
        if (rebalance_->every.kind == core::RebalancePeriod::Kind::days) {
            days_ = numberField(QStringLiteral("Days"), QLocale().toString(qlonglong(rebalance_->every.count)), this);
            stack->addWidget(editorRow(QStringLiteral("Every"), fieldRow(days_, QStringLiteral("trading days")), this));
            connect(days_, &QLineEdit::editingFinished, this, [this] {
                auto next = PortfolioEdits::withDays(*rebalance_, days_->text().toStdString());
                // An empty answer means the text gave no usable number of days, so the field goes
                // back to the count in force.
                if (!next) {
                    days_->setText(QLocale().toString(qlonglong(rebalance_->every.count)));
                    return;
                }
                // The field also reports when the focus merely leaves it, so an unchanged count
                // must not cause a save.
                if (*next != *rebalance_) commit_(next);
            });
        }
        band_ = numberField(QStringLiteral("Band"), qs(PortfolioEdits::fieldText(rebalance_->band)), this);
        auto* bandRow = editorRow(QStringLiteral("Band"), fieldRow(band_, QStringLiteral("%")), this);
        bandRow->setToolTip(QStringLiteral("A sleeve within this share of its target takes no part"));
        stack->addWidget(bandRow);
        connect(band_, &QLineEdit::editingFinished, this, [this] {
            // Works as the days field does: withBand returns the whole setting with the new band,
            // or nothing for text it can't use, which restores the old band.
            auto next = PortfolioEdits::withBand(*rebalance_, band_->text().toStdString());
            if (!next) {
                band_->setText(qs(PortfolioEdits::fieldText(rebalance_->band)));
                return;
            }
            if (*next != *rebalance_) commit_(next);
        });
        sell_ = new QCheckBox(QStringLiteral("Sell to rebalance"), this);
        sell_->setChecked(rebalance_->sell);
        auto* sellRow = new InspectorRow(QString(), sell_, this);
        sellRow->setToolTip(
            QStringLiteral("A sleeve without enough cash to give sells part of each of its longs, in proportion"));
        stack->addWidget(sellRow);
        // Connected after setChecked, so setting the box to the saved state isn't taken for an
        // edit. toggled reports only real changes, which is why no comparison is needed here as in
        // the fields above.
        connect(sell_, &QCheckBox::toggled, this, [this](bool on) {
            Rebalance next = *rebalance_;
            next.sell = on;
            commit_(next);
        });
    }
    explanation_ = portfolioLabel(qs(PortfolioEdits::rebalanceExplanation(rebalance_)), TextStyle::callout, true, this);
    explanation_->setWordWrap(true);
    stack->addWidget(explanation_);
}

// ---- The editor ----

PortfolioEditor::PortfolioEditor(kit::ProjectContents& contents, kit::ProjectPortfolios& portfolios,
                                 kit::ProjectScriptChecks& checks, kit::ProjectRenames& renames, kit::PortfolioFile portfolio,
                                 QWidget* parent)
    : QWidget(parent),
      contents_(contents),
      portfolios_(portfolios),
      checks_(checks),
      renames_(renames),
      portfolio_(std::move(portfolio)) {
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    connect(&contents_, &kit::ProjectContents::changed, this, [this](const QString& member) {
        // changed names the member that changed. The form is made from these three, so news of any
        // other leaves it standing, along with whatever is being typed in it.
        static const QSet<QString> read = {QStringLiteral("portfolioSpecs"), QStringLiteral("portfolios"),
                                           QStringLiteral("scripts")};
        if (read.contains(member)) scheduleRebuild();
    });
    connect(&checks_, &kit::ProjectScriptChecks::changed, this, [this](const QString& member) {
        if (member == QLatin1String("checks")) scheduleRebuild();
    });
    // The first form is made while the editor is still hidden, so rebuild stops short of showing
    // it and of checking scripts; showEvent does the latter.
    rebuild();
}

// The checks wait until the editor is seen, so one that is made but not shown starts none.
void PortfolioEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    checkScripts();
}

// Watches the mode line, on which buildForm installs this filter. Its text wraps, so its height
// and place depend on the width, and each change may need another minimum height. The event itself
// is passed on as usual.
bool PortfolioEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == modeNote_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) keepHeadWhole();
    return QWidget::eventFilter(watched, event);
}

// Sets the editor's minimum height so that the head of the form, down to the mode line, can't be
// cut off. The placeholder for an unreadable file isn't a scroll area, so nothing is done for it.
void PortfolioEditor::keepHeadWhole() {
    auto* scroll = qobject_cast<QScrollArea*>(content_.data());
    if (!modeNote_ || !scroll || !scroll->widget()) return;
    // Where the mode line ends on the page, whatever the page is scrolled to, and the column's
    // spacing under it: the strategies start below that line.
    const int end = modeNote_->mapTo(scroll->widget(), QPoint(0, modeNote_->height())).y() + 16;
    // Adds the scroll area's place in the editor and the viewport's place in the scroll area. If
    // the mode line ends at 150 on the page, end is 166, and with both offsets at 0 the editor
    // needs 166.
    const int least = end + scroll->y() + scroll->viewport()->y();
    // Set only when it differs, because a new minimum makes the layout run again, which can move
    // or resize the watched line and lead back here.
    if (least != minimumHeight()) setMinimumHeight(least);
}

void PortfolioEditor::checkScripts() {
    // A file that can't be read has no strategies to check yet: they are checked once it reads.
    if (checked_ || !contents_.portfolioSpecs().count(portfolio_.relativePath)) return;
    // Set once and not cleared here, so later calls from rebuild and showEvent do nothing. Scripts
    // chosen or added afterwards are checked by choose and addStrategy themselves.
    checked_ = true;
    portfolios_.ensureChecks(portfolio_);
}

// Gathers several requests into one rebuild: saving an edit can bring change signals as well as
// change's own call. Waiting for the event loop also lets the control whose signal led here finish
// its handler before its form is replaced.
void PortfolioEditor::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change arriving during it schedules another one
        // instead of being lost.
        rebuildPending_ = false;
        rebuild();
    });
}

// Leaves out scan scripts. The pickers and the Add Strategy menu both use this list, so they offer
// the same scripts.
std::vector<kit::ScriptFile> PortfolioEditor::offeredScripts() const {
    std::vector<kit::ScriptFile> out;
    for (const auto& s : contents_.scripts())
        if (checks_.kind(s) != core::ScriptKind::scan) out.push_back(s);
    return out;
}

// The form's edits to the spec all come through here. The edit is applied to the spec as stored
// now, not as it was when the form was built, so edits that address a strategy by its row have to
// check that the row still exists.
void PortfolioEditor::change(const std::function<void(core::PortfolioSpec&)>& edit) {
    // Renamed by another program while edited: the edit goes to the portfolio under its new name.
    const auto portfolio = renames_.listedPortfolio(portfolio_).value_or(portfolio_);
    auto it = contents_.portfolioSpecs().find(portfolio.relativePath);
    // With no readable spec there is nothing to edit, and the edit is dropped without a message.
    if (it == contents_.portfolioSpecs().end()) return;
    // A copy, so that a failed save leaves the stored spec as it was.
    core::PortfolioSpec spec = it->second;
    edit(spec);
    try {
        // If saving throws, the message stays in failure_ and the next buildForm shows it as an
        // error; the next edit that saves clears it.
        contents_.setSpec(spec, portfolio);
        failure_.reset();
    } catch (const std::exception& e) {
        failure_ = e.what();
    }
    // Needed after a failure too: the rebuild shows the message and returns the controls to the
    // stored values.
    scheduleRebuild();
}

// A rebalance belongs to sleeves only, so going over to shared cash drops it. Switching back to
// sleeves therefore starts with Never, not with the earlier setting.
void PortfolioEditor::setMode(core::PortfolioMode mode) {
    change([mode](core::PortfolioSpec& s) {
        s.mode = mode;
        if (mode == core::PortfolioMode::shared) s.rebalance.reset();
    });
}

void PortfolioEditor::choose(const std::string& relativePath, size_t row) {
    const auto& scripts = contents_.scripts();
    auto found = std::find_if(scripts.begin(), scripts.end(),
                              [&](const kit::ScriptFile& s) { return s.relativePath == relativePath; });
    // The item of a missing script carries an empty path, so choosing it again changes nothing. A
    // script that has left the project since the picker was filled is ignored as well.
    if (relativePath.empty() || found == scripts.end()) return;
    // Copied, because found points into the list of contents_, and change writes to contents_
    // before the script is used again for its check.
    const kit::ScriptFile script = *found;
    const std::string path = portfolio_.path(script);
    change([&](core::PortfolioSpec& s) { PortfolioEdits::choose(s, row, path); });
    checks_.ensureCheck(script);
}

// Puts the strategy at the end of the list. The limit on their number isn't tested here; buildForm
// keeps it by disabling the Add button.
void PortfolioEditor::addStrategy(const kit::ScriptFile& script) {
    const std::string path = portfolio_.path(script);
    change([&](core::PortfolioSpec& s) { s.strategies.push_back(PortfolioEdits::added(s, path)); });
    checks_.ensureCheck(script);
}

// Gives a menu for exactly one row, and null for none, for several, or when the spec can't be
// read. The actions hold the row's number, not its widgets, since a rebuild may replace those
// while the menu is open.
std::unique_ptr<QMenu> PortfolioEditor::menuFor(const std::set<int>& rows) {
    if (rows.size() != 1) return nullptr;
    auto it = contents_.portfolioSpecs().find(portfolio_.relativePath);
    if (it == contents_.portfolioSpecs().end()) return nullptr;
    const int i = *rows.begin();
    const int n = int(it->second.strategies.size());
    auto menu = std::make_unique<QMenu>();
    QAction* up = menu->addAction(QStringLiteral("Move Up"));
    up->setEnabled(i > 0);
    connect(up, &QAction::triggered, this, [this, i] {
        change([i](core::PortfolioSpec& s) { PortfolioEdits::move(s, size_t(i), -1); });
        // change only schedules the rebuild, so the selection set here is the one the new table
        // starts with, and it follows the strategy: moving row 2 up selects row 1.
        selection_ = {i - 1};
    });
    QAction* down = menu->addAction(QStringLiteral("Move Down"));
    down->setEnabled(i < n - 1);
    connect(down, &QAction::triggered, this, [this, i] {
        change([i](core::PortfolioSpec& s) { PortfolioEdits::move(s, size_t(i), 1); });
        selection_ = {i + 1};
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Remove"));
    connect(remove, &QAction::triggered, this, [this, i] {
        change([i](core::PortfolioSpec& s) {
            // The list may have become shorter between opening the menu and choosing from it.
            if (size_t(i) < s.strategies.size()) s.strategies.erase(s.strategies.begin() + i);
        });
    });
    return menu;
}

// Null while the placeholder is shown, as rebuild clears both buttons and only buildForm sets
// them.
QAbstractButton* PortfolioEditor::modeButton(core::PortfolioMode mode) const {
    return mode == core::PortfolioMode::shared ? shared_ : sleeves_;
}

// Empty when the form has nothing to report, since callouts_ is made only for problems or a failed
// save.
std::vector<QWidget*> PortfolioEditor::callouts() const {
    std::vector<QWidget*> out;
    if (!callouts_) return out;
    for (auto* c : callouts_->findChildren<Callout*>(QString(), Qt::FindDirectChildrenOnly)) out.push_back(c);
    return out;
}

// The column numbers here and in the two methods below are those buildTable puts the widgets in.
// No table, a row that doesn't exist or another kind of widget all give null.
WeightField* PortfolioEditor::weightField(int row) const {
    return table_ ? qobject_cast<WeightField*>(table_->cellWidget(row, 2)) : nullptr;
}

ParamsCell* PortfolioEditor::paramsCell(int row) const {
    return table_ ? qobject_cast<ParamsCell*>(table_->cellWidget(row, 3)) : nullptr;
}

// The picker sits inside a cell that centres it, so it is reached through control.
QComboBox* PortfolioEditor::scriptPicker(int row) const {
    QWidget* cell = table_ ? table_->cellWidget(row, 1) : nullptr;
    return cell ? qobject_cast<QComboBox*>(control(cell)) : nullptr;
}

namespace {

// What names a control of the form across a rebuild: its accessible name, or a button's text.
QString focusKey(const QWidget* w) {
    // For a control in the table this is a name such as "Weight, strategy 2". It follows the
    // place, not the strategy, so after a move the focus stays at the same row number. A widget
    // with neither name nor text gives an empty key.
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    return QString();
}

// Opens the parameter popover of the editor's row once the row's "Edit…" shows: the new rows
// show a turn or more after they are made, and a button not yet shown has no place on the screen
// to hang the popover from.
void reopenWhenShown(PortfolioEditor* editor, int row, int focus, int turns) {
    // The editor is the timer's context, so nothing runs once it is gone. The cell is looked up
    // again on each turn, because another rebuild may have replaced it in the meantime.
    QTimer::singleShot(0, editor, [editor, row, focus, turns] {
        ParamsCell* cell = editor->paramsCell(row);
        if (!cell || !cell->editButton()) return;
        if (!cell->editButton()->isVisible()) {
            // The count ends the waiting when the button doesn't appear, for example because the
            // editor has been hidden.
            if (turns > 0) reopenWhenShown(editor, row, focus, turns - 1);
            return;
        }
        cell->openPopover(focus);
    });
}

}  // namespace

// Works in a fixed order: note what the person was doing, clear the pointers, retire the old form,
// build the new one, then restore. The notes have to come first, since closing the popover and
// hiding the form lose the focus.
void PortfolioEditor::rebuild() {
    // A committed edit builds the rows again from the saved spec: an open parameter popover opens
    // again under its row's new "Edit…", showing the stored values, so a stepper can be clicked on,
    // with the focus in the field that had it (the next one after Tab), so typing goes on there.
    // It opens once the new rows are laid out: before that their "Edit…" has no place to hang it.
    std::optional<int> editing;
    int focus = -1;
    if (table_)
        for (int row = 0; row < table_->rowCount(); ++row)
            if (auto* cell = paramsCell(row); cell && cell->popoverOpen()) {
                // Row and field are read before the popover closes, because focusedField gives -1
                // once it is shut.
                editing = row;
                focus = cell->focusedField();
                cell->closePopover();
            }
    // The destructor does the reopening, so it happens on each way out of rebuild, including the
    // early return for a hidden editor. It only starts a timer, and does nothing if no popover was
    // open.
    struct Reopen {
        PortfolioEditor* editor;
        std::optional<int> row;
        int focus;
        ~Reopen() {
            if (!row) return;
            reopenWhenShown(editor, *row, focus, 20);
        }
    } reopen{this, editing, focus};
    // The form built again stands where the old one was scrolled to, and the control that had the
    // keyboard focus (known by its name) has it again, so the keys go on where they were.
    int scrolled = 0;
    if (auto* scroll = qobject_cast<QScrollArea*>(content_.data())) scrolled = scroll->verticalScrollBar()->value();
    QString focused;
    // Only a focus inside the old form is noted; one elsewhere in the window stays where it is and
    // must not be pulled back here.
    if (QWidget* f = QApplication::focusWidget(); f && content_ && content_->isAncestorOf(f)) focused = focusKey(f);
    // The old widgets are about to go, and the form may be replaced by the placeholder, which has
    // no table or buttons. Clearing these first lets the accessors answer null instead of pointing
    // to deleted widgets.
    table_ = nullptr;
    summary_ = total_ = modeLine_ = orderNote_ = placeholderTitle_ = nullptr;
    shared_ = sleeves_ = add_ = nullptr;
    rebalance_ = nullptr;
    callouts_ = nullptr;
    if (content_) {
        // deleteLater leaves the old form in place until the event loop runs again. Hidden, it
        // takes no room in the layout beside the new one.
        content_->hide();
        content_->deleteLater();
    }
    modeNote_ = nullptr;
    auto it = contents_.portfolioSpecs().find(portfolio_.relativePath);
    if (it == contents_.portfolioSpecs().end()) {
        // The placeholder has no head to keep whole, so the minimum that keepHeadWhole set for the
        // last form is lifted.
        setMinimumHeight(0);
        failure_.reset();
        auto* holder = new QWidget(this);
        auto* col = new QVBoxLayout(holder);
        col->addStretch(1);
        placeholderTitle_ = portfolioLabel(QStringLiteral("Can\u2019t Read This Portfolio"), TextStyle::title3, false, holder);
        placeholderTitle_->setAlignment(Qt::AlignCenter);
        col->addWidget(placeholderTitle_);
        std::string reason;
        try {
            // The file is read again just for the message its failure gives. Should the read
            // succeed this time, the line under the title stays empty.
            portfolio_.read();
        } catch (const std::exception& e) {
            reason = e.what();
        }
        auto* why = portfolioLabel(qs(reason), TextStyle::callout, true, holder);
        why->setAlignment(Qt::AlignCenter);
        why->setWordWrap(true);
        col->addWidget(why);
        col->addStretch(1);
        content_ = holder;
    } else {
        content_ = buildForm(it->second);
    }
    outer_->addWidget(content_);
    // A hidden editor has no layout to scroll and no control that can take the focus, so the rest
    // is left out.
    if (!isVisible()) return;
    // Covers a file that couldn't be read when the editor was first shown and now can; once the
    // checks have been started, this does nothing.
    checkScripts();
    // Shown and laid out now, not from the event loop, so that its scroll range is known and a
    // control in it can take the focus.
    content_->show();
    outer_->activate();
    if (auto* scroll = qobject_cast<QScrollArea*>(content_.data())) {
        if (scroll->widget() && scroll->widget()->layout()) scroll->widget()->layout()->activate();
        QScrollBar* bar = scroll->verticalScrollBar();
        // A scroll bar keeps its value within its range. If the old place was 300 and the range so
        // far ends at 250, the page stands at 250 until the range grows and the handler below sets
        // 300 again.
        bar->setValue(scrolled);
        // The page's wrapped lines settle their heights over the next turns, and its range with
        // them: the place is taken again as the range changes, until the person scrolls.
        if (scrolled > 0) {
            // The second handler has to end both connections, its own included, but their handles
            // exist only after connect returns. It therefore holds shared places that are filled
            // in by then.
            auto follow = std::make_shared<QMetaObject::Connection>();
            auto stop = std::make_shared<QMetaObject::Connection>();
            *follow = connect(bar, &QScrollBar::rangeChanged, bar, [bar, scrolled] { bar->setValue(scrolled); });
            *stop = connect(bar, &QScrollBar::actionTriggered, bar, [follow, stop] {
                disconnect(*follow);
                disconnect(*stop);
            });
        }
    }
    // An empty key means that no nameable control had the focus. Without this test the first
    // focusable widget lacking both name and text would match and take it.
    if (!focused.isEmpty())
        for (QWidget* w : content_->findChildren<QWidget*>())
            if (w->focusPolicy() != Qt::NoFocus && w->isVisible() && focusKey(w) == focused) {
                // Keys are expected to differ, and where two are alike the first one found gets
                // the focus.
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
}

// Makes the form from top to bottom and sets the widget pointers that rebuild has just cleared. It
// neither shows nor scrolls anything; rebuild does that once the form is in the layout.
QWidget* PortfolioEditor::buildForm(const core::PortfolioSpec& spec) {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page in the text background's colour, as a document is; its fields keep their outline
    // on it in either appearance (the design style draws a field's edge on a dark palette).
    scroll->setBackgroundRole(QPalette::Base);
    auto* page = new QWidget;
    page->setBackgroundRole(QPalette::Base);
    page->setAutoFillBackground(true);
    auto* pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(page);
    column->setMaximumWidth(820);
    pageRow->addWidget(column, 1);
    pageRow->addStretch(0);
    column->setFont(Fonts::style(TextStyle::callout));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    scroll->setWidget(page);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    auto* name = portfolioLabel(qs(portfolio_.name()), TextStyle::title3, false, column);
    name->setFont(Fonts::pageTitle());
    header->addWidget(name);
    summary_ = portfolioLabel(qs(PortfolioEdits::summary(spec)), TextStyle::callout, true, column);
    summary_->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    header->addWidget(summary_);
    col->addLayout(header);

    // Capital.
    auto* capital = new QWidget(column);
    auto* capitalCol = new QVBoxLayout(capital);
    capitalCol->setContentsMargins(0, 0, 0, 0);
    capitalCol->setSpacing(4);
    // The design system's segmented control: the chosen capital filled with the accent in either
    // appearance.
    auto* segments = new SegmentedChoice({QStringLiteral("Shared cash"), QStringLiteral("Fixed sleeves")},
                                         spec.mode == core::PortfolioMode::shared ? 0 : 1, [this](int i) {
                                             setMode(i == 0 ? core::PortfolioMode::shared : core::PortfolioMode::sleeves);
                                         }, false, capital);
    AccessibleRole::name(segments, QAccessible::Grouping, QStringLiteral("Capital"));
    shared_ = segments->segment(0);
    sleeves_ = segments->segment(1);
    capitalCol->addWidget(segments);
    col->addWidget(new InspectorRow(QStringLiteral("Capital"), capital, column));
    auto* line = new InspectorNote(qs(PortfolioEdits::modeLine(spec)), column);
    modeNote_ = line;
    line->installEventFilter(this);
    modeLine_ = qobject_cast<QLabel*>(line->content());
    if (modeLine_) modeLine_->setFont(Fonts::style(TextStyle::callout));
    // Takes 12 off the column's spacing of 16, so the mode line stands 4 below the choice it
    // explains.
    col->addSpacing(-12);
    col->addWidget(line);

    // Strategies.
    auto* strategies = new QVBoxLayout;
    strategies->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(portfolioLabel(QStringLiteral("Strategies"), TextStyle::headline, false, column));
    titleRow->addStretch(1);
    const int64_t total = spec.totalWeight();
    // The warning starts above 1,000,000: a total of exactly that keeps the quiet secondary ink,
    // and one more brings the icon and the warning ink. The tests below use the same limit and
    // have to change with it.
    if (total > 1'000'000) {
        auto* icon = new QLabel(column);
        icon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                        Palette::warning(column->palette()), 14, column->devicePixelRatioF()));
        titleRow->addWidget(icon);
    }
    total_ = portfolioLabel(qs(PortfolioEdits::totalText(total)), TextStyle::callout, total <= 1'000'000, column);
    total_->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    if (total > 1'000'000) {
        QPalette p = total_->palette();
        p.setColor(QPalette::WindowText, Palette::warningInk(p));
        total_->setPalette(p);
    }
    total_->setToolTip(spec.mode == core::PortfolioMode::shared
                           ? QStringLiteral("Each strategy sizes from its weight\u2019s share of the equity")
                           : QStringLiteral("Each sleeve starts with its weight\u2019s share of the cash"));
    titleRow->addWidget(total_);
    strategies->addLayout(titleRow);
    // legs runs parallel to spec.strategies, and buildTable pairs them by index. The same list
    // serves the problems further down, so the table and the warnings speak of the same state.
    const auto legs = portfolios_.legs(portfolio_, spec);
    strategies->addWidget(buildTable(spec, legs));

    auto* addRow = new QHBoxLayout;
    add_ = new QToolButton(column);
    add_->setText(QStringLiteral("+ Add Strategy"));
    add_->setAutoRaise(true);
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* addMenu = new QMenu(add_);
    // Each action keeps its own copy of the script, as the list made here is gone when the loop
    // ends.
    for (const auto& script : offeredScripts())
        connect(addMenu->addAction(qs(script.name())), &QAction::triggered, this,
                [this, script] { addStrategy(script); });
    add_->setMenu(addMenu);
    // Off when the portfolio has its full number of strategies or the project has no scripts.
    add_->setEnabled(spec.strategies.size() < size_t(core::PortfolioSpec::maxStrategies) && !contents_.scripts().empty());
    addRow->addWidget(add_);
    addRow->addSpacing(8);
    addRow->addStretch(1);
    // Said only for shared cash, where the order of the rows matters to who gets the cash. Move Up
    // and Move Down in the row menu change that order.
    if (spec.mode == core::PortfolioMode::shared) {
        orderNote_ = portfolioLabel(QStringLiteral("Strategies take cash in this order when it runs short."),
                                    TextStyle::subheadline, true, column);
        orderNote_->setFont(Fonts::note());
        addRow->addWidget(orderNote_);
    }
    strategies->addLayout(addRow);
    col->addLayout(strategies);

    if (spec.mode == core::PortfolioMode::sleeves) {
        // The callback replaces the whole setting; an empty one, for Never, removes it from the
        // spec.
        rebalance_ = new SleeveRebalanceSection(spec.rebalance, [this](std::optional<core::PortfolioSpec::Rebalance> r) {
            change([r](core::PortfolioSpec& s) { s.rebalance = r; });
        }, column);
        col->addWidget(rebalance_);
    }

    const auto problems = kit::PortfolioReadiness::problems(spec, legs);
    // Problems are worked out anew at each build, while failure_ is kept from the last save. With
    // neither, no box is made, so the column has no empty gap for it.
    if (!problems.empty() || failure_) {
        callouts_ = new QWidget(column);
        auto* list = new QVBoxLayout(callouts_);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(8);
        for (const auto& p : problems) list->addWidget(new Callout(Callout::Severity::warning, QString(), qs(p), callouts_));
        if (failure_) list->addWidget(new Callout(Callout::Severity::error, QString(), qs(*failure_), callouts_));
        col->addWidget(callouts_);
    }
    col->addStretch(1);
    return scroll;
}

// Makes one row for each strategy, with its controls in fixed columns that the accessors above
// rely on. The row callbacks hold the row number and go through change, so they test it against
// the spec as it then stands. The rows are not updated in place; a later rebuild makes a new
// table.
QWidget* PortfolioEditor::buildTable(const core::PortfolioSpec& spec,
                                     const std::vector<kit::PortfolioReadiness::Leg>& legs) {
    const int n = int(spec.strategies.size());
    table_ = new QTableWidget(n, 5);
    table_->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Script"), QStringLiteral("Weight"),
                                       QStringLiteral("Params"), QString()});
    TableStyle::apply(table_);
    // Rows tall enough for the fields set in them; the Params column takes the spare width.
    table_->verticalHeader()->setDefaultSectionSize(36);
    table_->horizontalHeader()->setFixedHeight(32);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves a row's field for the next control, committing what was typed, rather than moving
    // the table's current cell while the focus stays in the field.
    table_->setTabKeyNavigation(false);
    // The table is as high as its contents, because the page around it does the scrolling and its
    // own bars are off. Three rows need 3 × 36 + 32 = 140 and the frame twice; an empty portfolio
    // keeps the room of one row, 68 and the frame. Both numbers repeat the row and header heights
    // set above.
    table_->setFixedHeight(std::max(n, 1) * 36 + 32 + 2 * table_->frameWidth());
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* h = table_->horizontalHeader();
    h->setSectionResizeMode(0, QHeaderView::Fixed);
    h->setSectionResizeMode(1, QHeaderView::Interactive);
    h->setSectionResizeMode(2, QHeaderView::Fixed);
    h->setSectionResizeMode(3, QHeaderView::Stretch);
    h->setSectionResizeMode(4, QHeaderView::Fixed);
    h->setMinimumSectionSize(22);
    table_->setColumnWidth(0, 28);
    table_->setColumnWidth(1, 200);
    table_->setColumnWidth(2, 150);
    table_->setColumnWidth(4, 28);

    const auto offered = offeredScripts();
    for (int i = 0; i < n; ++i) {
        const auto& strategy = spec.strategies[size_t(i)];
        const auto& leg = legs[size_t(i)];
        auto* number = new QTableWidgetItem(QLocale().toString(i + 1));
        number->setForeground(Palette::secondary(table_->palette()));
        number->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
        number->setData(Qt::AccessibleTextRole, QStringLiteral("Strategy %1").arg(i + 1));
        number->setTextAlignment(Qt::AlignCenter);
        table_->setItem(i, 0, number);

        // Each control says its strategy's place, as the row's number shows it.
        const QString place = QStringLiteral(", strategy ") + QLocale().toString(i + 1);
        auto* picker = new QComboBox;
        picker->setAccessibleName(QStringLiteral("Script") + place);
        // A script that isn't found is still shown by its saved name. The item's data is empty,
        // which choose ignores, so the strategy keeps its reference until another script is
        // picked.
        if (!leg.script) picker->addItem(qs(strategy.script) + QStringLiteral(" (missing)"), QString());
        // A scan script the picker doesn't offer is still named, as the one this strategy runs.
        else if (std::none_of(offered.begin(), offered.end(),
                              [&](const kit::ScriptFile& s) { return s.relativePath == leg.script->relativePath; }))
            picker->addItem(qs(leg.script->name()) + QStringLiteral(" (scan)"), qs(leg.script->relativePath));
        for (const auto& s : offered) picker->addItem(qs(s.name()), qs(s.relativePath));
        // With a script, the match is by path, since names may be alike. A missing one has its own
        // item first in the list, hence 0.
        picker->setCurrentIndex(leg.script ? picker->findData(qs(leg.script->relativePath)) : 0);
        connect(picker, &QComboBox::activated, this, [this, picker, i](int index) {
            choose(picker->itemData(index).toString().toStdString(), size_t(i));
        });
        // The picker at its own height in the middle of the row, as the weight field beside it,
        // rather than stretched over the row's whole height.
        auto* cell = new QWidget;
        cell->setObjectName(pickerCell);
        auto* cellRow = new QHBoxLayout(cell);
        cellRow->setContentsMargins(2, 0, 4, 0);
        cellRow->addWidget(picker, 1, Qt::AlignVCenter);
        table_->setCellWidget(i, 1, cell);

        auto* weight = new WeightField(strategy.weight, [this, i](int64_t w) {
            change([i, w](core::PortfolioSpec& s) {
                // The row may have gone from the stored spec since this control was made; the
                // weight is then dropped rather than written past the end.
                if (size_t(i) < s.strategies.size()) s.strategies[size_t(i)].weight = w;
            });
        });
        // The name with its place also keeps the rows apart for focusKey, so the focus returns to
        // the same row's control after a rebuild.
        weight->field()->setAccessibleName(QStringLiteral("Weight") + place);
        weight->downButton()->setAccessibleName(QStringLiteral("Less weight") + place);
        weight->upButton()->setAccessibleName(QStringLiteral("More weight") + place);
        table_->setCellWidget(i, 2, weight);
        auto* params = new ParamsCell(strategy, leg, [this, i](const std::string& name, double value) {
            change([i, name, value](core::PortfolioSpec& s) {
                // Writes this one parameter, adding it if the spec had no value for it, and leaves
                // the strategy's others as they are.
                if (size_t(i) < s.strategies.size()) s.strategies[size_t(i)].params[name] = value;
            });
        });
        // A row without parameters has no such button to name.
        if (params->editButton()) params->editButton()->setAccessibleName(QStringLiteral("Edit params") + place);
        table_->setCellWidget(i, 3, params);
        auto* remove = new QToolButton;
        remove->setText(QStringLiteral("\u2296"));
        remove->setAccessibleName(QStringLiteral("Remove") + place);
        remove->setToolTip(QStringLiteral("Remove this strategy from the portfolio"));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, i] {
            change([i](core::PortfolioSpec& s) {
                if (size_t(i) < s.strategies.size()) s.strategies.erase(s.strategies.begin() + i);
            });
        });
        table_->setCellWidget(i, 4, remove);
    }
    table_->setAccessibleName(QStringLiteral("Strategies"));
    readRowsAsControls(table_);
    for (int row : selection_)
        if (row >= 0 && row < n) table_->selectRow(row);
    // The texts in a selected row's cells take the selection's ink, as its number does.
    const auto inkRows = [this] {
        // Goes by selection_, not by the table's own state, so selection_ has to be up to date
        // before this runs.
        for (int row = 0; row < table_->rowCount(); ++row) {
            const bool selected = selection_.count(row) > 0;
            if (auto* weight = qobject_cast<WeightField*>(table_->cellWidget(row, 2)))
                weight->setOnSelection(selected, table_->palette());
            if (auto* params = qobject_cast<ParamsCell*>(table_->cellWidget(row, 3)))
                params->setOnSelection(selected, table_->palette());
        }
    };
    inkRows();
    // Connected only after the kept rows have been selected. Earlier, selectRow would come in here
    // and clear selection_ while the loop above is still walking through it.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, inkRows] {
        // The selection is kept in the editor as row numbers because the table doesn't outlive a
        // rebuild; the next one selects its rows from here.
        selection_.clear();
        for (const auto& index : table_->selectionModel()->selectedRows()) selection_.insert(index.row());
        inkRows();
    });
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        std::set<int> rows = selection_;
        const int under = table_->rowAt(at.y());
        // A click on a row outside the selection is about that row alone. With rows 0 and 1
        // selected, a click on row 3 gives its menu, while one on row 1 keeps both rows, for which
        // menuFor offers none. Below the last row, rowAt gives -1 and the selection stands.
        if (under >= 0 && !rows.count(under)) rows = {under};
        // exec returns when the menu has closed, so the menu can be freed at the end of this
        // statement.
        if (auto menu = menuFor(rows)) menu->exec(table_->viewport()->mapToGlobal(at));
    });
    return table_;
}

}  // namespace qm::app
