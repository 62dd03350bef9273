// The Chart tab: header, security picker, chart body and the states shown instead of a chart.
#include "app/Chart/ChartTab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Chart/ChartPlot.h"
#include "app/Design/Palette.h"
#include "app/Design/PinchToZoom.h"
#include "app/Design/Symbols.h"
#include "app/Design/Unavailable.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectNavigation.h"
#include "kit/Design/IcuText.h"
#include "kit/Model/ProjectPlace.h"
#include "core/io/HomeFolder.h"
#include "kit/Trades/BarHistoryCache.h"

namespace qm::app {

namespace {

// Shown under the chart by footnote() whenever the model gives no note about missing lines; such a
// note takes its place.
constexpr const char* chartFootnoteText =
    "The lines are this run\u2019s: its script, params and data. Where an entry was possible, rank, free slots and the "
    "rebalance schedule decided which became trades: point at one to see what became of it.";

// The chart's header: the security's controls, then the trade flipper, the strategy and the zoom,
// on one row when it holds them all and on two when it is too narrow, so no control is squeezed.
class ChartHeader : public QWidget {
public:
    // Builds two stacked rows but fills only the first: lead_ and trail_ both start there, which
    // matches oneRow_ starting true. The second row stays empty until resizeEvent moves trail_
    // into it, so the starting value and this placement must change together.
    explicit ChartHeader(QWidget* parent) : QWidget(parent) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(12, 8, 12, 8);
        v->setSpacing(6);
        first_ = new QHBoxLayout;
        first_->setSpacing(12);
        second_ = new QHBoxLayout;
        v->addLayout(first_);
        v->addLayout(second_);
        // Both parts get the same margin-free horizontal layout. lead() and trail() cast to
        // QHBoxLayout without a check and rely on it, so neither part may be given another kind of
        // layout.
        for (QWidget** part : {&lead_, &trail_}) {
            *part = new QWidget(this);
            auto* h = new QHBoxLayout(*part);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(12);
        }
        first_->addWidget(lead_);
        // The stretch of 1 hands spare width to the trailing part; resizeEvent repeats it when it
        // moves the part, so the two calls must agree.
        first_->addWidget(trail_, 1);
    }
    QHBoxLayout* lead() const { return static_cast<QHBoxLayout*>(lead_->layout()); }
    QHBoxLayout* trail() const { return static_cast<QHBoxLayout*>(trail_->layout()); }
    bool oneRow() const { return oneRow_; }
    // Asks only for the width of the wider part, not of both side by side. The layout's own
    // minimum would be that of the single row, and the header could then never become narrow
    // enough to break into two. With parts 300 and 500 wide and margins of 12 on each side, the
    // minimum is 524.
    QSize minimumSizeHint() const override {
        const QMargins m = layout()->contentsMargins();
        return {std::max(lead_->minimumSizeHint().width(), trail_->minimumSizeHint().width()) + m.left() + m.right(),
                QWidget::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        const QMargins m = layout()->contentsMargins();
        // One row needs both preferred widths, the gap and the margins. With hints of 300 and 500
        // that is 300 + 12 + 500 + 24 = 836: at 836 the header stays on one row, at 835 it breaks.
        const bool one = e->size().width() >=
                         lead_->sizeHint().width() + first_->spacing() + trail_->sizeHint().width() + m.left() + m.right();
        // The layouts are touched only when the answer flips, so an ordinary resize moves nothing.
        if (one == oneRow_) return;
        // Only trail_ changes rows; it is taken out of the layout it is leaving before the other
        // one adopts it. The widget itself is kept, so its controls and their state survive the
        // move.
        oneRow_ = one;
        (one ? second_ : first_)->removeWidget(trail_);
        (one ? first_ : second_)->addWidget(trail_, 1);
    }

private:
    QHBoxLayout *first_ = nullptr, *second_ = nullptr;
    QWidget *lead_ = nullptr, *trail_ = nullptr;
    // Must tell which row holds trail_ at the moment, since resizeEvent decides from it which
    // layout to remove the part from.
    bool oneRow_ = true;
};

// The count and its noun in the default locale, as used for picker details and for the trade
// flipper when no single trade is picked.
QString tradesWord(int64_t n) { return QString::fromStdString(kit::IcuText::counted(n, "trade", "trades", QLocale())); }

// Works on a copy, so size and weight carry over from the font passed in. The style hint lets Qt
// pick another fixed-width face where no family has this name. Code that measures text has to use
// the same font it draws with.
QFont monospaced(QFont f) {
    f.setStyleHint(QFont::Monospace);
    f.setFamily(QStringLiteral("monospace"));
    return f;
}

QToolButton* chartIconButton(const QString& symbol, const QString& title, const QString& help, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(Symbols::themed(symbol, Palette::secondary(parent->palette())));
    // A tool button shows only its icon by default, so the title is not drawn; the accessible name
    // carries it to assistive tools.
    b->setText(title);
    b->setAccessibleName(title);
    b->setToolTip(help);
    b->setFocusPolicy(Qt::NoFocus);  // the arrow keys stay with the chart
    return b;
}

// One toggle of a script line above the chart.
class LineChip : public QAbstractButton {
public:
    // The state is fixed at construction. A click changes the model, not the chip, and
    // ChartTab::updateChips then replaces the chip with a new one in the new state.
    LineChip(QString name, QString where, QColor colour, bool on, QString help, QWidget* parent)
        : QAbstractButton(parent), name_(std::move(name)), where_(std::move(where)), colour_(std::move(colour)), on_(on) {
        setToolTip(help);
        setAccessibleName(name_);
        // Not checkable, so Qt does not flip a state of its own beside on_.
        setCheckable(false);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    bool isOn() const { return on_; }
    QSize sizeHint() const override {
        const QFontMetrics name(monospaced(font()));
        QFont cap = font();
        cap.setPointSizeF(cap.pointSizeF() * 0.85);
        const QFontMetrics where(cap);
        // Left to right: 8 of padding, a 7-pixel dot, a gap of 4, the name, a gap of 4, the place,
        // 8 of padding. A name 40 wide and a place 50 wide give 121. paintEvent lays out with the
        // same numbers, so a change here must be made there too.
        return {8 + 7 + 4 + name.horizontalAdvance(name_) + 4 + where.horizontalAdvance(where_) + 8,
                std::max(name.height(), where.height()) + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        QPainterPath capsule;
        // Insetting by half a pixel centres the one-pixel outline on pixel middles and keeps it
        // inside the widget. Half the height as corner radius makes the ends round.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        if (on_) p.fillPath(capsule, Palette::quaternary(pal));
        p.setPen(QPen(pal.color(QPalette::Mid), 1));
        p.drawPath(capsule);
        // The 7-pixel dot is centred vertically: in a chip 21 high it starts at 7. Below, it is
        // inset by 0.75, half of the 1.5 pen, so the ring stays within the 7 pixels.
        const QRectF dot(8, (height() - 7) / 2.0, 7, 7);
        p.setPen(QPen(colour_, 1.5));
        // Filled when the line is on, a bare ring when it is off; the ring keeps the line's colour
        // either way, so the chip can still be matched to it.
        p.setBrush(on_ ? QBrush(colour_) : Qt::NoBrush);
        p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
        p.setBrush(Qt::NoBrush);
        QFont mono = monospaced(font());
        p.setFont(mono);
        p.setPen(on_ ? Palette::primary(pal) : Palette::secondary(pal));
        const int x = 8 + 7 + 4;
        const int w = QFontMetrics(mono).horizontalAdvance(name_);
        p.drawText(QRect(x, 0, w + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, name_);
        QFont cap = font();
        cap.setPointSizeF(cap.pointSizeF() * 0.85);
        p.setFont(cap);
        p.setPen(Palette::secondary(pal));
        // Takes what is left after the name. In the 121-wide example it starts at 63 and is 58
        // wide: the 50 of the text and the right padding of 8.
        p.drawText(QRect(x + w + 4, 0, width() - x - w - 4, height()), Qt::AlignVCenter | Qt::AlignLeft, where_);
    }

private:
    QString name_, where_;
    QColor colour_;
    bool on_;
};

// A picker row: the ticker, monospaced, at the left and the detail in secondary colour at the right;
// a section title in bold secondary.
class PickerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Lets the style draw the row's background and selection with the text blanked, then draws the
    // text itself in one or two pieces. What kind of row it is comes from the item's data, as
    // SecurityPicker::fill sets it.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        // The text is kept aside first and then cleared, or the style would draw it under the two
        // pieces drawn below.
        o.text.clear();
        o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        const QRect r = o.rect.adjusted(8, 0, -8, 0);
        // Only rows that stand for a security carry an id under UserRole, so a missing value marks
        // a section title.
        const bool section = !index.data(Qt::UserRole).isValid();
        const bool selected = o.state & QStyle::State_Selected;
        const QColor ink = selected ? o.palette.color(QPalette::HighlightedText) : Palette::primary(o.palette);
        const QColor faint = selected ? ink : Palette::secondary(o.palette);
        p->save();
        if (section) {
            QFont f = o.font;
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 0.9);
            p->setFont(f);
            // A section title cannot be chosen, but it is a title, not a disabled row: the
            // secondary ink of the active palette.
            QPalette active = o.palette;
            // Title rows have no item flags and so count as disabled; without this the colour
            // would come from the palette's disabled group.
            active.setCurrentColorGroup(QPalette::Active);
            p->setPen(Palette::secondary(active));
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
        } else {
            // The row text is the ticker, a tab and the detail: "ABC\t3 trades" gives "ABC" at the
            // left and "3 trades" at the right. The detail is everything after the first tab, so a
            // tab inside it does not cut it short.
            const QString ticker = text.section(QLatin1Char('\t'), 0, 0);
            const QString detail = text.section(QLatin1Char('\t'), 1);
            const QFont mono = monospaced(o.font);
            p->setFont(mono);
            p->setPen(ink);
            const int w = QFontMetrics(mono).horizontalAdvance(ticker);
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, ticker);
            p->setFont(o.font);
            p->setPen(faint);
            // The detail starts at least 12 pixels after the ticker and is elided to the width
            // left, so a long name never runs over the ticker.
            const QRect rest = r.adjusted(w + 12, 0, 0, 0);
            p->drawText(rest, Qt::AlignRight | Qt::AlignVCenter,
                        QFontMetrics(o.font).elidedText(detail, Qt::ElideRight, rest.width()));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Keeps each row at least 8 pixels taller than the font, for air above and below the text
        // that paint centres.
        s.setHeight(std::max(s.height(), QFontMetrics(option.font).height() + 8));
        return s;
    }
};

}  // namespace

// ---- Security picker ----

QString SecurityPicker::ticker(const core::RunFolder& run, core::SecurityID security) {
    // The ticker is looked up as of the run's last day, since a security's ticker can depend on
    // the day. A run without days, a security the run does not know or one without a ticker that
    // day falls through to the id, as "#42" for id 42.
    if (!run.daily.empty())
        if (const auto* info = run.security(security))
            if (auto t = info->ticker(run.daily.back().day)) return QString::fromStdString(*t);
    return QStringLiteral("#%1").arg(security.rawValue);
}

// Typing, searching and choosing meet here. Each edit restarts a short timer, the timer starts
// search(), and the answer refills the list; choosing a row tells the shared model and closes the
// popup.
SecurityPicker::SecurityPicker(std::shared_ptr<kit::ChartModel> model, Find find, QWidget* parent)
    : QFrame(parent, Qt::Popup), model_(std::move(model)), find_(std::move(find)) {
    setFrameShape(QFrame::StyledPanel);
    // The popup deletes itself on closing, so nobody may hold on to the pointer afterwards, and an
    // answer that comes late must not touch it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Ticker or name"));
    field_->setClearButtonEnabled(true);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(8, 8, 8, 8);
    fieldRow->addWidget(field_);
    column->addLayout(fieldRow);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    list_ = new QListWidget(this);
    list_->setFixedSize(320, 300);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new PickerRowDelegate(list_));
    column->addWidget(list_);
    // Ties the popup's size to its contents, which the fixed 320 by 300 list mostly decides.
    column->setSizeConstraint(QLayout::SetFixedSize);
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    // Each keystroke restarts the 150 ms, so a word typed quickly leads to one search after the
    // last letter rather than one per letter.
    pause_->setInterval(150);
    connect(pause_, &QTimer::timeout, this, &SecurityPicker::search);
    connect(field_, &QLineEdit::textChanged, this, [this] {
        ++asked_;  // a search still on its way is dropped
        // Refills at once, before any answer: the section of traded securities comes and goes with
        // the text, while the last results stay listed until the new ones arrive.
        fill();
        pause_->start();
    });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QVariant id = item->data(Qt::UserRole);
        // Section titles carry no id and cannot be chosen.
        if (!id.isValid()) return;
        // The chart follows from the model's own signal; the picker does not know the tab. The
        // model is told first, since close() also leads to this popup's deletion.
        model_->show(core::SecurityID{id.toLongLong()});
        emit done();
        close();
    });
    // Forwards a click as an activation, so a single click chooses a row just as the keyboard
    // does.
    connect(list_, &QListWidget::itemClicked, list_, &QListWidget::itemActivated);
    // Shows the traded securities right away; the timer then starts a first search with the field
    // still empty, whose results fill the section below them.
    fill();
    pause_->start();
    field_->setFocus();
}

void SecurityPicker::search() {
    // Each search takes a new number, and only the answer with the latest number is used. If
    // search 3 is still running when the text changes, asked_ becomes 4 and the answer to 3 is
    // dropped however late it comes.
    const uint64_t ask = ++asked_;
    QFuture<core::FoundSecurities> answer;
    try {
        // Having no search function is handled like a search that fails to start: the found rows
        // are cleared and the traded ones remain.
        if (!find_) throw std::runtime_error("no search");
        answer = find_(field_->text().toStdString(), 40);
    } catch (...) {
        found_.clear();
        fill();
        return;
    }
    QPointer<SecurityPicker> self(this);
    // Given this as context, the continuation runs in the picker's thread, where the list may be
    // changed. It takes the future rather than its result, so it is also called when the search
    // failed or was cancelled.
    answer.then(this, [self, ask](QFuture<core::FoundSecurities> done) {
        if (!self || self->asked_ != ask) return;
        try {
            // result() must not be asked of a cancelled future, so that case counts as no matches.
            // For a failed search it rethrows the error, which the handler below turns into an
            // empty list as well.
            self->found_ = done.isCanceled() ? std::vector<core::FoundSecurity>{} : done.result().results;
        } catch (...) {
            self->found_.clear();
        }
        self->fill();
    });
}

// Rebuilds the whole list from the field's text, the model's traded securities and found_. It
// starts no search, so it can be called whenever one of the three changes.
void SecurityPicker::fill() {
    list_->clear();
    auto section = [this](const QString& title) {
        auto* item = new QListWidgetItem(title, list_);
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
        // Without flags a title can be neither selected nor activated, and the arrow keys pass
        // over it.
        item->setFlags(Qt::NoItemFlags);
    };
    auto row = [this](core::SecurityID id, const QString& ticker, const QString& detail) {
        // The tab between ticker and detail is what PickerRowDelegate splits on; the id under
        // UserRole is what makes this a row that can be chosen.
        auto* item = new QListWidgetItem(ticker + QLatin1Char('\t') + detail, list_);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id.rawValue));
        item->setToolTip(detail);
    };
    const bool empty = field_->text().isEmpty();
    // The traded securities are offered only while nothing is typed; they are not filtered by the
    // text.
    if (empty && !model_->traded().empty()) {
        section(QStringLiteral("Traded in this run"));
        const auto& traded = model_->traded();
        // At most 40 rows, the same limit search() asks for.
        for (size_t i = 0; i < traded.size() && i < 40; ++i)
            row(traded[i].security, ticker(model_->run(), traded[i].security), tradesWord(traded[i].trades));
    }
    if (!found_.empty()) {
        // With an empty field the results are simply what the data holds, so they are not called
        // found.
        section(empty ? QStringLiteral("In the data") : QStringLiteral("Found"));
        for (const auto& f : found_) row(f.id, QString::fromStdString(f.ticker), QString::fromStdString(f.name));
    }
}

// The texts as stored, section titles included and with the tab between ticker and detail.
QStringList SecurityPicker::rows() const {
    QStringList out;
    for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->text();
    return out;
}

// Chooses a listed security by id, along the same path as a click. Returns false and leaves the
// picker open when the security has no row at present.
bool SecurityPicker::choose(core::SecurityID security) {
    for (int i = 0; i < list_->count(); ++i) {
        auto* item = list_->item(i);
        if (item->data(Qt::UserRole).isValid() && item->data(Qt::UserRole).toLongLong() == security.rawValue) {
            // The handler connected in the constructor shows the security and closes the popup, so
            // the loop must end here. A security listed under both titles is activated once, by
            // its first row.
            emit list_->itemActivated(item);
            return true;
        }
    }
    return false;
}

// ---- The tab ----

ChartTab::Project ChartTab::projectOf(const Models& models) {
    // The functions below are stored in the tab and may be called after the models are gone.
    // Guarded pointers turn null then, and each function answers with nothing or does nothing.
    QPointer<kit::ProjectData> data(&models.data);
    QPointer<kit::ProjectNavigation> navigation(&models.navigation);
    Project p;
    p.openFingerprint = [data]() -> std::optional<std::string> {
        // Closed data and a vanished model give the same answer, no value, which refresh() treats
        // as a state of its own.
        if (!data || !data->openData()) return std::nullopt;
        return data->openData()->fingerprint;
    };
    p.lockboxCutoff = [data]() -> std::optional<core::Day> {
        if (!data || !data->openData()) return std::nullopt;
        return kit::BarHistoryCache::Key::cutoffOf(*data->openData());
    };
    p.source = kit::ChartModel::engineSource(models.engine);
    p.noteChartStep = [navigation](const kit::ChartSpot& spot) {
        if (navigation) navigation->noteChartStep(spot);
    };
    p.traces = core::homeFolderOrRoot() / "traces";
    return p;
}

ChartTab::ChartTab(const core::RunFolder& run, Project project, QWidget* parent)
    : QWidget(parent), model_(kit::ChartModel::model(run)), project_(std::move(project)) {
    // A project may leave the cache out; the shared one then takes its place, so refresh() can use
    // the pointer without a check.
    if (!project_.cache) project_.cache = &kit::BarHistoryCache::shared();
    // The order matters: updateView writes to the widgets that build() makes, so neither it nor
    // the signal that calls it may come first. The closing updateView also starts the first load.
    build();
    connect(model_.get(), &kit::ChartModel::changed, this, [this] { updateView(); });
    updateView();
}

// Adds to the plain tab what follows the project's models: reloading when other data is opened,
// and going back to a chart spot that the navigation hands over.
ChartTab::ChartTab(const core::RunFolder& run, const Models& models, QWidget* parent)
    : ChartTab(run, projectOf(models), parent) {
    QPointer<kit::ProjectNavigation> navigation(&models.navigation);
    auto takeReturning = [this, navigation] {
        if (!navigation || !navigation->returningChart()) return;
        // Copied before the request is cleared, because clearing destroys the value the reference
        // points at. Clearing comes before restoring, so a request is taken once, and a change
        // signalled meanwhile finds nothing left to take.
        const auto spot = *navigation->returningChart();
        navigation->setReturningChart(std::nullopt);
        // A spot without a security is used up without moving the chart. A spot without a zoom
        // restores the whole run.
        if (spot.security)
            model_->restore(*spot.security, spot.strategy,
                            spot.zoom ? std::optional(kit::DayWindow{spot.zoom->lower, spot.zoom->upper}) : std::nullopt);
    };
    connect(&models.data, &kit::ProjectData::changed, this, [this](const QString& member) {
        // Only the load is checked here. If the fingerprint or the cutoff differs, a new load
        // starts, and the view is redrawn when the model signals its change.
        if (member == QLatin1String("openData")) refresh();
    });
    connect(&models.navigation, &kit::ProjectNavigation::changed, this, [takeReturning](const QString& member) {
        if (member == QLatin1String("returningChart")) takeReturning();
    });
    // A spot asked for before the tab was made (the run's folder was still being read).
    takeReturning();
}

// Makes every widget once, with no chart state in them; updateView fills them on each change of
// the model. From top to bottom: the header, a divider, and a stack that shows a message, a
// spinner or the chart.
void ChartTab::build() {
    // The arrows step through securities and trades once the chart has the focus.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Price chart"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new ChartHeader(this);
    header->setObjectName(QStringLiteral("chartHeader"));
    QHBoxLayout* row = header->lead();
    securityButton_ = new QToolButton(header);
    securityButton_->setAutoRaise(true);
    securityButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Reversing the direction puts the chevron to the right of the ticker, as on a menu button.
    securityButton_->setLayoutDirection(Qt::RightToLeft);
    securityButton_->setIcon(Symbols::themed(QStringLiteral("chevron.down"), Palette::secondary(palette())));
    securityButton_->setToolTip(QStringLiteral("Choose the security to chart"));
    securityButton_->setFocusPolicy(Qt::NoFocus);
    QFont headline = monospaced(font());
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    securityButton_->setFont(headline);
    connect(securityButton_, &QToolButton::clicked, this, [this] { openPicker(); });
    row->addWidget(securityButton_);
    securityName_ = new QLabel(header);
    securityName_->setObjectName(QStringLiteral("chartSecurityName"));
    securityName_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(securityName_);

    // Makes a group of previous, next and a place label, and stores the widgets in the members
    // passed by reference, so updateView can enable and fill them later. Both buttons go through
    // flip(), with -1 and 1, exactly as the arrow keys do.
    auto flipper = [&](QWidget*& box, QToolButton*& prev, QToolButton*& next, QLabel*& place, const QString& prevTitle,
                       const QString& nextTitle, const QString& keys0, const QString& keys1, const QString& sym0,
                       const QString& sym1, Flip kind, QHBoxLayout* into) {
        box = new QWidget(header);
        auto* r = new QHBoxLayout(box);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(2);
        prev = chartIconButton(sym0, prevTitle, prevTitle + QStringLiteral(" (") + keys0 + QStringLiteral(" with the chart focused)"), box);
        next = chartIconButton(sym1, nextTitle, nextTitle + QStringLiteral(" (") + keys1 + QStringLiteral(" with the chart focused)"), box);
        place = new QLabel(box);
        place->setForegroundRole(QPalette::PlaceholderText);
        r->addWidget(prev);
        r->addWidget(next);
        r->addWidget(place);
        connect(prev, &QToolButton::clicked, this, [this, kind] { flip(kind, -1); });
        connect(next, &QToolButton::clicked, this, [this, kind] { flip(kind, 1); });
        into->addWidget(box);
    };
    flipper(securityFlipper_, securityPrev_, securityNext_, securityPlace_, QStringLiteral("Previous Security"),
            QStringLiteral("Next Security"), QString(QChar(0x2191)), QString(QChar(0x2193)), QStringLiteral("chevron.up"),
            QStringLiteral("chevron.down"), Flip::security, row);
    row->addStretch(1);
    // The trade flipper, the strategy and the zoom: beside the security when the header holds
    // them, else on a line of their own.
    row = header->trail();
    flipper(tradeFlipper_, tradePrev_, tradeNext_, tradePlace_, QStringLiteral("Previous Trade"),
            QStringLiteral("Next Trade"), QString(QChar(0x2190)), QString(QChar(0x2192)), QStringLiteral("chevron.left"),
            QStringLiteral("chevron.right"), Flip::trade, row);

    strategy_ = new QComboBox(header);
    strategy_->setToolTip(QStringLiteral("The strategy whose lines are drawn"));
    strategy_->setAccessibleName(QStringLiteral("Strategy"));
    // Each entry carries the strategy's own index as its data. The position in the box need not
    // equal that index, so both reading and setting go through the data.
    if (const auto& portfolio = model_->run().portfolio)
        for (const auto& s : portfolio->strategies) strategy_->addItem(QString::fromStdString(s.name), qlonglong(s.index));
    // With fewer than two strategies there is nothing to choose. updateView later reads this
    // hidden state and leaves the box alone.
    strategy_->setVisible(strategy_->count() >= 2);
    // activated comes only from the user's choice, so the setCurrentIndex in updateView does not
    // report back to the model and start a loop.
    connect(strategy_, &QComboBox::activated, this,
            [this](int i) { model_->setStrategy(strategy_->itemData(i).toLongLong()); });
    row->addWidget(strategy_);
    // While a load runs: a small spinning bar and its word.
    busy_ = new QWidget(header);
    auto* busyRow = new QHBoxLayout(busy_);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->setSpacing(6);
    auto* busyBar = new QProgressBar(busy_);
    busyBar->setObjectName(QStringLiteral("chartBusyBar"));
    // An empty range makes the bar run without end, as the load reports no progress here.
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    busyBar->setFixedSize(28, 8);
    busyBar->setAccessibleName(QStringLiteral("Loading"));
    auto* busyWord = new QLabel(QStringLiteral("Loading\u2026"), busy_);
    busyWord->setObjectName(QStringLiteral("chartBusy"));
    busyWord->setForegroundRole(QPalette::PlaceholderText);
    busyRow->addWidget(busyBar, 0, Qt::AlignVCenter);
    busyRow->addWidget(busyWord);
    row->addWidget(busy_);
    row->addStretch(1);

    zoomOut_ = chartIconButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom Out"),
                               QStringLiteral("Zoom Out (Ctrl+\u2212)"), header);
    zoomIn_ = chartIconButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom In"),
                              QStringLiteral("Zoom In (Ctrl++)"), header);
    all_ = new QToolButton(header);
    all_->setAutoRaise(true);
    all_->setText(QStringLiteral("All"));
    all_->setToolTip(QStringLiteral("Show the whole run"));
    all_->setFocusPolicy(Qt::NoFocus);
    // The factor scales the number of days in view: 2 shows twice as many, 0.5 half as many.
    connect(zoomOut_, &QToolButton::clicked, this, [this] { zoomBy(2); });
    connect(zoomIn_, &QToolButton::clicked, this, [this] { zoomBy(0.5); });
    // No zoom stands for the whole run, so clearing it is the way back to all days.
    connect(all_, &QToolButton::clicked, this, [this] { model_->setZoom(std::nullopt); });
    // Zooming in has two sequences because plus shares its key with the equals sign on many
    // keyboards, where Ctrl and that key without Shift arrives as Ctrl+=.
    for (auto [keys, factor] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Minus), 2.0},
                                std::pair{QKeySequence(Qt::CTRL | Qt::Key_Equal), 0.5},
                                std::pair{QKeySequence(Qt::CTRL | Qt::Key_Plus), 0.5}}) {
        auto* shortcut = new QShortcut(keys, this);
        // The shortcuts work only while the focus is in this tab or one of its children, so other
        // parts of the window can use the same keys.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, factor = factor] {
            // Shortcuts do not go through the buttons, so the state is asked for here. One button
            // is enough: updateView enables both zoom buttons together.
            if (zoomIn_->isEnabled()) zoomBy(factor);
        });
    }
    auto* zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(4);
    zoomRow->addWidget(zoomOut_);
    zoomRow->addWidget(zoomIn_);
    zoomRow->addWidget(all_);
    row->addLayout(zoomRow);
    column->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    // Three pages share this area and one shows at a time: the placeholder, the spinner and the
    // body. updateView picks the page, and areaState() reads back which one it is.
    area_ = new QStackedWidget(this);
    placeholder_ = new QWidget(area_);
    auto* ph = new QVBoxLayout(placeholder_);
    ph->addStretch(1);
    placeholderIcon_ = new QLabel(placeholder_);
    placeholderIcon_->setAlignment(Qt::AlignCenter);
    placeholderTitle_ = new QLabel(placeholder_);
    placeholderTitle_->setAlignment(Qt::AlignCenter);
    QFont title = font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.3);
    placeholderTitle_->setFont(title);
    placeholderText_ = new QLabel(placeholder_);
    placeholderText_->setAlignment(Qt::AlignCenter);
    placeholderText_->setWordWrap(true);
    placeholderText_->setForegroundRole(QPalette::PlaceholderText);
    ph->addWidget(placeholderIcon_);
    ph->addWidget(placeholderTitle_);
    ph->addWidget(placeholderText_);
    ph->addStretch(1);
    area_->addWidget(placeholder_);
    spinner_ = busyView(QStringLiteral("Loading the chart\u2026"), area_);
    spinner_->setObjectName(QStringLiteral("chartSpinner"));
    area_->addWidget(spinner_);

    // The chart's parts stand in a page that scrolls when the tab is shorter than they need (a small
    // window with the editor open, say), so the price pane keeps the height its labels need instead
    // of being squeezed to a line.
    auto* bodyScroll = new QScrollArea(area_);
    bodyScroll->setFrameShape(QFrame::NoFrame);
    // Lets the page grow with the area; only when the page's minimum height is larger does the
    // scroll bar appear.
    bodyScroll->setWidgetResizable(true);
    bodyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    bodyScroll->setFocusPolicy(Qt::NoFocus);  // the arrow keys stay with the chart
    body_ = bodyScroll;
    auto* page = new QWidget;
    bodyScroll->setWidget(page);
    auto* body = new QVBoxLayout(page);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    chipsHost_ = new QWidget(scroll);
    chips_ = new QHBoxLayout(chipsHost_);
    chips_->setContentsMargins(12, 8, 12, 8);
    chips_->setSpacing(4);
    noChips_ = new QLabel(chipsHost_);
    noChips_->setForegroundRole(QPalette::PlaceholderText);
    // At rest this layout holds the chips, then this label, then the stretch. updateChips counts
    // on those last two being there when it clears the chips, so nothing else may be added after
    // them.
    chips_->addWidget(noChips_);
    chips_->addStretch(1);
    scroll->setWidget(chipsHost_);
    scroll->setAccessibleName(QStringLiteral("Lines"));
    // Fixed while only the label is inside, from its height and the margins plus 6, so the strip
    // does not change height as chips come and go. More chips than fit are reached by scrolling
    // sideways.
    scroll->setFixedHeight(chipsHost_->sizeHint().height() + 6);
    body->addWidget(scroll);
    overview_ = new ChartOverview(model_, page);
    auto* overviewRow = new QHBoxLayout;
    overviewRow->setContentsMargins(12, 0, 12, 0);
    overviewRow->addWidget(overview_);
    body->addLayout(overviewRow);
    plot_ = new ChartPlot(model_, page);
    auto* plotRow = new QHBoxLayout;
    plotRow->setContentsMargins(12, 8, 12, 8);
    plotRow->addWidget(plot_);
    // The plot's row alone has a stretch, so spare height goes to the prices and not to the chips,
    // the overview or the footnote.
    body->addLayout(plotRow, 1);
    auto* footDivider = new QFrame(page);
    footDivider->setFrameShape(QFrame::HLine);
    footDivider->setFrameShadow(QFrame::Sunken);
    body->addWidget(footDivider);
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(12, 8, 12, 8);
    foot->setSpacing(8);
    footIcon_ = new QLabel(page);
    footText_ = new QLabel(page);
    footText_->setWordWrap(true);
    footText_->setForegroundRole(QPalette::PlaceholderText);
    foot->addWidget(footIcon_, 0, Qt::AlignTop);
    foot->addWidget(footText_, 1);
    body->addLayout(foot);
    area_->addWidget(body_);
    column->addWidget(area_, 1);

    // Ctrl+wheel and touchpad pinches zoom around the pointer.
    pinch_ = new PinchToZoom(
        plot_, 0, ChartPanes::gutter, [this] { return model_->zoom(); },
        [this](PinchToZoom::Window w) { model_->setZoom(w); });
}

void ChartTab::setPlaceholder(const QString& symbol, const QString& title, const QString& text) {
    // Rendered for the screen's pixel ratio, so the 40-pixel icon stays sharp on a dense display.
    placeholderIcon_->setPixmap(Symbols::pixmap(symbol, Palette::secondary(palette()), 40, devicePixelRatioF()));
    placeholderTitle_->setText(title);
    placeholderText_->setText(text);
    area_->setCurrentWidget(placeholder_);
}

void ChartTab::refresh() {
    // Everything a load depends on: the security, the strategy, the fingerprint of the open data
    // and the cutoff day. A project without one of the two functions gives no value for it.
    const LoadKey key{model_->security(), model_->strategy(),
                      project_.openFingerprint ? project_.openFingerprint() : std::nullopt,
                      project_.lockboxCutoff ? project_.lockboxCutoff() : std::nullopt};
    // Called on each change of the model, so most calls end here. A load that failed is also not
    // repeated from here until one part of the key changes.
    if (loaded_ == key) return;
    // Recorded before the load starts: if the model signals a change while load() runs, updateView
    // comes back here, finds the same key and returns instead of loading again.
    loaded_ = key;
    model_->load(project_.source, key.data, *project_.cache, project_.traces, key.cutoff);
}

// Brings the widgets in line with the model and runs on each of its changes. The header is filled
// first, then one page of the area is chosen, with a problem coming before a chart and a chart
// before the spinner.
void ChartTab::updateView() {
    // Comes before the chart is read, since starting a load may change what the model holds.
    refresh();
    const auto& chart = model_->chart();
    // Header.
    securityButton_->setText(securityTitle());
    QString name;
    // The loaded label names the security best; until it is there, the run's own record is used,
    // and the name is hidden when neither has one.
    if (model_->label()) name = QString::fromStdString(model_->label()->name);
    else if (model_->security())
        if (const auto* info = model_->run().security(*model_->security())) name = QString::fromStdString(info->name);
    securityName_->setText(name);
    securityName_->setVisible(!securityName_->text().isEmpty());
    securityFlipper_->setVisible(!model_->traded().empty());
    securityPrev_->setEnabled(model_->canStepSecurity(-1));
    securityNext_->setEnabled(model_->canStepSecurity(1));
    securityPlace_->setText(securityPlace());
    securityPlace_->setVisible(!securityPlace_->text().isEmpty());
    tradeFlipper_->setVisible(chart && !model_->securityTrades().empty());
    tradePrev_->setEnabled(model_->tradeIndex(-1).has_value());
    tradeNext_->setEnabled(model_->tradeIndex(1).has_value());
    tradePlace_->setText(tradePlace());
    // isHidden tells whether the box itself was hidden in build(), while isVisible would also be
    // false when the whole tab is off screen. A strategy not in the list gives -1, which becomes
    // the first entry.
    if (!strategy_->isHidden()) strategy_->setCurrentIndex(std::max(0, strategy_->findData(qlonglong(model_->strategy().value_or(0)))));
    // Busy while the chart of the chosen security is on its way; the day choices that follow a
    // drawn chart come quietly.
    const bool drawn = chart && model_->security() && chart->security.id == *model_->security();
    busy_->setVisible(model_->loading() && !drawn);
    const bool canZoom = chart.has_value();
    zoomOut_->setEnabled(canZoom);
    zoomIn_->setEnabled(canZoom);
    // With no zoom the whole run is already in view, so All has nothing to do.
    all_->setEnabled(canZoom && model_->zoom().has_value());

    // Area.
    if (const auto& problem = model_->problem()) {
        switch (problem->kind) {
            case kit::ChartModel::Problem::Kind::noBars:
                setPlaceholder(QStringLiteral("chart.xyaxis.line"), QStringLiteral("No Prices for ") + QString::fromStdString(problem->text),
                               QStringLiteral("The open data has no bars for it on the run\u2019s days."));
                break;
            case kit::ChartModel::Problem::Kind::failed:
                setPlaceholder(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can\u2019t Chart It"),
                               QString::fromStdString(problem->text));
                break;
            case kit::ChartModel::Problem::Kind::noData:
                setPlaceholder(QStringLiteral("cylinder.split.1x2"), QStringLiteral("No Data Open"),
                               QStringLiteral("Open the project\u2019s data to chart this run\u2019s securities."));
                break;
        }
    } else if (chart && chart->days.size() >= 2) {
        area_->setCurrentWidget(body_);
        // Set before the user can zoom this chart with the pointer, because another run of days
        // would otherwise be limited by the old count.
        pinch_->setCount(int64_t(chart->days.size()));
        updateChips();
        const bool prices = model_->noLines().has_value();
        footIcon_->setPixmap(Symbols::pixmap(prices ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("info.circle"),
                                             Palette::secondary(palette()), 14, devicePixelRatioF()));
        footText_->setText(footnote());
        plot_->setAccessibleName(QStringLiteral("Prices of ") + QString::fromStdString(chart->security.ticker));
        plot_->setAccessibleDescription(ChartPanes::priceSummary(*chart));
    } else if (chart) {
        setPlaceholder(QStringLiteral("chart.xyaxis.line"), QStringLiteral("Nothing to Chart"),
                       QStringLiteral("This run has fewer than two days."));
    } else if (model_->security() || model_->loading()) {
        area_->setCurrentWidget(spinner_);
    } else {
        setPlaceholder(QStringLiteral("chart.xyaxis.line"), QStringLiteral("No Security"),
                       QStringLiteral("Choose a security to see its prices and the script\u2019s lines."));
    }
}

void ChartTab::updateChips() {
    const auto& chart = *model_->chart();
    // Rebuilt only when what they show changes (not on every hover).
    const QStringList shown = chipTexts() << QString::number(chart.security.id.rawValue) << QString::number(chart.lines.size());
    if (shown == chipsShown_) return;
    chipsShown_ = shown;
    // Rebuilt whole on every change: a handful of buttons.
    while (chips_->count() > 2) {
        auto* item = chips_->takeAt(0);
        // Deleted later, not now: a click on a chip changes the model, which can lead here while
        // that chip is still handling its click. The layout item does not own the widget, so it is
        // deleted separately.
        if (item->widget() && item->widget() != noChips_) item->widget()->deleteLater();
        delete item;
    }
    // The label is only taken out, since it is used again; the stretch has no widget and is
    // deleted. Both are added anew behind the chips, which restores the order the loop above needs
    // next time.
    chips_->removeWidget(noChips_);
    while (chips_->count() > 0) delete chips_->takeAt(0);
    const auto lower = model_->lower();
    for (size_t k = 0; k < chart.lines.size(); ++k) {
        const auto& line = chart.lines[k];
        const bool below = line.pane == kit::SecurityChart::Pane::lower;
        // Lines below the prices share one chosen place, so a chip there is on when its line is
        // the chosen one. Lines on the prices are on unless their name is among the hidden ones,
        // each independently of the others.
        const bool on = below ? (lower && *lower == line) : !model_->hidden().count(line.name);
        const QString help = QStringLiteral("%1 (line %2), %3")
                                 .arg(QString::fromStdString(line.name))
                                 .arg(line.line)
                                 .arg(QString::fromStdString(line.unit));
        auto* chip = new LineChip(QString::fromStdString(line.name), below ? QStringLiteral("below") : QStringLiteral("on prices"),
                                  Palette::series(int((k + 1) % 8), palette()), on, help, chipsHost_);
        // Copied for the click handler, because the chart this line belongs to may be replaced
        // while the chip still stands.
        const std::string name = line.name;
        connect(chip, &QAbstractButton::clicked, this, [this, name, below, on] {
            // Choosing a line below replaces the one there; clicking the chosen one again does not
            // turn it off.
            if (below) {
                model_->setLowerLine(name);
                return;
            }
            // The set is changed as a copy and handed back whole, so the model sees one change.
            // The on state captured with the chip holds because a change of state builds new
            // chips.
            auto hidden = model_->hidden();
            if (on)
                hidden.insert(name);
            else
                hidden.erase(name);
            model_->setHidden(std::move(hidden));
        });
        chips_->addWidget(chip);
    }
    noChips_->setVisible(chart.lines.empty());
    noChips_->setText(model_->noLines() ? QStringLiteral("No lines") : QStringLiteral("The script names no numbers to draw."));
    chips_->addWidget(noChips_);
    chips_->addStretch(1);
}

// The shown page as a word; for a message, its title, so the different messages can be told apart.
QString ChartTab::areaState() const {
    if (area_->currentWidget() == body_) return QStringLiteral("chart");
    if (area_->currentWidget() == spinner_) return QStringLiteral("spinner");
    return placeholderTitle_->text();
}

QString ChartTab::securityTitle() const {
    if (const auto& label = model_->label()) return QString::fromStdString(label->ticker);
    if (!model_->security()) return QStringLiteral("Choose a Security");
    // Until the chart names it, the run's own list of securities does (the id only when it can't).
    return SecurityPicker::ticker(model_->run(), *model_->security());
}

QString ChartTab::securityPlace() const {
    // The index counts from zero: 2 of 14 reads "3 of 14 traded". A security without a place among
    // the traded ones gives an empty text, and updateView hides the label.
    const auto place = model_->tradedPlace();
    if (!place) return {};
    return QStringLiteral("%1 of %2 traded").arg(QLocale().toString(qlonglong(place->index + 1)), QLocale().toString(qlonglong(place->count)));
}

QString ChartTab::tradePlace() const {
    if (!model_->chart()) return {};
    const auto trades = model_->securityTrades();
    if (trades.empty()) return {};
    // Until one trade is picked the label gives the count, as in "14 trades"; with the first
    // picked, index 0, it reads "trade 1 of 14".
    if (!model_->shownTrade()) return tradesWord(int64_t(trades.size()));
    return QStringLiteral("trade %1 of %2").arg(*model_->shownTrade() + 1).arg(trades.size());
}

// One text per line, such as "fast (on prices) off". updateChips compares these to decide whether
// to rebuild, so the rule for on and off must stay the same in both places.
QStringList ChartTab::chipTexts() const {
    QStringList out;
    const auto& chart = model_->chart();
    if (!chart) return out;
    if (chart->lines.empty()) return {noChips_->text()};
    const auto lower = model_->lower();
    for (const auto& l : chart->lines) {
        const bool below = l.pane == kit::SecurityChart::Pane::lower;
        const bool on = below ? (lower && *lower == l) : !model_->hidden().count(l.name);
        out << QString::fromStdString(l.name) + (below ? QStringLiteral(" (below)") : QStringLiteral(" (on prices)")) +
                   (on ? QString() : QStringLiteral(" off"));
    }
    return out;
}

QString ChartTab::footnote() const {
    if (const auto& note = model_->noLines()) return QString::fromStdString(*note);
    return QString::fromUtf8(chartFootnoteText);
}

// Moves one security or trade back (-1) or on (1) and returns whether it moved. Buttons and arrow
// keys both come here, so each step is noted in the same way.
bool ChartTab::flip(Flip kind, int step) {
    // Taken before the step, since the step changes the model. It holds the security, strategy and
    // zoom that model_->restore() takes when the user returns to a spot.
    kit::ChartSpot before{model_->security(), model_->strategy(), std::nullopt};
    if (const auto& zoom = model_->zoom()) before.zoom = kit::ClosedSpan<int64_t>{zoom->lower, zoom->upper};
    if (kind == Flip::security) {
        // stepSecurity gives no answer that is used here, so the ends are checked beforehand;
        // stepTrade reports for itself whether it moved.
        if (!model_->canStepSecurity(step)) return false;
        model_->stepSecurity(step);
    } else if (!model_->stepTrade(step)) {
        return false;
    }
    // Reached only after a real step, so a press at either end of the list leaves no spot behind.
    if (project_.noteChartStep) project_.noteChartStep(before);
    // After a click on a flipper button the arrow keys go on from there.
    setFocus(Qt::OtherFocusReason);
    return true;
}

void ChartTab::zoomBy(double factor) {
    const auto& chart = model_->chart();
    if (!chart || chart->days.size() < 2) return;
    const auto n = int64_t(chart->days.size());
    // Windows are closed spans of day positions. Without a zoom the present one is the whole run:
    // for 250 days, 0 to 249.
    const kit::DayWindow present = model_->zoom().value_or(kit::DayWindow{0, n - 1});
    model_->setZoom(kit::DayZoom::scaled(present, factor, n));
}

// Opens the picker under the security button, on the same model as the tab, so a choice arrives
// here as an ordinary change. The caller may use the returned pointer only while the popup is
// open.
SecurityPicker* ChartTab::openPicker() {
    auto* picker = new SecurityPicker(model_, project_.source.find, this);
    picker->move(securityButton_->mapToGlobal(QPoint(0, securityButton_->height())));
    picker->show();
    return picker;
}

void ChartTab::keyPressEvent(QKeyEvent* event) {
    std::optional<std::pair<Flip, int>> step;
    switch (event->key()) {
        case Qt::Key_Up: step = {Flip::security, -1}; break;
        case Qt::Key_Down: step = {Flip::security, 1}; break;
        case Qt::Key_Left: step = {Flip::trade, -1}; break;
        case Qt::Key_Right: step = {Flip::trade, 1}; break;
        default: break;
    }
    // An arrow key is used up only if something moved. At the end of a list, or with any other
    // key, the event goes on to the parent.
    if (step && flip(step->first, step->second)) {
        event->accept();
        return;
    }
    event->ignore();
    QWidget::keyPressEvent(event);
}

void ChartTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming on screen, the chart takes the keyboard focus so the arrow keys step at once; once the
    // tab has settled, a script being typed in a shown editor keeps the focus.
    QTimer::singleShot(0, this, [self = QPointer<ChartTab>(this)] {
        if (!self || !self->isVisible() || self->hasFocus()) return;
        auto* editor = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
        if (editor && editor->isVisible() && !editor->isReadOnly()) return;
        self->setFocus(Qt::OtherFocusReason);
    });
}

void ChartTab::mousePressEvent(QMouseEvent* event) {
    // Presses that the child widgets leave unhandled arrive here, so a click on a plain part of
    // the tab also gives the arrow keys to the chart.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

}  // namespace qm::app
