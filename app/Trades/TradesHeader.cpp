/*
 * Creates the strip's widgets once, then works out which of them show, and where, as the width,
 * the figures or the model change. Choices go into the shared trades model, except a view choice,
 * which leaves as a signal. follow() copies the model's state back into the pickers and ends in
 * updateFigures(), which fills both sets of figures and calls place(). Layout has two halves:
 * plan() computes rows, heights and the search element for a width without touching a widget, so
 * size queries can use it, and place() applies the plan for the real width.
 */
#include "app/Trades/TradesHeader.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSet>
#include <algorithm>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/SignedValue.h"
#include "kit/Design/Format.h"

namespace qm::app {
namespace {

constexpr int headerMarginX = 24;
constexpr int headerMarginY = 8;
constexpr int headerControlHeight = 28;

// A control's size in the strip: its ideal size within its own least and greatest sizes.
QSize headerItemSize(const QWidget* w) {
    const QSize hint = w->sizeHint();
    // A widget with a fixed width has equal least and greatest widths, so its hint is overridden,
    // as for the search field. The inner max keeps the upper bound from falling below the lower
    // one, a case std::clamp leaves undefined.
    return {std::clamp(hint.width(), w->minimumWidth(), std::max(w->minimumWidth(), w->maximumWidth())),
            std::clamp(hint.height(), w->minimumHeight(), std::max(w->minimumHeight(), w->maximumHeight()))};
}

QString headerQ(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QLabel* figureLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::RichText);
    l->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    return l;
}

// Value and label are escaped before they enter the markup. The label's colour is written into the
// text itself, so a palette change needs the text made again, which changeEvent() sees to.
QString figureText(const QString& value, const QString& label, const QPalette& palette) {
    return QStringLiteral("<b>%1</b> <span style=\"color:%2\">%3</span>")
        .arg(value.toHtmlEscaped(), Palette::secondary(palette).name(), label.toHtmlEscaped());
}

// Sets widgets of one row left to right, `TradesHeader::gap` apart and centred in `height`; the
// items from `pushedFrom` on are pushed to the right edge at `right`.
void placeRow(const QList<QWidget*>& items, int x, int y, int height, int right, int pushedFrom) {
    // The pushed group is measured first, with the gaps between its items, so that its left edge
    // is known. A `pushedFrom` equal to the item count leaves the sum at 0 and pushes nothing.
    int width = 0;
    for (int i = pushedFrom; i < items.size(); ++i) width += headerItemSize(items[i]).width() + (i > pushedFrom ? TradesHeader::gap : 0);
    for (int i = 0; i < items.size(); ++i) {
        QWidget* w = items[i];
        // With x at 24, right at 624, widths 100, 150, 80 and 90 and the third item pushed, x has
        // reached 298 here. The group is 182 wide, so it starts at 442 and ends at 624. The max
        // keeps it off the earlier items when room is short.
        if (i == pushedFrom) x = std::max(x, right - width);
        const QSize s = headerItemSize(w);
        w->setGeometry(x, y + (height - s.height()) / 2, s.width(), s.height());
        w->show();
        x += s.width() + TradesHeader::gap;
    }
}

int rowWidth(const QList<QWidget*>& items) {
    int w = 0;
    for (int i = 0; i < items.size(); ++i) w += headerItemSize(items[i]).width() + (i > 0 ? TradesHeader::gap : 0);
    return w;
}

int rowHeight(const QList<QWidget*>& items) {
    int h = 0;
    for (QWidget* w : items) h = std::max(h, headerItemSize(w).height());
    return h;
}

}  // namespace

// ---- Figures ----

TradeFigures::TradeFigures(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(TradesHeader::gap);
    count_ = figureLabel(this);
    open_ = figureLabel(this);
    open_->setToolTip(QStringLiteral("Still open at the end of the run, marked at the last close"));
    winRate_ = figureLabel(this);
    winRate_->setToolTip(QStringLiteral("Closed trades with a positive P&L, as a share of closed trades"));
    pnl_ = new SignedValue({}, kit::Tone::neutral, this);
    QFont bold = Fonts::figures(Fonts::style(TextStyle::callout));
    bold.setWeight(QFont::DemiBold);
    pnl_->setFont(bold);
    for (QWidget* w : {static_cast<QWidget*>(count_), static_cast<QWidget*>(open_), static_cast<QWidget*>(winRate_),
                       static_cast<QWidget*>(pnl_)})
        row->addWidget(w);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TradeFigures::setSummary(const kit::TradeSummary& s, const core::Currency& currency, bool listed) {
    const QLocale locale;
    const QPalette p = palette();
    count_->setText(figureText(locale.toString(qlonglong(s.count)), s.count == 1 ? QStringLiteral("trade") : QStringLiteral("trades"), p));
    open_->setText(figureText(locale.toString(qlonglong(s.open)), QStringLiteral("open"), p));
    open_->setVisible(!compact_ && s.open > 0);
    winRate_->setText(figureText(QString::fromStdString(kit::Format::percent(s.winRate, 1)),
                                 compact_ ? QStringLiteral("win") : QStringLiteral("win rate"), p));
    const kit::Tone tone = s.pnl.micros > 0 ? kit::Tone::gain : (s.pnl.micros < 0 ? kit::Tone::loss : kit::Tone::neutral);
    pnl_->setValue(QString::fromStdString(kit::Format::signedMoney(s.pnl, currency)), tone);
    pnl_->setToolTip(QStringLiteral("Total P&L of %1, open ones at their last mark")
                         .arg(listed ? QStringLiteral("the listed trades") : QStringLiteral("every trade")));
    // New texts and a label shown or hidden leave the layout's cached sizes stale. Activating it
    // now makes the size hint current before widths() reads it in the place() that follows.
    if (layout()) layout()->activate();
    adjustSize();
}

QString TradeFigures::text() const {
    QStringList parts{count_->text()};
    // isHidden() tells whether the label itself was hidden; isVisible() would also be false while
    // the strip is off screen.
    if (!open_->isHidden()) parts << open_->text();
    parts << winRate_->text() << pnl_->text();
    return parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;"));
}

// ---- The strip ----

std::array<int, 8> TradesHeader::idealWidths(const Widths& w) {
    const bool controls = w.controlsMenus > 0;
    auto row = [](std::initializer_list<int> items) {
        int sum = 0, n = 0;
        // A width of 0 stands for an absent item and brings no gap: 300, 180 and 0 give 492, not
        // 504.
        for (int i : items)
            if (i > 0) sum += i + (n++ > 0 ? gap : 0);
        return sum;
    };
    // Arrangements 1 and 2 keep a flexible space of at least `gap` before the controls.
    const int pushed = controls ? 2 * gap : 0;
    // A stacked arrangement is as wide as its widest row. Take a view of 300, or 120 as a menu,
    // figures of 250, or 180 compact, and controls of 240, or 100 as menus: the widths come to
    // 838, 628, 492, 300, 300, 312, 232 and 180. They need not fall steadily, as the sixth shows.
    return {
        row({w.viewSegmented, w.figuresFull, w.controlsSegmented}) + pushed,
        row({w.viewSegmented, w.figuresCompact, w.controlsMenus}) + pushed,
        std::max(row({w.viewSegmented, w.figuresCompact}), w.controlsMenus),
        std::max(w.viewSegmented, row({w.figuresCompact, w.controlsMenus})),
        std::max({w.viewSegmented, w.figuresCompact, w.controlsMenus}),
        std::max(row({w.viewMenu, w.figuresCompact}), w.controlsMenus),
        std::max(row({w.viewMenu, w.controlsMenus}), w.figuresCompact),
        std::max({w.viewMenu, w.figuresCompact, w.controlsMenus}),
    };
}

// With the widths of that example, an offer of 500 passes over 838 and 628 and takes arrangement
// 3, and 250 takes 7. An offer of 150 fits none and still gets 8, so the last arrangement can be
// wider than its room.
int TradesHeader::arrangement(const Widths& w, int offered) {
    const auto widths = idealWidths(w);
    for (size_t i = 0; i < widths.size(); ++i)
        if (widths[i] <= offered) return int(i) + 1;
    return int(widths.size());
}

TradesHeader::TradesHeader(std::shared_ptr<kit::TradesModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    QStringList views;
    for (auto v : kit::TradesViewInfo::allCases) views << headerQ(kit::TradesViewInfo::title(v));
    const QString viewHelp =
        QStringLiteral("The trade list, how trade results spread, each trade’s worst and best moves, or where the money came from");
    // Shared by the segments and the menu. It reports the choice without setting the model; once
    // the model's view changes, viewChanged brings both pickers into step through follow().
    auto chooseView = [this](int i) {
        if (i >= 0 && i < int(kit::TradesViewInfo::allCases.size())) emit viewChosen(kit::TradesViewInfo::allCases[size_t(i)]);
    };
    // The enum value doubles as the segment's index here and in follow(), so allCases has to list
    // the views in enum order.
    viewSegments_ = new SegmentedChoice(views, int(model_->view()), chooseView, false, this);
    viewSegments_->setToolTip(viewHelp);
    viewSegments_->setAccessibleName(QStringLiteral("View"));
    viewMenu_ = new QComboBox(this);
    for (auto v : kit::TradesViewInfo::allCases) viewMenu_->addItem(headerQ(kit::TradesViewInfo::title(v)), int(v));
    viewMenu_->setToolTip(viewHelp);
    viewMenu_->setAccessibleName(QStringLiteral("View"));
    // activated fires for a user's pick, even of the current item, and stays silent when code sets
    // the index. So the shown view can be chosen again, and follow() can move this menu without a
    // signal blocker.
    connect(viewMenu_, qOverload<int>(&QComboBox::activated), this, chooseView);

    full_ = new TradeFigures(false, this);
    compact_ = new TradeFigures(true, this);

    if (const auto& portfolio = model_->run().portfolio) {
        strategy_ = new QComboBox(this);
        strategy_->setAccessibleName(QStringLiteral("Strategy"));
        strategy_->setToolTip(QStringLiteral("Show one strategy\u2019s trades"));
        // This item carries no data, which the handler below reads as no filter. The separator
        // takes index 1, so strategies start at 2 and are identified by their data, not their
        // position.
        strategy_->addItem(QStringLiteral("All strategies"));
        strategy_->insertSeparator(1);
        for (const auto& s : portfolio->strategies) strategy_->addItem(QString::fromStdString(s.name), qlonglong(s.index));
        connect(strategy_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
            const QVariant index = strategy_->itemData(i);
            model_->setStrategyFilter(index.isValid() ? std::optional<int64_t>(index.toLongLong()) : std::nullopt);
        });
    }

    QStringList filters;
    for (auto f : kit::TradeFilterInfo::allCases) filters << headerQ(kit::TradeFilterInfo::title(f));
    const QString filterHelp = QStringLiteral("Show all trades, one side, or winners or losers by P&L");
    // No filter signal of the model is connected below, so both filter pickers call follow() after
    // setting it. That moves the picker the user didn't touch.
    filterSegments_ = new SegmentedChoice(filters, int(model_->filter()), [this](int i) {
        model_->setFilter(kit::TradeFilterInfo::allCases[size_t(i)]);
        follow();
    }, false, this);
    filterSegments_->setToolTip(filterHelp);
    filterSegments_->setAccessibleName(QStringLiteral("Show"));
    filterMenu_ = new QComboBox(this);
    filterMenu_->addItems(filters);
    filterMenu_->setCurrentIndex(int(model_->filter()));
    filterMenu_->setToolTip(filterHelp);
    filterMenu_->setAccessibleName(QStringLiteral("Show"));
    connect(filterMenu_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i < 0 || kit::TradeFilterInfo::allCases[size_t(i)] == model_->filter()) return;
        model_->setFilter(kit::TradeFilterInfo::allCases[size_t(i)]);
        follow();
    });

    // The label and its menu share one widget, so a row measures, moves and hides them as a single
    // item.
    group_ = new QWidget(this);
    auto* groupRow = new QHBoxLayout(group_);
    groupRow->setContentsMargins(0, 0, 0, 0);
    groupRow->setSpacing(6);
    auto* groupTitle = new QLabel(QStringLiteral("Group"), group_);
    groupMenuBox_ = new QComboBox(group_);
    for (auto g : kit::MoneyGroupInfo::allCases) groupMenuBox_->addItem(headerQ(kit::MoneyGroupInfo::title(g)));
    groupMenuBox_->setCurrentIndex(int(model_->moneyGroup()));
    groupMenuBox_->setAccessibleName(QStringLiteral("Group"));
    groupTitle->setBuddy(groupMenuBox_);
    group_->setToolTip(QStringLiteral("Sum the trades by security, or by the sector or industry your data gives each security"));
    groupRow->addWidget(groupTitle);
    groupRow->addWidget(groupMenuBox_);
    connect(groupMenuBox_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0) model_->setMoneyGroup(kit::MoneyGroupInfo::allCases[size_t(i)]);
    });

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Ticker, 2020, pnl < 0\u2026"));
    search_->setAccessibleName(QStringLiteral("Search"));
    // 160 points, or wider when the prompt needs more in this font.
    search_->setFixedWidth(std::max(searchWidth, QFontMetrics(search_->font()).horizontalAdvance(search_->placeholderText()) + 24));
    search_->setClearButtonEnabled(false);
    search_->setText(QString::fromStdString(model_->query()));
    search_->setToolTip(QStringLiteral(
        "A ticker or name, and as many of these as you like: 2020 or 2020-03 (entered then), held > 20 (bars), pnl < 0, "
        "exit:stop, open, flagged, doubtful. The count, win rate and P&L are of what\u2019s listed. Esc clears it."));
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_->setQuery(text.toStdString()); });

    note_ = new QLabel(this);
    note_->setFont(Fonts::style(TextStyle::callout));
    note_->setForegroundRole(QPalette::PlaceholderText);
    note_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    note_->setToolTip(QStringLiteral("The search narrows the list and MAE/MFE; this view shows every trade"));

    // place() later shows what the plan names. Keeping to direct children matters: a label inside
    // the figures or the group, if hidden here, would stay hidden when its parent is shown.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(model_.get(), &kit::TradesModel::rowsChanged, this, &TradesHeader::updateFigures);
    connect(model_.get(), &kit::TradesModel::viewChanged, this, &TradesHeader::follow);
    connect(model_.get(), &kit::TradesModel::strategyFilterChanged, this, &TradesHeader::follow);
    connect(model_.get(), &kit::TradesModel::moneyGroupChanged, this, &TradesHeader::follow);
    follow();
}

TradesHeader::Widths TradesHeader::widths() const {
    Widths w;
    w.viewSegmented = viewSegments_->sizeHint().width();
    w.viewMenu = viewMenu_->sizeHint().width();
    w.figuresFull = full_->sizeHint().width();
    w.figuresCompact = compact_->sizeHint().width();
    w.controlsSegmented = rowWidth(controls(true));
    w.controlsMenus = rowWidth(controls(false));
    return w;
}

// List order is screen order, and a list holds one form of the filter at most. The empty list of
// the distribution view becomes a width of 0 in widths() and a dropped row in plan().
QList<QWidget*> TradesHeader::controls(bool segmented) const {
    QList<QWidget*> out;
    switch (model_->view()) {
        case kit::TradesView::list:
        case kit::TradesView::excursions:
            if (strategy_) out << strategy_;
            out << (segmented ? static_cast<QWidget*>(filterSegments_) : static_cast<QWidget*>(filterMenu_));
            break;
        case kit::TradesView::bySecurity:
            if (strategy_) out << strategy_;
            out << group_;
            break;
        case kit::TradesView::distribution: break;
    }
    return out;
}

QString TradesHeader::figuresText() const {
    const bool compact = arrangement_ > 1;
    return figures(compact)->text();
}

void TradesHeader::follow() {
    const kit::TradesView v = model_->view();
    const int at = viewMenu_->findData(int(v));
    if (viewMenu_->currentIndex() != at) viewMenu_->setCurrentIndex(at);
    viewSegments_->setChosen(int(v));
    filterSegments_->setChosen(int(model_->filter()));
    if (filterMenu_->currentIndex() != int(model_->filter())) {
        // This menu emits currentIndexChanged even when code moves it; blocking keeps the update
        // from coming back as a user's choice.
        QSignalBlocker block(filterMenu_);
        filterMenu_->setCurrentIndex(int(model_->filter()));
    }
    if (groupMenuBox_->currentIndex() != int(model_->moneyGroup())) {
        QSignalBlocker block(groupMenuBox_);
        groupMenuBox_->setCurrentIndex(int(model_->moneyGroup()));
    }
    if (strategy_) {
        const auto s = model_->strategyFilter();
        // No filter means the first item. A strategy the menu doesn't hold gives -1, and the menu
        // then stays where it is.
        const int i = s ? strategy_->findData(qlonglong(*s)) : 0;
        if (i >= 0 && strategy_->currentIndex() != i) strategy_->setCurrentIndex(i);
    }
    // setText() moves the cursor to the end, so a field that already matches is left alone while
    // the user types.
    if (search_->text().toStdString() != model_->query()) {
        QSignalBlocker block(search_);
        search_->setText(QString::fromStdString(model_->query()));
    }
    updateFigures();
}

// Both forms are filled although one shows, because choosing an arrangement needs the widths of
// both. place() comes after, since new figures can change which arrangement fits.
void TradesHeader::updateFigures() {
    const kit::TradeSummary s = model_->headerSummary();
    const kit::TradesView v = model_->view();
    const bool listed = v == kit::TradesView::list || v == kit::TradesView::excursions;
    full_->setSummary(s, model_->run().currency(), listed);
    compact_->setSummary(s, model_->run().currency(), listed);
    place();
}

TradesHeader::Plan TradesHeader::plan(int width) const {
    Plan plan;
    const kit::TradesView v = model_->view();
    const bool searching = v == kit::TradesView::list || v == kit::TradesView::excursions;
    const bool noting = !searching && !model_->query().empty();
    plan.search = searching ? static_cast<QWidget*>(search_) : (noting ? static_cast<QWidget*>(note_) : nullptr);
    plan.searchDown = searching ? 2 : 5;
    // The search element's share of the width, then the control area's offer.
    const int strip = std::max(0, width - 2 * headerMarginX);
    // The search element is taken off the width before the arrangement is chosen. At a width of
    // 900 with a field of 160, the strip is 852, the share 172 and the offer 680.
    const int share = plan.search ? gap + headerItemSize(plan.search).width() : 0;
    plan.offered = std::max(0, strip - share);
    plan.arrangement = arrangement(widths(), plan.offered);

    const QList<QWidget*> menus = controls(false);
    switch (plan.arrangement) {
        case 1:
            plan.rows = {QList<QWidget*>{viewSegments_, full_} + controls(true)};
            plan.pushedFrom = 2;
            break;
        case 2:
            plan.rows = {QList<QWidget*>{viewSegments_, compact_} + menus};
            plan.pushedFrom = 2;
            break;
        case 3: plan.rows = {{viewSegments_, compact_}, menus}; break;
        case 4: plan.rows = {{viewSegments_}, QList<QWidget*>{compact_} + menus}; break;
        case 5: plan.rows = {{viewSegments_}, {compact_}, menus}; break;
        case 6: plan.rows = {{viewMenu_, compact_}, menus}; break;
        case 7: plan.rows = {QList<QWidget*>{viewMenu_} + menus, {compact_}}; break;
        default: plan.rows = {{viewMenu_}, {compact_}, menus}; break;
    }
    // The Distribution view has no controls: no empty row for them.
    plan.rows.removeIf([](const QList<QWidget*>& r) { return r.isEmpty(); });

    // Empty rows are gone by now, so heights and rows match index by index. Rows of 28 and 24 make
    // 56 with the gap, for a top of 8 and a height of 72. A single row of 24 is centred in the
    // least area of 28, for a top of 10 and a height of 44.
    int content = 0;
    for (const auto& r : plan.rows) {
        plan.heights << rowHeight(r);
        content += plan.heights.back();
    }
    content += rowGap * std::max(0, int(plan.rows.size()) - 1);
    plan.area = std::max(headerControlHeight, content);
    plan.top = headerMarginY + (plan.area - content) / 2;
    // A search element that reaches below the area makes the strip taller: 30 high and 2 down, it
    // needs 32 and gives a height of 48.
    int tall = plan.area;
    if (plan.search) tall = std::max(tall, plan.searchDown + headerItemSize(plan.search).height());
    plan.height = tall + 2 * headerMarginY;
    return plan;
}

int TradesHeader::heightForWidth(int width) const { return plan(width).height; }

// The hinted width is arrangement 1 with the search element and margins: an ideal of 838, a share
// of 172 and 48 make 1058. The height follows the present width once there is one, because that
// width decides the number of rows.
QSize TradesHeader::sizeHint() const {
    const Plan wide = plan(QWIDGETSIZE_MAX / 2);
    const auto ideal = idealWidths(widths());
    const int share = wide.search ? gap + headerItemSize(wide.search).width() : 0;
    return {ideal[0] + share + 2 * headerMarginX, plan(width() > 0 ? width() : ideal[0] + share + 2 * headerMarginX).height};
}

// A least width of 0 lets a parent narrow the strip freely. Nothing fits an offer of 0, so the
// height is that of arrangement 8.
QSize TradesHeader::minimumSizeHint() const { return {0, plan(0).height}; }

void TradesHeader::place() {
    // Sizing children and announcing a new height can lead back here; a nested call is dropped
    // while the outer one applies its plan.
    if (placing_) return;
    placing_ = true;
    const kit::TradesView v = model_->view();
    const bool noting = (v == kit::TradesView::distribution || v == kit::TradesView::bySecurity) && !model_->query().empty();
    // The note gets its text and width before plan() runs, since plan() subtracts that width from
    // the controls' room.
    if (noting) {
        const QString full = QStringLiteral("Every trade, not just \u201C%1\u201D").arg(QString::fromStdString(model_->query()));
        const QFontMetrics fm(note_->font());
        // Cutting in the middle keeps both ends of the sentence, and the accessible name keeps the
        // whole. A text 130 wide gives a note of 132; a long one stops at 220.
        note_->setText(fm.elidedText(full, Qt::ElideMiddle, noteWidth));
        note_->setAccessibleName(full);
        note_->setFixedWidth(std::min(noteWidth, fm.horizontalAdvance(note_->text()) + 2));
    }
    const Plan p = plan(width());
    arrangement_ = p.arrangement;
    QSet<QWidget*> shown;
    for (const auto& r : p.rows)
        for (QWidget* w : r) shown.insert(w);
    if (p.search) shown.insert(p.search);
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!shown.contains(w)) w->hide();
    int y = p.top;
    // At a width of 900 with an offer of 680, the control area ends at 704 and a field of 160
    // starts at 716, one gap further on.
    const int right = headerMarginX + p.offered;
    for (int i = 0; i < p.rows.size(); ++i) {
        // Rows after the first pass their item count, which placeRow() takes as nothing to push.
        placeRow(p.rows[i], headerMarginX, y, p.heights[i], right, i == 0 && p.pushedFrom >= 0 ? p.pushedFrom : int(p.rows[i].size()));
        y += p.heights[i] + rowGap;
    }
    if (p.search) {
        const QSize s = headerItemSize(p.search);
        p.search->setGeometry(width() - headerMarginX - s.width(), headerMarginY + p.searchDown, s.width(), s.height());
        p.search->show();
    }
    // The parent asks the height for the width again when it differs from the one laid out.
    if (p.height != height()) updateGeometry();
    placing_ = false;
}

void TradesHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void TradesHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) updateFigures();
}

bool TradesHeader::eventFilter(QObject* watched, QEvent* event) {
    // Esc is consumed even when the field is empty, so it doesn't travel on to a parent. Clearing
    // emits textChanged, which empties the model's query as well.
    if (watched == search_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (!search_->text().isEmpty()) search_->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::app
