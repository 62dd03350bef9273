#include "app/Data/DataEntryDetail.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "kit/Design/DateText.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataAge.h"
#include "kit/Model/DataEntryFacts.h"
#include "kit/Model/QualityGroups.h"

namespace qm::app {

namespace {

QString entryText(const std::string& text) { return QString::fromStdString(text); }

// Gives a label's text a colour of the design for each state of the widget, each made from the
// palette of that state. A widget's palette() answers in the colours of its state now: a label made
// while the window waits for a flow (disabled) would keep the disabled look once it is enabled.
void tintText(QWidget* label, QColor (*colour)(const QPalette&)) {
    QPalette p = label->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QPalette state = p;
        state.setCurrentColorGroup(group);
        p.setColor(group, QPalette::WindowText, colour(state));
    }
    label->setPalette(p);
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    tintText(label, &Palette::secondary);
    return label;
}

// A one-line text cut in the middle to the width it is given, as narrow as its ends: the pane
// keeps its width when the window is at its smallest.
class MiddleCut : public QLabel {
public:
    MiddleCut(QString full, QWidget* parent) : QLabel(parent), full_(std::move(full)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setText(full_);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("0000\u20260000")), QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

// The findings' lines. A group's line, in the first column: its title (semibold) on one line,
// what the finding means below it in the secondary style,
// wrapped onto as many lines as the column's width needs; its count stands in the second column.
// A finding's line spans both columns: its security and its day in columns of their own, then
// the engine's message.
class FindingLines : public QStyledItemDelegate {
public:
    static constexpr int codeRole = Qt::UserRole;
    static constexpr int meaningRole = Qt::UserRole + 1;
    static constexpr int dayRole = Qt::UserRole + 2;
    static constexpr int messageRole = Qt::UserRole + 3;

    explicit FindingLines(QTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    static QFont titleFont(const QFont& base) {
        QFont f = base;
        f.setWeight(QFont::DemiBold);
        return f;
    }
    // The width the meaning wraps at: the first column less the branch indent and the margins.
    int meaningWidth(const QModelIndex& index) const {
        int depth = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++depth;
        return std::max(40, tree_->columnWidth(0) - tree_->indentation() * (depth + (tree_->rootIsDecorated() ? 1 : 0)) - 2 * margin);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool group = !index.parent().isValid() && index.column() == 0;
        const bool count = !index.parent().isValid() && index.column() == 1;
        const bool finding = index.parent().isValid() && index.data(messageRole).isValid();
        if (count) {
            // The group's count stands level with its title, on the title's baseline, as far in
            // from the list's right edge as the title is from its branch mark.
            QStyleOptionViewItem o = option;
            initStyleOption(&o, index);
            o.text.clear();
            QStyle* style = o.widget ? o.widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
            const QRect r = o.rect.adjusted(margin, margin, -margin, -margin);
            const QFont font = index.data(Qt::FontRole).isValid() ? qvariant_cast<QFont>(index.data(Qt::FontRole)) : o.font;
            const QString text = index.data(Qt::DisplayRole).toString();
            const int baseline = r.top() + QFontMetrics(titleFont(tree_->font())).ascent();
            painter->save();
            painter->setFont(font);
            painter->setPen((o.state & QStyle::State_Selected) ? o.palette.color(QPalette::HighlightedText)
                                                                : o.palette.color(QPalette::Text));
            painter->drawText(QPoint(r.right() + 1 - QFontMetrics(font).horizontalAdvance(text), baseline), text);
            painter->restore();
            return;
        }
        if (!group && !finding) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        o.text.clear();
        QStyle* style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
        const bool selected = o.state & QStyle::State_Selected;
        const QColor ink = selected ? o.palette.color(QPalette::HighlightedText) : o.palette.color(QPalette::Text);
        const QColor secondary = selected ? ink : Palette::secondary(o.palette);
        const QRect r = o.rect.adjusted(margin, margin, -margin, -margin);
        painter->save();
        if (group) {
            const QFont title = titleFont(o.font);
            const QString titleText = index.data(Qt::DisplayRole).toString();
            const QFontMetrics tm(title);
            painter->setFont(title);
            painter->setPen(ink);
            painter->drawText(QPoint(r.left(), r.top() + tm.ascent()), titleText);
            const QString meaning = index.data(meaningRole).toString();
            if (!meaning.isEmpty()) {
                painter->setFont(o.font);
                painter->setPen(secondary);
                painter->drawText(QRect(r.left(), r.top() + tm.height() + 2, r.width(), r.height()),
                                  Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, meaning);
            }
        } else {
            const QFontMetrics m(o.font);
            painter->setFont(o.font);
            painter->setPen(secondary);
            const int y = r.top() + m.ascent();
            painter->drawText(QPoint(r.left(), y),
                              m.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, securityWidth_));
            painter->drawText(QPoint(r.left() + securityWidth_ + 12, y), index.data(dayRole).toString());
            // The day column takes the locale's longest day text.
            const int days = std::max(dayWidth, m.horizontalAdvance(QString::fromStdString(kit::DateText::day({2024, 9, 30}))));
            const int messageX = r.left() + securityWidth_ + 12 + days + 12;
            painter->setPen(ink);
            painter->drawText(QPoint(messageX, y),
                              m.elidedText(index.data(messageRole).toString(), Qt::ElideRight, std::max(0, r.right() - messageX)));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A finding's line: one line of text within the margins it is drawn in.
        if (index.parent().isValid() && index.data(messageRole).isValid())
            return {size.width(), QFontMetrics(option.font).height() + 2 * margin};
        if (!index.parent().isValid() && index.column() == 1) {
            const QFont font = index.data(Qt::FontRole).isValid() ? qvariant_cast<QFont>(index.data(Qt::FontRole)) : option.font;
            return {QFontMetrics(font).horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * margin, size.height()};
        }
        if (index.parent().isValid() || index.column() != 0) return size;
        const QFontMetrics tm(titleFont(option.font)), m(option.font);
        int height = tm.height();
        const QString meaning = index.data(meaningRole).toString();
        if (!meaning.isEmpty())
            height += 2 + m.boundingRect(QRect(0, 0, meaningWidth(index), 100000), Qt::TextWordWrap, meaning).height();
        return {size.width(), height + 2 * margin};
    }

    static constexpr int margin = 4;
    // The securities' column: as wide as its widest ticker, from the least width up to the most
    // (a longer ticker ends in an ellipsis; its line's tip has it whole).
    static constexpr int leastSecurityWidth = 56;
    static constexpr int mostSecurityWidth = 120;
    static constexpr int dayWidth = 84;

    void fitSecurities(const QStringList& tickers) {
        const QFontMetrics m(tree_->font());
        int widest = 0;
        for (const auto& t : tickers) widest = std::max(widest, m.horizontalAdvance(t));
        securityWidth_ = std::clamp(widest, leastSecurityWidth, mostSecurityWidth);
    }
    int securityWidth() const { return securityWidth_; }

private:
    QTreeView* tree_;
    int securityWidth_ = leastSecurityWidth;
};

// The findings as one block of the scrolling pane: as tall as its rows (with their wrapped lines
// and the open groups' findings), so that the pane's scroll bar is the only one.
class FindingsList : public QTreeWidget {
public:
    explicit FindingsList(QWidget* parent) : QTreeWidget(parent) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A group opens at once: an animated opening lays its rows out after its signal, so the
        // list would take the height of the rows before it.
        setAnimated(false);
        connect(this, &QTreeView::expanded, this, [this] { fit(); });
        connect(this, &QTreeView::collapsed, this, [this] { fit(); });
    }

    // Takes the height of the rows as they are laid out now.
    void fit() { updateGeometry(); }

    QSize sizeHint() const override { return {QTreeWidget::sizeHint().width(), rowsHeight()}; }
    QSize minimumSizeHint() const override { return {QTreeWidget::minimumSizeHint().width(), rowsHeight()}; }

protected:
    // The view keeps each row's height from when it was first measured: a group's wrapped meaning
    // measured while the list was narrow (before it was first shown) would stay that tall. Measure
    // the rows again at each new width.
    void resizeEvent(QResizeEvent* event) override {
        QTreeWidget::resizeEvent(event);
        if (event->size().width() == event->oldSize().width()) return;
        doItemsLayout();
        fit();
    }

private:
    int rowsHeight() const {
        int height = 2 * frameWidth();
        for (QModelIndex i = model()->index(0, 0); i.isValid(); i = indexBelow(i)) height += rowHeight(i);
        return height;
    }
};

}  // namespace

DataEntryDetail::DataEntryDetail(kit::DataLibrary library, kit::EngineClient& engine, QWidget* parent)
    : QScrollArea(parent), library_(std::move(library)) {
    setObjectName(QStringLiteral("entry-detail"));
    setAccessibleName(QStringLiteral("Entry details"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    quality_ = new kit::QualityLoad(engine, this);
    connect(quality_, &kit::QualityLoad::changed, this, [this] { showQuality(); });

    // As wide as a large screen's detail gives it, so the security's price chart and the quality
    // list don't end half-way across the page; only beyond that is the rest left empty.
    auto* body = new QWidget(this);
    body->setMaximumWidth(1600);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(24);

    auto* header = new QHBoxLayout();
    header->setSpacing(16);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    name_ = new QLabel(body);
    name_->setFont(Fonts::pageTitle());
    source_ = secondaryLabel({}, body);
    updates_ = secondaryLabel({}, body);
    titles->addWidget(name_);
    titles->addWidget(source_);
    titles->addWidget(updates_);
    header->addLayout(titles, 1);
    update_ = new QPushButton(QStringLiteral("Update from Source"), body);
    update_->hide();
    connect(update_, &QPushButton::clicked, this, [this] {
        if (onUpdate_) onUpdate_();
    });
    header->addWidget(update_, 0, Qt::AlignTop);
    column_->addLayout(header);

    notes_ = new QWidget(body);
    notes_->setLayout(new QVBoxLayout());
    notes_->layout()->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(notes_);

    factsBox_ = new QWidget(body);
    facts_ = new QGridLayout(factsBox_);
    facts_->setContentsMargins(0, 0, 0, 0);
    facts_->setHorizontalSpacing(12);
    facts_->setVerticalSpacing(6);
    facts_->setColumnStretch(1, 1);
    column_->addWidget(factsBox_);

    auto* qualityTitle = new QHBoxLayout();
    auto* heading = new QLabel(QStringLiteral("Data Quality"), body);
    heading->setFont(Fonts::sectionTitle());
    qualityCount_ = secondaryLabel({}, body);
    qualityCount_->setWordWrap(false);
    warnings_ = new QLabel(body);
    qualityTitle->addWidget(heading);
    qualityTitle->addWidget(qualityCount_);
    qualityTitle->addStretch(1);
    qualityTitle->addWidget(warnings_);
    auto* qualityBox = new QVBoxLayout();
    qualityBox->setSpacing(12);
    qualityBox->addLayout(qualityTitle);
    // While the report loads: a small spinner before the sentence.
    auto* stateRow = new QHBoxLayout();
    stateRow->setSpacing(8);
    auto* spinner = new QProgressBar(body);
    spinner->setObjectName(QStringLiteral("quality-checking"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(28, 8);
    spinner->setAccessibleName(QStringLiteral("Checking data quality"));
    checking_ = spinner;
    qualityState_ = secondaryLabel({}, body);
    qualityState_->setObjectName(QStringLiteral("quality-state"));
    stateRow->addWidget(checking_, 0, Qt::AlignVCenter);
    stateRow->addWidget(qualityState_, 1);
    qualityBox->addLayout(stateRow);
    // A failed load: its sentence in an error callout.
    failureCallout_ = new Callout(kit::NoticeKind::error, QString(), QString(), body);
    failureCallout_->setObjectName(QStringLiteral("quality-failure"));
    failureCallout_->hide();
    qualityBox->addWidget(failureCallout_);
    auto* findings = new FindingsList(body);
    findings_ = findings;
    findings_->setObjectName(QStringLiteral("findings"));
    findings_->setAccessibleName(QStringLiteral("Findings"));
    findings_->setColumnCount(2);
    findings_->setHeaderHidden(true);
    findings_->setItemDelegate(new FindingLines(findings_));
    findings_->header()->setStretchLastSection(false);
    findings_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    findings_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Wrapped lines take their height from their column's width: lay the rows out again when it changes.
    connect(findings_->header(), &QHeaderView::sectionResized, findings, [findings](int column) {
        if (column != 0) return;
        findings->doItemsLayout();
        findings->fit();
    });
    qualityBox->addWidget(findings_);
    // The findings and their sentence stand at the top of what the pane has left.
    qualityState_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    qualityBox->addStretch(1);
    column_->addLayout(qualityBox, 1);
    setWidget(body);
}

void DataEntryDetail::setAccessory(QWidget* accessory) {
    delete accessory_;
    accessory_ = accessory;
    if (accessory_) column_->insertWidget(column_->indexOf(factsBox_) + 1, accessory_);
}

void DataEntryDetail::setOnUpdate(std::function<void()> onUpdate) {
    onUpdate_ = std::move(onUpdate);
    update_->setVisible(bool(onUpdate_));
}

void DataEntryDetail::show(const kit::DataEntry& entry) {
    const bool reload = !entry_ || entry_->name != entry.name || entry_->fingerprint != entry.fingerprint;
    entry_ = entry;
    name_->setText(entryText(entry.name));
    source_->setText(entryText(kit::DataEntryFacts::source(entry)));
    QStringList lines;
    for (const auto& l : kit::DataEntryFacts::updateLines(entry, library_)) lines << entryText(l);
    updates_->setText(lines.join('\n'));
    updates_->setVisible(!lines.isEmpty());
    update_->setToolTip(entryText(kit::DataEntryFacts::updateTooltip(entry)));

    // Notes.
    while (auto* item = notes_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (entry.notes && !entry.notes->empty()) {
        QStringList notes;
        for (const auto& n : *entry.notes) notes << entryText(n);
        notes_->layout()->addWidget(new Callout(kit::NoticeKind::info,
                                                QStringLiteral("What this data can\u2019t tell Quillmar"),
                                                notes.join('\n'), notes_));
    }
    notes_->setVisible(entry.notes && !entry.notes->empty());

    // Facts.
    while (auto* item = facts_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    // A row's label stands level with its value: at the top of a text, at the middle of a row of
    // controls (the fingerprint beside its button).
    auto addRow = [&](const QString& label, QWidget* value, const QString& tip, Qt::Alignment level = Qt::AlignTop) {
        auto* l = secondaryLabel(label, factsBox_);
        l->setWordWrap(false);
        l->setObjectName(QStringLiteral("fact:") + label);
        l->setAlignment(Qt::AlignRight | level);
        l->setToolTip(tip);
        value->setToolTip(value->toolTip().isEmpty() ? tip : value->toolTip());
        facts_->addWidget(l, row, 0);
        facts_->addWidget(value, row, 1);
        l->setVisible(true);
        value->setVisible(true);
        ++row;
    };
    for (const auto& f : kit::DataEntryFacts::facts(entry)) {
        auto* value = new QLabel(entryText(f.value), factsBox_);
        value->setFont(Fonts::figures(value->font()));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addRow(entryText(f.label), value, entryText(f.tooltip.value_or("")));
    }
    auto* print = new QWidget(factsBox_);
    auto* printRow = new QHBoxLayout(print);
    printRow->setContentsMargins(0, 0, 0, 0);
    printRow->setSpacing(8);
    auto* fingerprint = new MiddleCut(entryText(entry.fingerprint), print);
    fingerprint->setObjectName(QStringLiteral("fingerprint"));
    QFont mono = Fonts::style(TextStyle::callout);
    mono.setFamily(QStringLiteral("monospace"));
    fingerprint->setFont(mono);
    fingerprint->setToolTip(entryText(kit::DataEntryFacts::fingerprintTooltip(entry.fingerprint)));
    // Its symbol alone, borderless; "Copy Fingerprint" is its name for assistive technologies.
    auto* copy = new QToolButton(print);
    copy->setObjectName(QStringLiteral("copy-fingerprint"));
    copy->setAutoRaise(true);
    copy->setIcon(Symbols::icon(QStringLiteral("doc.on.doc"), Palette::secondary(palette())));
    copy->setAccessibleName(QStringLiteral("Copy Fingerprint"));
    copy->setToolTip(QStringLiteral("Copy the fingerprint"));
    const QString text = entryText(entry.fingerprint);
    connect(copy, &QToolButton::clicked, copy, [text] {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(text);
    });
    printRow->addWidget(fingerprint);
    printRow->addWidget(copy);
    printRow->addStretch(1);
    addRow(QStringLiteral("Fingerprint"), print, {}, Qt::AlignVCenter);

    if (auto label = kit::DataEntryFacts::warningsLabel(entry.warnings)) {
        warnings_->setText(QStringLiteral("\u26A0 ") + entryText(*label));
        tintText(warnings_, &Palette::warningInk);
        warnings_->show();
    } else {
        warnings_->hide();
    }
    if (reload) quality_->load(library_.store(entry), entry.fingerprint);
    showQuality();
}

void DataEntryDetail::showQuality() {
    findings_->clear();
    const auto& q = quality_->quality();
    qualityCount_->setText(q ? entryText(kit::DataEntryFacts::findingsCount(*q)) : QString());
    checking_->hide();
    failureCallout_->hide();
    if (quality_->failure()) {
        if (auto* sentence = qobject_cast<QLabel*>(failureCallout_->content()))
            sentence->setText(entryText(*quality_->failure()));
        failureCallout_->show();
        qualityState_->hide();
        findings_->hide();
        return;
    }
    if (!q) {
        qualityState_->setText(QStringLiteral("Checking data quality\u2026"));
        qualityState_->show();
        checking_->show();
        findings_->hide();
        return;
    }
    if (q->total == 0) {
        qualityState_->setText(QStringLiteral("Nothing unusual in this data."));
        qualityState_->show();
        findings_->hide();
        return;
    }
    qualityState_->hide();
    const QLocale locale;
    QStringList tickers;
    for (const auto& group : kit::QualityGroups::of(*q)) {
        const auto info = kit::QualityFindingInfo::of(group.code);
        auto* title = new QTreeWidgetItem(findings_);
        title->setText(0, entryText(info.title));
        title->setData(0, FindingLines::codeRole, entryText(group.code));
        title->setData(0, FindingLines::meaningRole, entryText(info.meaning));
        title->setText(1, locale.toString(static_cast<qlonglong>(group.count)));
        title->setTextAlignment(1, Qt::AlignRight | Qt::AlignTop);
        title->setFont(1, Fonts::figures(FindingLines::titleFont(findings_->font())));
        // Read together by assistive technologies, as one line.
        title->setData(0, Qt::AccessibleTextRole,
                       QStringList{entryText(info.title), entryText(info.meaning), title->text(1)}
                           .join(QStringLiteral(", ")));
        for (const auto& f : group.findings) {
            auto* line = new QTreeWidgetItem(title);
            // The security by its ticker, its name in the tip, as the library names securities elsewhere.
            line->setText(0, entryText(kit::QualityFindingText::security(f)));
            tickers << line->text(0);
            line->setData(0, FindingLines::dayRole, f.date ? entryText(kit::DateText::day(*f.date)) : QString());
            line->setData(0, FindingLines::messageRole, entryText(kit::QualityFindingText::sentence(f)));
            line->setToolTip(0, entryText(kit::QualityFindingText::tip(f)));
            // Read as one line: the security, the day, the sentence.
            QStringList spoken{entryText(kit::QualityFindingText::named(f)), line->data(0, FindingLines::dayRole).toString(),
                               entryText(kit::QualityFindingText::sentence(f))};
            spoken.removeAll(QString());
            line->setData(0, Qt::AccessibleTextRole, spoken.join(QStringLiteral(", ")));
            line->setFirstColumnSpanned(true);
        }
        if (group.notListed() > 0) {
            auto* more = new QTreeWidgetItem(title);
            more->setFirstColumnSpanned(true);
            more->setText(0, locale.toString(static_cast<qlonglong>(group.notListed())) + QStringLiteral(" more not listed"));
        }
    }
    if (auto* lines = dynamic_cast<FindingLines*>(findings_->itemDelegate())) lines->fitSecurities(tickers);
    findings_->show();
    static_cast<FindingsList*>(findings_)->fit();
}

}  // namespace qm::app
