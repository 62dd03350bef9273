#include "app/Trades/TradeTable.h"

#include <array>
#include <cmath>
#include <map>

#include "app/Design/TableStyle.h"
#include "app/Design/EditCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QStyle>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Trades/TradeText.h"

namespace qm::app {
namespace {

using Sort = kit::TradeSort::Column;

Sort tradeTableSortKey(TradeColumn c) {
    switch (c) {
        case TradeColumn::strategy: return Sort::strategyName;
        case TradeColumn::ticker: return Sort::ticker;
        case TradeColumn::side: return Sort::side;
        case TradeColumn::entry: return Sort::entry;
        case TradeColumn::exit: return Sort::exit;
        case TradeColumn::pnl: return Sort::pnl;
        case TradeColumn::ret: return Sort::returnOnEntry;
        case TradeColumn::qty: return Sort::qty;
        case TradeColumn::entryPrice: return Sort::entryPrice;
        case TradeColumn::exitPrice: return Sort::exitPrice;
        case TradeColumn::bars: return Sort::barsHeld;
        case TradeColumn::mae: return Sort::mae;
        case TradeColumn::mfe: return Sort::mfe;
        case TradeColumn::exitReason: return Sort::exitReason;
        case TradeColumn::flags: return Sort::flags;
    }
    return Sort::tradeID;
}

bool tradeTableNumeric(TradeColumn c) {
    switch (c) {
        case TradeColumn::pnl:
        case TradeColumn::ret:
        case TradeColumn::qty:
        case TradeColumn::entryPrice:
        case TradeColumn::exitPrice:
        case TradeColumn::bars:
        case TradeColumn::mae:
        case TradeColumn::mfe: return true;
        default: return false;
    }
}

QString tradeTableQ(const std::string& s) { return QString::fromStdString(s); }

kit::Tone tradeMoneyTone(core::Money amount) {
    return amount.micros > 0 ? kit::Tone::gain : (amount.micros < 0 ? kit::Tone::loss : kit::Tone::neutral);
}

}  // namespace

kit::Tone TradeTableModel::returnTone(const QString& text, bool hasReturn) {
    if (text.startsWith(u'+')) return kit::Tone::gain;
    if (text.startsWith(u'-') || text.startsWith(QChar(0x2212))) return kit::Tone::loss;
    return hasReturn ? kit::Tone::neutral : kit::Tone::missing;
}

namespace {

}  // namespace

TradeTableModel::TradeTableModel(std::shared_ptr<kit::TradesModel> model, QObject* parent)
    : QAbstractTableModel(parent), model_(std::move(model)) {
    if (model_->run().portfolio) columns_.push_back(TradeColumn::strategy);
    for (int c = int(TradeColumn::ticker); c <= int(TradeColumn::flags); ++c) columns_.push_back(TradeColumn(c));
    connect(model_.get(), &kit::TradesModel::rowsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(model_.get(), &kit::TradesModel::doubtfulChanged, this, [this] {
        if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

int TradeTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(model_->rows().size()); }
int TradeTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QString TradeTableModel::title(TradeColumn c) {
    static const char* titles[] = {"Strategy", "Ticker", "Side", "Entry", "Exit", "P&L", "Return", "Qty",
                                   "Entry Price", "Exit Price", "Bars", "MAE", "MFE", "Exit Reason", "Flags"};
    return QString::fromUtf8(titles[int(c)]);
}

QString TradeTableModel::identifier(TradeColumn c) {
    static const char* ids[] = {"", "ticker", "side", "entry", "exit", "pnl", "return", "qty",
                                "entryPrice", "exitPrice", "bars", "mae", "mfe", "exitReason", "flags"};
    return QString::fromUtf8(ids[int(c)]);
}

TradeTableModel::Widths TradeTableModel::widths(TradeColumn c, const core::RunFolder& run) {
    static const Widths table[] = {{70, 110, 180}, {52, 70, 120}, {40, 46, 64},  {92, 98, 130}, {92, 98, 130},
                                   {72, 92, 130},  {52, 62, 90},  {40, 56, 96},  {60, 78, 110}, {60, 78, 110},
                                   {34, 42, 70},   {64, 84, 120}, {64, 84, 120}, {70, 124, 160}, {40, 56, 110}};
    Widths w = table[int(c)];
    if (c == TradeColumn::qty) {
        w.ideal = kit::TradeText::qtyWidth(run);
        w.max = w.ideal + 40;
    }
    return w;
}

bool TradeTableModel::startsHidden(TradeColumn c) {
    return c == TradeColumn::entryPrice || c == TradeColumn::exitPrice || c == TradeColumn::mae || c == TradeColumn::mfe ||
           c == TradeColumn::flags;
}

QString TradeTableModel::dateText(const core::Moment& moment) const {
    return tradeTableQ(shortDates_ ? kit::DateText::numeric(moment) : kit::DateText::compact(moment));
}

void TradeTableModel::setShortDates(bool shortDates) {
    if (shortDates == shortDates_) return;
    shortDates_ = shortDates;
    const auto entry = std::find(columns_.begin(), columns_.end(), TradeColumn::entry) - columns_.begin();
    if (rowCount() > 0) emit dataChanged(index(0, int(entry)), index(rowCount() - 1, int(entry) + 1), {Qt::DisplayRole});
}

int TradeTableModel::rowOf(std::optional<int64_t> key) const {
    if (!key) return -1;
    const auto& rows = model_->rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->id() == *key) return int(i);
    return -1;
}

QVariant TradeTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
    const TradeColumn c = columns_[size_t(section)];
    if (role == Qt::DisplayRole) return title(c);
    if (role == Qt::TextAlignmentRole) return int((tradeTableNumeric(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

QVariant TradeTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const kit::TradeItem& item = *model_->rows()[size_t(index.row())];
    const core::TradeRow& t = item.trade;
    const TradeColumn c = columns_[size_t(index.column())];
    const core::Currency account = model_->run().currency();
    if (role == Qt::DisplayRole) {
        switch (c) {
            case TradeColumn::strategy: return tradeTableQ(item.strategyName);
            case TradeColumn::ticker: {
                QString text = tradeTableQ(item.ticker);
                if (model_->doubtful().count(item.id())) text += QStringLiteral(" \u26A0");
                return text;
            }
            case TradeColumn::side: return tradeTableQ(kit::TradeText::side(t));
            case TradeColumn::entry: return dateText(t.entry);
            case TradeColumn::exit: return tradeTableQ(kit::TradeText::exit(item, shortDates_));
            case TradeColumn::pnl: return tradeTableQ(kit::Format::signedMoney(t.pnl, account));
            case TradeColumn::ret: return tradeTableQ(kit::Format::signedPercent(item.returnOnEntry, 2));
            case TradeColumn::qty: {
                const QLocale locale;
                return tradeTableQ(t.qty.formatted(locale.groupSeparator().toStdString(), locale.decimalPoint().toStdString()));
            }
            case TradeColumn::entryPrice: return tradeTableQ(kit::Format::price(t.entryPrice, t.currency));
            case TradeColumn::exitPrice: return tradeTableQ(kit::TradeText::exitPrice(item, account));
            case TradeColumn::bars: return QLocale().toString(qlonglong(t.barsHeld));
            case TradeColumn::mae: return tradeTableQ(kit::Format::signedMoney(t.mae, account));
            case TradeColumn::mfe: return tradeTableQ(kit::Format::signedMoney(t.mfe, account));
            case TradeColumn::exitReason: return tradeTableQ(kit::TradeText::exitReason(t));
            case TradeColumn::flags: {
                QStringList titles;
                for (auto f : item.flags) titles << tradeTableQ(std::string(kit::TradeFlagInfo::title(f)));
                return titles.join(QStringLiteral(", "));
            }
        }
    }
    if (role == Qt::TextAlignmentRole) return int((tradeTableNumeric(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // The P&L and the return carry their tone; the view draws it as the cell's text colour (a
    // selected row draws every cell in the selection's text colour instead).
    if (role == ToneRole) {
        if (c == TradeColumn::pnl) return int(tradeMoneyTone(t.pnl));
        if (c == TradeColumn::ret) return int(returnTone(data(index, Qt::DisplayRole).toString(), item.returnOnEntry.has_value()));
        return {};
    }
    if (role == Qt::ForegroundRole) {
        const QPalette pal = QApplication::palette();
        if (c == TradeColumn::pnl || c == TradeColumn::ret) return toneInk(kit::Tone(data(index, ToneRole).toInt()), pal);
        if (c == TradeColumn::mae || c == TradeColumn::mfe) return Palette::secondary(pal);
        // An open trade's exit reads as the window's tags do ("Open", in the tag's ink).
        if (c == TradeColumn::side || (c == TradeColumn::exitReason && !t.exitReason) || (c == TradeColumn::exit && !t.exit))
            return Palette::secondary(pal);
    }
    if (role == Qt::FontRole && c == TradeColumn::pnl) {
        QFont f = Fonts::figures(QApplication::font());
        f.setWeight(QFont::Medium);
        return f;
    }
    if (role == Qt::FontRole && tradeTableNumeric(c)) return Fonts::figures(QApplication::font());
    if (role == Qt::ToolTipRole) {
        if (c == TradeColumn::entry) return tradeTableQ(kit::DateText::formatted(t.entry));
        if (c == TradeColumn::exit) return tradeTableQ(kit::TradeText::exitHelp(item));
        if (c == TradeColumn::exitPrice && item.actionCash.micros != 0)
            return tradeTableQ(kit::TradeText::exitPriceHelp(item, account));
        // The exit reason whole, for a column narrowed below it.
        if (c == TradeColumn::exitReason && t.exitReason) return tradeTableQ(kit::TradeText::exitReason(t));
        if (c == TradeColumn::mae) return QStringLiteral("Maximum adverse excursion: the worst the trade stood while open");
        if (c == TradeColumn::mfe) return QStringLiteral("Maximum favourable excursion: the best the trade stood while open");
        if (c == TradeColumn::ret)
            return t.foreign ? QStringLiteral("No return: its prices are in %1 and its P&L in the account\u2019s currency")
                                   .arg(tradeTableQ(t.currency.rawValue()))
                             : QStringLiteral("P&L over the entry notional (quantity \u00D7 entry price)");
        if (c == TradeColumn::flags && !item.flags.empty()) {
            QStringList lines;
            for (auto f : item.flags) lines << tradeTableQ(std::string(kit::TradeFlagInfo::explanation(f)));
            return lines.join('\n');
        }
        if (c == TradeColumn::ticker) {
            QString help = tradeTableQ(kit::TradeText::tickerHelp(item));
            if (auto found = model_->doubtful().find(item.id()); found != model_->doubtful().end())
                help += '\n' + tradeTableQ(kit::TradeText::doubtfulHelp(found->second));
            return help;
        }
    }
    if (role == Qt::AccessibleTextRole && c == TradeColumn::ticker && model_->doubtful().count(item.id()))
        return tradeTableQ(item.ticker) + QStringLiteral(", ") + QString::fromUtf8(kit::TradeText::doubtfulLabel);
    if (role == Qt::UserRole) return QVariant::fromValue<qlonglong>(item.id());
    return {};
}

void TradeTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= int(columns_.size())) return;
    const kit::TradeSort first{tradeTableSortKey(columns_[size_t(column)]), order == Qt::AscendingOrder};
    std::vector<kit::TradeSort> sorts{first};
    for (const auto& s : model_->sortOrder())
        if (s.column != first.column) sorts.push_back(s);
    model_->setSortOrder(sorts);
}

TradeTable::TradeTable(std::shared_ptr<kit::TradesModel> model, QWidget* parent)
    : QTableView(parent), model_(std::move(model)), table_(new TradeTableModel(model_, this)) {
    setModel(table_);
    setAccessibleName(QStringLiteral("Trades"));
    shownQuery_ = model_->query();
    TableStyle::apply(this);
    setSelectionMode(QAbstractItemView::SingleSelection);
    EditCommands::of(this).take(EditCommand::copy, [this] { copy(); }, [this] { return !selectedText().isEmpty(); });
    // The model keeps its own order until a header is clicked.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSectionsMovable(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    const auto& cols = table_->columns();
    measureContent();
    for (size_t i = 0; i < cols.size(); ++i) {
        setColumnWidth(int(i), columnWidths(int(i)).ideal);
        setColumnHidden(int(i), TradeTableModel::startsHidden(cols[i]));
    }
    // The set widths are the least a column opens at: one whose figures or title need more takes it.
    TableStyle::widenToContents(this);
    // A column is resized only within its bounds; the last one shown also takes the spare width.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (logical < 0 || logical >= int(table_->columns().size()) || size == 0) return;  // 0: hidden
        const auto w = columnWidths(logical);
        const QHeaderView* header = horizontalHeader();
        int lastShown = header->count() - 1;
        while (lastShown > 0 && header->isSectionHidden(header->logicalIndex(lastShown))) --lastShown;
        const bool last = header->visualIndex(logical) == lastShown;
        // The last column narrowed to keep the table in its pane goes down to its own least width.
        const int least = last && logical == givenWay_ ? TradeTableModel::widths(table_->columns()[size_t(logical)], model_->run()).min
                                                       : w.min;
        const int kept = last ? std::max(size, least) : std::clamp(size, w.min, w.max);
        if (kept != size) horizontalHeader()->resizeSection(logical, kept);
        // A width the user sets is the one the column keeps.
        if (!fitting_) wanted_.erase(logical);
    });
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint& pos) {
        columnMenu()->popup(horizontalHeader()->mapToGlobal(pos));
    });
    // The Strategy column stays first.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int logical, int, int) {
        if (table_->columns().front() != TradeColumn::strategy) return;
        if (logical == 0 || horizontalHeader()->visualIndex(0) != 0) {
            QSignalBlocker block(horizontalHeader());
            horizontalHeader()->moveSection(horizontalHeader()->visualIndex(0), 0);
        }
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!fitting_) emit columnsChanged();
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { emit columnsChanged(); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (syncing_ || !current.isValid()) return;
        model_->setSelection(current.data(Qt::UserRole).toLongLong());
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) showOnChart(index.data(Qt::UserRole).toLongLong());
    });
    connect(model_.get(), &kit::TradesModel::selectionChanged, this, [this] { syncSelection(); });
    connect(table_, &QAbstractItemModel::modelReset, this, [this] {
        // A new sort or side filter brings the selected trade back into view; typing in the search
        // field leaves the scrolling alone.
        const bool typed = model_->query() != shownQuery_;
        shownQuery_ = model_->query();
        syncSelection(!typed);
        updateNotice();
    });

    notice_ = new QWidget(viewport());
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(notice_);
    noticeTitle_ = new QLabel(notice_);
    noticeTitle_->setFont(Fonts::sectionTitle());
    noticeTitle_->setAlignment(Qt::AlignCenter);
    noticeText_ = new QLabel(notice_);
    noticeText_->setAlignment(Qt::AlignCenter);
    noticeText_->setWordWrap(true);
    QPalette np = noticeText_->palette();
    np.setColor(QPalette::WindowText, Palette::secondary(np));
    noticeText_->setPalette(np);
    layout->addStretch();
    layout->addWidget(noticeTitle_);
    layout->addWidget(noticeText_);
    layout->addStretch();
    syncSelection();
    updateNotice();
}

QByteArray TradeTable::columnState() const {
    const QByteArray state = horizontalHeader()->saveState();
    if (steppedAside_.empty() && longDates_.empty()) return state;
    // The user's choices: the columns stepped aside for a narrow pane shown, the dates at their widths.
    QHeaderView chosen(Qt::Horizontal);
    chosen.setModel(table_);
    chosen.restoreState(state);
    for (const int c : steppedAside_) chosen.showSection(c);
    for (const auto& [c, width] : longDates_) chosen.resizeSection(c, width);
    return chosen.saveState();
}

void TradeTable::restoreColumnState(const QByteArray& state) {
    if (state.isEmpty()) return;
    {
        QSignalBlocker block(horizontalHeader());
        horizontalHeader()->restoreState(state);
        if (table_->columns().front() == TradeColumn::strategy) {
            setColumnHidden(0, false);
            horizontalHeader()->moveSection(horizontalHeader()->visualIndex(0), 0);
        }
        // Widths stored under another locale or with other figures may be short of this run's
        // texts as written now: such a column opens wide enough for them and its title.
        for (int c = 0; c < int(table_->columns().size()); ++c) {
            if (isColumnHidden(c)) continue;
            const int whole = std::max(columnWidths(c).min, TableStyle::titleWidth(horizontalHeader(), c));
            if (horizontalHeader()->sectionSize(c) < whole) horizontalHeader()->resizeSection(c, whole);
        }
    }
    // The stored widths are the ones wanted; the pane decides what fits of them.
    wanted_.clear();
    steppedAside_.clear();
    longDates_.clear();
    table_->setShortDates(false);
    givenWay_ = -1;
    fitColumns();
}

void TradeTable::syncSelection(bool reveal) {
    const int row = table_->rowOf(model_->selection());
    syncing_ = true;
    if (row < 0) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        const QModelIndex at = table_->index(row, 0);
        // Making a row current scrolls to it unless auto-scrolling is off.
        const bool scrolls = hasAutoScroll();
        setAutoScroll(reveal && scrolls);
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        setAutoScroll(scrolls);
        if (reveal) scrollTo(at);
    }
    syncing_ = false;
}

QString TradeTable::noticeTitle() const {
    if (!model_->rows().empty()) return {};
    if (!model_->query().empty()) return QStringLiteral("No Results for \u201C%1\u201D").arg(tradeTableQ(model_->query()));
    return QStringLiteral("No %1 Trades").arg(tradeTableQ(std::string(kit::TradeFilterInfo::title(model_->filter()))));
}

QString TradeTable::noticeDescription() const {
    if (!model_->rows().empty()) return {};
    if (!model_->query().empty()) return QStringLiteral("Check the spelling or try a new search.");
    return QStringLiteral("No trade in this run matches the filter.");
}

void TradeTable::updateNotice() {
    noticeTitle_->setText(noticeTitle());
    noticeText_->setText(noticeDescription());
    notice_->setVisible(model_->rows().empty());
    notice_->setGeometry(viewport()->rect());
}

void TradeTable::measureContent() {
    const auto& cols = table_->columns();
    contentWidths_.assign(cols.size(), 0);
    const auto& items = model_->rows();
    const int rows = int(items.size());
    // The rows measured: an even sample of at most five hundred, and every row that holds a
    // column's largest figure or a kind of exit the sample may have missed, so a long list opens
    // as fast as a short one and still fits its widest texts.
    constexpr int sampled = 500;
    const int step = std::max(1, rows / sampled);
    std::vector<int> measured;
    for (int r = 0; r < rows; r += step) measured.push_back(r);
    {
        auto magnitude = [](int64_t v) { return v < 0 ? -(v + 1) : v; };
        std::array<int, 7> widest{};
        std::array<int64_t, 7> most{};
        std::map<int, int> exits;  // a row of each kind of exit, and of an open trade
        for (int r = 0; r < rows; ++r) {
            const kit::TradeItem& item = *items[size_t(r)];
            const core::TradeRow& t = item.trade;
            const std::array<int64_t, 7> values = {
                magnitude(t.pnl.micros), magnitude(t.mae.micros), magnitude(t.mfe.micros),
                item.returnOnEntry && std::isfinite(*item.returnOnEntry) ? int64_t(std::min(std::abs(*item.returnOnEntry), 1e9) * 1e6) : 0,
                magnitude(t.qty.steps), magnitude(t.entryPrice.micros),
                t.exitPrice ? magnitude(t.exitPrice->micros) : 0};
            for (size_t k = 0; k < values.size(); ++k)
                if (values[k] > most[k]) {
                    most[k] = values[k];
                    widest[k] = r;
                }
            exits.try_emplace(t.exitReason ? int(*t.exitReason) : -1, r);
        }
        if (rows > 0) {
            measured.insert(measured.end(), widest.begin(), widest.end());
            for (const auto& [reason, r] : exits) measured.push_back(r);
        }
    }
    for (size_t c = 0; c < cols.size(); ++c) {
        if (cols[c] == TradeColumn::strategy || cols[c] == TradeColumn::flags) continue;
        const QVariant font = rows > 0 ? table_->index(0, int(c)).data(Qt::FontRole) : QVariant();
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : this->font());
        // Texts are measured only when as long as the longest so far: a figure's width follows
        // its length.
        qsizetype longest = 0;
        int widest = 0;
        for (const int r : measured) {
            const QString text = table_->index(r, int(c)).data(Qt::DisplayRole).toString();
            if (text.size() + 1 < longest) continue;
            longest = std::max(longest, text.size());
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
        // The style sets a cell's text the table's cell margin in from either edge, and a pixel
        // more for its frame.
        if (widest > 0) contentWidths_[c] = widest + 2 * TableStyle::cellMargin + 2;
    }
    // The dates' short figures, measured alike.
    shortWidths_.assign(cols.size(), 0);
    for (size_t c = 0; c < cols.size(); ++c) {
        if (cols[c] != TradeColumn::entry && cols[c] != TradeColumn::exit) continue;
        int widest = 0;
        for (const int r : measured) {
            const kit::TradeItem& item = *items[size_t(r)];
            const QString text = tradeTableQ(cols[c] == TradeColumn::entry ? kit::DateText::numeric(item.trade.entry)
                                                                           : kit::TradeText::exit(item, true));
            widest = std::max(widest, fontMetrics().horizontalAdvance(text));
        }
        if (widest > 0) shortWidths_[c] = widest + 2 * TableStyle::cellMargin + 2;
    }
}

TradeTableModel::Widths TradeTable::columnWidths(int logical) const { return widthsAt(logical, table_->shortDates()); }

int TradeTable::leastWithTitle(int logical) const {
    return std::max(TradeTableModel::widths(table_->columns()[size_t(logical)], model_->run()).min,
                    TableStyle::titleWidth(horizontalHeader(), logical));
}

TradeTableModel::Widths TradeTable::widthsAt(int logical, bool shortDates) const {
    const auto& cols = table_->columns();
    if (logical < 0 || logical >= int(cols.size())) return {};
    TradeTableModel::Widths w = TradeTableModel::widths(cols[size_t(logical)], model_->run());
    const bool date = cols[size_t(logical)] == TradeColumn::entry || cols[size_t(logical)] == TradeColumn::exit;
    // Short dates take the width of their figures: the least width set for the compact text goes.
    if (shortDates && date && size_t(logical) < shortWidths_.size() && shortWidths_[size_t(logical)] > 0) {
        w.min = w.ideal = shortWidths_[size_t(logical)];
        return w;
    }
    const int content = size_t(logical) < contentWidths_.size() ? contentWidths_[size_t(logical)] : 0;
    w.ideal = std::max(w.ideal, content);
    w.min = std::max(w.min, content);
    w.max = std::max(w.max, w.ideal);
    return w;
}

void TradeTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    notice_->setGeometry(viewport()->rect());
}

bool TradeTable::viewportEvent(QEvent* event) {
    const bool done = QTableView::viewportEvent(event);
    // The viewport narrows with the table and also when the vertical scroll bar comes.
    if (event->type() == QEvent::Resize) fitColumns();
    return done;
}

// Short of room for every text whole, the columns that the trade's title line under the list
// repeats step aside one at a time (Bars, Side, Qty) until the rest fit; then the exit reason is cut
// (fitColumns), and where even its title doesn't fit it steps aside too. Only where the dates still
// have too little room do they take the locale's short figures, so a date reads in the list as it
// does in the trade's title line wherever the pane allows. Given room again they come back, the last
// to go first. A column the user hides stays hidden; one stepped aside stays the user's choice
// (checked in the header's menu, stored as shown).
void TradeTable::makeRoom(int room) {
    const QHeaderView* header = horizontalHeader();
    const auto& cols = table_->columns();
    std::vector<int> chosen;
    for (int visual = 0; visual < header->count(); ++visual)
        if (const int logical = header->logicalIndex(visual); !isColumnHidden(logical) || steppedAside_.count(logical))
            chosen.push_back(logical);
    if (chosen.empty()) return;
    const auto logicalOf = [&](TradeColumn c) { return int(std::find(cols.begin(), cols.end(), c) - cols.begin()); };
    const auto whole = [&](int c, bool shortDates) { return std::max(widthsAt(c, shortDates).min, TableStyle::titleWidth(header, c)); };
    // The least the chosen columns take with every text whole.
    const auto least = [&](bool shortDates, const std::set<int>& aside) {
        int sum = 0;
        for (const int c : chosen)
            if (!aside.count(c)) sum += whole(c, shortDates);
        return sum;
    };
    // The exit reason, last, gives way down to its title's width (fitColumns). Stepped aside, it no
    // longer holds the header's stretch (a column of figures is last), but it would again if shown.
    const int reason = logicalOf(TradeColumn::exitReason);
    const bool reasonGives = chosen.back() == reason && (header->stretchLastSection() || steppedAside_.count(reason));
    const auto fits = [&](bool shortDates, const std::set<int>& aside) {
        int sum = least(shortDates, aside);
        if (reasonGives && !aside.count(reason))
            sum += std::min(leastWithTitle(reason), whole(reason, shortDates)) - whole(reason, shortDates);
        return sum <= room;
    };
    bool shortDates = false;
    std::set<int> aside;
    if (least(false, aside) > room) {
        // Bars, Side and Qty in turn, then the exit reason where even its title doesn't fit.
        for (const TradeColumn c : {TradeColumn::bars, TradeColumn::side, TradeColumn::qty}) {
            if (least(false, aside) <= room) break;
            const int logical = logicalOf(c);
            if (std::find(chosen.begin(), chosen.end(), logical) != chosen.end() && aside.size() + 1 < chosen.size())
                aside.insert(logical);
        }
        if (reasonGives && !fits(false, aside) && aside.size() + 1 < chosen.size()) aside.insert(reason);
        // Only where even that leaves the whole dates too little room do they go short; the columns
        // stepped aside stay aside, so a narrowing pane takes nothing back.
        shortDates = !fits(false, aside);
    }
    if (shortDates != table_->shortDates()) {
        table_->setShortDates(shortDates);
        for (const TradeColumn date : {TradeColumn::entry, TradeColumn::exit}) {
            const int c = logicalOf(date);
            if (isColumnHidden(c)) continue;
            if (shortDates) {
                const auto found = wanted_.find(c);
                longDates_[c] = found != wanted_.end() ? found->second : columnWidth(c);
                wanted_.erase(c);
                horizontalHeader()->resizeSection(c, whole(c, true));
            } else if (const auto found = longDates_.find(c); found != longDates_.end()) {
                horizontalHeader()->resizeSection(c, found->second);
                longDates_.erase(found);
            }
        }
        if (!shortDates) longDates_.clear();
    }
    for (const int c : steppedAside_)
        if (!aside.count(c)) setColumnHidden(c, false);
    for (const int c : aside)
        if (!steppedAside_.count(c)) setColumnHidden(c, true);
    steppedAside_ = aside;
}

// A table never scrolls sideways in a pane that could hold it. Where the shown columns are wider
// than the pane, the columns before the last give up what they hold beyond their widest text, the
// widest first; where that is not enough, the dates go short and columns step aside (makeRoom);
// then the last column, when it holds words (the exit reason, which its tooltip then says whole),
// gives way down to its least width, its title whole. Figures, dates and tickers
// are never cut: a pane too narrow for them whole scrolls sideways. Given room again, each column
// goes back to the width it had.
void TradeTable::fitColumns() {
    if (fitting_ || !table_) return;
    fitting_ = true;
    makeRoom(viewport()->width());
    fitting_ = false;
    const QHeaderView* header = horizontalHeader();
    std::vector<int> shown;
    for (int visual = 0; visual < header->count(); ++visual)
        if (const int logical = header->logicalIndex(visual); !isColumnHidden(logical)) shown.push_back(logical);
    if (shown.empty()) return;
    fitting_ = true;
    const int last = shown.back();
    shown.pop_back();
    const auto& cols = table_->columns();
    const int room = viewport()->width();
    std::vector<int> want, whole;
    int wantSum = 0, wholeSum = 0;
    for (const int c : shown) {
        const auto found = wanted_.find(c);
        want.push_back(found != wanted_.end() ? found->second : columnWidth(c));
        whole.push_back(std::min(want.back(), std::max(columnWidths(c).min, TableStyle::titleWidth(header, c))));
        wantSum += want.back();
        wholeSum += whole.back();
    }
    // A last column of words takes the spare width (the header's stretch); one of figures keeps the
    // width its figures need (TableStyle) and is left as it is.
    const bool lastStretches = header->stretchLastSection();
    const int lastWhole = lastStretches ? std::max(columnWidths(last).min, TableStyle::titleWidth(header, last)) : columnWidth(last);
    const TradeColumn lastColumn = cols[size_t(last)];
    const int lastLeast = lastStretches && lastColumn == TradeColumn::exitReason
                              ? leastWithTitle(last)
                              : lastWhole;
    std::vector<int> widths = want;
    int lastWidth = lastWhole;
    const bool over = wantSum + lastWhole > room;
    if (over) {
        widths = TableStyle::shareWidth(want, whole, room - lastWhole);
        if (wholeSum + lastWhole > room && wholeSum + lastLeast <= room) lastWidth = room - wholeSum;
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        if (widths[i] < want[i]) wanted_[shown[i]] = want[i];
        else wanted_.erase(shown[i]);
        if (columnWidth(shown[i]) != widths[i]) horizontalHeader()->resizeSection(shown[i], widths[i]);
    }
    // The last column no wider than its text while the others give way (the stretch widens it to the
    // pane's edge when there is room again).
    const bool gave = lastWidth < lastWhole;
    int othersSum = 0;
    for (const int w : widths) othersSum += w;
    // Nor wider than the pane leaves it, while its text fits there: the header's stretch keeps a last
    // column at least as wide as it was last set.
    const int lastRoom = std::max(lastWidth, room - othersSum);
    if (lastStretches && (over || gave || givenWay_ == last || columnWidth(last) > lastRoom)) {
        const int width = over || gave ? lastWidth : lastRoom;
        givenWay_ = gave ? last : -1;
        if (columnWidth(last) != width) horizontalHeader()->resizeSection(last, width);
    }
    givenWay_ = gave ? last : -1;
    fitting_ = false;
}

QString TradeTable::selectedText() const {
    const kit::TradeItem* item = model_->item(model_->selection());
    if (!item) return {};
    return tradeTableQ(kit::TradeText::copyLine(*item, model_->run().currency(), model_->run().portfolio.has_value()));
}

void TradeTable::copyText(const QString& text) {
    if (text.isEmpty()) return;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(text);
}

void TradeTable::showOnChart(std::optional<int64_t> key) {
    const kit::TradeItem* item = model_->item(key);
    if (!item || !showOnChart_) return;
    const core::Day from = item->trade.entry.day;
    const core::Day to = item->trade.exit ? std::max(from, item->trade.exit->day) : from;
    showOnChart_(*item, from, to);
}

QMenu* TradeTable::columnMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto& cols = table_->columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        if (TradeTableModel::identifier(cols[i]).isEmpty()) continue;
        QAction* a = menu->addAction(TradeTableModel::title(cols[i]));
        a->setCheckable(true);
        a->setChecked(!isColumnHidden(int(i)) || steppedAside_.count(int(i)));
        connect(a, &QAction::toggled, this, [this, i](bool on) {
            steppedAside_.erase(int(i));
            setColumnHidden(int(i), !on);
            fitColumns();
            emit columnsChanged();
        });
    }
    return menu;
}

QMenu* TradeTable::rowMenu(const QPoint& viewportPos) {
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid()) return nullptr;
    const int64_t key = index.data(Qt::UserRole).toLongLong();
    if (!model_->item(key)) return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Show on Chart")), &QAction::triggered, this, [this, key] { showOnChart(key); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Copy")), &QAction::triggered, this, [this, key] {
        const kit::TradeItem* item = model_->item(key);
        if (!item) return;
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(
            tradeTableQ(kit::TradeText::copyLine(*item, model_->run().currency(), model_->run().portfolio.has_value())));
    });
    return menu;
}

std::optional<int64_t> TradeTable::doubtfulMarkAt(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || table_->columns()[size_t(index.column())] != TradeColumn::ticker) return std::nullopt;
    const int64_t key = index.data(Qt::UserRole).toLongLong();
    const kit::TradeItem* item = model_->item(key);
    if (!item || !model_->doubtful().count(key)) return std::nullopt;
    // The mark follows the ticker and a space inside the cell's text margin.
    const QRect cell = visualRect(index);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int markFrom = cell.left() + margin + fontMetrics().horizontalAdvance(tradeTableQ(item->ticker));
    if (viewportPos.x() < markFrom) return std::nullopt;
    return key;
}

void TradeTable::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !showOnChart_) return;
    const auto key = doubtfulMarkAt(event->position().toPoint());
    if (!key) return;
    const kit::TradeItem* item = model_->item(key);
    const auto found = model_->doubtful().find(*key);
    if (!item || found == model_->doubtful().end() || found->second.empty()) return;
    const core::Day day = found->second.front().date;
    showOnChart_(*item, day, day);
}

void TradeTable::contextMenuEvent(QContextMenuEvent* event) {
    if (QMenu* menu = rowMenu(event->pos())) menu->popup(event->globalPos());
}

void TradeTable::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    // Coming on screen, the table takes the keyboard focus, so ↓, ↑, Return and Copy act on it at
    // once, and brings the kept selection into view. Once the tab has settled: a script being typed
    // in a shown editor keeps the focus.
    QTimer::singleShot(0, this, [self = QPointer<TradeTable>(this)] {
        if (!self || !self->isVisible() || self->hasFocus()) return;
        auto* editor = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
        if (editor && editor->isVisible() && !editor->isReadOnly()) return;
        self->setFocus(Qt::OtherFocusReason);
        self->syncSelection(true);
    });
}

void TradeTable::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copyText(selectedText());
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        showOnChart(model_->selection());
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace qm::app
