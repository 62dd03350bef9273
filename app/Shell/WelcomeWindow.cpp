/*
 * Builds and runs the start window: action rows, a crash line and an engine line on the left,
 * recent projects on the right. The constructor lays out the widgets once; the fill and show
 * methods then copy the app model's state into them, on the model's signals and again when the
 * window shows. The recents carry their lines as plain text, which a delegate splits and paints.
 * New, Open, the sample and drops compare the app's count of shown projects before and after, and
 * close the window when it has grown.
 */
#include "app/Shell/WelcomeWindow.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/App/AppDelegate.h"
#include "app/App/QuillmarApp.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/Unavailable.h"
#include "app/Shell/DropArea.h"
#include "app/Shell/MenuBar.h"
#include "app/Support/CrashReportModel.h"
#include "app/Support/Desktop.h"
#include "kit/App/MenuTable.h"
#include "kit/App/RecentProject.h"
#include "kit/Model/DataLibraryModel.h"

namespace qm::app {

namespace {

// A recent project's row: the folder's icon, then its name, the folder that holds it (cut in the
// middle when too long) and the data it uses, each on one line. The item's text holds the lines,
// so that a screen reader reads the same; a data name not in the library is marked by a role.
constexpr int recentMissingRole = Qt::UserRole + 1;

// Paints the rows that fillRecents makes. A line's position is its meaning: 0 is the name, 1 the
// parent folder, 2 the data name. The order of the text there and the indexes here have to change
// together.
class RecentRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The row takes the larger of the 32 point icon and the text, plus 3 points of inset above and
    // below and 2 spare. With a body height of 17 and a caption height of 14, three lines need 17
    // + 2 * 15 = 47 and give a row of 55; one line gives 32 + 8 = 40.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int text = textHeight(int(index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n')).size()));
        return {option.rect.width(), std::max(32, text) + 2 * 3 + 2};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QStringList lines = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'));
        // With text and icon emptied, the style draws just the row's background and its selection
        // and focus marks. The content is painted by hand below, from the index, since the option
        // no longer holds it.
        o.text.clear();
        o.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        painter->save();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
        painter->restore();

        const bool selected = o.state & QStyle::State_Selected;
        const QPalette& pal = o.palette;
        const QColor primary = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        // On a selected row both inks become the highlight's text colour, so that no line is drawn
        // in a colour meant for the plain background.
        const QColor secondary = selected ? pal.color(QPalette::HighlightedText) : Palette::secondary(pal);
        const QRect r = o.rect.adjusted(4, 3, -4, -3);
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        icon.paint(painter, QRect(r.left(), r.top() + (r.height() - 32) / 2, 32, 32));

        const QFont bodyFont = Fonts::style(TextStyle::body);
        const QFont captionFont = Fonts::style(TextStyle::caption);
        const int left = r.left() + 32 + 8;
        const int width = std::max(0, r.right() - left);
        // Centres the block of lines in the row. A block taller than the row starts at its top
        // edge instead of above it. In a row of 55, r is 49 high, so 47 points of text start 1
        // point down.
        int y = r.top() + std::max(0, (r.height() - textHeight(int(lines.size()))) / 2);
        painter->save();
        for (int i = 0; i < lines.size(); ++i) {
            const QFont font = i == 0 ? bodyFont : captionFont;
            const QFontMetrics fm(font);
            QColor color = i == 0 ? primary : secondary;
            if (i == 2 && index.data(recentMissingRole).toBool() && !selected) color = Palette::warningInk(pal);
            painter->setFont(font);
            painter->setPen(color);
            // The folder path loses its middle, so that its start and its last folder stay
            // readable; the name and the data name lose their end.
            const Qt::TextElideMode elide = i == 1 ? Qt::ElideMiddle : Qt::ElideRight;
            int x = left;
            QString line = lines[i];
            if (i == 2) {
                // The data line leads with its mark: the data symbol, or the warning triangle in
                // the warning colour when the library lacks the entry. (The text carries a "⚠" for
                // screen readers; the symbol stands for it here.)
                const bool missing = index.data(recentMissingRole).toBool();
                // Two characters go: the sign and the space that fillRecents puts before a missing
                // name. Without this the mark would show twice, once as text and once as the
                // symbol.
                if (line.startsWith(QStringLiteral("\u26a0 "))) line = line.mid(2);
                const int mark = fm.height() - 2;
                const QColor markColor = selected ? color : (missing ? Palette::warning(pal) : secondary);
                Symbols::paint(*painter, missing ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("cylinder.split.1x2"),
                               markColor, QRectF(x, y + 1, mark, mark));
                x += mark + 3;
            }
            // The room left after the mark: with a width of 250 and a mark of 12, the text gets
            // 250 - 15 = 235. It is held at zero or more for a very narrow row.
            const int room = std::max(0, left + width - x);
            painter->drawText(QRect(x, y, room, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(line, elide, room));
            y += fm.height() + 1;
        }
        painter->restore();
    }

private:
    // The name in the body font, each line after it in the caption font, 1 point apart.
    static int textHeight(int lines) {
        // The extra point for each caption line matches the step of y in paint. If the two
        // differed, the block would sit off centre and the rows would come out too short or too
        // tall.
        return QFontMetrics(Fonts::style(TextStyle::body)).height() +
               (lines - 1) * (QFontMetrics(Fonts::style(TextStyle::caption)).height() + 1);
    }
};

// The shortcut text for a row's right edge, straight from the menu table. A command without an
// item gives an empty string, for which paintEvent reserves no room.
QString welcomeKeys(kit::Command command) {
    const auto* item = kit::MenuTable::item(command);
    return item ? QString::fromStdString(item->keys) : QString();
}

// The engine line's room: the left column less its insets of 24 points on either side.
constexpr int footnoteWidth = 400 - 2 * 24;

// Shortens a path inside the home folder: with /home/u as home, /home/u/work becomes ~/work. The
// slash in the test keeps a neighbour such as /home/u2 whole, although it starts with the same
// letters.
QString tildePath(const std::filesystem::path& p) {
    QString text = QString::fromStdString(p.string());
    const QString home = QDir::homePath();
    if (text == home || text.startsWith(home + QLatin1Char('/'))) text = QStringLiteral("~") + text.mid(home.size());
    return text;
}

}  // namespace

// ---- Action rows ----

WelcomeAction::WelcomeAction(const QString& title, const QString& detail, const QString& systemImage, const QString& shortcut,
                             QWidget* parent)
    : QPushButton(parent), title_(title), detail_(detail), symbol_(systemImage), shortcut_(shortcut) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // The title is painted by hand and the button's own text stays empty, so the accessible name
    // has to be set here, and again in setBusy when the title changes.
    setAccessibleName(title);
    setMinimumHeight(46);
    // Each tick turns the busy arc by 30 degrees, so a full turn takes 12 ticks, or 960 ms. The
    // timer runs for the row's whole life and asks for a repaint just while the row is busy, so
    // setBusy has nothing to start or stop.
    auto* timer = new QTimer(this);
    timer->setInterval(80);
    connect(timer, &QTimer::timeout, this, [this] {
        spin_ = (spin_ + 30) % 360;
        if (busy_) update();
    });
    timer->start();
}

QString WelcomeAction::title() const { return title_; }

// Swaps the texts together with the state, since a busy row says what is being done. It leaves the
// button enabled or not as it was; the callers set that themselves.
void WelcomeAction::setBusy(bool busy, const QString& title, const QString& detail) {
    busy_ = busy;
    title_ = title;
    detail_ = detail;
    setAccessibleName(title);
    update();
}

void WelcomeAction::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

namespace {

// A row or line the keyboard stands on opens with Return or Enter, as a recent project's row does,
// as well as with Space: whether the key was one of those (and the button pressed).
bool pressedByReturn(QPushButton& button, const QKeyEvent& event) {
    // The keypad's Enter arrives with the keypad modifier, which is masked out so that it counts
    // as a plain key. Return with Shift, Ctrl or Alt is left to the button's own handling. For a
    // disabled button the key still counts as used, but nothing is clicked.
    const auto mods = event.modifiers() & ~Qt::KeypadModifier;
    if ((event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) || mods != Qt::NoModifier) return false;
    // animateClick shows the button pressed and emits clicked a moment later, after this call has
    // returned.
    if (button.isEnabled()) button.animateClick();
    return true;
}

// The crash line: a link-like button that opens with Return too.
class CrashLine : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Keys that are not a plain Return go on to the base class; without that, Space would no
    // longer press the button.
    void keyPressEvent(QKeyEvent* event) override {
        if (!pressedByReturn(*this, *event)) QPushButton::keyPressEvent(event);
    }
};

}  // namespace

void WelcomeAction::keyPressEvent(QKeyEvent* event) {
    if (!pressedByReturn(*this, *event)) QPushButton::keyPressEvent(event);
}

void WelcomeAction::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

// Draws the whole row without the style: the hover plate first, as it lies under the rest, then
// the symbol or the busy arc, then the two lines of text and the shortcut.
void WelcomeAction::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (hovering_ && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::withAlpha(Palette::quaternary(palette()), 0.7));
        p.drawRoundedRect(r, 8, 8);
    }
    const QColor secondary = Palette::secondary(palette());
    const QRectF box(8, (height() - 28) / 2.0, 28, 28);
    if (busy_) {
        p.setPen(QPen(secondary, 2));
        // drawArc counts in sixteenths of a degree. The arc spans 270 degrees and its start
        // follows spin_, so at 30 degrees it starts at 480.
        p.drawArc(box.adjusted(7, 7, -7, -7), spin_ * 16, 270 * 16);
    } else {
        Symbols::paint(p, symbol_, isEnabled() ? secondary : Palette::withAlpha(secondary, 0.5), box.adjusted(5, 5, -5, -5));
    }
    const double x = box.right() + 12;
    QFont body = Fonts::style(TextStyle::body);
    QFont callout = Fonts::style(TextStyle::callout);
    const int shortcutWidth = shortcut_.isEmpty() ? 0 : QFontMetrics(callout).horizontalAdvance(shortcut_) + 8;
    // The box ends at 36, so x is 48. In a row 352 wide whose shortcut measures 40, shortcutWidth
    // is 48 and w is 352 - 48 - 8 - 48 = 248. The text then ends at 296, which is where the
    // shortcut's rectangle starts.
    const double w = width() - x - 8 - shortcutWidth;
    p.setFont(body);
    p.setPen(isEnabled() ? Palette::primary(palette()) : secondary);
    p.drawText(QRectF(x, 5, w, QFontMetrics(body).height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.setFont(callout);
    p.setPen(secondary);
    p.drawText(QRectF(x, 5 + QFontMetrics(body).height() + 1, w, QFontMetrics(callout).height()), Qt::AlignLeft | Qt::AlignVCenter,
               detail_);
    if (!shortcut_.isEmpty())
        p.drawText(QRectF(width() - 8 - shortcutWidth, 0, shortcutWidth, height()), Qt::AlignRight | Qt::AlignVCenter, shortcut_);
}

// ---- The window ----

WelcomeWindow::WelcomeWindow(QuillmarApp& app, QWidget* parent) : QMainWindow(parent), app_(app) {
    setWindowTitle(QString::fromUtf8(title));
    setObjectName(QStringLiteral("welcome"));
    auto* body = new QWidget(this);
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    auto* left = new QWidget(body);
    left->setFixedWidth(400);
    auto* col = new QVBoxLayout(left);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addStretch(1);
    auto* icon = new QLabel(left);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/quillmar.svg")).pixmap(108, 108));
    icon->setAlignment(Qt::AlignHCenter);
    col->addWidget(icon);
    col->addSpacing(12);
    auto* name = new QLabel(QStringLiteral("Quillmar"), left);
    QFont big = Fonts::style(TextStyle::body);
    big.setPointSizeF(22);
    name->setFont(big);
    name->setAlignment(Qt::AlignHCenter);
    col->addWidget(name);
    col->addSpacing(2);
#ifdef QM_APP_VERSION
    const QString number = QStringLiteral(QM_APP_VERSION);
#else
    const QString number;
#endif
    auto* version = new QLabel(QStringLiteral("Version ") + number, left);
    version->setFont(Fonts::style(TextStyle::callout));
    version->setAlignment(Qt::AlignHCenter);
    // This palette serves the version label and the heading of the recents. Both labels also go
    // into secondaries_, because a colour set on a label stays when the desktop's colours change,
    // until restyle sets it anew.
    QPalette sp = version->palette();
    sp.setColor(QPalette::WindowText, Palette::secondary(palette()));
    version->setPalette(sp);
    secondaries_ << version;
    col->addWidget(version);
    col->addSpacing(24);
    actions_ = new QWidget(left);
    auto* actionStack = new QVBoxLayout(actions_);
    actionStack->setContentsMargins(24, 0, 24, 0);
    actionStack->setSpacing(2);
    col->addWidget(actions_);
    col->addSpacing(8);
    col->addStretch(1);
    // The crash line: made while a crash is on offer (see showCrash).
    crashRow_ = new QHBoxLayout;
    crashRow_->setContentsMargins(24, 0, 24, 4);
    col->addLayout(crashRow_);
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(24, 0, 24, 16);
    foot->setSpacing(5);
    foot->addStretch(1);
    statusIcon_ = new QLabel(left);
    foot->addWidget(statusIcon_, 0, Qt::AlignTop);
    status_ = new QLabel(left);
    status_->setObjectName(QStringLiteral("engineStatus"));
    status_->setFont(Fonts::figures(Fonts::style(TextStyle::caption)));
    status_->setMaximumWidth(footnoteWidth);
    foot->addWidget(status_);
    foot->addStretch(1);
    col->addLayout(foot);
    columns->addWidget(left);

    auto* right = new QWidget(body);
    // From here on a palette change can run restyle, which changeEvent guards with right_ alone.
    // The parts of the left column that restyle reaches, the status line and the crash row,
    // therefore have to exist before this assignment.
    right_ = right;
    right->setFixedWidth(320);
    right->setAutoFillBackground(true);
    auto* rightCol = new QVBoxLayout(right);
    rightCol->setContentsMargins(10, 14, 10, 10);
    rightCol->setSpacing(6);
    auto* head = new QLabel(QStringLiteral("Recent Projects"), right);
    QFont hf = Fonts::style(TextStyle::caption);
    hf.setWeight(QFont::DemiBold);
    head->setFont(hf);
    head->setPalette(sp);
    secondaries_ << head;
    rightCol->addWidget(head);
    recents_ = new QListWidget(right);
    recents_->setFrameShape(QFrame::NoFrame);
    recents_->setIconSize(QSize(32, 32));
    recents_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A view does not own its delegate, so the list is made its parent and deletes it.
    recents_->setItemDelegate(new RecentRowDelegate(recents_));
    recents_->setContextMenuPolicy(Qt::CustomContextMenu);
    {
        // The list shows the column's own colour behind its rows.
        QPalette pal = recents_->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        recents_->setPalette(pal);
        recents_->viewport()->setAutoFillBackground(false);
    }
    recents_->installEventFilter(this);
    // Rows are matched to the model's recents by position, since fillRecents adds one item for
    // each project in the model's order. Sorting or filtering the list alone would make this call
    // and the menu below act on the wrong project.
    connect(recents_, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) { openRecent(recents_->row(it)); });
    connect(recents_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = recents_->row(recents_->itemAt(at));
        // A click below the last row finds no item, which gives row -1 and no menu. The upper test
        // covers a list on screen that is longer than the model's.
        if (row < 0 || size_t(row) >= app_.model().recents().size()) return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Open"), this, [this, row] { openRecent(row); });
        // Copied, so that the menu action does not depend on the model's list staying as it is
        // while the menu is open.
        const auto folder = app_.model().recents()[size_t(row)].url;
        menu.addAction(QStringLiteral("Show in Files"), this, [folder] { Desktop::showInFiles(folder); });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Remove from Recents"), this, [this, row] { forgetRecent(row); });
        menu.exec(recents_->viewport()->mapToGlobal(at));
    });
    rightCol->addWidget(recents_, 1);
    noRecents_ = new Unavailable(QStringLiteral("clock"), QStringLiteral("No Recent Projects"),
                                 QStringLiteral("Projects you open appear here. Drop a project folder on this window to open it."),
                                 right);
    noRecents_->setContentsMargins(20, 0, 20, 60);
    rightCol->addWidget(noRecents_, 1);
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::VLine);
    divider->setForegroundRole(QPalette::Mid);
    columns->addWidget(divider);
    columns->addWidget(right);
    // The two columns of 400 and 320 plus the divider's own width, so that the divider takes
    // nothing from either column.
    body->setFixedSize(720 + divider->sizeHint().width(), 460);
    setCentralWidget(body);
    // The drop area becomes a child of the central widget and takes its size, so this has to
    // follow setCentralWidget.
    setDropArea(new PlainDropArea(body));
    setAcceptDrops(true);
    MenuBar::install(*this, app_);

    makeActions();
    fillActions();
    fillRecents();
    showEngine();
    showCrash();
    connect(&app_.model(), &kit::AppModel::engineStatusChanged, this, &WelcomeWindow::showEngine);
    connect(&app_.model(), &kit::AppModel::crashChanged, this, &WelcomeWindow::showCrash);
    connect(&app_.model(), &kit::AppModel::recentsChanged, this, [this] {
        fillRecents();
        fillActions();
    });
    // A recent project's data mark follows the library's entries: an entry made, renamed or
    // deleted while the window shows turns the mark at once.
    connect(&app_.model().dataLibraryModel(), &kit::DataLibraryModel::entriesChanged, this, &WelcomeWindow::fillRecents);
    // The window follows the size its content asks for and cannot be resized by hand; the
    // content's size is fixed above.
    QMainWindow::layout()->setSizeConstraint(QLayout::SetFixedSize);
    restyle();
}

// Sets again the colours that were stored in the widgets' own palettes. They are worked out from
// the application's palette, not from the widget's: darker(104) takes a brightness of 240 to about
// 231, and a second run on that result would go on to about 222, darkening the column with each
// change.
void WelcomeWindow::restyle() {
    QPalette rp = right_->palette();
    const QColor window = QApplication::palette().color(QPalette::Window);
    rp.setColor(QPalette::Window, Palette::isDark(QApplication::palette()) ? window.lighter(118) : window.darker(104));
    right_->setPalette(rp);
    for (QLabel* l : secondaries_) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Palette::secondary(QApplication::palette()));
        l->setPalette(p);
    }
    // The status and crash lines hold icons already drawn in the old colours, so both are made
    // again.
    showEngine();
    showCrash();
}

// Runs at the start, on each change of the crash and from restyle, so it has to bear repeating.
// The button is made when a crash is found and there is none yet; later runs reuse it and renew
// its text, icon and colour.
void WelcomeWindow::showCrash() {
    const auto& crash = app_.model().crash();
    if (!crash) {
        // Gone from the window at once, not only hidden: a hidden button still stands in the
        // accessibility tree, read as a button without a name. It may be what was clicked, so it is
        // deleted once its signal is done.
        if (crashLine_) {
            crashLine_->hide();
            crashRow_->removeWidget(crashLine_);
            crashLine_->setParent(nullptr);
            crashLine_->deleteLater();
            // Cleared at once, though the object lives until the event loop deletes it: crashText
            // and the next showCrash must not find the old button, and a later crash gets a new
            // one.
            crashLine_ = nullptr;
        }
        return;
    }
    if (!crashLine_) {
        crashLine_ = new CrashLine(actions_->parentWidget());
        crashLine_->setObjectName(QStringLiteral("welcome.crash"));
        crashLine_->setFlat(true);
        crashLine_->setCursor(Qt::PointingHandCursor);
        crashLine_->setFont(Fonts::style(TextStyle::caption));
        crashLine_->setToolTip(QStringLiteral("See what the report holds, then save or email it"));
        crashLine_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: center; }"));
        connect(crashLine_, &QPushButton::clicked, this, [this] { app_.reviewCrash(this); });
        crashRow_->addWidget(crashLine_, 1);
        // A child added to a window that is already on screen stays hidden until it is shown.
        // During construction this just lets it appear together with the window.
        crashLine_->show();
    }
    crashLine_->setText(CrashReportModel::headline(*crash) + QStringLiteral(" Send a Report\u2026"));
    const QColor ink = Palette::secondary(QApplication::palette());
    crashLine_->setIcon(Symbols::icon(QStringLiteral("exclamationmark.bubble"), ink, 14));
    QPalette p = crashLine_->palette();
    p.setColor(QPalette::ButtonText, ink);
    crashLine_->setPalette(p);
}

// isVisibleTo asks whether the line would show once the window does, so the text is also given
// while the window itself is still hidden. Without a crash line the result is empty.
QString WelcomeWindow::crashText() const { return crashLine_ && crashLine_->isVisibleTo(this) ? crashLine_->text() : QString(); }

void WelcomeWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A palette change that arrives before the right column exists needs no work here, as the
    // constructor ends with restyle.
    if (event->type() == QEvent::PaletteChange && right_) restyle();
}

// The engine line's text for a state. The ready state reads hello without a test, so a status in
// that state has to carry one; a failure gives its message as it stands.
QString WelcomeWindow::footnote(const kit::EngineStatus& status) {
    switch (status.state) {
    case kit::EngineStatus::State::starting: return QStringLiteral("Starting engine\u2026");
    case kit::EngineStatus::State::ready:
        return QStringLiteral("Engine ") + QString::fromStdString(status.hello->engine) + QStringLiteral(" \u00b7 protocol ") +
               QString::fromStdString(status.hello->protocolVersions.description()) + QStringLiteral(" \u00b7 language ") +
               QString::fromStdString(status.hello->languageVersions.description());
    case kit::EngineStatus::State::failed: return status.message;
    }
    return {};
}

void WelcomeWindow::showEngine() { showStatus(app_.model().engineStatus()); }

// Shows a given status, whatever the model holds at the time; showEngine passes in the model's
// own.
void WelcomeWindow::showStatus(const kit::EngineStatus& s) {
    const bool failed = s.state == kit::EngineStatus::State::failed;
    // A failure takes up to two lines within the column's insets, the second cut at its end when
    // the message is longer; the other lines take one. The lines are broken here, so that the label
    // asks for exactly their height.
    const QString text = footnote(s);
    status_->setWordWrap(false);
    // The tooltip and the accessible name carry the whole message, since the label may show it
    // cut.
    status_->setToolTip(failed ? text : QString());
    status_->setAccessibleName(text);
    if (failed) {
        // The footnote's width less the mark and the 5 points of spacing between the two: with a
        // mark 12 wide, 352 - 12 - 5 = 335.
        const int width = footnoteWidth - statusIcon_->sizeHint().width() - 5;
        QTextLayout layout(text, status_->font());
        layout.beginLayout();
        QStringList lines;
        int lastStart = 0, consumed = 0;
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
            // Say a message of 130 characters breaks at 50 and 100. After two lines lastStart is
            // 50 and consumed is 100, which is less than 130, so the second line is replaced by
            // everything from 50 on, cut to the width with an ellipsis. When two lines hold it
            // all, consumed equals the size and they stay as they are.
            lastStart = line.textStart();
            consumed = line.textStart() + line.textLength();
        }
        layout.endLayout();
        if (consumed < text.size() && !lines.isEmpty())
            lines.last() = QFontMetrics(status_->font()).elidedText(text.mid(lastStart).simplified(), Qt::ElideRight, width);
        status_->setText(lines.join(QLatin1Char('\n')));
    } else {
        status_->setText(text);
    }
    QPalette p = status_->palette();
    p.setColor(QPalette::WindowText, failed ? Palette::lossInk(palette()) : Palette::secondary(palette()));
    status_->setPalette(p);
    const QString symbol = s.state == kit::EngineStatus::State::ready ? QStringLiteral("checkmark.seal.fill")
                           : failed                                   ? QStringLiteral("exclamationmark.triangle.fill")
                                                                      : QStringLiteral("ellipsis");
    const QColor tint = s.state == kit::EngineStatus::State::ready ? Palette::accent(palette())
                        : failed                                   ? Palette::lossInk(palette())
                                                                   : Palette::secondary(palette());
    // The ready state's seal is drawn as a circled check mark; the other symbols are drawn under
    // their own names. The pixel ratio keeps the 12 point mark sharp on dense screens.
    statusIcon_->setPixmap(Symbols::pixmap(symbol == "checkmark.seal.fill" ? QStringLiteral("checkmark.circle.fill") : symbol, tint, 12,
                                           devicePixelRatioF()));
}

// Makes the four rows and connects them, without placing them: fillActions puts them in the
// layout, so it has to run after this and can then run as often as needed.
void WelcomeWindow::makeActions() {
    // The rows are made once and only put in order and retitled after: a row replaced by a new one
    // would stay in the accessibility tree beside it until deleted, read twice.
    sample_ = new WelcomeAction(QStringLiteral("Create Sample Project"), QStringLiteral("Example scripts on synthetic data"),
                                QStringLiteral("square.stack.3d.up"), QString(), actions_);
    sample_->setObjectName(QStringLiteral("welcome.createSample"));
    connect(sample_, &QPushButton::clicked, this, [this] {
        // Disabled before the work starts, so that a second click cannot ask for another sample.
        sample_->setEnabled(false);
        sample_->setBusy(true, QStringLiteral("Creating Sample Project\u2026"), QStringLiteral("Generating ten years of synthetic data"));
        opening([this] { app_.createSampleProject(this); });
        // The sample is built in the background; the window closes when its project opens.
        auto* watch = new QTimer(this);
        watch->setInterval(200);
        // Polls every 200 ms for one of two ends. A count above this one means that a project has
        // come to the front, and the window closes. If the model is no longer creating and no
        // project was shown, fillActions gives the row its usual text back and enables it for
        // another try.
        const uint64_t before = app_.projectsShown();
        connect(watch, &QTimer::timeout, this, [this, watch, before] {
            if (app_.projectsShown() > before) {
                watch->stop();
                close();
            } else if (!app_.model().isCreatingSample()) {
                watch->stop();
                fillActions();
            }
        });
        watch->start();
    });
    create_ = new WelcomeAction(QStringLiteral("New Project\u2026"), QStringLiteral("Start from an empty folder"),
                                QStringLiteral("plus"), welcomeKeys(kit::Command::newProject), actions_);
    connect(create_, &QPushButton::clicked, this, [this] { opening([this] { app_.newProject(this); }); });
    open_ = new WelcomeAction(QStringLiteral("Open Project\u2026"), QStringLiteral("Choose a project folder"),
                              QStringLiteral("folder"), welcomeKeys(kit::Command::openProject), actions_);
    connect(open_, &QPushButton::clicked, this, [this] { opening([this] { app_.openProjectPanel(this); }); });
    data_ = new WelcomeAction(QStringLiteral("Data Library"), QStringLiteral("Import and inspect market data"),
                              QStringLiteral("cylinder.split.1x2"), welcomeKeys(kit::Command::dataLibrary), actions_);
    // Does not go through opening: the library is no project, so the start window stays open.
    connect(data_, &QPushButton::clicked, this, [this] { app_.showDataLibrary(); });
}

void WelcomeWindow::fillActions() {
    // Deleting a layout item leaves its widget alive, so the rows merely lose their places and can
    // be added again in a new order. The cast holds because the constructor gives actions_ a
    // QVBoxLayout.
    auto* stack = static_cast<QVBoxLayout*>(actions_->layout());
    while (QLayoutItem* item = stack->takeAt(0)) delete item;
    const bool creating = app_.model().isCreatingSample();
    sample_->setBusy(creating, creating ? QStringLiteral("Creating Sample Project\u2026") : QStringLiteral("Create Sample Project"),
                     creating ? QStringLiteral("Generating ten years of synthetic data")
                              : QStringLiteral("Example scripts on synthetic data"));
    sample_->setEnabled(!creating);
    // Without recent projects the sample comes first; with them, after New and Open.
    const bool none = app_.model().recents().empty();
    // No recents gives sample, New, Open, Data Library; with recents it is New, Open, sample, Data
    // Library.
    if (none) stack->addWidget(sample_);
    stack->addWidget(create_);
    stack->addWidget(open_);
    if (!none) stack->addWidget(sample_);
    stack->addWidget(data_);
    // The keyboard walks the rows in the order they are drawn.
    for (int i = 1; i < stack->count(); ++i) QWidget::setTabOrder(stack->itemAt(i - 1)->widget(), stack->itemAt(i)->widget());
}

// The titles in the order the rows are drawn, read from the layout and not from the order they
// were made in.
QStringList WelcomeWindow::actionTitles() const {
    QStringList titles;
    auto* stack = actions_->layout();
    for (int i = 0; i < stack->count(); ++i)
        if (auto* a = qobject_cast<WelcomeAction*>(stack->itemAt(i)->widget())) titles << a->title();
    return titles;
}

// Finds a row by the title it shows now, so while a sample is being made its row answers to the
// busy title. Gives null when no row has the title.
WelcomeAction* WelcomeWindow::action(const QString& title) const {
    auto* stack = actions_->layout();
    for (int i = 0; i < stack->count(); ++i)
        if (auto* a = qobject_cast<WelcomeAction*>(stack->itemAt(i)->widget()); a && a->title() == title) return a;
    return nullptr;
}

void WelcomeWindow::fillRecents() {
    // The selection is remembered by the project's path, not by its row, because clear drops the
    // items and the project may come back at another position.
    const QString previous = recents_->currentItem() ? recents_->currentItem()->data(Qt::UserRole).toString() : QString();
    recents_->clear();
    const QIcon folder = QFileIconProvider().icon(QFileIconProvider::Folder);
    const auto& entries = app_.model().dataLibraryModel().entries();
    for (const auto& r : app_.model().recents()) {
        // The lines the delegate splits again, for example "Alpha", "~/work" and "prices". A
        // project without a data name has two lines, and its missing mark stays false.
        QString text = QString::fromStdString(r.url.filename().string()) + QStringLiteral("\n") + tildePath(r.url.parent_path());
        bool missing = false;
        if (r.dataName) {
            // An empty library marks each project that names data as missing.
            missing = std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.name == *r.dataName; });
            text += QStringLiteral("\n") + (missing ? QStringLiteral("\u26a0 ") : QString()) + QString::fromStdString(*r.dataName);
        }
        auto* item = new QListWidgetItem(folder, text, recents_);
        // The full path, without the tilde, which the search for the previous selection below
        // compares.
        item->setData(Qt::UserRole, QString::fromStdString(r.url.string()));
        item->setData(recentMissingRole, missing);
        item->setToolTip(missing ? QStringLiteral("\u201c") + QString::fromStdString(*r.dataName) + QStringLiteral("\u201d is not in the data library")
                                 : tildePath(r.url));
    }
    const bool none = recents_->count() == 0;
    recents_->setVisible(!none);
    noRecents_->setVisible(none);
    // The selection stays on its project while listed, else the first, and the list takes the keys.
    int row = 0;
    for (int i = 0; i < recents_->count(); ++i)
        if (recents_->item(i)->data(Qt::UserRole).toString() == previous) row = i;
    if (!none) {
        recents_->setCurrentRow(row);
        recents_->setFocus();
    }
}

// Runs a step that may open a project. What counts is what happens before the step returns, so a
// dialog cancelled inside it leaves the count as it was and the window open. The sample, which is
// built in the background, therefore has its own timer.
void WelcomeWindow::opening(const std::function<void()>& step) {
    // A project brought in front closes the window, whether its window is new or was open already.
    const uint64_t before = app_.projectsShown();
    step();
    if (app_.projectsShown() > before) close();
}

// Shared by the list and its menu. A row outside the model's list is ignored.
void WelcomeWindow::openRecent(int row) {
    const auto& recents = app_.model().recents();
    if (row < 0 || size_t(row) >= recents.size()) return;
    // A project moved away or deleted since it was last opened is said so here, where it was
    // asked for: the window stays, and no project window opens on an empty folder.
    std::filesystem::path folder;
    try {
        // projectFolder throws when the folder cannot be used. Its result is a separate path, so
        // the steps below no longer read the model's list, which noteOpened may change.
        folder = kit::AppModel::projectFolder(recents[size_t(row)].url);
    } catch (const std::exception& e) {
        QuillmarApp::showError(this, QuillmarApp::openFailedTitle, QString::fromStdString(e.what()));
        return;
    }
    // The project is noted as opened, and the window closed, after a project window has been
    // given; without one the recents and this window stay as they are.
    const auto* window = app_.showProject(folder);
    if (window) {
        app_.model().noteOpened(folder);
        close();
    }
}

void WelcomeWindow::forgetRecent(int row) {
    // A copy of the list, so that the entry handed to forget stays whole while the model removes
    // it from its own.
    const auto recents = app_.model().recents();
    if (row < 0 || size_t(row) >= recents.size()) return;
    app_.model().forget(recents[size_t(row)]);
    fillRecents();
    fillActions();
}

// Puts a drop area in place of the current one and takes it over by making it a child of the
// content. The central widget has to exist by then.
void WelcomeWindow::setDropArea(DropArea* area) {
    // The drop area lies over the whole content and shows only while something is dragged over.
    if (dropArea_) dropArea_->deleteLater();
    dropArea_ = area;
    area->setParent(centralWidget());
    area->setGeometry(centralWidget()->rect());
    area->hide();
    connect(area, &DropArea::dropped, this, [this](const QList<QUrl>& urls) {
        dropArea_->hide();
        take(urls);
    });
}

void WelcomeWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    // Fitted again at each drag, because nothing else follows a change of the content's size, then
    // raised above widgets made after it.
    dropArea_->setGeometry(centralWidget()->rect());
    dropArea_->show();
    dropArea_->raise();
    event->acceptProposedAction();
    // The area takes the drag from here; once the pointer leaves it, it goes away again.
    auto* watch = new QTimer(this);
    watch->setInterval(150);
    connect(watch, &QTimer::timeout, this, [this, watch] {
        // The area is hidden once neither test places the pointer over it. The timer then deletes
        // itself, as each drag that enters starts a new one.
        if (!dropArea_->underMouse() && !dropArea_->rect().contains(dropArea_->mapFromGlobal(QCursor::pos()))) {
            dropArea_->hide();
            watch->deleteLater();
        }
    });
    watch->start();
}

// Hands the dropped local paths to the model; links that are not local files are left out. A
// refusal is shown on the area and in a message and keeps the window open, while a drop that
// brings a project to the front closes it. A drop taken without a refusal clears the one shown
// before.
void WelcomeWindow::take(const QList<QUrl>& urls) {
    std::vector<std::filesystem::path> items;
    for (const auto& url : urls)
        if (url.isLocalFile()) items.emplace_back(url.toLocalFile().toStdString());
    const uint64_t before = app_.projectsShown();
    auto refusal = app_.model().take(items, app_);
    dropArea_->setRefusal(refusal ? QString::fromStdString(*refusal) : QString());
    if (refusal) QuillmarApp::showError(this, QuillmarApp::dropRefusedTitle, QString::fromStdString(*refusal));
    else if (app_.projectsShown() > before) close();
}

// Runs at each showing, so changes made while the window was hidden are picked up. The recents and
// the library are read again before the fills, because fillRecents takes its rows from the one and
// its missing marks from the other.
void WelcomeWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    app_.model().checkEngine();
    app_.model().refreshRecents();
    app_.model().dataLibraryModel().reload();
    fillRecents();
    fillActions();
    app_.delegate().attach(app_);
}

void WelcomeWindow::mousePressEvent(QMouseEvent* event) {
    // Lets the window be dragged by its empty parts. A press on a button is used up by the button
    // and does not get here. The handle is null until the window has a native one.
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QMainWindow::mousePressEvent(event);
}

}  // namespace qm::app
