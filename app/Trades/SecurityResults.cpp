/*
 * Shows what each security, or each sector or industry, contributed to a run, as one sortable
 * table above a footer of remarks. A change of breakdown, grouping or strategy filter leads to
 * rebuild(), which shows a waiting text or refills the table from scratch. A fill sets the
 * columns, puts in the cells, sorts, measures the widths needed and then fits them to the pane;
 * later resizes repeat only the fitting. Sorting moves rows, so a double-click finds its security
 * by the ID stored in the cells and not by row number.
 */
#include "app/Trades/SecurityResults.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/Design/TableStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Trades/SecurityGroups.h"

namespace qm::app {

namespace {

// Two separate roles: the security's ID for showRow(), and the value that KeyedCell compares. The
// displayed text is neither parsed nor compared.
constexpr int securityIdRole = Qt::UserRole;
constexpr int sortKeyRole = Qt::UserRole + 1;

// A cell sorted by its key rather than its text.
class KeyedCell : public QTableWidgetItem {
public:
    KeyedCell(const QString& text, QVariant key) : QTableWidgetItem(text) {
        setData(sortKeyRole, std::move(key));
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    // Text keys compare as text, others as numbers, so 9 trades sort before 10 where their texts
    // would not. The left cell's type decides, so a column must keep to one kind of key.
    bool operator<(const QTableWidgetItem& other) const override {
        const QVariant a = data(sortKeyRole), b = other.data(sortKeyRole);
        if (a.typeId() == QMetaType::QString) return QString::compare(a.toString(), b.toString()) < 0;
        return a.toDouble() < b.toDouble();
    }
};

// A column's title, its least and ideal widths, whether it holds figures, and its place in the
// order in which columns step aside for a narrow pane (-1: it always stays). The security (or
// group), its trades and its P&L always stay; the costs, the bars and the dates go first, the
// sector last.
struct ColumnSpec {
    const char* title;
    // `ideal` is the first width of a column until the measured one replaces it. `minimum` is read
    // only for the column with flexible width, the sector or the group's name.
    int minimum, ideal;
    bool numeric;
    int stepsAside;
};

// The fill code addresses these columns by position: the cells, the sort on column 4 and the
// flexible column 1. Moving an entry means changing those numbers in fillSecurities() too.
constexpr ColumnSpec securityColumns[] = {
    {"Ticker", 52, 64, false, -1},     {"Sector", 90, 150, false, 7},     {"Trades", 44, 52, true, -1},
    {"Won", 48, 56, true, 6},          {"P&L", 72, 92, true, -1},         {"Of Start", 52, 62, true, 5},
    {"Commission", 76, 88, true, 2},   {"Dividends", 60, 76, true, 1},    {"Bars", 34, 48, true, 0},
    {"First Entry", 76, 96, false, 3}, {"Last Exit", 76, 96, false, 4},
};
// P&L stands at index 4 here as well, and fillGroups() sorts by that number; the flexible column
// is 0.
constexpr ColumnSpec groupColumns[] = {
    {"Name", 100, 200, false, -1}, {"Securities", 56, 70, true, 1}, {"Trades", 44, 56, true, -1},
    {"Won", 52, 60, true, 2},      {"P&L", 72, 100, true, -1},      {"Of Start", 52, 64, true, 0},
};

// Turns the table's -1 into an empty value, for a column that stays. The group columns give none,
// 1, none, 2, none, 0: "Of Start" goes first, then "Securities", then "Won".
std::vector<std::optional<int>> asideOrder(const ColumnSpec* specs, int count) {
    std::vector<std::optional<int>> order;
    for (int i = 0; i < count; ++i) order.push_back(specs[i].stepsAside < 0 ? std::nullopt : std::optional<int>(specs[i].stepsAside));
    return order;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Writes the date as one number, so that comparing numbers compares dates: March 5, 2024 is
// 20240000 + 300 + 5 = 20240305.
double dayKey(const core::Day& d) { return double(d.year) * 10000 + d.month * 100 + d.day; }

void setColumns(QTableWidget* t, const ColumnSpec* specs, int count) {
    // Sorting must be off until the rows are filled. With it on, setting a cell in the sorted
    // column could move its row, and the next cells for row `r` would land in another security's
    // row.
    t->setSortingEnabled(false);
    t->clear();
    t->setRowCount(0);
    t->setColumnCount(count);
    QStringList titles;
    for (int i = 0; i < count; ++i) titles << QString::fromUtf8(specs[i].title);
    // Creates the header items that the loop below aligns; clear() has just removed the earlier
    // ones.
    t->setHorizontalHeaderLabels(titles);
    for (int i = 0; i < count; ++i) {
        t->setColumnWidth(i, specs[i].ideal);
        t->horizontalHeaderItem(i)->setTextAlignment((specs[i].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    t->horizontalHeader()->setMinimumSectionSize(34);
}

// The P&L cell's colour: the ink of its tone, gain above zero and loss below (kept in the tone
// role as well); plain at zero or when unknown.
void tone(QTableWidgetItem* item, double pnl, const QPalette& p) {
    // Also keeps NaN and infinity uncoloured; NaN > 0 is false and would otherwise be painted as a
    // loss.
    if (!std::isfinite(pnl) || pnl == 0) return;
    const kit::Tone t = pnl > 0 ? kit::Tone::gain : kit::Tone::loss;
    item->setData(ToneRole, int(t));
    item->setForeground(toneInk(t, p));
}

}  // namespace

SecurityResults::SecurityResults(std::shared_ptr<kit::TradesModel> model, ShowSecurity show, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), show_(std::move(show)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    stack_ = new QStackedLayout;
    waiting_ = new QLabel(this);
    waiting_->setAlignment(Qt::AlignCenter);
    waiting_->setWordWrap(true);
    // The waiting label must be added before the body: waiting() and rebuild() count on it having
    // index 0 and the table index 1.
    stack_->addWidget(waiting_);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    table_ = new QTableWidget(body);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFont(Fonts::figures(table_->font()));
    TableStyle::apply(table_);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(table_, 1);
    // The viewport is watched and not the table, because its width is the room the columns really
    // have, also after a vertical scroll bar comes or goes.
    table_->viewport()->installEventFilter(this);
    // A child of the viewport outside any layout, so it lies over the empty rows and its size is
    // set by hand.
    empty_ = new QLabel(table_->viewport());
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setTextFormat(Qt::RichText);
    empty_->hide();
    column->addWidget(divider(Qt::Horizontal, body));
    footer_ = new QLabel(body);
    footer_->setWordWrap(true);
    footer_->setContentsMargins(24, 8, 24, 8);
    footer_->setFont(Fonts::style(TextStyle::callout));
    QPalette fp = footer_->palette();
    fp.setColor(QPalette::WindowText, Palette::secondary(palette()));
    footer_->setPalette(fp);
    column->addWidget(footer_);
    stack_->addWidget(body);
    outer->addLayout(stack_);

    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { showRow(row); });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Only a security has a chart to show; a sector or industry row gets no menu.
        if (model_->moneyGroup() != kit::MoneyGroup::security) return;
        // The point arrives in the viewport's coordinates, which rowAt() expects and from which
        // the menu is placed. Below the last row the answer is -1.
        const int row = table_->rowAt(at.y());
        if (row < 0) return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Show on Chart"), this, [this, row] { showRow(row); });
        menu.exec(table_->viewport()->mapToGlobal(at));
    });
    for (auto signal : {&kit::TradesModel::breakdownChanged, &kit::TradesModel::moneyGroupChanged,
                        &kit::TradesModel::strategyFilterChanged})
        connect(model_.get(), signal, this, &SecurityResults::rebuild);
    rebuild();
}

bool SecurityResults::waiting() const { return stack_->currentIndex() == 0; }
QString SecurityResults::waitingText() const { return waiting() ? waiting_->text() : QString(); }
QString SecurityResults::footerText() const { return footer_->text(); }
// isVisibleTo() asks whether the label would show if the table did, so the answer is right even
// before the window is on screen.
QString SecurityResults::placeholderText() const { return empty_->isVisibleTo(table_) ? empty_->text() : QString(); }

// Starts over on each signal, so the user's own sort order and selection don't outlast a change of
// filter or grouping.
void SecurityResults::rebuild() {
    const auto& breakdown = model_->breakdown();
    // A breakdown can be there and still lack its part by security; both cases show the waiting
    // page. A problem gives way to "Loading…" while a new attempt is running, so an old failure
    // isn't shown as current.
    if (!breakdown || !breakdown->bySecurity) {
        // While the engine's breakdown is missing: loading, or why it failed.
        if (const auto& problem = model_->breakdownProblem(); problem && !model_->breakdownLoading())
            waiting_->setText(qs(*problem));
        else
            waiting_->setText(QStringLiteral("Loading\u2026"));
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(1);
    const auto strategy = model_->strategyFilter();
    // Kept as a member because showRow() looks the clicked security up here, and the groups are
    // added up from these already filtered rows.
    securities_ = breakdown->securityRows(strategy);
    const kit::MoneyGroup group = model_->moneyGroup();
    if (group == kit::MoneyGroup::security)
        fillSecurities(securities_);
    else
        fillGroups(kit::SecurityGroups::groups(*breakdown, securities_, group, strategy));

    QStringList lines;
    // The remainder that no trade made belongs to the whole account, so it is left out while one
    // strategy is picked. The tooltip explaining it is then cleared, as the label outlives the
    // rebuild.
    if (!strategy && breakdown->notInTrades) {
        lines << qs(kit::SecurityGroups::notInTrades(*breakdown->notInTrades, model_->run().currency()));
        footer_->setToolTip(QStringLiteral(
            "The account from start to end: what the trades made, what came in or went out, and the rest, which no trade made"));
    } else {
        footer_->setToolTip({});
    }
    if (group != kit::MoneyGroup::security)
        lines << QStringLiteral("Sectors and industries are your data\u2019s classification now, not as it was then.");
    footer_->setText(lines.join(QLatin1Char('\n')));
    footer_->setVisible(!lines.isEmpty());
}

void SecurityResults::fillSecurities(const std::vector<core::RunBreakdown::SecurityResult>& rows) {
    setColumns(table_, securityColumns, int(std::size(securityColumns)));
    const auto& currency = model_->run().currency();
    const QLocale locale;
    const QColor secondary = Palette::secondary(palette());
    // The rows must exist before the cells: a table widget ignores an item set outside its range.
    table_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& s = rows[size_t(r)];
        auto put = [&](int c, const QString& text, QVariant key, bool dim = false, const QString& help = {}) {
            auto* item = new KeyedCell(text, std::move(key));
            item->setTextAlignment((securityColumns[c].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            // Stored in each cell of the row, though showRow() reads it from column 0.
            item->setData(securityIdRole, qlonglong(s.id.rawValue));
            if (dim) item->setForeground(secondary);
            if (!help.isEmpty()) item->setToolTip(help);
            // From here the table owns the item and deletes it when it is cleared; the returned
            // pointer serves only for further styling.
            table_->setItem(r, c, item);
            return item;
        };
        auto* ticker = put(0, qs(s.ticker), qs(s.ticker), false,
                           s.name ? qs(*s.name) : QStringLiteral("Security %1").arg(qlonglong(s.id.rawValue)));
        QFont medium = table_->font();
        medium.setWeight(QFont::Medium);
        ticker->setFont(medium);
        put(1, qs(s.sector.value_or("")), qs(s.sector.value_or("")), true, qs(s.industry.value_or("")));
        // The column shows closed and open trades together, so the tooltip splits them when one is
        // open: 3 closed and 1 open show as 4, with "3 closed, 1 open".
        const QString tradesHelp = s.open >= 1 ? QStringLiteral("%1 closed, %2 open").arg(locale.toString(qlonglong(s.closed)),
                                                                                         locale.toString(qlonglong(s.open)))
                                               : QString();
        put(2, locale.toString(qlonglong(s.closed + s.open)), double(s.closed + s.open), false, tradesHelp);
        // Without a win rate the key is -1, which sorts below a true 0%.
        put(3, qs(kit::Format::percent(s.winRate, 1)), s.winRate.value_or(-1.0), false,
            QStringLiteral("Closed trades with a profit \u00f7 closed trades"));
        const QString openHelp =
            s.pnlOpen == 0 ? QString()
                           : qs(kit::Format::signedDollars(s.pnlOpen, currency)) + QStringLiteral(" of it in open trades, at the last close");
        // A P&L that isn't finite gets the key 0. NaN is neither less nor greater than any number,
        // and as a key it would leave the sort without a consistent order.
        auto* pnl = put(4, qs(kit::Format::signedDollars(s.pnl, currency)), std::isfinite(s.pnl) ? s.pnl : 0.0, false, openHelp);
        pnl->setFont(medium);
        tone(pnl, s.pnl, palette());
        put(5, qs(kit::Format::signedPercent(s.pnlPct, 1)), s.pnlPct.value_or(0.0));
        put(6, qs(kit::Format::dollars(s.commissions, currency, true)), s.commissions, true);
        put(7, qs(kit::Format::signedDollars(s.dividends, currency)), s.dividends, true);
        put(8, locale.toString(qlonglong(s.barsHeld)), double(s.barsHeld));
        put(9, qs(kit::DateText::day(s.firstEntry)), dayKey(s.firstEntry));
        // An open position has no last exit; its key 99991231 reads as December 31, 9999 and sorts
        // it after real exit dates.
        put(10, s.lastExit ? qs(kit::DateText::day(*s.lastExit)) : QStringLiteral("Open"),
            s.lastExit ? dayKey(*s.lastExit) : 99991231.0, !s.lastExit);
    }
    // Turned on only now that the rows are complete. The sort by P&L that follows puts the
    // greatest gain on top.
    table_->setSortingEnabled(true);
    table_->sortItems(4, Qt::DescendingOrder);
    // The sector is the column that stretches and shrinks here, not the ticker. These four members
    // must be set before fitColumns(), which reads them together.
    nameColumn_ = 1;
    nameIdeal_ = securityColumns[1].ideal;
    nameLeast_ = securityColumns[1].minimum;
    order_ = asideOrder(securityColumns, int(std::size(securityColumns)));
    // Measured after the fill, since the widest cell counts, and before the fitting, which works
    // from the measured widths.
    measure();
    fitColumns();
    empty_->setText(QStringLiteral("<b>No Trades</b><br>This strategy didn\u2019t enter a position."));
    empty_->setVisible(rows.empty());
    empty_->resize(table_->viewport()->size());
}

// The same steps as for securities with fewer columns. The cells carry no security ID, since a
// group stands for several, and showRow() turns these rows away before it would look for one.
void SecurityResults::fillGroups(const std::vector<kit::GroupRow>& rows) {
    setColumns(table_, groupColumns, int(std::size(groupColumns)));
    const auto& currency = model_->run().currency();
    const QLocale locale;
    table_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& g = rows[size_t(r)];
        auto put = [&](int c, const QString& text, QVariant key) {
            auto* item = new KeyedCell(text, std::move(key));
            item->setTextAlignment((groupColumns[c].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            table_->setItem(r, c, item);
            return item;
        };
        QFont medium = table_->font();
        medium.setWeight(QFont::Medium);
        auto* name = put(0, qs(g.name), qs(g.name));
        name->setFont(medium);
        name->setToolTip(qs(g.name));
        put(1, locale.toString(qlonglong(g.securities)), double(g.securities));
        put(2, locale.toString(qlonglong(g.closed + g.open)), double(g.closed + g.open));
        put(3, qs(kit::Format::percent(g.winRate, 1)), g.winRate.value_or(-1.0));
        auto* pnl = put(4, qs(kit::Format::signedDollars(g.pnl, currency)), std::isfinite(g.pnl) ? g.pnl : 0.0);
        pnl->setFont(medium);
        tone(pnl, g.pnl, palette());
        put(5, qs(kit::Format::signedPercent(g.pnlPct, 1)), g.pnlPct.value_or(0.0));
    }
    table_->setSortingEnabled(true);
    table_->sortItems(4, Qt::DescendingOrder);
    nameColumn_ = 0;
    nameIdeal_ = groupColumns[0].ideal;
    nameLeast_ = groupColumns[0].minimum;
    order_ = asideOrder(groupColumns, int(std::size(groupColumns)));
    measure();
    fitColumns();
    // The "No Trades" text belongs to the security table, so one left from an earlier fill is
    // taken away.
    empty_->hide();
}

// The column hint is asked through the base class because QTableView declares its own override
// protected.
void SecurityResults::measure() {
    // A column needs its title (with its sort mark's room) and its widest cell whole, each with the
    // room the style leaves either side (the table's cell margin and a pixel more for the cell's
    // frame); the name's column needs at least its ideal width.
    const auto* view = static_cast<const QAbstractItemView*>(table_);
    const auto* header = table_->horizontalHeader();
    // Sized to the present column count, which fitColumns() compares before it trusts these
    // widths.
    needs_.assign(size_t(table_->columnCount()), 0);
    for (int c = 0; c < table_->columnCount(); ++c)
        needs_[size_t(c)] = std::max({header->sectionSizeHint(c), view->sizeHintForColumn(c),
                                      TableStyle::titleWidth(header, c) + 2,
                                      TableStyle::widestCell(table_, c), header->minimumSectionSize()});
}

// A table never scrolls sideways: every shown column but the name's is as wide as its title and
// widest figure or date, and the name's takes the width left, up to what its longest name needs and
// no less than its ideal while there is room, the last column stretching over any width to spare.
// Short of room, columns step aside (the bars, the costs, the dates, the share of the start, the
// win rate, then the sector) before a name is cut; they come back as the pane widens. Only where
// the ticker, trades and P&L alone don't fit does the name give way down to its least, cut with an
// ellipsis.
void SecurityResults::fitColumns() {
    // Setting widths can bring or remove a scroll bar, whose resize event would call this again
    // midway; `fitting_` stops that. The size check catches a resize between setColumns() and
    // measure(), when a switch from 11 to 6 columns has left the old widths behind.
    if (fitting_ || nameColumn_ < 0 || needs_.size() != size_t(table_->columnCount())) return;
    fitting_ = true;
    const int room = table_->viewport()->width();
    std::vector<int> least = needs_;
    // For a sector with an ideal of 150, a longest name of 120 gives 150 here and 120 as its least
    // below; one of 400 gives 400 here but a least of 300, so it can't push out other columns for
    // more than that.
    const int nameNeeds = std::max(needs_[size_t(nameColumn_)], nameIdeal_);
    // A name longer than twice the ideal is cut rather than send other columns aside.
    least[size_t(nameColumn_)] = std::min(needs_[size_t(nameColumn_)], 2 * nameIdeal_);
    const std::set<int> aside = TableStyle::stepAside(least, order_, room);
    // Set for each column in both directions, which is how a hidden one returns when the pane
    // widens.
    for (int c = 0; c < table_->columnCount(); ++c) table_->setColumnHidden(c, aside.count(c) > 0);
    steppedAside_ = aside;
    int others = 0;
    for (int c = 0; c < table_->columnCount(); ++c) {
        if (c == nameColumn_ || aside.count(c)) continue;
        // Compared first, so a fitting that changes nothing causes no new layout.
        if (table_->columnWidth(c) != needs_[size_t(c)]) table_->setColumnWidth(c, needs_[size_t(c)]);
        others += needs_[size_t(c)];
    }
    // In the group table, with a pane of 700, other columns of 420 and a name needing 240, the 280
    // left are capped at 240. With a pane of 300 and others of 220, the 80 left are raised to the
    // least width, 100.
    const int name = std::max(nameLeast_, std::min(room - others, nameNeeds));
    if (table_->columnWidth(nameColumn_) != name) table_->setColumnWidth(nameColumn_, name);
    fitting_ = false;
}

bool SecurityResults::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: it goes on to the base class, so the viewport still handles its
    // own resize.
    if (watched == table_->viewport() && event->type() == QEvent::Resize) fitColumns();
    return QWidget::eventFilter(watched, event);
}

void SecurityResults::showRow(int row) {
    // Reached by double-click and from the menu. It does nothing for a group, for a row outside
    // the table, or when no callback was given.
    if (model_->moneyGroup() != kit::MoneyGroup::security || row < 0 || row >= table_->rowCount() || !show_) return;
    const QTableWidgetItem* item = table_->item(row, 0);
    if (!item) return;
    // Sorting has reordered the table but not `securities_`, so `row` must not be used as an index
    // there; the ID links the two.
    const core::SecurityID id{item->data(securityIdRole).toLongLong()};
    for (const auto& s : securities_)
        if (s.id == id) {
            const auto [from, to] = kit::SecurityGroups::chartDays(s);
            // The strategy filter goes along, so the receiver knows which strategy the clicked
            // figures were limited to.
            show_(s.id, model_->strategyFilter(), from, to);
            return;
        }
}

}  // namespace qm::app
