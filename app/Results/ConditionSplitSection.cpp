/*
 * Splits a run's days and trades by a condition the user types, and draws the answer as styled
 * tables that break into blocks where the page is narrow. A submitted condition goes to the host,
 * or into the section's own string without one, and then a key of run, data and condition decides
 * whether the engine is asked again. The load's change signal leads to showState(), which derives
 * what is visible from the condition, the load and asking_. Loads start while the section is on
 * screen, and hiding it drops both load and key. Each grid measures its cells, picks its blocks,
 * builds a table per block and fixes its own height.
 */
#include "app/Results/ConditionSplitSection.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Design/Symbols.h"
#include "app/Design/TableStyle.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::app {

namespace {

QString splitQ(const std::string& s) { return QString::fromStdString(s); }

// Between two blocks of a grid too narrow for its columns on one line.
constexpr int splitBlockGap = 16;

// Used both to measure a cell and to draw it. Signed values are set in a heavier weight, so
// measuring them in the plain font could give a column too little room.
QFont splitCellFont(const kit::ConditionSplitTable::Cell& c) {
    QFont f = Fonts::figures(Fonts::style(TextStyle::body));
    if (c.signedValue) f.setWeight(QFont::Medium);
    return f;
}

// Fractional advances rounded up, so that no text at its natural width is cut short.
int splitAdvance(const QFont& f, const std::string& text) {
    // An advance of 41.2 becomes 42.
    return int(std::ceil(QFontMetricsF(f).horizontalAdvance(splitQ(text))));
}

}  // namespace

// MARK: grid

ConditionSplitGrid::ConditionSplitGrid(bool days, bool trades, QWidget* parent)
    : QWidget(parent), days_(days), trades_(trades) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ConditionSplitGrid::setStates(std::vector<core::RunBreakdown::ConditionSplit::State> states,
                                   std::optional<std::string> benchmark, core::Currency currency) {
    // Header and rows are made from the same benchmark and the same two flags, so that cell i of a
    // row belongs under title i. The code below pairs them by that index.
    header_ = kit::ConditionSplitTable::header(benchmark, days_, trades_);
    rows_.clear();
    for (const auto& s : states) rows_.push_back(kit::ConditionSplitTable::row(s, benchmark, currency, days_, trades_));
    QStringList spoken;
    for (const auto& r : rows_) {
        QStringList cells;
        // The first cell names the row and is spoken bare; each later one is preceded by its
        // column's title, since a listener has no header to look up at. Cells are parted by
        // commas, rows by semicolons.
        for (size_t i = 0; i < r.size() && i < header_.size(); ++i)
            cells << (i == 0 ? splitQ(r[i].text) : splitQ(header_[i].text) + " " + splitQ(r[i].text));
        spoken << cells.join(", ");
    }
    setAccessibleDescription(spoken.join("; "));
    // Forced, because new figures can leave the blocks as they were, and build(false) would then
    // keep tables holding the old texts.
    build(true);
    updateGeometry();
}

QFont ConditionSplitGrid::titleFont() const {
    // The font a styled table's header sets its titles in.
    QFont f = font();
    f.setBold(false);
    return f;
}

// A column takes the wider of its title and its widest cell, each with its own room. Were the cell
// margin 8, a title of 60 would need 76 and a cell of 62 would need 80, so the column would get
// 80.
std::vector<int> ConditionSplitGrid::columnWidths() const {
    // A styled table's room either side of a title and of a cell's text.
    const int titleRoom = 2 * TableStyle::cellMargin, cellRoom = 2 * TableStyle::cellMargin + 2;
    std::vector<int> w(header_.size(), 0);
    for (size_t i = 0; i < header_.size(); ++i) w[i] = splitAdvance(titleFont(), header_[i].text) + titleRoom;
    for (const auto& r : rows_)
        for (size_t i = 0; i < r.size() && i < w.size(); ++i)
            w[i] = std::max(w[i], splitAdvance(splitCellFont(r[i]), r[i].text) + cellRoom);
    return w;
}

// Until a table exists the style's default stands in for its frame, so widths can be asked for
// before the first build.
int ConditionSplitGrid::frame() const {
    return tables_.empty() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : tables_.front()->frameWidth();
}

// The width is that of all columns on one line, whatever the grid's present width; the section
// compares it with its own to choose a layout. The height is the one place() has fixed.
QSize ConditionSplitGrid::sizeHint() const {
    int width = 2 * frame();
    for (int c : columnWidths()) width += c;
    return {width, height()};
}

// Fills blocks greedily from the left, repeating column 0 in each. With a frame of 1 and columns
// of 100, 60, 60 and 60, a width of 230 gives 102, 162, 222; the last column would make 282, so
// the blocks are {0, 1, 2} and {0, 3}.
std::vector<std::vector<size_t>> ConditionSplitGrid::blocks(int width) const {
    const auto w = columnWidths();
    std::vector<std::vector<size_t>> out;
    if (w.empty()) return out;
    const int lead = w[0] + 2 * frame();
    out.push_back({0});
    int used = lead;
    for (size_t i = 1; i < w.size(); ++i) {
        // A block must hold a column besides the condition's before it may be closed. At a width
        // too small for even one, this gives blocks of two columns instead of one with the
        // condition alone.
        if (out.back().size() > 1 && used + w[i] > width) {
            out.push_back({0});
            used = lead;
        }
        out.back().push_back(i);
        used += w[i];
    }
    return out;
}

int ConditionSplitGrid::blockWidth(const std::vector<size_t>& block) const {
    const auto w = columnWidths();
    int width = 2 * frame();
    for (size_t i : block)
        if (i < w.size()) width += w[i];
    return width;
}

// One styled table per block of columns, one under another; made again when the blocks change.
void ConditionSplitGrid::build(bool fresh) {
    const auto all = blocks(width());
    // A resize that leaves the same columns in each block keeps its tables and goes on to place();
    // built_ remembers what the present tables were made for.
    if (fresh || all != built_) {
        // Each model is a child of its table and goes with it. The list is cleared at once, since
        // frame() and place() read through its pointers.
        for (QTableView* t : tables_) delete t;
        tables_.clear();
        built_ = all;
        const QPalette pal = palette();
        for (const auto& block : all) {
            auto* table = new QTableView(this);
            auto* model = new QStandardItemModel(int(rows_.size()), int(block.size()), table);
            for (size_t at = 0; at < block.size(); ++at) {
                const auto& title = header_[block[at]];
                model->setHeaderData(int(at), Qt::Horizontal, splitQ(title.text));
                if (!title.tooltip.empty()) model->setHeaderData(int(at), Qt::Horizontal, splitQ(title.tooltip), Qt::ToolTipRole);
                for (size_t r = 0; r < rows_.size(); ++r) {
                    // A row shorter than the header leaves the cell without an item.
                    if (block[at] >= rows_[r].size()) continue;
                    const auto& c = rows_[r][block[at]];
                    auto* item = new QStandardItem(splitQ(c.text));
                    item->setFont(splitCellFont(c));
                    item->setTextAlignment((at == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
                    // Secondary ink comes first: a cell that is both secondary and signed is not
                    // coloured by its tone.
                    item->setForeground(c.secondary ? Palette::secondary(pal) : c.signedValue ? toneInk(c.tone, pal) : Palette::primary(pal));
                    if (!c.tooltip.empty()) item->setToolTip(splitQ(c.tooltip));
                    model->setItem(int(r), int(at), item);
                }
            }
            table->setModel(model);
            // Every column at the width its title and figures take; the rows run on to the grid's edge.
            TableStyle::applyInPage(table);
            // Room for the header, every row and both frame edges: a header of 24, two rows of 22
            // and a frame of 1 make 70. The sizes are read after the styling, so that whatever it
            // sets is counted, and place() stacks the tables by this height.
            table->setFixedHeight(table->horizontalHeader()->sizeHint().height() +
                                  table->verticalHeader()->defaultSectionSize() * int(rows_.size()) + 2 * table->frameWidth());
            // Qt shows children along with their parent, but one added to a parent already on
            // screen stays hidden until it is shown itself.
            if (isVisible()) table->show();
            tables_.push_back(table);
        }
    }
    place();
}

// The blocks' tables one under another, each across the grid; a block wider than the grid (a lone
// column too wide for it) has every column give up the same share.
void ConditionSplitGrid::place() {
    const auto natural = columnWidths();
    int y = 0;
    for (size_t b = 0; b < tables_.size() && b < built_.size(); ++b) {
        QTableView* table = tables_[b];
        std::vector<int> ideal, least;
        for (size_t i : built_[b]) {
            ideal.push_back(natural[i]);
            // The floor never exceeds the natural width, so a column narrower than two margins and
            // 12 pixels is not asked to grow while others shrink.
            least.push_back(std::min(natural[i], 2 * TableStyle::cellMargin + 12));
        }
        const auto widths = TableStyle::shareWidth(ideal, least, width() - 2 * table->frameWidth());
        for (size_t at = 0; at < widths.size(); ++at) table->setColumnWidth(int(at), widths[at]);
        table->setGeometry(0, y, width(), table->height());
        // A gap is added after the last table too, and taken off again below: two tables of 70
        // bring y to 172, and the grid's height is 156.
        y += table->height() + splitBlockGap;
    }
    // Its height is held fixed at what its blocks take, so no layout squeezes a row away.
    const int h = tables_.empty() ? 0 : y - splitBlockGap;
    // Fixing the height can resize the grid, which leads through resizeEvent() back here; the test
    // ends that round once the height holds. The minimum is checked as well, because the height
    // may already match without being fixed.
    if (h != height() || minimumHeight() != h) setFixedHeight(h);
}

void ConditionSplitGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    build(false);
}

void ConditionSplitGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Inks and fonts are stored in the items when they are made, so a change of theme or font
    // needs new tables. Before the first setStates() there is nothing to remake.
    if (!header_.empty() && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
                             event->type() == QEvent::FontChange))
        build(true);
}

// MARK: section

ConditionSplitSection::ConditionSplitSection(kit::ConditionSplitHost host, std::string run,
                                             std::optional<std::string> benchmarkName, core::Currency currency,
                                             QWidget* parent)
    : QWidget(parent), host_(std::move(host)), run_(std::move(run)), benchmark_(std::move(benchmarkName)),
      currency_(std::move(currency)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    intro_ = new QWidget;
    auto* iv = new QVBoxLayout(intro_);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(12);
    introText_ = new QLabel(
        "Does this strategy earn only when the market rises, or only when it\u2019s calm? Split its days by a "
        "condition written as in a script, reading other tickers by name or your series, such as "
        "close(\"SPY\") > sma(close(\"SPY\"), 200).");
    introText_->setWordWrap(true);
    introText_->setMaximumWidth(720);
    introText_->setTextFormat(Qt::PlainText);
    iv->addWidget(introText_);
    ask_ = new QPushButton("Split by Condition\u2026");
    iv->addWidget(ask_, 0, Qt::AlignLeft);
    column->addWidget(intro_);

    fieldRow_ = new QWidget;
    auto* fr = new QHBoxLayout(fieldRow_);
    fr->setContentsMargins(0, 0, 0, 0);
    fr->setSpacing(8);
    field_ = new QLineEdit;
    field_->setAccessibleName("Condition");
    field_->setPlaceholderText("close(\"SPY\") > sma(close(\"SPY\"), 200)");
    QFont mono = Fonts::style(TextStyle::body);
    mono.setFamily("monospace");
    mono.setStyleHint(QFont::Monospace);
    field_->setFont(mono);
    field_->setMaximumWidth(480);
    field_->setMinimumWidth(240);
    fr->addWidget(field_, 1);
    splitButton_ = new QPushButton("Split");
    splitButton_->setEnabled(false);
    fr->addWidget(splitButton_);
    spinner_ = new QProgressBar;
    // A range of 0 to 0 makes Qt draw a busy bar, as the load gives no progress to show.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 10);
    spinner_->hide();
    fr->addWidget(spinner_);
    fr->addStretch(1);
    column->addWidget(fieldRow_);

    failureRow_ = new QWidget;
    auto* fl = new QHBoxLayout(failureRow_);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(6);
    failureIcon_ = new QLabel;
    fl->addWidget(failureIcon_, 0, Qt::AlignTop);
    failure_ = new QLabel;
    failure_->setFont(Fonts::style(TextStyle::callout));
    failure_->setWordWrap(true);
    failure_->setTextFormat(Qt::PlainText);
    failure_->setMaximumWidth(720);
    fl->addWidget(failure_, 1);
    column->addWidget(failureRow_);

    table_ = new QWidget;
    auto* tv = new QVBoxLayout(table_);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(16);
    wide_ = new ConditionSplitGrid(true, true);
    daysGrid_ = new ConditionSplitGrid(true, false);
    tradesGrid_ = new ConditionSplitGrid(false, true);
    for (QWidget* g : {static_cast<QWidget*>(wide_), static_cast<QWidget*>(daysGrid_), static_cast<QWidget*>(tradesGrid_)})
        tv->addWidget(g);
    column->addWidget(table_);

    note_ = new QLabel;
    note_->setFont(Fonts::style(TextStyle::callout));
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    note_->setMaximumWidth(720);
    // Colours both the failure icon and the note, so it has to wait until the two labels exist.
    restyle();
    column->addWidget(note_);
    column->addStretch(1);

    connect(ask_, &QPushButton::clicked, this, [this] {
        // Nothing sets this back, so once the button is pressed the field stays, even while the
        // condition is empty.
        asking_ = true;
        // The field takes the keyboard before the button goes: the focus passes straight to it,
        // not along the page (which a scrolling page would follow up to the widget it lands on).
        fieldRow_->show();
        field_->setFocus(Qt::OtherFocusReason);
        showState();
    });
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) {
        splitButton_->setEnabled(!kit::ConditionSplitTable::trimmed(t.toStdString()).empty());
    });
    connect(field_, &QLineEdit::returnPressed, this, &ConditionSplitSection::submit);
    connect(splitButton_, &QPushButton::clicked, this, &ConditionSplitSection::submit);
    connect(&load_, &kit::ConditionSplitLoad::changed, this, &ConditionSplitSection::showState);
    // Tabs report changes by member name, and other members are passed over. The data's notice
    // below matters because its fingerprint is part of the key.
    if (host_.tabs)
        connect(host_.tabs, &kit::ProjectTabs::changed, this, [this](const QString& member) {
            if (member == "splitCondition") refresh();
        });
    if (host_.data)
        connect(host_.data, &kit::ProjectData::changed, this, [this](const QString& member) {
            if (member == "openData") refresh();
        });
    // Only fills in the parts; the first load waits for showEvent().
    showCondition(condition());
    showState();
}

// A condition set from the window shows from its start, where a long one is too wide for the field.
void ConditionSplitSection::showCondition(const std::string& c) {
    // Equal text is left alone, because setting it would move the cursor of someone typing.
    if (field_->text().toStdString() == c) return;
    field_->setText(QString::fromStdString(c));
    if (!field_->hasFocus()) field_->setCursorPosition(0);
}

std::string ConditionSplitSection::condition() const { return host_.condition ? host_.condition() : ownCondition_; }

// What a split depends on. A difference in any of the three makes the one on screen out of date.
kit::SplitKey ConditionSplitSection::key() const {
    return {run_, host_.dataFingerprint ? host_.dataFingerprint() : std::nullopt, condition()};
}

// The trimmed text is what gets stored, and showCondition() then writes it back, so "  x " in the
// field turns into "x" when refresh() runs.
void ConditionSplitSection::submit() {
    const std::string c = kit::ConditionSplitTable::trimmed(field_->text().toStdString());
    if (c.empty()) return;
    if (host_.setCondition) host_.setCondition(c);
    else ownCondition_ = c;
    // Bound tabs have told the section already; for any other host this is the notice.
    if (!host_.tabs) refresh();
}

void ConditionSplitSection::refresh() {
    const std::string c = condition();
    showCondition(c);
    // Off screen no load is started; showEvent() compares the keys later and catches up.
    if (!isVisible()) {
        showState();
        return;
    }
    // A notice that leaves the key as it was, such as the same condition submitted twice, repaints
    // the state without asking the engine again.
    if (!loadedKey_ || !(*loadedKey_ == key())) startLoad();
    else showState();
}

void ConditionSplitSection::reload() { startLoad(); }

void ConditionSplitSection::startLoad() {
    // Recorded before the load begins, so that a refresh() arriving while it runs finds the key
    // equal and does not start a second one.
    loadedKey_ = key();
    load_.load(*loadedKey_, host_.engine);
}

void ConditionSplitSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const std::string c = condition();
    showCondition(c);
    // A hide clears the key, so coming back loads anew; another show event without a hide between
    // keeps the split already there.
    if (!loadedKey_ || !(*loadedKey_ == key())) startLoad();
}

void ConditionSplitSection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Off screen the load is dropped; shown again, the split is asked anew.
    load_.cancel();
    loadedKey_.reset();
}

// Visibility is worked out here from scratch each time, so callers need not know what was shown
// before. The introduction is up only while no condition is set and the button has not been
// pressed; it keeps failure and table hidden.
void ConditionSplitSection::showState() {
    const bool introduce = !asking_ && condition().empty();
    intro_->setVisible(introduce);
    fieldRow_->setVisible(!introduce);
    spinner_->setVisible(load_.loading());
    failureRow_->setVisible(!introduce && load_.failure().has_value());
    failure_->setText(load_.failure() ? splitQ(*load_.failure()) : QString());
    const bool hasSplit = !introduce && load_.split().has_value();
    table_->setVisible(hasSplit);
    note_->setVisible(hasSplit);
    if (hasSplit) {
        // All three grids are filled, including those about to be hidden, so that a resize can
        // switch layouts by visibility alone. It comes before placeGrids(), which measures the
        // wide grid's columns.
        for (ConditionSplitGrid* g : {wide_, daysGrid_, tradesGrid_}) g->setStates(load_.split()->states, benchmark_, currency_);
        note_->setText(splitQ(kit::ConditionSplitTable::note(*load_.split())));
        placeGrids();
    }
    fitTexts();
}

// Wrapped texts are held at the height their lines take at the width they get, so that a scrolling
// column laid out from size hints leaves them, and the table above them, their room.
void ConditionSplitSection::fitTexts() {
    for (QLabel* l : {introText_, failure_, note_}) {
        // The failure text gives up 20 pixels to its icon, 14 wide with a spacing of 6. At a
        // section width of 500 it is measured at 480 and the others at 500; at 900 they are all
        // held to the labels' maximum of 720.
        const int w = std::min(720, std::max(120, width() - (l == failure_ ? 20 : 0)));
        // A label never given a text has no height for a width (-1): it takes none.
        l->setFixedHeight(std::max(0, l->heightForWidth(w)));
    }
}

// One grid when its natural width fits exactly or with room to spare, otherwise days above trades.
void ConditionSplitSection::placeGrids() {
    const bool one = wide_->sizeHint().width() <= width();
    wide_->setVisible(one);
    daysGrid_->setVisible(!one);
    tradesGrid_->setVisible(!one);
}

void ConditionSplitSection::restyle() {
    const QPalette pal = palette();
    failureIcon_->setPixmap(Symbols::pixmap("exclamationmark.triangle.fill", Palette::warning(pal), 14, devicePixelRatioF()));
    QPalette np = note_->palette();
    np.setColor(QPalette::WindowText, Palette::secondary(pal));
    note_->setPalette(np);
}

void ConditionSplitSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon is a drawn pixmap and the note has its own palette, so neither follows a theme
    // change without this. The pointer test covers events that come before the constructor has
    // made the icon.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && failureIcon_)
        restyle();
}

void ConditionSplitSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // isHidden() tells whether the table itself was hidden, whatever its parents' state, so the
    // layout is also settled before the section is on screen. The accessors below use it for the
    // same reason.
    if (!table_->isHidden()) placeGrids();
    fitTexts();
}

bool ConditionSplitSection::showsIntroduction() const { return !intro_->isHidden(); }
bool ConditionSplitSection::spinning() const { return !spinner_->isHidden(); }
QString ConditionSplitSection::failureText() const { return failureRow_->isHidden() ? QString() : failure_->text(); }
QString ConditionSplitSection::noteText() const { return note_->isHidden() ? QString() : note_->text(); }
bool ConditionSplitSection::showsTable() const { return !table_->isHidden(); }
bool ConditionSplitSection::showsOneGrid() const { return !wide_->isHidden(); }

}  // namespace qm::app
