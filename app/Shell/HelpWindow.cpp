#include "app/Shell/HelpWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHash>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/App/QuillmarApp.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Help/DocViews.h"
#include "app/Help/ExampleDetail.h"
#include "app/Help/FirstSessionPage.h"
#include "app/Shell/MenuBar.h"
#include "kit/Editor/ReferenceModel.h"

namespace qm::app {

namespace {

enum HelpRole {
    itemRole = Qt::UserRole,  // the HelpItem as "kind\ntopic\nid"; absent on group headers
    titleRole,                // rich text of the title
    contextRole,              // where a search result lies
    childRole,                // a subsection: indented, secondary
    headerRole,               // a group's title
};

QString encodeHelpItem(const kit::HelpItem& item) {
    return QString::number(int(item.kind)) + u'\n' + QString::fromStdString(item.topic) + u'\n' +
           QString::fromStdString(item.id);
}

std::optional<kit::HelpItem> decodeHelpItem(const QVariant& v) {
    if (!v.isValid()) return std::nullopt;
    const QStringList parts = v.toString().split(u'\n');
    if (parts.size() != 3) return std::nullopt;
    return kit::HelpItem{kit::HelpItem::Kind(parts[0].toInt()), parts[1].toStdString(), parts[2].toStdString()};
}

// Rows of rich text: a title (inline Markdown), and under a search result its place in a smaller,
// secondary line; group headers in bold.
//
// A row's text is laid out once for its texts, its kind, the font and the width, when the list
// measures it, and that layout is what the row is drawn from, selected or not: the title takes its
// colour from the palette it is drawn with, so choosing a row, which repaints every row in view,
// lays none of them out again.
class HelpRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const bool selected = option.state & QStyle::State_Selected;
        const QTextDocument& doc = laidOut(option, index, rowHtml(option, index, selected));
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, titleColour(option, index, selected));
        painter->save();
        painter->translate(option.rect.topLeft() + QPoint(indent(index), 3));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Laying a row's rich text out is what the list's layout costs; a row's size depends only
        // on its texts, its kind, the font and the width, so each is laid out once for them.
        const QString key = index.data(titleRole).toString() + u'\n' + index.data(contextRole).toString() + u'\n' +
                            QString::number(int(index.data(childRole).toBool())) + QString::number(int(index.data(headerRole).toBool())) +
                            u'\n' + QString::number(option.rect.width()) + u'\n' + fontKey(option.font);
        if (auto known = sizes_.constFind(key); known != sizes_.constEnd()) return *known;
        QTextDocument& doc = laidOut(option, index, rowHtml(option, index, false));
        const QSize size{int(doc.idealWidth()) + indent(index), int(doc.size().height()) + 6};
        if (sizes_.size() > 20000) sizes_.clear();
        sizes_.insert(key, size);
        return size;
    }

private:
    mutable QHash<QString, QSize> sizes_;
    mutable QHash<QString, std::shared_ptr<QTextDocument>> docs_;
    mutable QFont font_;
    mutable QString fontKey_;

    // A font's key, kept for the font last asked about: every row of the list has the same.
    const QString& fontKey(const QFont& font) const {
        if (fontKey_.isEmpty() || !(font == font_)) {
            font_ = font;
            fontKey_ = font.key();
        }
        return fontKey_;
    }

    // The row's text laid out at the row's width, made the first time it is asked for.
    QTextDocument& laidOut(const QStyleOptionViewItem& option, const QModelIndex& index, const QString& html) const {
        const QString key = html + u'\n' + QString::number(textWidth(option, index)) + u'\n' + fontKey(option.font);
        if (docs_.size() > 4000 && !docs_.contains(key)) docs_.clear();
        std::shared_ptr<QTextDocument>& doc = docs_[key];
        if (!doc) {
            doc = std::make_shared<QTextDocument>();
            doc->setDefaultFont(option.font);
            doc->setDocumentMargin(0);
            doc->setHtml(html);
            keepShaped(*doc);
            doc->setTextWidth(textWidth(option, index));
        }
        return *doc;
    }

    static int indent(const QModelIndex& index) { return index.data(childRole).toBool() ? 20 : 8; }
    static int textWidth(const QStyleOptionViewItem& option, const QModelIndex& index) {
        return std::max(option.rect.width() > 0 ? option.rect.width() - indent(index) - 6 : 260, 40);
    }

    // Rich text takes a colour's name without its opacity: the secondary level is given as it
    // shows over the list's ground.
    static QColor primaryColour(const QPalette& pal, bool selected) {
        return QColor(selected ? pal.color(QPalette::HighlightedText).name() : pal.color(QPalette::Text).name());
    }
    static QColor secondaryColour(const QPalette& pal, bool selected) {
        return selected ? primaryColour(pal, true) : QColor(Palette::over(Palette::secondary(pal), pal.color(QPalette::Base)).name());
    }
    // The title's colour: a group's header and a subsection in the secondary level.
    static QColor titleColour(const QStyleOptionViewItem& option, const QModelIndex& index, bool selected) {
        const bool secondary = index.data(headerRole).toBool() || index.data(childRole).toBool();
        return secondary ? secondaryColour(option.palette, selected) : primaryColour(option.palette, selected);
    }

    // The row's rich text; only a search result's place names its colour, which differs between
    // a selected row and one that is not.
    static QString rowHtml(const QStyleOptionViewItem& option, const QModelIndex& index, bool selected) {
        QString html = index.data(headerRole).toBool() ? QStringLiteral("<div><b>%1</b></div>").arg(index.data(titleRole).toString())
                                                       : QStringLiteral("<div>%1</div>").arg(index.data(titleRole).toString());
        const QString context = index.data(contextRole).toString();
        if (!context.isEmpty()) {
            const QFont caption = Fonts::legible(Fonts::style(TextStyle::caption));
            html += QStringLiteral("<div style=\"color:%1; font-size:%2pt\">%3</div>")
                        .arg(secondaryColour(option.palette, selected).name())
                        .arg(caption.pointSizeF())
                        .arg(context.toHtmlEscaped());
        }
        return html;
    }
};

QString titleHtml(const std::string& markdown);

// A row of the sidebar whose title is a reference text: the text becomes rich text when the row is
// first measured or read, not when the list is filled (hundreds of rows, most of them laid out
// batches later).
class ReferenceRow : public QListWidgetItem {
public:
    explicit ReferenceRow(std::string markdown) : markdown_(std::move(markdown)) {}
    QVariant data(int role) const override {
        if (role != titleRole) return QListWidgetItem::data(role);
        if (!converted_) {
            title_ = titleHtml(markdown_);
            converted_ = true;
        }
        return title_;
    }

private:
    std::string markdown_;
    mutable QString title_;
    mutable bool converted_ = false;
};

// A row of the sidebar, its texts and kind given before it joins the list (each change to a row
// in the list is signalled to the view); the row comes with its title.
QListWidgetItem* helpRow(QListWidget* list, QListWidgetItem* row, std::optional<kit::HelpItem> item,
                         const QString& context = QString(), bool child = false) {
    if (item) {
        row->setData(itemRole, encodeHelpItem(*item));
    } else {
        row->setData(headerRole, true);
        row->setFlags(Qt::ItemIsEnabled);
    }
    if (!context.isEmpty()) row->setData(contextRole, context);
    if (child) row->setData(childRole, true);
    list->addItem(row);
    return row;
}

QListWidgetItem* helpRow(QListWidget* list, const QString& titleHtml, std::optional<kit::HelpItem> item,
                         const QString& context = QString(), bool child = false) {
    auto* row = new QListWidgetItem;
    row->setData(titleRole, titleHtml);
    return helpRow(list, row, std::move(item), context, child);
}

QListWidgetItem* referenceRow(QListWidget* list, const std::string& markdown, std::optional<kit::HelpItem> item,
                              const QString& context = QString(), bool child = false) {
    return helpRow(list, new ReferenceRow(markdown), std::move(item), context, child);
}

// A reference title as a row shows it, converted once: the sidebar is filled again at every
// search keystroke and when the search is cleared.
QString titleHtml(const std::string& markdown) {
    static QHash<QString, QString> known;
    const QString text = QString::fromStdString(markdown);
    if (auto it = known.constFind(text); it != known.constEnd()) return *it;
    if (known.size() > 5000) known.clear();
    return *known.insert(text, DocLabel::richText(text));
}

}  // namespace

HelpWindow::HelpWindow(QuillmarApp& app, QWidget* parent)
    : QMainWindow(parent), app_(app), model_(app.model().helpModel()) {
    setWindowTitle(QString::fromUtf8(title));
    setObjectName(QStringLiteral("help"));
    resize(1080, 760);
    split_ = new QSplitter(this);
    split_->setChildrenCollapsible(false);
    side_ = new QWidget(split_);
    side_->setMinimumWidth(sidebarLeastWidth);
    side_->setMaximumWidth(400);
    auto* sideCol = new QVBoxLayout(side_);
    sideCol->setContentsMargins(6, 6, 0, 6);
    sideCol->setSpacing(6);
    search_ = new QLineEdit(side_);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName(QStringLiteral("Search Help"));
    sideCol->addWidget(search_);
    list_ = new QListWidget(side_);
    list_->setObjectName(QStringLiteral("helpSidebar"));
    list_->setAccessibleName(QStringLiteral("Sections"));
    list_->setItemDelegate(new HelpRowDelegate(list_));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows' heights follow the list's width. A scroll bar that came and went as the batches
    // below filled the list would change that width each time and start the layout over, for ever,
    // on a screen taller than a batch: the list would stay blank.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setUniformItemSizes(false);
    list_->setWordWrap(true);
    // The reference lists hundreds of rows: they are laid out a few at a time between events,
    // so that filling the list never holds a frame (a row's rich text costs about as much to lay
    // out as a line of a page). Each batch that lands in view is drawn in its turn; the scroll bar
    // that stays above keeps the batches from starting over.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(16);
    sideCol->addWidget(list_, 1);
    noResults_ = new QLabel(list_->viewport());
    noResults_->setObjectName(QStringLiteral("helpNoResults"));
    noResults_->setAlignment(Qt::AlignCenter);
    noResults_->setWordWrap(true);
    noResults_->hide();
    auto* overlay = new QVBoxLayout(list_->viewport());  // keeps the line centred as the list resizes
    overlay->addWidget(noResults_);

    scroll_ = new DocPageScroll(split_);
    scroll_->setObjectName(QStringLiteral("helpPage"));
    scroll_->setAccessibleName(QStringLiteral("Page"));
    scroll_->setFrameShape(QFrame::NoFrame);
    split_->addWidget(side_);
    split_->addWidget(scroll_);
    split_->setStretchFactor(1, 1);
    split_->setSizes({sidebarWidth, 790});
    setCentralWidget(split_);
    connect(split_, &QSplitter::splitterMoved, this, [this] {
        if (!fittingSidebar_) sidebarChosen_ = side_->width();
    });
    MenuBar::installAfterFirstDrawing(*this, app_);

    openInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setQuery(text); });
    search_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListWidget::itemClicked, this, &HelpWindow::rowChosen);
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!syncing_) rowChosen(item);
    });
    connect(&model_, &kit::HelpModel::changed, this, &HelpWindow::modelChanged);

    search_->setText(model_.query());
    applyColumns();
    // The sidebar's rows are laid out and drawn on the turn after the window is first drawn: the
    // window, its search field and its page come first.
    listDue_ = true;
    rebuildPage();
}

void HelpWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    model_.load();
    // A window not drawn (never exposed) still gets its rows.
    if (listDue_) QTimer::singleShot(1000, this, &HelpWindow::fillDueList);
}

bool HelpWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // The rows come in on the turn after the drawing: a timer started while the loop fires its
    // timers waits for the next turn, so the first timer starts another.
    if (event->type() == QEvent::UpdateRequest && listDue_)
        QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, &HelpWindow::fillDueList); });
    return handled;
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    // The keys go on from the search field into what it found: Down, or Return after a search,
    // stands on the row already chosen or else the first, and shows it; the arrows then walk the
    // list.
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool down = key->key() == Qt::Key_Down && mods == Qt::NoModifier;
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier &&
                           !search_->text().trimmed().isEmpty();
        if (down || enter) {
            QListWidgetItem* item = list_->currentItem();
            auto choosable = [](const QListWidgetItem* it) { return it && !it->isHidden() && (it->flags() & Qt::ItemIsSelectable); };
            for (int row = 0; !choosable(item) && row < list_->count(); ++row) item = list_->item(row);
            if (choosable(item)) {
                list_->setFocus(Qt::OtherFocusReason);
                list_->setCurrentItem(item);
                rowChosen(item);
                return true;
            }
        }
    }
    // A row pressed with the pointer is chosen while the button is down; the list moves to centre
    // it only once the button is let go, so that the row under the pointer stays the one pressed.
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            pressing_ = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            pressing_ = false;
            if (centreDue_) {
                centreDue_ = false;
                QTimer::singleShot(0, this, [this] { centreChosenRow(); });
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void HelpWindow::fillDueList() {
    if (listDue_) rebuildList();
}

void HelpWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    fitSidebar();
}

void HelpWindow::fitSidebar() {
    if (side_->isHidden()) return;
    // A narrow window takes its width from the sidebar, down to the sidebar's least width, while
    // the page is narrower than the least window without a sidebar; widening gives it back.
    const int room = width() - split_->handleWidth();  // the splitter fills the window's width
    const int side = std::clamp(room - detailMinimumWidth, sidebarLeastWidth, std::max(sidebarChosen_, sidebarLeastWidth));
    if (side == side_->width()) return;
    fittingSidebar_ = true;
    split_->setSizes({side, room - side});
    fittingSidebar_ = false;
}

void HelpWindow::showTopic(const QString& id) { model_.show(id.toStdString()); }

void HelpWindow::showAnchor(const std::string& anchor) {
    QPointer<HelpWindow> self = this;
    model_.load([self, anchor] {
        if (self) self->model_.select(anchor);
    });
}

void HelpWindow::openAt(const kit::HelpHeading& heading) {
    model_.setQuery(QString());
    model_.setSelection(kit::HelpItem::section(heading.topic, heading.section));
    model_.setScrollTarget(heading.anchor == heading.section ? std::nullopt : std::optional(heading.anchor));
}

QString HelpWindow::currentTopic() const {
    const auto& s = model_.selection();
    return s && s->kind == kit::HelpItem::Kind::section ? QString::fromStdString(s->topic) : QString();
}

bool HelpWindow::sidebarShown() const { return !side_->isHidden(); }

QWidget* HelpWindow::typingTarget() {
    if (QWidget* focused = focusWidget()) return focused;
    QWidget* target = sidebarShown() ? static_cast<QWidget*>(search_) : scroll_;
    target->setFocus(Qt::OtherFocusReason);
    return target;
}

void HelpWindow::modelChanged(const QString& member) {
    if (member == QLatin1String("query")) {
        if (search_->text() != model_.query()) search_->setText(model_.query());
        rebuildList();
    } else if (member == QLatin1String("topics")) {
        rebuildList();
        // A section's page is made from the reference; the guide and examples are not.
        const auto& selection = model_.selection();
        if (!selection || selection->kind == kit::HelpItem::Kind::section) {
            shownItem_.reset();
            content_ = nullptr;
            rebuildPage();
        }
    } else if (member == QLatin1String("problem")) {
        if (!model_.selection()) rebuildPage();
    } else if (member == QLatin1String("selection")) {
        rebuildPage();
        syncListSelection(true);
    } else if (member == QLatin1String("scrollTarget")) {
        if (model_.scrollTarget()) QTimer::singleShot(0, this, &HelpWindow::scrollToTarget);
    } else if (member == QLatin1String("detailOnly")) {
        applyColumns();
    }
}

void HelpWindow::applyColumns() {
    // The sidebar going away with the focus in it hands the focus to the page; left to itself the
    // focus would move on as a Tab moves it, and the page would be ringed as if the keyboard went there.
    if (model_.detailOnly() && side_->isVisible() && side_->isAncestorOf(QApplication::focusWidget()))
        scroll_->setFocus(Qt::OtherFocusReason);
    side_->setVisible(!model_.detailOnly());
    setMinimumSize(model_.detailOnly() ? detailMinimumWidth : sidebarMinimumWidth, 560);
    fitSidebar();
}

void HelpWindow::rebuildList() {
    listDue_ = false;
    syncing_ = true;
    list_->clear();
    // Only spaces and tabs count as blank; other white space still searches.
    bool blank = true;
    for (QChar c : model_.query()) blank = blank && (c == u' ' || c == u'\t');
    if (!blank) {
        const auto results = model_.results();
        for (const auto& r : results) {
            referenceRow(list_, r.title, r.item, QString::fromStdString(r.context));
        }
        noResults_->setText(QStringLiteral("No Results for \u201c") + model_.query() + QStringLiteral("\u201d"));
        noResults_->setVisible(results.empty());
    } else {
        noResults_->hide();
        const auto& topics = model_.topics();
        for (size_t t = 0; t < topics.size(); ++t) {
            helpRow(list_, QString::fromStdString(kit::Reference::shortTitle(topics[t])).toHtmlEscaped(), std::nullopt);
            if (topics[t].id == "start")
                helpRow(list_, QStringLiteral("Your First Session"), kit::HelpItem::firstSession());
            for (const kit::DocSection& top : model_.sections(t)) {
                referenceRow(list_, top.title, kit::HelpItem::section(topics[t].id, top.id));
                for (const kit::DocSection& child : top.children)
                    referenceRow(list_, child.title, kit::HelpItem::section(topics[t].id, child.id), QString(), true);
            }
        }
        if (!model_.examples().empty()) {
            helpRow(list_, QStringLiteral("Examples"), std::nullopt);
            for (const auto& example : model_.examples())
                helpRow(list_, example.title.toHtmlEscaped(), kit::HelpItem::example(example.name.toStdString()));
        }
    }
    syncing_ = false;
    syncListSelection(false);
}

void HelpWindow::syncListSelection(bool centre) {
    const auto& selection = model_.selection();
    syncing_ = true;
    QListWidgetItem* found = nullptr;
    if (selection) {
        const QString key = encodeHelpItem(*selection);
        for (int i = 0; i < list_->count() && !found; ++i)
            if (list_->item(i)->data(itemRole).toString() == key) found = list_->item(i);
    }
    list_->setCurrentItem(found);
    if (!found) list_->clearSelection();
    if (found && centre) {
        if (pressing_) centreDue_ = true;
        else centreChosenRow();
    }
    syncing_ = false;
}

void HelpWindow::centreChosenRow() {
    bool searching = false;
    for (QChar c : model_.query()) searching = searching || !(c == u' ' || c == u'\t');
    QListWidgetItem* found = list_->currentItem();
    if (!found || searching || !model_.selection() || found->data(itemRole).toString() != encodeHelpItem(*model_.selection()))
        return;
    // A row below the batches laid out so far has no place yet: the rows up to it are laid
    // out at once for the jump. A row of the first batch has its place as soon as the list
    // is laid out at all.
    const bool placed = list_->row(found) < list_->batchSize();
    if (!placed) list_->setLayoutMode(QListView::SinglePass);
    list_->scrollToItem(found, QAbstractItemView::PositionAtCenter);
    if (!placed) list_->setLayoutMode(QListView::Batched);
}

void HelpWindow::rowChosen(QListWidgetItem* item) {
    if (!item) return;
    if (auto chosen = decodeHelpItem(item->data(itemRole))) model_.setSelection(*chosen);
}

void HelpWindow::rebuildPage() {
    const auto& selection = model_.selection();
    const bool problem = !selection && model_.problem().has_value();
    if (content_ && shownItem_ == selection && selection) return;
    shownItem_ = selection;
    shownProblem_ = problem;
    blocks_ = nullptr;

    auto* holder = new DocColumn;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(24, 24, 24, 24);
    QWidget* page = nullptr;
    if (!selection) {
        if (problem) {
            page = new QWidget;
            page->setObjectName(QStringLiteral("helpProblem"));
            auto* col = new QVBoxLayout(page);
            auto* icon = new QLabel(QStringLiteral("\u26A0"), page);
            icon->setAlignment(Qt::AlignCenter);
            QFont big = icon->font();
            big.setPointSizeF(big.pointSizeF() * 3);
            icon->setFont(big);
            auto* head = new QLabel(QStringLiteral("The Reference Didn\u2019t Load"), page);
            head->setObjectName(QStringLiteral("helpProblemTitle"));
            head->setFont(Fonts::pageTitle());
            head->setAlignment(Qt::AlignCenter);
            auto* message = new QLabel(QString::fromStdString(*model_.problem()), page);
            message->setObjectName(QStringLiteral("helpProblemMessage"));
            message->setWordWrap(true);
            message->setAlignment(Qt::AlignCenter);
            QPalette p = message->palette();
            p.setColor(QPalette::WindowText, Palette::secondary(p));
            message->setPalette(p);
            col->addStretch(1);
            col->addWidget(icon);
            col->addWidget(head);
            col->addWidget(message);
            col->addStretch(2);
            row->addWidget(page, 1);
        } else {
            auto* spinner = new QProgressBar;
            spinner->setObjectName(QStringLiteral("helpLoading"));
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setMaximumWidth(160);
            row->addWidget(spinner, 0, Qt::AlignCenter);
            page = spinner;
        }
    } else {
        switch (selection->kind) {
        case kit::HelpItem::Kind::firstSession: page = new FirstSessionPage(app_); break;
        case kit::HelpItem::Kind::example:
            if (const auto* example = model_.example(QString::fromStdString(selection->id)))
                page = new ExampleDetail(app_, *example);
            break;
        case kit::HelpItem::Kind::section:
            if (auto section = model_.section(selection->topic, selection->id)) {
                auto* view = new DocBlocksView(section->blocks);
                connect(view, &DocBlocksView::linkActivated, this, [this](const QString& link) { follow(QUrl(link)); });
                blocks_ = view;
                page = view;
            }
            break;
        }
        if (!page) page = new QWidget;  // an item that no longer exists shows nothing
        page->setMaximumWidth(pageWidth);
        // The page takes the width up to its limit, what is left staying empty on the right, and
        // the height it needs at that width, from the top. (Straight in the row: a layout nested
        // between would keep the page's height from before a block was added until laid out.)
        row->addWidget(page, 1, Qt::AlignTop);
        row->addStretch(0);
    }
    content_ = page;
    if (blocks_) {
        // The page grows at the bottom while the rest of the section is made; only what comes
        // into view then is drawn.
        holder->setAttribute(Qt::WA_StaticContents);
        // A section's page is made ready over the next turns, the page before staying until then;
        // a heading to go to is sought once it is in place.
        scroll_->setContentSoon(holder, [this] {
            scroll_->verticalScrollBar()->setValue(0);
            if (model_.scrollTarget()) QTimer::singleShot(0, this, &HelpWindow::scrollToTarget);
        });
        return;
    }
    scroll_->setContent(holder);
    scroll_->verticalScrollBar()->setValue(0);
    if (model_.scrollTarget()) QTimer::singleShot(0, this, &HelpWindow::scrollToTarget);
}

void HelpWindow::scrollToTarget() {
    const auto& target = model_.scrollTarget();
    if (!target || !blocks_ || scroll_->pending()) return;  // a page on its way seeks it when shown
    QWidget* heading = blocks_->heading(*target);
    if (!heading) return;
    if (QWidget* holder = scroll_->widget(); holder && holder->layout()) holder->layout()->activate();
    scroll_->verticalScrollBar()->setValue(heading->mapTo(scroll_->widget(), QPoint(0, 0)).y());
    // The blocks made for the jump are shown and laid out from the event loop, which may move the
    // heading: bring it to the top again once they have their heights.
    if (!settling_) {
        settling_ = true;
        QTimer::singleShot(50, this, [this] {
            scrollToTarget();
            settling_ = false;
        });
    }
}

bool HelpWindow::follow(const QUrl& link) {
    // A link without a scheme that names a fragment leads to that heading, whatever path it has.
    if (link.scheme().isEmpty() && link.hasFragment()) {
        model_.select(link.fragment().toStdString());
        return false;
    }
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (openInBrowser) openInBrowser(link);
        return true;
    }
    return false;  // other schemes (file, javascript, custom handlers) are not followed
}

}  // namespace qm::app
