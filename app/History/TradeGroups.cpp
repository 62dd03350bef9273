/*
 * Builds one collapsible group per list of matched trades, with a table where the list has rows
 * and a sentence where it has none. The TradeGroups constructor walks the three groups in a fixed
 * order, hands each table the comparison and the opening callback, and keeps the widgets in
 * groups_ for later lookup. A table copies its rows and measures its columns once; each resize
 * then shares out the pane from those stored widths. A double-click or the context menu passes the
 * selected row's identity to show(), which finds the trade again in rows_ and calls the callback
 * with its side and run.
 */
#include "app/History/TradeGroups.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <map>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Design/TableStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Design/TextLabel.h"
#include "app/History/ScriptDiffs.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"

namespace qm::app {

namespace {

// A secondary note in the caption style, never below the least legible size.
QLabel* captionLabel(const QString& text, bool wrap, QWidget* parent) {
    QLabel* label = textLabel(text, TextStyle::caption, true, wrap, parent);
    label->setFont(Fonts::legible(label->font()));
    return label;
}

using kit::ChangeWords;
using kit::TradeGroup;
using Trade = core::RunChanges::Trade;

// Widths in pixels. The measured width is clamped between ideal and maximum, so ideal must not
// exceed maximum; minimum counts only for the Strategy column.
struct ChangedColumn {
    QString title;
    int minimum, ideal, maximum;
};

// The reference points into c, so it is good only as long as c is.
const core::RunChanges::Group& tradeGroupOf(const core::RunChanges& c, TradeGroup g) {
    switch (g) {
        case TradeGroup::both: return c.trades.both;
        case TradeGroup::onlyFirst: return c.trades.onlyA;
        case TradeGroup::onlySecond: return c.trades.onlyB;
    }
    // Reached only by a value outside the three cases.
    return c.trades.both;
}

// The item has no owner until setItem() hands it to the table. Its colour is taken from pal now
// and does not follow a later palette change.
QTableWidgetItem* tradeCell(const ChangeWords::Cell& cell, const QPalette& pal, bool trailing) {
    auto* item = new QTableWidgetItem(QString::fromStdString(cell.text));
    item->setForeground(cell.secondary ? Palette::secondary(pal) : Palette::primary(pal));
    item->setTextAlignment((trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return item;
}

}  // namespace

// The changes are read only during construction: rows, state and callback are held by value, so
// nothing here refers back to the caller's objects afterwards.
ChangedTrades::ChangedTrades(TradeGroup which, const kit::ComparedChanges& state, const core::RunChanges& changes,
                             Show opener, QWidget* parent)
    : QTableWidget(parent), which_(which), state_(state), rows_(tradeGroupOf(changes, which).rows),
      show_(std::move(opener)) {
    setObjectName("changedTrades");
    const bool both = which == TradeGroup::both;
    const auto& names = ChangeWords::strategyNames(changes);
    std::vector<ChangedColumn> columns;
    // The columns listed here and the cells filled below depend on the same two conditions, names
    // and both, and must keep the same order, since cells are numbered by counting. With both
    // conditions met there are eight columns, with neither six.
    if (names) columns.push_back({"Strategy", 70, 110, 180});
    columns.push_back({"Ticker", 52, 70, 120});
    columns.push_back({"Side", 40, 46, 64});
    columns.push_back({"Entry", 92, 98, 130});
    columns.push_back({"Exit", 92, both ? 196 : 98, 240});
    columns.push_back({"Qty", 40, both ? 110 : 64, 160});
    columns.push_back({"P&L", 72, both ? 170 : 92, 240});
    if (both) columns.push_back({"Change", 72, 92, 130});
    for (const auto& c : columns) titles_ << c.title;

    setColumnCount(int(columns.size()));
    setRowCount(int(rows_.size()));
    setHorizontalHeaderLabels(titles_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Set before the medium font is derived from it and before the columns are measured; a font
    // set later would leave the widths sized for other text.
    setFont(Fonts::figures(font()));
    TableStyle::apply(this);
    // The columns keep the widths given them, the last too; the rows' shading runs on to the edge.
    TableStyle::keepWidths(this);
    setItemDelegate(new ToneDelegate(this));
    horizontalHeader()->setMinimumSectionSize(36);

    const QPalette pal = palette();
    // The second run's currency is used for each amount, also in the group found only in the first
    // run.
    const core::Currency currency = changes.b.currency;
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    for (int r = 0; r < int(rows_.size()); ++r) {
        const Trade& t = rows_[size_t(r)];
        int c = 0;
        // Each call moves on one column, so leaving out an optional cell shifts the following ones
        // just as the column list above does.
        auto put = [&](QTableWidgetItem* item) { setItem(r, c++, item); };
        if (names) put(new QTableWidgetItem(QString::fromStdString(ChangeWords::strategy(t, names))));
        auto* ticker = new QTableWidgetItem(QString::fromStdString(t.ticker));
        ticker->setFont(medium);
        put(ticker);
        auto* side = new QTableWidgetItem(QString::fromStdString(ChangeWords::sideText(t.side)));
        side->setForeground(Palette::secondary(pal));
        put(side);
        put(new QTableWidgetItem(QString::fromStdString(kit::DateText::day(t.entry))));
        put(tradeCell(ChangeWords::exitCell(t), pal, false));
        put(tradeCell(ChangeWords::quantityCell(t), pal, true));
        put(tradeCell(ChangeWords::pnlCell(t, currency), pal, true));
        if (both) {
            auto* change = new QTableWidgetItem;
            // Without a change to report the cell stays blank and carries no tone, but it is still
            // put in place. Otherwise the sign picks the tone: above zero gain, below zero loss,
            // zero neutral.
            if (auto d = t.pnlChange()) {
                change->setText(QString::fromStdString(kit::Format::signedMoney(*d, currency)));
                const kit::Tone tone = d->micros > 0 ? kit::Tone::gain : d->micros < 0 ? kit::Tone::loss : kit::Tone::neutral;
                change->setData(ToneRole, int(tone));
            }
            change->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            put(change);
        }
    }
    // Each column's widths: its text's own (its title and every cell whole), its ideal, and the
    // least it gives way to. A column opens wide enough for its text, up to its greatest width; only
    // the strategy's name gives way below its text (whole in its tooltip): a side, a date or a
    // figure is never cut. Where the pane is narrower still, columns step aside: the quantities
    // first, then the side, the strategy, the exit, and last the change, by which the shared
    // trades are listed (the P&L column says it too).
    for (int i = 0; i < int(columns.size()); ++i) {
        const ChangedColumn& c = columns[size_t(i)];
        const bool figures = c.title == "Qty" || c.title == "P&L" || c.title == "Change";
        const int need = std::max(TableStyle::widestCell(this, i), horizontalHeader()->sectionSizeHint(i));
        // A ticker needing 64 gets ideal 70 (raised to its preset), need 64 and least 64. A
        // strategy name needing 230 gets ideal 180 (its maximum), need 180 and least 70, so it
        // alone can shrink below its text.
        const int ideal = std::clamp(need, c.ideal, c.maximum);
        ideal_.push_back(ideal);
        need_.push_back(std::min(need, ideal));
        least_.push_back(c.title == "Strategy" ? c.minimum : std::min(need, ideal));
        const std::map<QString, int> asideOrder = {{"Qty", 0}, {"Side", 1}, {"Strategy", 2}, {"Exit", 3}, {"Change", 4}};
        const auto place = asideOrder.find(c.title);
        // Ticker, Entry and P&L are not in the map and so get no place in the order.
        aside_.push_back(place == asideOrder.end() ? std::nullopt : std::optional<int>(place->second));
        // Text a narrow pane may cut is whole in its tooltip.
        if (!figures)
            for (int r = 0; r < rowCount(); ++r)
                if (QTableWidgetItem* cell = item(r, i)) cell->setToolTip(cell->text());
        setColumnWidth(i, ideal);
    }
    // The clicked item is ignored and the selection decides, so the double-click and the menu open
    // a trade by the same path.
    connect(this, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem*) {
        if (auto id = selection()) this->show(*id);
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QMenu* menu = menuForSelection()) {
            // popup() returns at once, so the menu has to outlive this handler. It is a child of
            // the table, and without this attribute each right-click would leave another menu
            // behind until the table goes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // A scroll area reports the position in its viewport's coordinates, not its own, hence
            // the mapping from the viewport.
            menu->popup(viewport()->mapToGlobal(at));
        }
    });
}

void ChangedTrades::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    fitColumns();
}

void ChangedTrades::fitColumns() {
    // Hiding or resizing columns can bring a scroll bar in or out and so resize the viewport,
    // which would call this again midway; fitting_ stops that. ideal_ is empty until the
    // constructor has measured the columns.
    if (fitting_ || ideal_.empty()) return;
    fitting_ = true;
    // The columns of a table of trades stand together within `widestRows` however wide the pane.
    const int room = std::min(viewport()->width(), widestRows);
    const std::set<int> aside = TableStyle::stepAside(least_, aside_, room);
    // These lists hold only the visible columns, packed together, and shown maps a packed place
    // back to the table's column. With six columns and Qty (column 4) set aside, shown is 0, 1, 2,
    // 3, 5, so the fifth width goes to column 5.
    std::vector<int> shown, ideal, least, need;
    for (int i = 0; i < int(ideal_.size()); ++i) {
        setColumnHidden(i, aside.count(i) > 0);
        if (aside.count(i)) continue;
        shown.push_back(i);
        ideal.push_back(ideal_[size_t(i)]);
        least.push_back(least_[size_t(i)]);
        need.push_back(need_[size_t(i)]);
    }
    // If no column's text needs more than its preset ideal, all eight come to 892, just inside the
    // 900 of widestRows.
    int idealWidth = 0;
    for (int w : ideal) idealWidth += w;
    std::vector<int> widths;
    if (idealWidth <= room) {
        // With room to spare each column keeps its ideal width, its text whole beside the next
        // column's, and the rows' shade runs on to the pane's edge: a row's figures stay beside
        // its dates however wide the pane.
        widths = ideal;
    } else {
        widths = TableStyle::shareWidth(ideal, least, need, room);
        // The last column takes what the others leave, so the rows end where the table ends.
        int used = 0;
        for (int w : widths) used += w;
        // If the shares add up to 597 in a room of 600, the last visible column gets the missing
        // 3. Nothing is taken away when they already fill the room, and the empty test keeps
        // back() off an empty list.
        if (!widths.empty() && used < room) widths.back() += room - used;
    }
    for (size_t i = 0; i < widths.size(); ++i) setColumnWidth(shown[i], widths[i]);
    fitting_ = false;
}

// selectedRows() reports only rows selected across all columns, so this relies on whole-row
// selection. The row number indexes rows_ directly, which holds while the table keeps the order it
// was filled in; sorting it would return the wrong trade.
std::optional<Trade::ID> ChangedTrades::selection() const {
    const auto picked = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList{};
    if (picked.isEmpty()) return std::nullopt;
    const int r = picked.front().row();
    if (r < 0 || r >= int(rows_.size())) return std::nullopt;
    return rows_[size_t(r)].id();
}

// This overload hides QWidget::show() for the class, so making the table visible by that name
// needs the base class spelled out.
void ChangedTrades::show(const Trade::ID& id) {
    auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Trade& t) { return t.id() == id; });
    // An empty std::function would throw when called, and the section passes one when it has no
    // models; opening a trade then does nothing.
    if (it == rows_.end() || !show_) return;
    const bool first = which_ == TradeGroup::onlyFirst;
    const auto& side = first ? it->a : it->b;
    if (!side) return;
    show_(*it, *side, first ? state_.first.entry : state_.second.entry);
}

// The action keeps its own copy of the identity, so it opens the trade the menu was made for even
// if the selection moves while the menu is up.
QMenu* ChangedTrades::menuForSelection() {
    const auto id = selection();
    if (!id) return nullptr;
    auto* menu = new QMenu(this);
    menu->addAction("Show on Chart", this, [this, id = *id] { show(id); });
    return menu;
}

// Hidden columns still count, so an index stays the same whichever columns have stepped aside.
int ChangedTrades::column(const QString& title) const { return int(titles_.indexOf(title)); }

// Three rows give 104; ten or more give 272, and the table scrolls. The minimum is taken before
// the cast to int, so a huge count cannot overflow.
int TradeGroups::tableHeight(size_t rows) { return int(std::min<size_t>(rows, 10)) * 24 + 32; }

TradeGroups::TradeGroups(const kit::ComparedChanges& state, const core::RunChanges& changes, ChangedTrades::Show show,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName("tradeGroups");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new Subheading("Trades", this));
    const core::Currency currency = changes.b.currency;
    for (TradeGroup g : {TradeGroup::both, TradeGroup::onlyFirst, TradeGroup::onlySecond}) {
        const auto& group = tradeGroupOf(changes, g);
        Parts parts;
        auto* label = new QWidget(this);
        auto* line = new QHBoxLayout(label);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        parts.header = new QToolButton(label);
        parts.header->setObjectName("groupHeader");
        parts.header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        parts.header->setArrowType(Qt::DownArrow);
        parts.header->setAutoRaise(true);
        parts.header->setCheckable(true);
        // Checked before toggled is connected further down. A toggle sent now would reach
        // setExpanded() while groups_ has no entry for this group, and at() would throw.
        parts.header->setChecked(true);
        parts.header->setText(QString::fromStdString(ChangeWords::groupTitle(g)));
        QFont medium = Fonts::style(TextStyle::body);
        medium.setWeight(QFont::Medium);
        parts.header->setFont(medium);
        line->addWidget(parts.header);
        parts.detail = textLabel(QString::fromStdString(ChangeWords::groupDetail(g, group, currency)), TextStyle::body,
                                 true, false, label);
        parts.detail->setFont(Fonts::figures(parts.detail->font()));
        line->addWidget(parts.detail);
        line->addStretch(1);
        column->addWidget(label);

        parts.content = new QWidget(this);
        auto* inside = new QVBoxLayout(parts.content);
        inside->setContentsMargins(0, 4, 0, 0);
        inside->setSpacing(4);
        if (!group.rows.empty()) {
            // The callback is copied, not moved, because the tables of the later groups need it
            // too.
            parts.table = new ChangedTrades(g, state, changes, show, parts.content);
            parts.table->setFixedHeight(tableHeight(group.rows.size()));
            inside->addWidget(parts.table);
        } else {
            auto* empty = textLabel(QString::fromStdString(ChangeWords::emptyGroup(g)), TextStyle::body, true, false,
                                    parts.content);
            empty->setContentsMargins(0, 4, 0, 4);
            inside->addWidget(empty);
        }
        if (group.truncated)
            inside->addWidget(captionLabel(QString::fromStdString(ChangeWords::truncated(group.rows.size())), false, parts.content));
        column->addWidget(parts.content);
        connect(parts.header, &QToolButton::toggled, this, [this, g](bool open) { setExpanded(g, open); });
        // Parts holds plain pointers; the widgets belong to their Qt parents and go with this
        // block. For an empty group table stays null.
        groups_[g] = parts;
    }
    column->addWidget(captionLabel("Trades are matched by strategy, security, side and entry day. Open trades are listed "
                                   "but left out of the sums. Double-click a trade to see it on the Chart.",
                                   true, this));
}

// Works from both directions. A click on the header arrives here with the button already switched.
// A call from code switches the button, whose toggled signal calls this once more with the same
// value; by then the button agrees, so it ends there.
void TradeGroups::setExpanded(TradeGroup group, bool open) {
    auto& parts = groups_.at(group);
    if (open)
        expanded_.insert(group);
    else
        expanded_.erase(group);
    parts.header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    if (parts.header->isChecked() != open) parts.header->setChecked(open);
    parts.content->setVisible(open);
}

// at() throws for a group not in the map; the constructor enters all three, so these lookups
// succeed for each of them.
QToolButton* TradeGroups::header(TradeGroup group) const { return groups_.at(group).header; }
QLabel* TradeGroups::detail(TradeGroup group) const { return groups_.at(group).detail; }
ChangedTrades* TradeGroups::table(TradeGroup group) const { return groups_.at(group).table; }
QWidget* TradeGroups::content(TradeGroup group) const { return groups_.at(group).content; }

}  // namespace qm::app
