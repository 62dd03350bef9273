#include "app/Shell/Navigator.h"

#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QUuid>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/App/QuillmarApp.h"
#include "app/Design/ChoiceButtons.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SelectorBar.h"
#include "app/Design/Sparkline.h"
#include "app/Design/Symbols.h"
#include "app/Design/TableStyle.h"
#include "app/Design/Unavailable.h"
#include "app/Editor/ScriptMenu.h"
#include "app/Live/LiveMenu.h"
#include "app/Portfolio/PortfolioMenu.h"
#include "app/Support/Desktop.h"
#include "app/Editor/ScriptPrompt.h"
#include "app/Search/SearchRow.h"
#include "core/messages/Diagnostic.h"
#include "kit/Design/TextMarks.h"
#include "kit/Editor/ScriptFiles.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Trades/TradesModel.h"
#include "kit/History/LibraryFolder.h"
#include "kit/History/RunListing.h"
#include "kit/History/RunSparkline.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScripts.h"

namespace qm::app {

namespace {

QString navText(const std::string& s) { return QString::fromStdString(s); }
std::string navStd(const QString& s) { return s.toStdString(); }

constexpr int keyRole = Qt::UserRole + 1;
// A row whose first column wraps to as many lines as its text needs (the issues).
constexpr int wrapsRole = Qt::UserRole + 2;
// A wrapping row's most lines: its text stops there with an ellipsis (the tooltip holds it whole).
constexpr int mostLinesRole = Qt::UserRole + 3;
// A section's title ("Scripts", "Portfolios"): drawn from where its rows' symbols start.
constexpr int sectionRole = Qt::UserRole + 4;
// An issue's place in its script ("12:5"): a line of its own under the message, in small figures.
constexpr int placeRole = Qt::UserRole + 5;
// The room between a wrapping row's text and its place line.
constexpr int placeGap = 1;
// The column of the Project tab's sparklines and running rings.
constexpr int sparkColumnWidth = 40;
// The room a row keeps at either end.
constexpr int rowPadding = 2;

QFont placeFont() { return Fonts::figures(Fonts::style(TextStyle::caption)); }

// `text` broken at word boundaries into lines of at most `width` pixels; past `most` lines (when
// `most` is above 0) the last line kept ends in an ellipsis instead.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int most) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    bool cut = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (most > 0 && lines.size() == most) {
            cut = true;
            break;
        }
        lastStart = line.textStart();
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (cut) lines.last() = QFontMetrics(font).elidedText(text.mid(lastStart).simplified(), Qt::ElideRight, width);
    for (QString& l : lines) l = l.trimmed();
    if (lines.isEmpty()) lines << QString();
    return lines;
}

// Draws a wrapping row's text on as many lines as the column's width needs (up to the row's most
// lines), the row as tall as they are; other rows are drawn as the style draws them.
class WrappingRows : public QStyledItemDelegate {
public:
    explicit WrappingRows(QTreeWidget* list) : QStyledItemDelegate(list), list_(list) {
        list->viewport()->installEventFilter(this);
    }

    // A new width takes the rows' heights again.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->size().width() != resize->oldSize().width())
                QMetaObject::invokeMethod(list_, [list = list_] { list->doItemsLayout(); }, Qt::QueuedConnection);
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // A section's title lines up with the symbols of the rows under it (one indentation in, and
        // the symbol's own inset in its box) rather than standing at the list's very edge.
        QStyleOptionViewItem opt = option;
        opt.rect.setLeft(opt.rect.left() + titleIndent(index));
        if (!wraps(index)) return QStyledItemDelegate::paint(painter, opt, index);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        QStyle* style = list_->style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, list_);
        opt.text = text;
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, list_).adjusted(textMargin, 0, -textMargin, 0);
        const QFontMetrics fm(opt.font);
        const QStringList lines = wrappedLines(text, opt.font, std::max(area.width(), 1), index.data(mostLinesRole).toInt());
        const QString place = index.data(placeRole).toString();
        const QFontMetrics placeMetrics(placeFont());
        const int height = fm.height() + int(lines.size() - 1) * fm.lineSpacing() +
                           (place.isEmpty() ? 0 : placeGap + placeMetrics.height());
        int y = area.top() + std::max(0, (area.height() - height) / 2);
        painter->save();
        painter->setFont(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        for (const QString& line : lines) {
            painter->drawText(QPoint(area.left(), y + fm.ascent()), line);
            y += fm.lineSpacing();
        }
        if (!place.isEmpty()) {
            y += fm.height() - fm.lineSpacing() + placeGap;
            painter->setFont(placeFont());
            painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : Palette::secondary(opt.palette));
            painter->drawText(QPoint(area.left(), y + placeMetrics.ascent()), place);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize one = QStyledItemDelegate::sizeHint(option, index);
        if (!wraps(index)) return one;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        int depth = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++depth;
        const int columns = list_->isFirstColumnSpanned(index.row(), index.parent()) ? list_->viewport()->width()
                                                                                     : list_->header()->sectionSize(0);
        const int width = columns - depth * list_->indentation() - titleIndent(index);
        opt.rect = QRect(0, 0, std::max(width, 1), one.height());
        const QRect area = list_->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, list_);
        const QFontMetrics fm(opt.font);
        const auto lines = wrappedLines(opt.text, opt.font, std::max(area.width() - 2 * textMargin, 1), index.data(mostLinesRole).toInt());
        int height = fm.height() + int(lines.size() - 1) * fm.lineSpacing();
        if (!index.data(placeRole).toString().isEmpty()) height += placeGap + QFontMetrics(placeFont()).height();
        return {one.width(), one.height() + std::max(0, height - fm.height())};
    }

    // A row drawn by a widget of its own (a study's title over its caption) is as tall as the
    // widget asked: the rows' padding would take its top and foot from the widget, and with them
    // the foot of its title.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        if (index.column() != 0 || list_->indexWidget(index) != editor) return;
        QRect area = editor->geometry();
        area.setTop(option.rect.top());
        area.setBottom(option.rect.bottom());
        editor->setGeometry(area);
    }

private:
    static constexpr int textMargin = 2;
    static constexpr int symbolInset = 2;
    static bool wraps(const QModelIndex& index) { return index.column() == 0 && index.data(wrapsRole).toBool(); }
    int titleIndent(const QModelIndex& index) const {
        return index.column() == 0 && index.data(sectionRole).toBool() ? list_->indentation() + symbolInset : 0;
    }
    QTreeWidget* list_;
};

QIcon dotIcon(const QColor& c) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    return QIcon(pm);
}

// The navigator's filter box: a rounded ground in the quaternary level at 60 %, under the
// filter's symbol, field and clear button.
class FilterBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::withAlpha(Palette::quaternary(palette()), 0.6));
        p.drawRoundedRect(QRectF(rect()), 5, 5);
    }
};

}  // namespace

// ---- Navigator ----

std::map<std::string, std::vector<double>>& Navigator::sparkCache() {
    static std::map<std::string, std::vector<double>> cache;
    return cache;
}

QString Navigator::tabHelp(kit::NavigatorTab tab) {
    return QString::fromUtf8(kit::NavigatorTabInfo::title(tab)) + QStringLiteral(" (Ctrl+Alt+") +
           QString::number(kit::NavigatorTabInfo::rawValue(tab)) + QStringLiteral(")");
}

Navigator::Navigator(kit::ProjectModel& project, QWidget* parent) : QWidget(parent), project_(project) {
    AccessibleRole::name(this, QAccessible::Pane, QStringLiteral("Navigator"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    std::vector<SelectorBar::Item> items;
    for (auto t : kit::NavigatorTabInfo::allCases) items.push_back({QString::fromUtf8(kit::NavigatorTabInfo::symbol(t)), tabHelp(t)});
    tabs_ = new SelectorBar(items, kit::NavigatorTabInfo::rawValue(project_.tabs().navigator()) - 1, this);
    for (int i = 0; i < tabs_->count(); ++i) tabs_->button(i)->setAccessibleName(tabHelp(kit::NavigatorTabInfo::allCases[size_t(i)]));
    connect(tabs_, &SelectorBar::selectionChanged, this, [this](int i) {
        project_.tabs().showNavigator(kit::NavigatorTabInfo::allCases[size_t(i)]);
    });
    // A click on the tab already shown goes back to that tab's first page, as its shortcut does.
    for (int i = 0; i < tabs_->count(); ++i) {
        QToolButton* button = tabs_->button(i);
        connect(button, &QAbstractButton::pressed, this, [this, i] { reclick_ = tabs_->selection() == i; });
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            if (std::exchange(reclick_, false)) project_.tabs().showNavigator(kit::NavigatorTabInfo::allCases[size_t(i)]);
        });
    }
    tabs_->readAsPageTabs(QStringLiteral("Navigator tabs"));
    stack->addWidget(tabs_);

    list_ = new QTreeWidget(this);
    list_->setAccessibleName(QStringLiteral("Navigator list"));
    list_->setHeaderHidden(true);
    list_->setColumnCount(2);
    list_->setRootIsDecorated(false);
    list_->setIndentation(8);
    list_->setFrameShape(QFrame::NoFrame);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A name too long for the column keeps its start and its end ("down_days…tuned"): names of one
    // family share their start and differ at the end. The row's tooltip says it whole.
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->setFocusPolicy(Qt::StrongFocus);
    list_->installEventFilter(this);
    list_->setAutoFillBackground(true);
    list_->setStyleSheet(QStringLiteral("QTreeView::item { padding: 3px %1px; }").arg(rowPadding));
    list_->setItemDelegate(new WrappingRows(list_));
    noIssues_ = new Unavailable(QStringLiteral("checkmark.circle"), QStringLiteral("No Issues"),
                                QStringLiteral("Errors and warnings in the scripts, and the shown run\u2019s warnings, show here."),
                                list_->viewport());
    noIssues_->setContentsMargins(8, 0, 8, 0);
    noIssues_->hide();
    list_->viewport()->installEventFilter(this);
    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { picked(it); });
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* it) { picked(it); });
    // A row selected by any means (arrow keys, type-ahead, assistive technology) is the window's
    // selection; rows that act (buttons, issues) act only when clicked or activated.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        markSelectedSparks();
        if (filling_) return;
        const auto chosen = list_->selectedItems();
        if (chosen.size() != 1) return;
        const QString key = chosen.front()->data(0, keyRole).toString();
        if (key.startsWith(QLatin1String("button:")) || key.startsWith(QLatin1String("issue:"))) return;
        picked(chosen.front());
    });
    // The rows' own menus: a script's, a portfolio's, a live account's and a study's.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* it = list_->itemAt(at);
        if (!it) return;
        if (auto menu = contextMenu(it)) menu->exec(list_->viewport()->mapToGlobal(at));
    });
    stack->addWidget(list_, 1);

    // Foot: a divider, then a row of the add menu and the filter box.
    stack->addWidget(divider(Qt::Horizontal, this));
    auto* foot = new QWidget(this);
    AccessibleRole::name(foot, QAccessible::Grouping, QStringLiteral("Navigator foot"));
    foot->setFixedHeight(footHeight);
    foot->setFont(Fonts::style(TextStyle::callout));
    auto* row = new QHBoxLayout(foot);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    add_ = new QToolButton(foot);
    add_->setAutoRaise(true);
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    add_->setToolTip(QStringLiteral("New Script (Ctrl+N), New Scan or New Portfolio (Ctrl+Alt+N)"));
    add_->setAccessibleName(QStringLiteral("New Script, Scan or Portfolio"));
    auto* menu = new QMenu(add_);
    menu->addAction(QStringLiteral("New Script"), this, [this] { project_.scriptActions().newScript(); });
    menu->addAction(QStringLiteral("New Scan"), this, [this] { project_.scriptActions().newScan(); });
    menu->addAction(QStringLiteral("New Portfolio"), this, [this] { PortfolioMenu::newPortfolio(project_.portfolioActions(), this); });
    add_->setMenu(menu);
    row->addWidget(add_, 0, Qt::AlignVCenter);
    // The filter box: its symbol, field and clear button on a faint rounded ground.
    filterBox_ = new FilterBox(foot);
    filterBox_->setObjectName(QStringLiteral("navigatorFilterBox"));
    filterBox_->setFixedHeight(filterBoxHeight);
    auto* box = new QHBoxLayout(filterBox_);
    box->setContentsMargins(6, 0, 6, 0);
    box->setSpacing(4);
    funnel_ = new QLabel(filterBox_);
    box->addWidget(funnel_);
    filterField_ = new QLineEdit(filterBox_);
    filterField_->setPlaceholderText(QStringLiteral("Filter"));
    filterField_->setAccessibleName(QStringLiteral("Filter"));
    filterField_->setFrame(false);
    // The box draws the ground; the field lies on it without one of its own.
    filterField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    filterField_->installEventFilter(this);
    connect(filterField_, &QLineEdit::textEdited, this, [this](const QString& t) { setFilter(t); });
    box->addWidget(filterField_, 1);
    clearFilter_ = new QToolButton(filterBox_);
    clearFilter_->setAutoRaise(true);
    clearFilter_->setToolTip(QStringLiteral("Clear the filter"));
    clearFilter_->setAccessibleName(QStringLiteral("Clear the filter"));
    clearFilter_->setVisible(false);
    connect(clearFilter_, &QToolButton::clicked, this, [this] { setFilter({}); });
    box->addWidget(clearFilter_);
    row->addWidget(filterBox_, 1, Qt::AlignVCenter);
    tintFoot();
    stack->addWidget(foot);

    redrawTimer_ = new QTimer(this);
    redrawTimer_->setSingleShot(true);
    redrawTimer_->setInterval(0);
    connect(redrawTimer_, &QTimer::timeout, this, &Navigator::redraw);
    connect(&project_, &kit::ProjectModel::changed, this, [this](const QString& m) {
        static const QStringList shown{"scripts", "portfolios", "liveAccounts", "runs", "searches", "navigator", "activeRun",
                                       "activeProgress", "dataEntry", "dataProblem", "openData", "file", "portfolioRunIDs"};
        // The Issues tab follows every check: the editor's as the user types and its own walk's.
        const bool issues = m == QLatin1String("checks") && project_.tabs().navigator() == kit::NavigatorTab::issues;
        if (m == QLatin1String("selection") || shown.contains(m) || issues) scheduleRedraw();
    });
    connect(&project_.live().liveState(), &kit::LiveState::changed, this, [this](const QString& m) {
        if (m == QLatin1String("updating") || m == QLatin1String("problems")) scheduleRedraw();
    });
    connect(&project_.runsView(), &kit::RunsViewState::libraryChanged, this, &Navigator::scheduleRedraw);
    connect(&project_.runsView(), &kit::RunsViewState::folderChanged, this, &Navigator::scheduleRedraw);
    redraw();
}

void Navigator::tintFoot() {
    add_->setIcon(Symbols::icon(QStringLiteral("plus"), Palette::primary(palette()), 14));
    funnel_->setPixmap(Symbols::pixmap(QStringLiteral("line.3.horizontal.decrease"), Palette::secondary(palette()), 12,
                                       devicePixelRatioF()));
    clearFilter_->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), Palette::secondary(palette()), 12));
}

void Navigator::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::PaletteChange && e->type() != QEvent::ApplicationPaletteChange) return;
    tintFoot();
    scheduleRedraw();
}

void Navigator::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    refreshLists();
}

void Navigator::refreshLists() {
    project_.contents().setScripts(project_.project().scripts());
    project_.tries().retireTakenPaths();
    project_.contents().reloadPortfolios();
    project_.contents().reloadRuns();
    project_.contents().reloadSearches();
}

void Navigator::setFilter(const QString& text) {
    filter_ = text;
    if (filterField_->text() != text) filterField_->setText(text);
    clearFilter_->setVisible(!text.isEmpty());
    scheduleRedraw();
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize) {
        noIssues_->setGeometry(list_->viewport()->rect());
        if (noResults_) noResults_->setGeometry(list_->viewport()->rect());
        // A new width decides again which names the sparklines give way to.
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().width() != resize->oldSize().width() && project_.tabs().navigator() == kit::NavigatorTab::project) scheduleRedraw();
    }
    if (event->type() == QEvent::Resize && qobject_cast<SearchRow*>(watched)) measureStudies();
    if (watched == list_ && event->type() == QEvent::FocusIn) {
        // A section's title is not a place for the keys: a list that takes the focus with no row of
        // its own current starts at the first row under a title rather than framing the title.
        QTreeWidgetItem* current = list_->currentItem();
        if (!current || current->data(0, sectionRole).toBool()) {
            for (QTreeWidgetItemIterator it(list_); *it; ++it)
                if (!(*it)->data(0, sectionRole).toBool() && !(*it)->isHidden()) {
                    list_->setCurrentItem(*it, 0, QItemSelectionModel::NoUpdate);
                    break;
                }
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == filterField_ && key->key() == Qt::Key_Escape) {
            setFilter({});
            return true;
        }
        // Nor do the arrow keys stop on a title: they step over it to the row under the next one, or
        // stay where they are when only a title lies that way.
        if (watched == list_ && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            key->modifiers() == Qt::NoModifier && list_->currentItem()) {
            const bool down = key->key() == Qt::Key_Down;
            auto step = [&](QTreeWidgetItem* i) { return down ? list_->itemBelow(i) : list_->itemAbove(i); };
            QTreeWidgetItem* next = step(list_->currentItem());
            if (next && next->data(0, sectionRole).toBool()) {
                while (next && next->data(0, sectionRole).toBool()) next = step(next);
                if (next) list_->setCurrentItem(next);
                return true;
            }
        }
        if (watched == list_ && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
            project_.tabs().navigator() == kit::NavigatorTab::project) {
            deleteCurrent();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Navigator::scheduleRedraw() {
    if (!redrawTimer_->isActive()) redrawTimer_->start();
}

QTreeWidgetItem* Navigator::section(const QString& title) {
    auto* s = new QTreeWidgetItem(list_, QStringList{title});
    s->setFlags(Qt::ItemIsEnabled);
    s->setData(0, sectionRole, true);
    // A long title ("Searches and Walk-Forwards") takes a second line in a narrow list, never an ellipsis.
    s->setData(0, wrapsRole, true);
    QFont f = Fonts::style(TextStyle::caption);
    f.setWeight(QFont::DemiBold);
    s->setFont(0, f);
    s->setForeground(0, Palette::secondary(palette()));
    s->setExpanded(true);
    return s;
}

QTreeWidgetItem* Navigator::item(QTreeWidgetItem* parent, const QString& title, const QString& symbol, const QString& key) {
    auto* it = new QTreeWidgetItem(parent, QStringList{title});
    it->setData(0, keyRole, key);
    if (!symbol.isEmpty()) it->setIcon(0, Symbols::rowIcon(symbol, Palette::secondary(palette()), palette(), 14));
    return it;
}

QString Navigator::secondLine(const QTreeWidgetItem* row) { return row ? row->data(0, placeRole).toString() : QString(); }

QTreeWidgetItem* Navigator::row(const QString& key) const {
    for (QTreeWidgetItemIterator it(list_); *it; ++it)
        if ((*it)->data(0, keyRole).toString() == key) return *it;
    return nullptr;
}

void Navigator::choose(QTreeWidgetItem* item) {
    if (!item) return;
    list_->setCurrentItem(item);
    picked(item);
}

std::string Navigator::currentKey() const {
    const auto& sel = project_.selection();
    if (!sel) return {};
    using C = kit::SidebarItem::Case;
    switch (project_.tabs().navigator()) {
    case kit::NavigatorTab::project:
        if (sel->kind == C::script) return "script:" + sel->payload;
        if (sel->kind == C::portfolio) return "portfolio:" + sel->payload;
        if (sel->kind == C::live) return "live:" + sel->payload;
        if (sel->kind == C::run || sel->kind == C::search) {
            if (auto s = project_.selectedScript()) return "script:" + s->relativePath;
            if (auto p = project_.selectedPortfolio()) return "portfolio:" + p->relativePath;
        }
        return {};
    case kit::NavigatorTab::runs: {
        if (sel->kind == C::search) return "search:" + sel->payload;
        if (sel->kind != C::history) return {};
        const auto& f = project_.runsView().folder();
        switch (f.kind) {
        case kit::LibraryFolder::Kind::all: return "folder:all";
        case kit::LibraryFolder::Kind::today: return "folder:today";
        case kit::LibraryFolder::Kind::flagged: return "folder:flagged";
        case kit::LibraryFolder::Kind::script: return "folder:script:" + f.name;
        case kit::LibraryFolder::Kind::tag: return "folder:tag:" + f.name;
        }
        return {};
    }
    case kit::NavigatorTab::data: return sel->kind == C::data ? "data" : std::string();
    case kit::NavigatorTab::issues: return {};
    }
    return {};
}

void Navigator::picked(QTreeWidgetItem* it) {
    if (filling_ || !it) return;
    const QString key = it->data(0, keyRole).toString();
    // An issue acts when it becomes the picked row: the row already picked does nothing more,
    // picking another and then this one again acts again.
    if (project_.tabs().navigator() == kit::NavigatorTab::issues) {
        if (key == pickedIssue_) return;
        pickedIssue_ = key;
    }
    if (key.isEmpty()) return;
    const std::string k = navStd(key);
    const auto after = [&](const std::string& prefix) { return k.substr(prefix.size()); };
    if (k == currentKey()) return;
    if (k.rfind("script:", 0) == 0) project_.setSelection(kit::SidebarItem::script(after("script:")));
    else if (k.rfind("portfolio:", 0) == 0) project_.setSelection(kit::SidebarItem::portfolio(after("portfolio:")));
    else if (k.rfind("live:", 0) == 0) project_.setSelection(kit::SidebarItem::live(after("live:")));
    else if (k.rfind("search:", 0) == 0) project_.setSelection(kit::SidebarItem::search(after("search:")));
    else if (k.rfind("folder:", 0) == 0) {
        const std::string f = after("folder:");
        kit::LibraryFolder folder = f == "today" ? kit::LibraryFolder::today()
                                    : f == "flagged" ? kit::LibraryFolder::flagged()
                                    : f.rfind("script:", 0) == 0 ? kit::LibraryFolder::script(f.substr(7))
                                    : f.rfind("tag:", 0) == 0 ? kit::LibraryFolder::tag(f.substr(4))
                                                              : kit::LibraryFolder::all();
        project_.runsView().setFolder(folder);
        project_.setSelection(kit::SidebarItem::history());
    } else if (k == "data") project_.setSelection(kit::SidebarItem::data());
    else if (k == "button:newScript" || k == "button:newPortfolio") {
        const auto actions = add_->menu()->actions();
        actions[k == "button:newScript" ? 0 : 2]->trigger();
    } else if (k == "button:dataLibrary") {
        if (openDataLibrary) openDataLibrary();
    } else if (k.rfind("issue:", 0) == 0) {
        // "issue:<relative path>#<index>": the path may hold "#" itself, so split at the last one.
        const std::string rest = after("issue:");
        const auto hash = rest.rfind('#');
        if (hash == std::string::npos || hash == 0 || hash + 1 >= rest.size()) return;
        const std::string path = rest.substr(0, hash);
        int64_t index = 0;
        try {
            size_t used = 0;
            index = std::stoll(rest.substr(hash + 1), &used);
            if (used != rest.size() - hash - 1) return;
        } catch (const std::exception&) {
            return;
        }
        if (path == "run") {
            kit::RunWarningsLoad::open(project_.tabs());
            return;
        }
        auto check = project_.scriptChecks().checks().find(path);
        if (check == project_.scriptChecks().checks().end() || index < 0 || size_t(index) >= check->second.diagnostics.size()) return;
        const auto& d = check->second.diagnostics[size_t(index)];
        project_.setSelection(kit::SidebarItem::script(path));
        project_.tabs().setEditorHidden(false);
        project_.navigation().setRevealRequest(kit::RevealRequest{path, d.span.line, d.span.col, false});
    }
}

void Navigator::redraw() {
    redrawTimer_->stop();
    filling_ = true;
    const int tabIndex = kit::NavigatorTabInfo::rawValue(project_.tabs().navigator()) - 1;
    if (tabs_->selection() != tabIndex) {
        QSignalBlocker quiet(tabs_);
        tabs_->setSelection(tabIndex);
    }
    const int scroll = list_->verticalScrollBar() ? list_->verticalScrollBar()->value() : 0;
    list_->clear();
    noIssues_->hide();
    delete noResults_;
    noResults_ = nullptr;
    const bool sparks = project_.tabs().navigator() == kit::NavigatorTab::project;
    list_->header()->setSectionResizeMode(1, sparks ? QHeaderView::Fixed : QHeaderView::ResizeToContents);
    if (sparks) list_->setColumnWidth(1, sparkColumnWidth);
    // The issues draw nothing beside their text (an issue's place stands under its message), so
    // the messages take the list's whole width.
    list_->setColumnHidden(1, project_.tabs().navigator() == kit::NavigatorTab::issues);
    switch (project_.tabs().navigator()) {
    case kit::NavigatorTab::project: fillProject(); break;
    case kit::NavigatorTab::runs: fillRuns(); break;
    case kit::NavigatorTab::issues: fillIssues(); break;
    case kit::NavigatorTab::data: fillData(); break;
    }
    // A row with nothing beside its name (no sparkline, progress or mark) gives the name the whole
    // width, so it is cut only where the list is too narrow for it; so does a command row standing
    // outside the sections ("Open Data Library").
    for (QTreeWidgetItemIterator it(list_); *it; ++it)
        if (((*it)->parent() || (*it)->data(0, keyRole).toString().startsWith(QStringLiteral("button:"))) &&
            (*it)->text(1).isEmpty() && (*it)->icon(1).isNull() && !list_->itemWidget(*it, 1) &&
            !(*it)->data(0, wrapsRole).toBool())
            (*it)->setFirstColumnSpanned(true);
    // The section titles likewise take the whole width before they wrap.
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->data(0, sectionRole).toBool()) list_->topLevelItem(i)->setFirstColumnSpanned(true);
    // What the Project tab's names need whole: the name, what a row keeps beside it and the list's
    // scroll bar. A filtered list leaves the width as the whole list set it.
    if (project_.tabs().navigator() == kit::NavigatorTab::project && filter_.isEmpty()) {
        int widest = 0;
        for (QTreeWidgetItemIterator it(list_); *it; ++it)
            if ((*it)->parent() && !(*it)->data(0, wrapsRole).toBool())
                widest = std::max(widest, list_->fontMetrics().horizontalAdvance((*it)->text(0)));
        const int bar = list_->verticalScrollBar()->isVisible() ? list_->verticalScrollBar()->width() : 0;
        projectNeed_ = widest > 0 ? widest + beside() + bar : 0;
        settleNamesWidth();
    }
    // The studies are measured as the list places their rows (see eventFilter).
    if (project_.tabs().navigator() == kit::NavigatorTab::issues && !walked_) {
        // Once per visit: the scripts without a check are checked one after another.
        walked_ = true;
        walkChecks();
    }
    if (project_.tabs().navigator() != kit::NavigatorTab::issues) {
        ++walk_;  // leaving the tab stops the walk
        walked_ = false;
        pickedIssue_.clear();  // coming back, nothing is picked
        if (runWarnings_) {
            // Coming back reads the shown run's warnings afresh.
            runWarnings_->deleteLater();
            runWarnings_ = nullptr;
        }
    }
    // The whole filter box rests while another tab shows: its field, its clear button and Escape.
    filterBox_->setEnabled(project_.tabs().navigator() == kit::NavigatorTab::project);
    list_->expandAll();
    const QString currentRow =
        project_.tabs().navigator() == kit::NavigatorTab::issues ? pickedIssue_ : navText(currentKey());
    if (QTreeWidgetItem* current = row(currentRow)) {
        list_->setCurrentItem(current);
        list_->scrollToItem(current);
    } else {
        list_->setCurrentItem(nullptr);
        list_->clearSelection();
        list_->verticalScrollBar()->setValue(scroll);
    }
    markSelectedSparks();
    filling_ = false;
}

void Navigator::addSpark(QTreeWidgetItem* it, const std::string& owner, bool running) {
    const auto& runs = project_.runs();
    auto latest = std::find_if(runs.begin(), runs.end(), [&](const kit::RunEntry& r) { return r.script == owner; });
    if (running) {
        auto* ring = new QProgressBar(list_);
        ring->setFixedSize(30, 6);
        ring->setTextVisible(false);
        ring->setAccessibleName(QStringLiteral("Running"));
        const auto& p = project_.jobs().activeProgress();
        if (p && p->isMeasured()) {
            // A measured phase that has no total yet stands at its start.
            ring->setRange(0, 1000);
            ring->setValue(p->total >= 1 ? int(1000.0 * double(p->done) / double(p->total)) : 0);
        } else {
            ring->setRange(0, 0);
        }
        list_->setItemWidget(it, 1, ring);
        return;
    }
    if (latest == runs.end()) return;
    // In a narrow navigator the name comes first: where it would be cut beside the sparkline, the
    // sparkline gives way and the name takes the row's whole width.
    if (!fitsBesideSpark(it)) return;
    const std::string url = latest->url.string();
    auto& cache = sparkCache();
    auto found = cache.find(url);
    if (found != cache.end()) {
        auto* spark = new Sparkline(found->second, list_);
        spark->setOnSelection(it->isSelected());
        spark->setToolTip(navText(owner) + QStringLiteral("\u2019s latest run, Run ") + QString::number(project_.runNumber(*latest)));
        spark->setAccessibleName(found->second.back() >= found->second.front() ? QStringLiteral("Latest run gained")
                                                                                 : QStringLiteral("Latest run lost"));
        list_->setItemWidget(it, 1, spark);
        return;
    }
    auto* watcher = new QFutureWatcher<std::vector<double>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, url] {
        watcher->deleteLater();
        try {
            auto values = watcher->future().result();
            if (values.size() >= 2) {
                sparkCache()[url] = std::move(values);
                scheduleRedraw();
            }
        } catch (const std::exception&) {
        }
    });
    watcher->setFuture(kit::RunSparkline::load(latest->url, 24));
}

void Navigator::markSelectedSparks() {
    for (QTreeWidgetItemIterator it(list_); *it; ++it)
        if (auto* spark = qobject_cast<Sparkline*>(list_->itemWidget(*it, 1))) spark->setOnSelection((*it)->isSelected());
}

// What the Runs tab's studies need whole: each row's subject beside its mark and its caption, the
// trials or folds and the day and time it was made, past the row's indentation and the scroll bar.
void Navigator::measureStudies() {
    if (project_.tabs().navigator() != kit::NavigatorTab::runs || !filter_.isEmpty()) return;
    int widest = 0;
    for (QTreeWidgetItemIterator it(list_); *it; ++it)
        if (auto* row = qobject_cast<SearchRow*>(list_->itemWidget(*it, 0)); row && row->width() > 0) {
            // Beside a placed row the navigator keeps its indentation, the list's frame and scroll
            // bar, as it keeps them at any width.
            widest = std::max(widest, width() - row->width() + row->wholeWidth());
        }
    studiesNeed_ = widest;
    settleNamesWidth();
}

void Navigator::settleNamesWidth() {
    const int need = std::max(projectNeed_, studiesNeed_);
    if (need == namesWidth_) return;
    namesWidth_ = need;
    emit namesWidthChanged();
}

int Navigator::beside() const {
    // A row of a section lays its name out as the style does: after the indentation, the padding,
    // the symbol and the gap past it, with the style's margin either side of the text and the
    // padding at the row's end.
    QStyleOptionViewItem row;
    row.initFrom(list_);
    row.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    // The list leaves its symbols at the style's small icon size.
    const QSize icon = list_->iconSize();
    const int small = list_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list_);
    row.decorationSize = icon.isValid() ? icon : QSize(small, small);
    row.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    row.text = QStringLiteral("x");
    row.rect = QRect(0, 0, 400, list_->fontMetrics().height() + 2 * rowPadding);
    const int textStart = list_->style()->subElementRect(QStyle::SE_ItemViewItemText, &row, list_).left();
    const int textMargin = list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1;
    return list_->indentation() + textStart + 2 * textMargin + rowPadding;
}

bool Navigator::fitsBesideSpark(const QTreeWidgetItem* item) const {
    const int room = list_->viewport()->width() - sparkColumnWidth - beside();
    return list_->fontMetrics().horizontalAdvance(item->text(0)) <= room;
}

void Navigator::addLiveMark(QTreeWidgetItem* it, const std::string& account) {
    // While the account's fills are replayed a spinner; after a failed replay its sentence.
    auto& live = project_.live().liveState();
    if (live.updating().count(account)) {
        auto* busy = new QProgressBar(list_);
        busy->setRange(0, 0);
        busy->setFixedSize(30, 6);
        busy->setTextVisible(false);
        busy->setAccessibleName(QStringLiteral("Updating"));
        list_->setItemWidget(it, 1, busy);
        return;
    }
    auto problem = live.problems().find(account);
    if (problem == live.problems().end()) return;
    // Drawn by the list with the row, so that on the selected row it takes the selection's ink.
    it->setIcon(1, Symbols::rowIcon(QStringLiteral("exclamationmark.triangle.fill"), Palette::warning(palette()), palette(), 12));
    it->setToolTip(1, navText(problem->second));
    it->setData(1, Qt::AccessibleTextRole, navText(problem->second));
}

void Navigator::fillProject() {
    const auto matches = [this](const std::string& name) {
        return filter_.isEmpty() || navText(name).contains(filter_, Qt::CaseInsensitive);
    };
    bool any = false;
    const auto& scripts = project_.scripts();
    std::vector<const kit::ScriptFile*> shownScripts;
    for (const auto& s : scripts)
        if (matches(s.name())) shownScripts.push_back(&s);
    if (filter_.isEmpty() || !shownScripts.empty()) {
        auto* sec = section(QStringLiteral("Scripts"));
        for (const auto* s : shownScripts) {
            const bool scan = project_.scriptChecks().kind(*s) == core::ScriptKind::scan;
            auto* it = item(sec, navText(s->name()), scan ? QStringLiteral("line.3.horizontal.decrease.circle") : QStringLiteral("doc.text"),
                            navText("script:" + s->relativePath));
            it->setToolTip(0, navText(s->relativePath) + (scan ? QStringLiteral(", a scan") : QString()));
            const auto& job = project_.jobs().activeRun();
            addSpark(it, s->name(), job && job->script && job->script->relativePath == s->relativePath);
            any = true;
        }
        if (scripts.empty()) {
            auto* b = item(sec, QStringLiteral("New Script"), QStringLiteral("plus"), QStringLiteral("button:newScript"));
            b->setFlags(Qt::ItemIsEnabled);
            b->setForeground(0, Palette::secondary(palette()));
            b->setToolTip(0, QStringLiteral("Write a strategy in Quillmar\u2019s language (Ctrl+N)"));
        }
    }
    const auto& portfolios = project_.portfolios();
    std::vector<const kit::PortfolioFile*> shownPortfolios;
    for (const auto& p : portfolios)
        if (matches(p.name())) shownPortfolios.push_back(&p);
    if (filter_.isEmpty() || !shownPortfolios.empty()) {
        auto* sec = section(QStringLiteral("Portfolios"));
        for (const auto* p : shownPortfolios) {
            auto* it = item(sec, navText(p->name()), QStringLiteral("square.stack.3d.up"), navText("portfolio:" + p->relativePath));
            it->setToolTip(0, navText(p->relativePath));
            const auto& job = project_.jobs().activeRun();
            addSpark(it, p->name(), job && job->portfolio && job->portfolio->relativePath == p->relativePath);
            any = true;
        }
        if (portfolios.empty()) {
            auto* b = item(sec, QStringLiteral("New Portfolio"), QStringLiteral("plus"), QStringLiteral("button:newPortfolio"));
            b->setFlags(Qt::ItemIsEnabled);
            b->setForeground(0, Palette::secondary(palette()));
            b->setToolTip(0, QStringLiteral("Run several scripts together, sharing one cash pool or in fixed sleeves (Ctrl+Alt+N)"));
        }
    }
    std::vector<const kit::LiveAccountEntry*> shownLive;
    for (const auto& l : project_.live().liveAccounts())
        if (matches(l.name)) shownLive.push_back(&l);
    if (!shownLive.empty()) {
        auto* sec = section(QStringLiteral("Live"));
        for (const auto* l : shownLive) {
            auto* it = item(sec, navText(l->name), QStringLiteral("dot.radiowaves.left.and.right"), navText("live:" + l->id()));
            it->setToolTip(0, QStringLiteral("Your fills, replayed beside the strategy"));
            addLiveMark(it, l->id());
            any = true;
        }
    }
    if (!filter_.isEmpty() && !any) {
        // The search-unavailable view for the filter, over the centre of the empty list.
        noResults_ = new Unavailable(QStringLiteral("magnifyingglass"),
                                     QStringLiteral("No Results for \u201c") + filter_ + QStringLiteral("\u201d"),
                                     QStringLiteral("Check the spelling or try a new search."), list_->viewport());
        noResults_->setObjectName(QStringLiteral("navigatorNoResults"));
        noResults_->setContentsMargins(8, 0, 8, 0);
        noResults_->setGeometry(list_->viewport()->rect());
        noResults_->show();
    }
}

void Navigator::fillRuns() {
    const auto& runs = project_.runs();
    const auto& library = project_.runsView().library();
    const auto count = [&](const kit::LibraryFolder& f) { return kit::RunListing::runsIn(runs, f, library).size(); };
    const auto badge = [&](QTreeWidgetItem* it, size_t n) {
        if (n == 0) return;
        it->setText(1, QLocale().toString(qulonglong(n)));
        it->setForeground(1, Palette::secondary(palette()));
        it->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    };
    auto* lib = section(QStringLiteral("Library"));
    badge(item(lib, QStringLiteral("All Runs"), QStringLiteral("tray.full"), QStringLiteral("folder:all")), runs.size());
    badge(item(lib, QStringLiteral("Today"), QStringLiteral("clock"), QStringLiteral("folder:today")), count(kit::LibraryFolder::today()));
    badge(item(lib, QStringLiteral("Flagged"), QStringLiteral("flag"), QStringLiteral("folder:flagged")), count(kit::LibraryFolder::flagged()));
    if (!runs.empty()) {
        auto* sec = section(QStringLiteral("Scripts"));
        for (const auto& name : kit::LibraryFolders::scriptNames(runs))
            badge(item(sec, navText(name), QStringLiteral("doc.text"), navText("folder:script:" + name)), count(kit::LibraryFolder::script(name)));
    }
    const auto tags = library.tags();
    if (!tags.empty()) {
        auto* sec = section(QStringLiteral("Tags"));
        for (const auto& tag : tags) {
            auto* it = item(sec, navText(tag), QString(), navText("folder:tag:" + tag));
            it->setIcon(0, dotIcon(Palette::tag(tag, palette())));
            badge(it, count(kit::LibraryFolder::tag(tag)));
        }
    }
    const auto& studies = project_.searches();
    if (!studies.empty()) {
        auto* sec = section(QStringLiteral("Searches and Walk-Forwards"));
        for (const auto& s : studies) {
            auto* it = item(sec, QString(), QString(), navText("search:" + s.id()));
            it->setToolTip(0, navText(s.id()));
            auto* row = new SearchRow(s, project_.folders(), list_);
            it->setSizeHint(0, row->sizeHint());
            list_->setItemWidget(it, 0, row);
            // Measured as the list places the row and once its study is read (its count then joins
            // its caption).
            row->installEventFilter(this);
            connect(row, &SearchRow::studyRead, this, &Navigator::measureStudies);
        }
    }
}

void Navigator::fillIssues() {
    // A message takes at most three lines; a longer one ends in an ellipsis, whole in its tooltip.
    constexpr int issueLines = 3;
    bool any = false;
    for (const auto& script : project_.scripts()) {
        auto check = project_.scriptChecks().checks().find(script.relativePath);
        if (check == project_.scriptChecks().checks().end() || check->second.diagnostics.empty()) continue;
        auto* sec = section(navText(script.name()));
        const auto& diagnostics = check->second.diagnostics;
        for (size_t i = 0; i < diagnostics.size(); ++i) {
            const auto& d = diagnostics[i];
            const bool error = d.severity == core::Severity::error;
            // The engine's message as a sentence: a capital letter first, a full stop last.
            const QString message = kit::TextMarks::quoted(navText(kit::TradesModel::sentence(d.message)));
            auto* it = new QTreeWidgetItem(sec, QStringList{message});
            it->setData(0, placeRole, QString::number(d.span.line) + ":" + QString::number(d.span.col));
            it->setData(0, Qt::AccessibleTextRole, it->text(0) + QStringLiteral(", line %1, column %2").arg(d.span.line).arg(d.span.col));
            it->setData(0, keyRole, navText(script.relativePath + "#" + std::to_string(i)).prepend(QStringLiteral("issue:")));
            it->setIcon(0, Symbols::rowIcon(error ? QStringLiteral("xmark.octagon.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                                            error ? Palette::loss(palette()) : Palette::warning(palette()), palette(), 14));
            it->setToolTip(0, message);
            it->setData(0, wrapsRole, true);
            it->setData(0, mostLinesRole, issueLines);
            any = true;
        }
    }
    // The shown run's warnings after the scripts' sections.
    if (!runWarnings_) {
        runWarnings_ = new kit::RunWarningsLoad(project_.selectionState(), project_.folders(), this);
        connect(runWarnings_, &kit::RunWarningsLoad::loaded, this, &Navigator::scheduleRedraw);
    }
    runWarnings_->follow();
    if (auto header = runWarnings_->header()) {
        auto* sec = section(navText(*header));
        const auto rows = runWarnings_->rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            // The engine's `code` quoting reads as the scripts' issues above read it.
            const QString message = kit::TextMarks::quoted(navText(kit::TradesModel::sentence(rows[i])));
            auto* it = new QTreeWidgetItem(sec, QStringList{message});
            it->setData(0, keyRole, navText("issue:" + kit::RunWarningsLoad::identity(i)));
            it->setIcon(0, Symbols::rowIcon(QStringLiteral("exclamationmark.triangle.fill"), Palette::warning(palette()), palette(), 14));
            it->setToolTip(0, message);
            it->setData(0, wrapsRole, true);
            it->setData(0, mostLinesRole, issueLines);
        }
        any = true;
    }
    if (!any) {
        noIssues_->setGeometry(list_->viewport()->rect());
        noIssues_->show();
    }
}

void Navigator::walkChecks() {
    // Checks the scripts that have none yet, one at a time, while the Issues tab is shown.
    const uint64_t walk = ++walk_;
    std::vector<kit::ScriptFile> unchecked;
    for (const auto& s : project_.scripts())
        if (!project_.scriptChecks().checks().count(s.relativePath)) unchecked.push_back(s);
    if (unchecked.empty()) return;
    auto queue = std::make_shared<std::vector<kit::ScriptFile>>(std::move(unchecked));
    auto next = std::make_shared<std::function<void()>>();
    *next = [this, queue, next, walk] {
        if (walk_ != walk || project_.tabs().navigator() != kit::NavigatorTab::issues || queue->empty()) return;
        const auto script = queue->front();
        queue->erase(queue->begin());
        auto* watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [watcher, next] {
            watcher->deleteLater();
            (*next)();
        });
        watcher->setFuture(project_.scriptChecks().ensureCheck(script));
    };
    (*next)();
}

void Navigator::fillData() {
    auto* sec = section(QStringLiteral("This Project"));
    const auto& entry = project_.projectData().dataEntry();
    const QString name = entry ? navText(entry->name) : project_.file().data ? navText(*project_.file().data) : QStringLiteral("No data");
    auto* it = item(sec, name, QString(), QStringLiteral("data"));
    const bool problem = project_.projectData().dataProblem().has_value();
    it->setIcon(0, Symbols::rowIcon(problem ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("cylinder.split.1x2"),
                                    problem ? Palette::warning(palette()) : Palette::accent(palette()), palette(), 14));
    if (entry) {
        // Under the name, a line of its own: the size of the data in small, secondary figures.
        const QString size = QLocale().toString(qlonglong(entry->securities)) + QStringLiteral(" securities");
        it->setData(0, placeRole, size);
        it->setData(0, wrapsRole, true);
        it->setData(0, mostLinesRole, 1);
        it->setData(0, Qt::AccessibleTextRole, name + QStringLiteral(", ") + size);
    }
    auto* spacer = new QTreeWidgetItem(list_);
    spacer->setFlags(Qt::NoItemFlags);
    auto* open = new QTreeWidgetItem(list_, QStringList{QStringLiteral("Open Data Library")});
    open->setData(0, keyRole, QStringLiteral("button:dataLibrary"));
    open->setFlags(Qt::ItemIsEnabled);
    open->setIcon(0, Symbols::icon(QStringLiteral("books.vertical"), Palette::secondary(palette()), 14));
    open->setForeground(0, Palette::secondary(palette()));
    open->setToolTip(0, QStringLiteral("Import, convert and update data (Ctrl+Shift+L)"));
}

std::function<bool(const QString&, const QString&)> Navigator::trashConfirmation() {
    if (confirmTrash) return confirmTrash;
    // Asked as the application asks its other questions: tests answer through its hook.
    return [this](const QString& name, const QString& note) {
        return QuillmarApp::askToTrash(this, ScriptPrompt::trashQuestion(name), note);
    };
}

void Navigator::deleteCurrent() {
    const std::string key = currentKey();
    if (key.rfind("script:", 0) == 0) {
        const std::string path = key.substr(7);
        for (const auto& s : project_.scripts()) {
            if (s.relativePath != path) continue;
            const kit::ScriptFile script = s;
            ScriptMenu::trash(script, project_.scriptActions(), this, trashConfirmation());
            return;
        }
    } else if (key.rfind("portfolio:", 0) == 0) {
        const std::string path = key.substr(10);
        for (const auto& p : project_.portfolios()) {
            if (p.relativePath != path) continue;
            const kit::PortfolioFile portfolio = p;
            PortfolioMenu::trash(portfolio, project_.portfolioActions(), this, project_.moveToTrash, trashConfirmation());
            return;
        }
    }
}

std::unique_ptr<QMenu> Navigator::contextMenu(QTreeWidgetItem* row) {
    if (!row) return nullptr;
    const std::string key = navStd(row->data(0, keyRole).toString());
    auto after = [&](const char* prefix) -> std::optional<std::string> {
        const std::string p(prefix);
        if (key.rfind(p, 0) != 0) return std::nullopt;
        return key.substr(p.size());
    };
    if (auto path = after("script:")) {
        for (const auto& s : project_.scripts()) {
            if (s.relativePath != *path) continue;
            auto menu = std::make_unique<QMenu>(this);
            ScriptMenu::fill(*menu, s, project_.scriptActions(), this, trashConfirmation());
            return menu;
        }
    } else if (auto path = after("portfolio:")) {
        for (const auto& p : project_.portfolios()) {
            if (p.relativePath != *path) continue;
            auto menu = std::make_unique<QMenu>(this);
            PortfolioMenu::fill(*menu, p, project_.portfolioActions(), this, project_.moveToTrash, trashConfirmation());
            return menu;
        }
    } else if (auto id = after("live:")) {
        for (const auto& account : project_.live().liveAccounts()) {
            if (account.id() != *id) continue;
            auto menu = std::make_unique<QMenu>(this);
            LiveMenu::Hooks hooks;
            hooks.chooseBrokerFiles = chooseBrokerFiles;
            hooks.confirm = confirmLiveTrash;
            // The account's folder goes the way the project's other files go to the Trash.
            hooks.trash = [this](const std::filesystem::path& folder) {
                if (project_.moveToTrash) project_.moveToTrash(folder);
                else Desktop::moveToTrash(folder);
            };
            LiveMenu::fill(*menu, account, project_.live(), project_.selectionState(), this, hooks);
            return menu;
        }
    } else if (auto id = after("search:")) {
        for (const auto& s : project_.searches()) {
            if (s.id() != *id) continue;
            return std::make_unique<SearchMenu>(
                s, SearchMenuModels{project_.contents(), project_.selectionState(), project_.reproChecks(), project_.moveToTrash}, this);
        }
    }
    return nullptr;
}

}  // namespace qm::app
