/*
 * Shows a search panel over a project window and opens the item the user picks. follow() ties it
 * to the navigation model's showsOpenQuickly flag: turning the flag on makes or reuses the
 * window's panel and calls showOver(), and hiding the panel by whatever route turns the flag off
 * again. Typed text goes through setQuery() to rerank(), which rebuilds rows_, the list the
 * painted widget, the keys and the mouse share through highlighted_ and first_. Model changes and
 * finished background reads also end in rerank(), so rows sharpen while the panel is open. Return
 * or a click reaches choose(), which hides the panel before going to the target.
 */
#include "app/Shell/OpenQuicklyPanel.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "kit/App/HelpModel.h"
#include "kit/Editor/OpenQuickly.h"
#include "kit/History/RunDigestCache.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectNavigation.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/QuickItems.h"

namespace qm::app {

// One ranked match: its own copy of the item, so it outlives the list rerank() built, and the
// positions in the title of the letters that matched the query.
struct OpenQuicklyPanel::Row {
    kit::QuickItem item;
    std::vector<int> offsets;
};

// Defaulted here rather than in the class because destroying rows_ needs the complete Row defined
// above.
OpenQuicklyPanel::~OpenQuicklyPanel() = default;

int OpenQuicklyPanel::rowCount() const { return int(rows_.size()); }

// Answers an empty string for a row out of range, negative ones included, so callers need not
// check rowCount() first.
QString OpenQuicklyPanel::rowTitle(int row) const {
    return row >= 0 && row < int(rows_.size()) ? QString::fromStdString(rows_[size_t(row)].item.title) : QString();
}

// The visible rows, painted: symbol, title with the matched letters in bold, detail under it.
class QuickRows : public QWidget {
public:
    // Mouse tracking delivers moves with no button held, which the hover highlight depends on.
    explicit QuickRows(OpenQuicklyPanel& panel) : QWidget(&panel), panel_(panel) { setMouseTracking(true); }
    // The highlighted row, read by assistive technology as the list's value.
    void describe() {
        // Works on the panel's own rows and highlight and keeps no copy, so whoever changes either
        // must call this and update() afterwards, as rerank() and move() do.
        const auto& rows = panel_.rows_;
        const int i = panel_.highlighted_;
        QString text;
        if (i >= 0 && i < int(rows.size())) {
            text = QString::fromStdString(rows[size_t(i)].item.title);
            const QString detail = QString::fromStdString(rows[size_t(i)].item.detail);
            if (!detail.isEmpty()) text += QStringLiteral(", ") + detail;
        }
        // rerank() and move() call this even when the highlight stays on the same item; an
        // unchanged text is not set again.
        if (text == accessibleDescription()) return;
        setAccessibleDescription(text);
    }
    // Height for the rows from first_ on, up to visibleRows, plus 5 pixels above and 5 below:
    // three rows give 3 * rowHeight + 10. rerank() fixes the widget to this height, so first_ must
    // be in range before it asks.
    QSize sizeHint() const override {
        const int n = std::min<int>(OpenQuicklyPanel::visibleRows, int(panel_.rows_.size()) - panel_.first_);
        return {OpenQuicklyPanel::panelWidth, std::max(0, n) * OpenQuicklyPanel::rowHeight + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& rows = panel_.rows_;
        const int end = std::min<int>(int(rows.size()), panel_.first_ + OpenQuicklyPanel::visibleRows);
        for (int i = panel_.first_; i < end; ++i) {
            // Rows are placed relative to first_, so the first visible one starts at y = 5. The
            // mouse handlers undo this same sum, and the two must change together.
            const QRect r(5, 5 + (i - panel_.first_) * OpenQuicklyPanel::rowHeight, width() - 10, OpenQuicklyPanel::rowHeight);
            const bool lit = i == panel_.highlighted_;
            if (lit) {
                p.setPen(Qt::NoPen);
                p.setBrush(Palette::accent(palette()));
                p.drawRoundedRect(r, 6, 6);
            }
            const QColor ink = lit ? QColor(Qt::white) : Palette::primary(palette());
            const QColor soft = lit ? QColor(255, 255, 255, 200) : Palette::secondary(palette());
            Symbols::paint(p, QString::fromStdString(rows[size_t(i)].item.systemImage), lit ? ink : Palette::accent(palette()),
                           QRectF(r.left() + 10, r.center().y() - 9, 18, 18));
            // Title with the matched characters in bold.
            const QString title = QString::fromStdString(rows[size_t(i)].item.title);
            QFont regular = Fonts::style(TextStyle::body);
            QFont bold = regular;
            bold.setWeight(QFont::Bold);
            QList<QTextLayout::FormatRange> formats;
            // Each offset bolds a single UTF-16 unit, the unit in which QTextLayout counts
            // positions.
            for (int o : rows[size_t(i)].offsets) {
                QTextLayout::FormatRange f;
                f.start = o;
                f.length = 1;
                f.format.setFontWeight(QFont::Bold);
                formats << f;
            }
            QTextLayout layout(title, regular);
            layout.setFormats(formats);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            // Text starts 38 pixels into the row, past the symbol, and the width less 50 leaves 12
            // free on the right. Only one line is laid out, so what does not fit on it is not
            // drawn.
            line.setLineWidth(r.width() - 50);
            layout.endLayout();
            p.setPen(ink);
            layout.draw(&p, QPointF(r.left() + 38, r.top() + 3));
            p.setFont(Fonts::style(TextStyle::caption));
            p.setPen(soft);
            const QString detail = QFontMetrics(p.font()).elidedText(QString::fromStdString(rows[size_t(i)].item.detail),
                                                                     Qt::ElideMiddle, r.width() - 50);
            p.drawText(QRect(r.left() + 38, r.top() + 21, r.width() - 50, 16), Qt::AlignLeft | Qt::AlignVCenter, detail);
        }
    }
    // Moves the highlight to the row under the pointer, but only for a step of at least 2 pixels
    // from the previous event. The first event after the pointer enters just records where it is,
    // so a list that appears or is rebuilt under a resting pointer does not steal the highlight
    // from the keyboard.
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPointF at = e->position();
        if (last_ && std::hypot(at.x() - last_->x(), at.y() - last_->y()) >= 2) {
            // Inverts the row layout: with first_ at 3, a point in the third visible row gives 3 +
            // 2 = 5. floor matters in the top margin, where y = 2 gives -1 and is refused below;
            // plain truncation would give 0 and hit the first row.
            const int row = panel_.first_ + int(std::floor((at.y() - 5) / OpenQuicklyPanel::rowHeight));
            const int end = std::min<int>(int(panel_.rows_.size()), panel_.first_ + OpenQuicklyPanel::visibleRows);
            if (row >= panel_.first_ && row < end && row != panel_.highlighted_) {
                panel_.highlighted_ = row;
                describe();
                update();
            }
        }
        last_ = at;
    }
    // Forgets the position, so that coming back elsewhere does not count as one long move.
    void leaveEvent(QEvent*) override { last_.reset(); }
    // Chooses the row under the press itself, not the highlighted one, since the two can differ
    // when the pointer has barely moved. Presses in the margins do nothing.
    void mousePressEvent(QMouseEvent* e) override {
        const int row = panel_.first_ + int(std::floor((e->position().y() - 5) / OpenQuicklyPanel::rowHeight));
        const int end = std::min<int>(int(panel_.rows_.size()), panel_.first_ + OpenQuicklyPanel::visibleRows);
        if (row >= panel_.first_ && row < end) panel_.choose(row);
    }

private:
    OpenQuicklyPanel& panel_;
    std::optional<QPointF> last_;
};

// Builds the header, divider, list, message and footer from top to bottom, then connects the
// models. The closing rerank() touches all of these widgets, so it has to stay after the last one
// is made.
OpenQuicklyPanel::OpenQuicklyPanel(kit::QuickModels parts, kit::HelpModel& reference, OpenHelp openHelp, QWidget* parent)
    // A borderless child window of the project window rather than a pop-up: assistive technology
    // lists it among the application's windows, as it does no pop-up. Losing activation closes it.
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint),
      parts_(parts),
      reference_(reference),
      openHelp_(std::move(openHelp)) {
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(panelWidth);
    // A dialog of its own to assistive technology, named as it is shown.
    setWindowTitle(QStringLiteral("Open Quickly"));
    setAccessibleName(QStringLiteral("Open Quickly"));
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(8);
    auto* glass = new QLabel(this);
    glass->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), Palette::secondary(palette()), 17, devicePixelRatioF()));
    header->addWidget(glass);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Open Quickly"));
    field_->setAccessibleName(QStringLiteral("Open Quickly search"));
    field_->setFrame(false);
    field_->setFixedHeight(24);
    QFont big = Fonts::style(TextStyle::body);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    field_->setFont(big);
    // Focus stays in the field while the panel is used, so the arrow, Return and closing keys are
    // caught there before the line edit sees them.
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, &OpenQuicklyPanel::setQuery);
    header->addWidget(field_, 1);
    col->addLayout(header);
    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setForegroundRole(QPalette::Mid);
    col->addWidget(divider_);
    list_ = new QuickRows(*this);
    list_->setAccessibleName(QStringLiteral("Matches"));
    col->addWidget(list_);
    message_ = new QLabel(this);
    message_->setMargin(16);
    QPalette sp = message_->palette();
    sp.setColor(QPalette::WindowText, Palette::secondary(palette()));
    message_->setPalette(sp);
    col->addWidget(message_);
    footer_ = new QLabel(this);
    footer_->setFont(Fonts::figures(Fonts::style(TextStyle::caption)));
    footer_->setPalette(sp);
    footer_->setAlignment(Qt::AlignRight);
    footer_->setContentsMargins(12, 0, 12, 8);
    col->addWidget(footer_);
    // The lists (the contents'), the live accounts, the selection and the open data's entry are
    // what the rows show.
    const auto onChange = [this](const QString& m) {
        static const QStringList shown{"scripts", "portfolios", "liveAccounts", "runs", "searches", "selection", "dataEntry"};
        // A hidden panel ignores these changes, because showOver() reranks from the current models
        // anyway.
        if (shown.contains(m) && isVisible()) rerank();
    };
    connect(&parts_.contents, &kit::ProjectContents::changed, this, onChange);
    connect(&parts_.live, &kit::ProjectLive::changed, this, onChange);
    connect(&parts_.selection, &kit::ProjectSelection::changed, this, onChange);
    connect(&parts_.data, &kit::ProjectData::changed, this, onChange);
    connect(&reference_, &kit::HelpModel::changed, this, [this](const QString& m) {
        if (m == QLatin1String("topics")) rerank();
    });
    rerank();
}

// Finds the panel that follow() stored on the window as a property. Null for a null window or one
// whose panel has not been made yet.
OpenQuicklyPanel* OpenQuicklyPanel::of(QWidget* window) {
    if (!window) return nullptr;
    return qobject_cast<OpenQuicklyPanel*>(window->property("openQuicklyPanel").value<QObject*>());
}

// Call once per project window. The window is the connection's context, so the connection ends
// with it; the help model is held by plain pointer and must live as long as the connection.
void OpenQuicklyPanel::follow(kit::QuickModels parts, kit::HelpModel& reference, OpenHelp openHelp, QWidget* window) {
    QPointer<QWidget> on = window;
    kit::HelpModel* help = &reference;
    kit::ProjectNavigation* navigation = &parts.navigation;
    QObject::connect(navigation, &kit::ProjectNavigation::changed, window, [on, parts, navigation, help, openHelp](const QString& member) {
        if (member != QLatin1String("showsOpenQuickly") || !on) return;
        OpenQuicklyPanel* panel = of(on);
        if (!navigation->showsOpenQuickly()) {
            // hide() sets the flag to false again through hideEvent(), while a panel that closed
            // itself is already hidden when this runs and is left alone.
            if (panel && panel->isVisible()) panel->hide();
            return;
        }
        // Already open: showing it again would wipe what the user has typed.
        if (panel && panel->isVisible()) return;
        if (!panel) {
            // Made on first use and kept: the next opening finds its digests already read.
            panel = new OpenQuicklyPanel(parts, *help, openHelp, on);
            // The window is the panel's parent and deletes it; the property only lets of() find
            // it.
            on->setProperty("openQuicklyPanel", QVariant::fromValue<QObject*>(panel));
        }
        panel->showOver(on);
    });
}

// Starts each opening afresh, with no query and the first row highlighted, centred across the
// window and 40 pixels below its top. The rows are ranked before show() so the panel appears at
// its final size, and the slower reads start once it is up.
void OpenQuicklyPanel::showOver(QWidget* window) {
    // Cleared before the field, so the textChanged that clearing the field sends finds the query
    // already equal in setQuery() and causes no extra ranking.
    query_.clear();
    field_->clear();
    highlighted_ = first_ = 0;
    rerank();
    if (window) {
        const QPoint topLeft = window->mapToGlobal(QPoint((window->width() - panelWidth) / 2, 40));
        // Qualified because the panel's own move(int), which steps the highlight, hides QWidget's.
        QWidget::move(topLeft);
    }
    // Reset before showing, so activation changes on the way up cannot close the panel before it
    // has once been active.
    wasActive_ = false;
    show();
    raise();
    activateWindow();
    field_->setFocus();
    readDetails();
    // Help topics are loaded only while there are none; the model's "topics" change then reranks
    // the rows.
    if (reference_.topics().empty()) reference_.load();
}

// Serves both typing and callers in code. Setting the field's text re-enters this method through
// textChanged, and that inner call does the work; the outer one then finds text equal to query_
// and stops.
void OpenQuicklyPanel::setQuery(const QString& text) {
    if (field_->text() != text) field_->setText(text);
    if (text == query_) return;
    query_ = text;
    // A new query puts the highlight back on the best match, whereas a rerank from a model change
    // keeps the position.
    highlighted_ = first_ = 0;
    rerank();
}

// Rebuilds the rows from the models, the help topics and the details read so far, then resizes the
// panel to fit. It keeps 0 <= first_ <= highlighted_ < first_ + visibleRows, which painting, the
// mouse and footer() rely on. The highlight is kept by position, not by item, so rows that reorder
// can leave it on another item.
void OpenQuicklyPanel::rerank() {
    const auto items = kit::QuickItems::build(parts_, reference_.topics(), digests_, studies_);
    std::vector<kit::OpenQuickly::Candidate> candidates;
    candidates.reserve(items.size());
    // A candidate's id is its index in items, which is how the ranked results find their way back
    // to the full item below.
    for (size_t i = 0; i < items.size(); ++i)
        candidates.push_back({int64_t(i), QString::fromStdString(items[i].title), QString::fromStdString(items[i].detail),
                              items[i].target.kind == kit::QuickTarget::Case::help});
    rows_.clear();
    for (const auto& r : kit::OpenQuickly::rank(query_, candidates, 60)) rows_.push_back({items[size_t(r.id)], r.titleOffsets});
    // Rows that shrank bring the highlight and the first visible row back into range.
    const int count = int(rows_.size());
    // With the highlight at 9 and only 4 rows left, it lands on 3, the last row; with none left it
    // rests at 0, and choose() refuses that.
    highlighted_ = count == 0 ? 0 : std::clamp(highlighted_, 0, count - 1);
    first_ = std::clamp(first_, 0, std::max(0, count - visibleRows));
    if (highlighted_ < first_) first_ = highlighted_;
    if (highlighted_ >= first_ + visibleRows) first_ = highlighted_ - visibleRows + 1;

    const bool any = !rows_.empty();
    // With no rows and a blank query only the header remains; the divider and the message wait for
    // real text.
    divider_->setVisible(any || !query_.trimmed().isEmpty());
    list_->setVisible(any);
    message_->setVisible(!any && !query_.trimmed().isEmpty());
    // isVisible() is true only when the panel itself is on screen too, so the text is composed
    // only when it can be seen.
    if (message_->isVisible()) {
        const QString text = QStringLiteral("Nothing in ") + QString::fromStdString(parts_.contents.folder().filename().string()) +
                             QStringLiteral(" matches \u201c") + query_ + QStringLiteral("\u201d");
        // The 32 is the label's margin of 16 on both sides. Eliding keeps a long query from
        // widening the text past the fixed panel width.
        message_->setText(message_->fontMetrics().elidedText(text, Qt::ElideMiddle, panelWidth - 32));
    }
    footer_->setVisible(rows_.size() >= 10);
    footer_->setText(footer());
    list_->updateGeometry();
    // The height follows the rows just settled, and adjustSize() at the end shrinks or grows the
    // panel around it.
    list_->setFixedHeight(list_->sizeHint().height());
    list_->describe();
    list_->update();
    adjustSize();
}

// Counts from one for the reader: first_ at 2 with 12 rows starts "3–" and ends "of 12". With no
// rows it would read "1–0 of 0", but rerank() shows the footer only from ten rows up.
QString OpenQuicklyPanel::footer() const {
    const int end = std::min<int>(int(rows_.size()), first_ + visibleRows);
    return QString::number(first_ + 1) + QStringLiteral("\u2013") + QString::number(end) + QStringLiteral(" of ") +
           QString::number(rows_.size()) + QStringLiteral(" \u00b7 type more to narrow them");
}

// Steps the highlight and stops at either end without wrapping. The list scrolls only as far as
// needed: stepping from the last visible row raises first_ by one, leaving the highlight on the
// bottom row.
void OpenQuicklyPanel::move(int step) {
    const int count = int(rows_.size());
    if (count <= 0) return;
    highlighted_ = std::clamp(highlighted_ + step, 0, count - 1);
    if (highlighted_ < first_) first_ = highlighted_;
    if (highlighted_ >= first_ + visibleRows) first_ = highlighted_ - (visibleRows - 1);
    footer_->setText(footer());
    list_->describe();
    list_->update();
}

void OpenQuicklyPanel::choose(int row) {
    if (row < 0 || row >= int(rows_.size())) return;
    // Copied, not referenced: hiding the panel and going to the target change models, and a rerank
    // in response would empty rows_ under a reference.
    const kit::QuickTarget target = rows_[size_t(row)].item.target;
    hide();
    kit::QuickItems::go(parts_, target, openHelp_);
}

// Handles the keys in two stages. Accepting the ShortcutOverride makes Qt deliver the combination
// as an ordinary key press instead of firing a window shortcut, and the KeyPress branch then
// closes the panel. A closing combination therefore has to be listed in both places.
bool OpenQuicklyPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::ShortcutOverride) {
        // The keys that close the panel are its own, not the project window's commands.
        auto* key = static_cast<QKeyEvent*>(event);
        // The mask drops other modifier bits, such as the keypad's, which would otherwise spoil
        // the exact comparisons.
        const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        if ((mods == Qt::ControlModifier && (key->key() == Qt::Key_W || key->key() == Qt::Key_Period)) ||
            (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() == Qt::Key_O)) {
            event->accept();
            return true;
        }
    }
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        if (key->key() == Qt::Key_Up) return move(-1), true;
        if (key->key() == Qt::Key_Down) return move(1), true;
        // With no rows this passes 0, which choose() turns away; the key is consumed all the same.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return choose(highlighted_), true;
        const bool closes = key->key() == Qt::Key_Escape || (mods == Qt::ControlModifier && (key->key() == Qt::Key_W || key->key() == Qt::Key_Period)) ||
                            (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() == Qt::Key_O);
        if (closes) {
            hide();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Closes the panel when it loses activation, but only after it has had it once since showOver().
void OpenQuicklyPanel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    // A click into the project window or any other window closes it, as a pop-up would close.
    if (isActiveWindow()) wasActive_ = true;
    else if (wasActive_ && isVisible()) hide();
}

// Choosing, the closing keys, losing activation and the model's own request all hide the panel and
// so pass through here, which keeps the flag in step with the screen.
void OpenQuicklyPanel::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    parts_.navigation.setShowsOpenQuickly(false);
}

// Fills digests_ and studies_, which rerank() feeds into the rows. Every opening reads all studies
// again, but only those digests that neither the panel nor the shared cache holds.
void OpenQuicklyPanel::readDetails() {
    // Digests already read show at once; studies and the other digests are read off the GUI thread.
    for (const auto& r : parts_.contents.runs())
        if (auto d = kit::RunDigestCache::shared().cached(r.url)) digests_[r.id()] = *d;
    rerank();
    QPointer<OpenQuicklyPanel> self(this);
    // Shared by the study watchers so the rows are ranked once, after the last: three studies
    // count 3, 2, 1, 0. With no studies no watcher exists and the rerank() above stands.
    auto studiesLeft = std::make_shared<size_t>(parts_.contents.searches().size());
    for (const auto& s : parts_.contents.searches()) {
        // Owned by the panel, so if the panel is destroyed first the watcher goes with it and its
        // callback never runs.
        auto* watcher = new QFutureWatcher<core::StudyFolder>(this);
        const std::string id = s.id();
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, studiesLeft] {
            watcher->deleteLater();
            try {
                // result() rethrows a failed read. The failure is swallowed, leaving any earlier
                // entry in place, and the count still goes down so one bad folder cannot hold up
                // the final rerank().
                studies_.insert_or_assign(id, watcher->future().result());
            } catch (const std::exception&) {
            }
            if (--*studiesLeft == 0) rerank();
        });
        // Set after connecting, so a future that is already finished still reports to the handler.
        watcher->setFuture(parts_.folders.study(s));
    }
    std::vector<kit::RunEntry> missing;
    for (const auto& r : parts_.contents.runs())
        if (!digests_.count(r.id())) missing.push_back(r);
    // Counted apart from the studies, so whichever group finishes first shows its details without
    // waiting for the other.
    auto digestsLeft = std::make_shared<size_t>(missing.size());
    for (const auto& r : missing) {
        auto* watcher = new QFutureWatcher<kit::RunDigest>(this);
        const std::string id = r.id();
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, digestsLeft] {
            watcher->deleteLater();
            try {
                digests_.insert_or_assign(id, watcher->future().result());
            } catch (const std::exception&) {
            }
            if (--*digestsLeft == 0) rerank();
        });
        watcher->setFuture(kit::RunDigestCache::shared().digest(r.url));
    }
}

}  // namespace qm::app
