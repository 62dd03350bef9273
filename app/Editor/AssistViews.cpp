/*
 * Builds the editor's completion list, call tip and quick help as ordinary Qt widgets, each filled
 * once by its constructor from the values passed in. The views have no setters for their content,
 * so a new answer or selection takes a new view. Labels and script source become escaped or
 * coloured rich text on the way, while accessible names get plain text. Clicks leave through
 * callbacks copied into the rows and buttons; the data passed by reference is read only during
 * construction.
 */
#include "app/Editor/AssistViews.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainterPath>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/Design/ElidedLabel.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Editor/EditorStyle.h"
#include "app/Help/DocViews.h"
#include "kit/Design/TextMarks.h"
#include "kit/App/DocText.h"
#include "kit/Editor/AssistText.h"
#include "kit/Editor/FixIt.h"

namespace qm::app {

// Several kinds may share one badge: sector, industry and exchange all give L. The switch has no
// default, so a compiler that warns about unhandled enumerators will point at a kind added later;
// until it has a case, such a kind gets the k badge at the end.
KindBadge kindBadge(core::CompletionKind kind) {
    using K = core::CompletionKind;
    using S = kit::SyntaxKind;
    switch (kind) {
        case K::binding: return {QLatin1Char('b'), S::operator_};
        case K::param: return {QLatin1Char('p'), S::param};
        case K::statement:
        case K::word:
        case K::operator_: return {QLatin1Char('k'), S::keyword};
        case K::function: return {QLatin1Char('f'), S::function};
        case K::series: return {QLatin1Char('s'), S::series};
        case K::ticker: return {QLatin1Char('T'), S::string};
        case K::index: return {QLatin1Char('I'), S::string};
        case K::sector:
        case K::industry:
        case K::exchange: return {QLatin1Char('L'), S::string};
        case K::userSeries: return {QLatin1Char('D'), S::series};
    }
    return {QLatin1Char('k'), S::keyword};
}

namespace {

// A small square with the kind's letter. On a highlighted row the two colours trade places, a
// white square with a coloured letter, so the badge stands out from the accent fill behind it.
class Badge : public QWidget {
public:
    Badge(KindBadge b, bool highlighted, QWidget* parent) : QWidget(parent), badge_(b), highlighted_(highlighted) {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = EditorStyle::badgeColor(badge_.color);
        p.setPen(Qt::NoPen);
        p.setBrush(highlighted_ ? QColor(Qt::white) : c);
        p.drawRoundedRect(rect(), 4, 4);
        QFont f = font();
        // A pixel size, not a point size, keeps the letter in proportion to the fixed 16-by-16
        // square whatever font the badge inherits.
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(highlighted_ ? c : QColor(Qt::white));
        p.drawText(rect(), Qt::AlignCenter, QString(badge_.letter));
    }

private:
    KindBadge badge_;
    bool highlighted_;
};

// One row of the completion list, running its callback on the mouse press, with whichever button,
// without waiting for the release. The list's height is computed from the row height of 22 set
// here, so the two must change together.
class ClickRow : public QWidget {
public:
    ClickRow(std::function<void()> click, bool highlighted, QWidget* parent)
        : QWidget(parent), click_(std::move(click)), highlighted_(highlighted) {
        setFixedHeight(22);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        if (click_) click_();
    }
    void paintEvent(QPaintEvent*) override {
        if (!highlighted_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::accent(palette()));
        // The fill is inset 4 points at each side, which leaves it 4 points beyond the row's
        // content with its margin of 8.
        p.drawRoundedRect(rect().adjusted(4, 0, -4, 0), 4, 4);
    }

private:
    std::function<void()> click_;
    bool highlighted_;
};

}  // namespace

// The numbers in items index list.completion.items without a check, so the caller must keep them
// in range. The row whose index equals list.selected is highlighted. A selection that is not among
// items highlights no row, yet its doc is still shown below when the index is valid.
CompletionListView::CompletionListView(const kit::ShownList& list, const std::vector<int64_t>& items,
                                       std::function<void(int64_t)> choose, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(QStringLiteral("Completions"));
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Eight rows fit in the fixed height set below, so the scroll bar is allowed only from the
    // ninth.
    scroll->setVerticalScrollBarPolicy(items.size() < 9 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    const QString prefix = QString::fromStdString(list.completion.prefix);
    QFont mono = EditorStyle::font();
    QWidget* highlightedRow = nullptr;
    for (int64_t i : items) {
        const core::CompletionItem& item = list.completion.items[size_t(i)];
        const bool highlighted = i == list.selected;
        // The callback gets the item's index in the answer, not its place on screen: with items 4
        // and 7, the second row reports 7.
        auto* row = new ClickRow([choose, i] { choose(i); }, highlighted, body);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 0, 8, 0);
        h->setSpacing(8);
        h->addWidget(new Badge(kindBadge(item.kind), highlighted, row));
        const QString label = QString::fromStdString(item.label);
        // The bold length counts characters of the plain label. The label is therefore cut first
        // and each part escaped afterwards, since escaping makes some characters longer.
        const qsizetype bold = kit::AssistText::boldPrefixLength(label, prefix);
        const QString ink = highlighted ? QStringLiteral("#ffffff") : palette().color(QPalette::Text).name();
        auto* labelView = new QLabel(QStringLiteral("<span style=\"color:%1\"><b>%2</b>%3</span>")
                                         .arg(ink, label.left(bold).toHtmlEscaped(), label.mid(bold).toHtmlEscaped()),
                                     row);
        labelView->setFont(mono);
        // The label keeps its room; the detail gives up width first, cut at its end.
        labelView->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        h->addWidget(labelView);
        h->addStretch(1);
        auto* detail = new ElidedLabel(QString::fromStdString(item.detail), row);
        detail->setFont(item.kind == core::CompletionKind::function ? mono : Fonts::style(TextStyle::callout));
        QPalette detailInk = detail->palette();
        detailInk.setColor(QPalette::WindowText, highlighted ? QColor(Qt::white) : Palette::secondary(palette()));
        detail->setPalette(detailInk);
        detail->setRoom(220);
        h->addWidget(detail);
        row->setAccessibleName(kit::AssistText::spoken(item));
        rows->addWidget(row);
        // rows_ and labels_ grow together, so one row number serves both. The plain label is kept
        // because the QLabel holds markup.
        rows_.push_back(row);
        labels_.push_back(label);
        if (highlighted) highlightedRow = row;
    }
    scroll->setWidget(body);
    // Each row is 22 high and the body's margins add 4 above and 4 below: 3 items make 74, and 8
    // or more stop at 184, with the rest reached by scrolling.
    scroll->setFixedHeight(int(std::min<size_t>(items.size(), 8)) * 22 + 8);
    column->addWidget(scroll);
    if (highlightedRow) scroll->ensureWidgetVisible(highlightedRow, 0, 0);
    // The selection may be negative or past the end, so both bounds are tested before it is used
    // as an index. An item without a doc gets neither the line nor the label.
    if (list.selected >= 0 && list.selected < int64_t(list.completion.items.size()) &&
        !list.completion.items[size_t(list.selected)].doc.empty()) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFixedHeight(1);
        line->setForegroundRole(QPalette::Mid);
        column->addWidget(line);
        auto* doc = new QLabel(this);
        doc->setTextFormat(Qt::MarkdownText);
        doc->setText(QString::fromStdString(list.completion.items[size_t(list.selected)].doc));
        doc->setWordWrap(true);
        doc->setFont(Fonts::style(TextStyle::callout));
        doc->setForegroundRole(QPalette::PlaceholderText);
        doc->setContentsMargins(8, 6, 8, 6);
        // At most two lines, at the height the text needs at the list's width.
        doc->setFixedWidth(440);
        // The 12 is the label's margins of 6 above and below. With a line spacing of 16 the limit
        // is 44, and a shorter doc keeps its own height. Both figures depend on the font and
        // margins, so those must be set first.
        doc->setFixedHeight(std::min(doc->heightForWidth(440), doc->fontMetrics().lineSpacing() * 2 + 12));
        column->addWidget(doc);
    }
}

// A row outside the list throws, by way of at().
QString CompletionListView::rowLabel(int row) const { return labels_.at(size_t(row)); }

CallTipView::CallTipView(const core::CallTip& tip, QWidget* parent) : QWidget(parent) {
    const kit::AssistText::CallTipLines lines = kit::AssistText::callTip(tip);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 5, 8, 5);
    column->setSpacing(2);
    QString usage = lines.usage.toHtmlEscaped();
    // The bold range counts characters of the plain usage line, so the line is cut in three and
    // each piece is escaped on its own. For sma(close, 20), a range at 4 of length 5 sets close in
    // bold between sma( and the rest.
    if (lines.bold) {
        const QString u = lines.usage;
        // The active argument in bold, in the keyword colour.
        usage = u.left(lines.bold->location).toHtmlEscaped() +
                QStringLiteral("<b style=\"color:%1\">").arg(EditorStyle::color(kit::SyntaxKind::keyword, palette()).name()) +
                u.mid(lines.bold->location, lines.bold->length).toHtmlEscaped() + QStringLiteral("</b>") +
                u.mid(lines.bold->end()).toHtmlEscaped();
    }
    usageHtml_ = usage;
    auto* usageLabel = new QLabel(usage, this);
    QFont mono = EditorStyle::font();  // monospaced, at the callout size
    mono.setPointSizeF(Fonts::style(TextStyle::callout).pointSizeF());
    usageLabel->setFont(mono);
    column->addWidget(usageLabel);
    if (!lines.argument.isEmpty()) {
        auto* argument = new QLabel(lines.argument, this);
        argument->setFont(Fonts::style(TextStyle::callout));
        argument->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(argument);
    }
    // A screen reader gets plain text: the usage line, then the argument's line after a comma when
    // there is one.
    setAccessibleName(lines.argument.isEmpty() ? lines.usage : lines.usage + QStringLiteral(", ") + lines.argument);
}

namespace {

// A piece of script source as rich text, each token in its editor colour, white space kept.
QString sourceHtml(const QString& source, const QPalette& palette) {
    // pre-wrap keeps the runs of spaces and the line breaks that HTML would collapse, while still
    // letting long lines wrap.
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + CodeBlockView::colouredSpans(source, palette) +
           QStringLiteral("</span>");
}

// A word-wrapped rich-text label. The format is set rather than left for Qt to guess, so a passage
// without a single tag still has its entities decoded. Callers must therefore pass markup or
// escaped text, never raw text.
QLabel* wrapping(const QString& richText, const QFont& font, QWidget* parent) {
    auto* l = new QLabel(richText, parent);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setFont(font);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// Dims a label by changing the text colour in its own palette, and returns the same label so the
// call can wrap its creation.
QLabel* secondary(QLabel* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    label->setPalette(p);
    return label;
}

// A flat button that looks like a link. It refuses keyboard focus, so clicking it leaves the focus
// where it was. The accent colour is written into the style sheet as a fixed value taken from the
// palette passed in.
QPushButton* linkButton(const QString& title, const QPalette& pal, QWidget* parent) {
    auto* b = new QPushButton(title, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; color: %1; }")
                         .arg(Palette::accent(pal).name()));
    return b;
}

// The example of a help entry: script source on a tinted, rounded box across the panel.
class ExampleBox : public QWidget {
public:
    ExampleBox(const QString& source, QWidget* parent) : QWidget(parent) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(8, 4, 8, 4);
        QFont f = EditorStyle::font();
        f.setPointSizeF(Fonts::style(TextStyle::callout).pointSizeF());
        auto* label = wrapping(sourceHtml(source, palette()), f, this);
        // The label's text is coloured markup, so the plain source is given as the name to read
        // out.
        label->setAccessibleName(source);
        l->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(box, Palette::withAlpha(Palette::quaternary(palette()), 0.5));
    }
};

}  // namespace

// Stacks the problems found at the word and then the help entry. Without an entry the constructor
// returns after the problems, so everything below that point may rely on help being set. The
// callbacks openHelp and canFix may be empty, and then the link or the Fix buttons are left out.
QuickHelpView::QuickHelpView(const kit::QuickHelpController::Shown& shown, std::function<void()> openHelp,
                             std::function<bool(const core::Diagnostic&)> canFix,
                             std::function<void(const core::Diagnostic&)> fix, QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(380);
    setAccessibleName(QStringLiteral("Quick Help"));
    const QFont callout = Fonts::style(TextStyle::callout);
    setFont(callout);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    const QPalette& pal = palette();

    // The problems of the last check at the word, each with its Fix when it is a did-you-mean.
    for (const auto& d : shown.problems) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("problem"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        const bool error = d.severity == core::Severity::error;
        auto* icon = new QLabel(row);
        icon->setPixmap(Symbols::pixmap(error ? QStringLiteral("xmark.octagon.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                                        error ? Palette::loss(pal) : Palette::warning(pal), 14, devicePixelRatioF()));
        icon->setAccessibleName(error ? QStringLiteral("Error") : QStringLiteral("Warning"));
        const QString text = QString::fromStdString(d.message);
        auto* message = new QLabel(kit::TextMarks::quoted(text), row);
        message->setWordWrap(true);
        message->setFont(callout);
        h->addWidget(icon, 0, Qt::AlignTop);
        h->addWidget(message, 1, Qt::AlignTop);
        // Read from the raw message, not from the text with its quotation marks changed for
        // display.
        const auto suggestion = kit::FixIt::suggestion(text);
        // A Fix button needs a suggestion in the message, a canFix callback, and that callback's
        // consent for this very diagnostic.
        if (suggestion && canFix && canFix(d)) {
            h->addStretch();
            auto* button = linkButton(QStringLiteral("Fix"), pal, row);
            button->setToolTip(QStringLiteral("Change \u201c%1\u201d to \u201c%2\u201d").arg(suggestion->word, suggestion->replacement));
            // The callback and the diagnostic are captured by value, because a click may come
            // after the constructor's references have gone.
            connect(button, &QPushButton::clicked, this, [fix, d] { fix(d); });
            h->addWidget(button, 0, Qt::AlignTop);
        }
        column->addWidget(row);
    }

    const auto& help = shown.info.help;
    if (!help) return;
    // The line only parts the two sections; with no problems above, the title comes first.
    if (!shown.problems.empty()) {
        auto* divider = new QFrame(this);
        divider->setObjectName(QStringLiteral("divider"));
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        column->addWidget(divider);
    }
    QFont title = EditorStyle::font();
    title.setWeight(QFont::DemiBold);
    auto* titleLabel = wrapping(sourceHtml(QString::fromStdString(help->title), pal), title, this);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setAccessibleName(QString::fromStdString(help->title));
    column->addWidget(titleLabel);
    if (!help->summary.empty())
        column->addWidget(wrapping(DocLabel::richText(QString::fromStdString(help->summary)), callout, this));
    // An entry without facts still gets a grid when there is a last run to show in it.
    if (!help->facts.empty() || shown.lastRun) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(4);
        int r = 0;
        // Adds one label and value pair at row r and moves r on. The grid and r are captured by
        // reference, which works because the lambda is called only within this constructor. Facts
        // come first, so the last run lands in the bottom row.
        auto addRow = [&](const QString& labelText, QLabel* value) {
            auto* label = secondary(new QLabel(labelText, this));
            label->setFont(callout);
            grid->addWidget(label, r, 0, Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(value, r, 1, Qt::AlignLeft | Qt::AlignTop);
            ++r;
        };
        for (const auto& f : help->facts)
            addRow(QString::fromStdString(f.label), wrapping(DocLabel::richText(QString::fromStdString(f.value)), callout, this));
        if (shown.lastRun) {
            auto* value = new QLabel(*shown.lastRun, this);
            value->setObjectName(QStringLiteral("lastRun"));
            value->setWordWrap(true);
            value->setFont(callout);
            addRow(QStringLiteral("Last run"), value);
        }
        // The value column takes the spare width, so long values wrap there and the labels keep
        // their natural width.
        grid->setColumnStretch(1, 1);
        column->addLayout(grid);
    }
    for (const auto& row : help->rows) {
        // A form and its explanation get a layout of their own with a spacing of 2, against 8
        // between the column's entries, so each pair reads as one.
        auto* form = new QVBoxLayout;
        form->setSpacing(2);
        form->addWidget(wrapping(DocLabel::richText(QString::fromStdString(row.form)), callout, this));
        form->addWidget(secondary(wrapping(DocLabel::richText(QString::fromStdString(row.what)), callout, this)));
        column->addLayout(form);
    }
    if (help->example) column->addWidget(new ExampleBox(QString::fromStdString(*help->example), this));
    // The link needs both a callback to run and an anchor in the entry.
    if (openHelp && help->anchor) {
        auto* link = linkButton(QStringLiteral("Open in Help"), pal, this);
        connect(link, &QPushButton::clicked, this, [openHelp] { openHelp(); });
        column->addWidget(link, 0, Qt::AlignLeft);
    }
}

}  // namespace qm::app
