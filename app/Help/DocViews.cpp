#include "app/Help/DocViews.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>
#include <QHash>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SidewaysScroll.h"
#include "app/Editor/EditorStyle.h"
#include "kit/App/DocText.h"

namespace qm::app {

namespace {

QFont docCodeFont() {
    QFont f = EditorStyle::font();
    f.setPointSizeF(Fonts::style(TextStyle::callout).pointSizeF());
    return f;
}

QString docColorName(const QColor& c) { return c.name(QColor::HexRgb); }

// The line under a table's header: one pixel in the divider colour of the palette it is drawn in.
class DocRule : public QWidget {
public:
    explicit DocRule(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("docRule"));
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::separator(palette())); }
};

}  // namespace

// ---- DocLabel ----

QString DocLabel::richText(const QString& markdown) {
    return kit::DocText::html(kit::DocText::inlineRuns(markdown), docCodeFont().family());
}

void DocLabel::showSentence(QLabel& label, const QString& sentence) {
    const auto runs = kit::DocText::codeSpans(sentence);
    const bool code = std::any_of(runs.begin(), runs.end(), [](const kit::DocRun& r) { return r.code; });
    label.setTextFormat(code ? Qt::RichText : Qt::PlainText);
    label.setText(code ? kit::DocText::html(runs, docCodeFont().family()) : sentence);
    label.setAccessibleName(kit::DocText::plainText(runs));
}

DocLabel::DocLabel(const QString& markdown, QWidget* parent) : QLabel(parent) {
    const auto runs = kit::DocText::inlineRuns(markdown);
    const bool plain = runs.size() <= 1 && (runs.empty() || runs.front() == kit::DocRun{runs.front().text});
    if (plain) {
        setTextFormat(Qt::PlainText);  // cheaper to lay out, and white space is kept as it is
        setText(kit::DocText::plainText(runs));
    } else {
        setTextFormat(Qt::RichText);
        setText(kit::DocText::html(runs, docCodeFont().family()));
    }
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setOpenExternalLinks(false);
    setAccessibleName(kit::DocText::plainText(runs));
}

DocLabel::DocLabel(const QString& text, Qt::TextFormat format, QWidget* parent) : QLabel(parent) {
    setTextFormat(format);
    setText(text);
}

// Code's lines, each laid out by itself when first needed, placed and measured as the label's
// document would place them.
struct DocLabel::CodeLines {
    QString source;
    std::vector<std::pair<qsizetype, qsizetype>> lines;  // each line's start and length
    std::vector<int> kinds;                              // each character's token kind, -1 none; empty when plain
    std::vector<QColor> colours;                         // a token kind's colour
    bool rich = false;
    // Where the label's document puts lines in a font: the font its text takes, the first line's
    // top, the distance from a line to the next, what the document's height has over its lines'
    // and its width over its widest line's.
    struct Metrics {
        QFont font;
        qreal top = 0, pitch = 0, extraHeight = 0, extraWidth = 0;
    };
    QFont laidOutIn;  // the label's font the lines are laid out for
    Metrics metrics;
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    // Each line's glyphs by colour (an index into `colours`, -1 the text's own), made when the
    // line is first drawn.
    std::vector<std::vector<std::pair<int, QGlyphRun>>> coloured;
    qreal widest = -1;

    // Sets the lines up for the label's font (anew when it changed).
    void fontIs(const QFont& font) {
        if (!layouts.empty() && font == laidOutIn && font.resolveMask() == laidOutIn.resolveMask()) return;
        laidOutIn = font;
        metrics = metricsFor(font, rich);
        layouts.clear();
        layouts.resize(lines.size());
        coloured.clear();
        coloured.resize(lines.size());
        widest = -1;
    }
    QTextLayout& line(size_t i) {
        std::unique_ptr<QTextLayout>& l = layouts[i];
        if (!l) {
            l = std::make_unique<QTextLayout>(source.mid(lines[i].first, lines[i].second), metrics.font);
            l->setCacheEnabled(true);
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            l->setTextOption(option);
            l->beginLayout();
            QTextLine laid = l->createLine();
            if (laid.isValid()) {
                laid.setLineWidth(1e6);
                laid.setPosition(QPointF(0, 0));
            }
            l->endLayout();
        }
        return *l;
    }
    const std::vector<std::pair<int, QGlyphRun>>& colouredLine(size_t i) {
        auto& runs = coloured[i];
        if (runs.empty() && lines[i].second > 0) {
            // The line is laid out once as a whole; each run of one kind takes its glyphs from it.
            QTextLayout& laid = line(i);
            const qsizetype start = lines[i].first, length = lines[i].second;
            for (qsizetype from = 0; from < length;) {
                const int kind = kinds[size_t(start + from)];
                qsizetype to = from + 1;
                while (to < length && kinds[size_t(start + to)] == kind) ++to;
                const int colour = kind < 0 || size_t(kind) >= colours.size() ? -1 : kind;
                for (QGlyphRun& run : laid.glyphRuns(int(from), int(to - from))) runs.emplace_back(colour, std::move(run));
                from = to;
            }
        }
        return runs;
    }
    QSize size() {
        if (widest < 0) {
            widest = 0;
            for (size_t i = 0; i < lines.size(); ++i) widest = std::max(widest, line(i).lineCount() ? line(i).lineAt(0).naturalTextWidth() : 0.0);
        }
        const qreal height = metrics.extraHeight + metrics.pitch * qreal(lines.size());
        return QSize(int(std::ceil(widest + metrics.extraWidth)), int(std::ceil(height)));
    }

    static Metrics metricsFor(const QFont& font, bool rich) {
        static QHash<QString, Metrics> known;
        const QString key = font.key() + (rich ? u'r' : u'p');
        if (auto it = known.constFind(key); it != known.constEnd()) return *it;
        // One line and two, laid out as the label lays its text out.
        auto laidOut = [&](const QString& text) {
            auto doc = std::make_unique<QTextDocument>();
            doc->setUndoRedoEnabled(false);
            doc->setDocumentMargin(0);
            doc->setDefaultFont(font);
            QTextOption option = doc->defaultTextOption();
            option.setWrapMode(QTextOption::WordWrap);
            doc->setDefaultTextOption(option);
            if (rich) doc->setHtml(CodeBlockView::highlightedHtml(text, QPalette()));
            else doc->setPlainText(text);
            doc->setTextWidth(-1);
            return doc;
        };
        const auto one = laidOut(QStringLiteral("x")), two = laidOut(QStringLiteral("x\nx"));
        std::vector<qreal> tops;
        for (QTextBlock b = two->firstBlock(); b.isValid(); b = b.next()) {
            const QRectF box = two->documentLayout()->blockBoundingRect(b);
            for (int i = 0; b.layout() && i < b.layout()->lineCount(); ++i) tops.push_back(box.top() + b.layout()->lineAt(i).y());
        }
        Metrics m;
        const QTextBlock first = one->firstBlock();
        m.font = first.begin() != first.end() ? first.begin().fragment().charFormat().font().resolve(one->defaultFont()) : font;
        if (tops.size() >= 2) {
            m.top = tops[0];
            m.pitch = tops[1] - tops[0];
        }
        m.extraHeight = one->size().height() - m.pitch;
        QTextLayout x(QStringLiteral("x"), m.font);
        x.beginLayout();
        QTextLine line = x.createLine();
        line.setLineWidth(1e6);
        x.endLayout();
        m.extraWidth = one->size().width() - line.naturalTextWidth();
        if (known.size() > 64) known.clear();
        known.insert(key, m);
        return m;
    }
};

namespace {

// Each character's token kind in strategy source, -1 where no token covers it (a character takes
// the kind of the last token covering it).
std::vector<int> tokenKinds(const QString& source) {
    std::vector<int> kinds(size_t(source.size()), -1);
    for (const auto& token : kit::DocText::highlighted(source))
        for (qsizetype i = std::max<qsizetype>(0, token.range.location); i < std::min(token.range.end(), source.size()); ++i)
            kinds[size_t(i)] = int(token.kind);
    return kinds;
}

// The source as escaped html, each run of one kind in its colour.
QString spansOf(const QString& source, const std::vector<int>& kinds, const QPalette& palette) {
    QString out;
    for (qsizetype start = 0; start < source.size();) {
        qsizetype end = start + 1;
        while (end < source.size() && kinds[size_t(end)] == kinds[size_t(start)]) ++end;
        const QString piece = source.mid(start, end - start).toHtmlEscaped();
        if (kinds[size_t(start)] < 0) out += piece;
        else
            out += QStringLiteral("<span style=\"color:%1\">%2</span>")
                       .arg(docColorName(EditorStyle::color(kit::SyntaxKind(kinds[size_t(start)]), palette)), piece);
        start = end;
    }
    return out;
}

}  // namespace

DocLabel* DocLabel::code(const QString& source, bool highlighted, const QPalette& palette) {
    auto lines = std::make_shared<CodeLines>();
    lines->source = source;
    lines->rich = highlighted;
    DocLabel* label = nullptr;
    if (highlighted) {
        lines->kinds = tokenKinds(source);
        int most = -1;
        for (int k : lines->kinds) most = std::max(most, k);
        // The colours as rich text gives them: by name, without their opacity.
        for (int k = 0; k <= most; ++k)
            lines->colours.push_back(QColor(docColorName(EditorStyle::color(kit::SyntaxKind(k), palette))));
        label = new DocLabel(QStringLiteral("<pre style=\"margin:0\">") + spansOf(source, lines->kinds, palette) + QStringLiteral("</pre>"),
                             Qt::RichText);
    } else {
        label = new DocLabel(source, Qt::PlainText);
    }
    // Text the lines would not place as the document does (line breaks of other kinds, a last
    // line break that rich text drops) is left to the document.
    const bool lineBreaksOnly = !source.contains(u'\r') && !source.contains(QChar::LineSeparator) &&
                                !source.contains(QChar::ParagraphSeparator) && !source.endsWith(u'\n') && !source.isEmpty();
    if (lineBreaksOnly) {
        for (qsizetype start = 0;;) {
            const qsizetype end = source.indexOf(u'\n', start);
            lines->lines.emplace_back(start, (end < 0 ? source.size() : end) - start);
            if (end < 0) break;
            start = end + 1;
        }
        label->code_ = std::move(lines);
    }
    return label;
}

bool DocLabel::drawsCode() const { return code_ && !wordWrap(); }

void DocLabel::paintCode(QPainter& painter, const QRect& room, const QRect& region, const QPalette& palette) {
    CodeLines& code = *code_;
    code.fontIs(font());
    const qreal height = code.metrics.extraHeight + code.metrics.pitch * qreal(code.lines.size());
    // Placed as QLabel places it: at the left, centred in the height when it has more than it needs.
    qreal top = room.top();
    if (alignment() & Qt::AlignVCenter) top += std::max((room.height() - height) / 2, 0.0);
    else if (alignment() & Qt::AlignBottom) top += std::max(room.height() - height, 0.0);
    const QRect placed = QRectF(room.left(), top, room.width(), room.height()).toAlignedRect();
    const QRectF clip = QRectF(region.translated(-placed.topLeft()));
    painter.translate(placed.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), placed.size()));
    const QColor text = palette.color(QPalette::Text);
    const qreal pitch = std::max(code.metrics.pitch, 1.0);
    struct Lot {
        int colour;
        QRawFont font;
        QGlyphRun::GlyphRunFlags flags;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<Lot> lots;
    // Only the lines in the region being painted.
    const qsizetype first = std::max<qsizetype>(0, qsizetype(std::floor((clip.top() - code.metrics.top) / pitch)) - 1);
    for (size_t i = size_t(first); i < code.lines.size(); ++i) {
        const qreal y = code.metrics.top + pitch * qreal(i);
        if (y > clip.bottom()) break;
        if (y + pitch < clip.top()) continue;
        if (code.kinds.empty()) {
            painter.setPen(text);
            code.line(i).draw(&painter, QPointF(0, y));
            continue;
        }
        // The glyphs of the lines in view gathered by colour and font, each lot drawn at once.
        for (const auto& coloured : code.colouredLine(i)) {
            const auto& colour = coloured.first;
            const auto& run = coloured.second;
            auto lot = std::find_if(lots.begin(), lots.end(), [&](const Lot& l) {
                return l.colour == colour && l.flags == run.flags() && l.font == run.rawFont();
            });
            if (lot == lots.end()) lot = lots.insert(lots.end(), Lot{colour, run.rawFont(), run.flags(), {}, {}});
            lot->glyphs.append(run.glyphIndexes());
            for (const QPointF& at : run.positions()) lot->positions.append(at + QPointF(0, y));
        }
    }
    for (const Lot& lot : lots) {
        QGlyphRun run;
        run.setRawFont(lot.font);
        run.setFlags(lot.flags);
        run.setGlyphIndexes(lot.glyphs);
        run.setPositions(lot.positions);
        painter.setPen(lot.colour < 0 ? text : code.colours[size_t(lot.colour)]);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
}

void DocLabel::checkMeasured() const {
    ensurePolished();  // polishing may give the label another font
    Measured now{text(), font(), style(), contentsMargins(), wordWrap(), minimumWidth(), maximumWidth()};
    if (now == measured_) return;
    const bool sameText = now.text == measured_.text && now.font == measured_.font;
    measured_ = std::move(now);
    if (!sameText) {
        layout_.reset();
        longestWord_ = -1;
    }
    sizes_.fill(KnownSize{});
}

QTextDocument& DocLabel::textLayout() const {
    checkMeasured();
    if (!layout_) {
        // The text as the label shows it, in its font, with no margin of its own.
        layout_ = std::make_unique<QTextDocument>();
        layout_->setUndoRedoEnabled(false);
        layout_->setDocumentMargin(0);
        layout_->setDefaultFont(font());
        QTextOption option = layout_->defaultTextOption();
        option.setWrapMode(QTextOption::WordWrap);
        layout_->setDefaultTextOption(option);
        if (textFormat() == Qt::RichText) layout_->setHtml(text());
        else layout_->setPlainText(text());
        keepShaped(*layout_);
    }
    return *layout_;
}

QSize DocLabel::textSize(int width) const {
    checkMeasured();
    width = std::max(width, -1);
    for (const auto& known : sizes_)
        if (known.width == width) return known.size;
    if (drawsCode()) {
        code_->fontIs(font());
        return code_->size();
    }
    QTextDocument& layout = textLayout();
    layout.setTextWidth(width);
    const QSizeF laidOut = layout.size();
    const QSize size(int(std::ceil(laidOut.width())), int(std::ceil(laidOut.height())));
    sizes_[nextSize_] = KnownSize{width, size};
    nextSize_ = (nextSize_ + 1) % sizes_.size();
    return size;
}

int DocLabel::heightForWidth(int width) const {
    checkMeasured();
    const QMargins m = contentsMargins();
    const int text = wordWrap() ? std::max(width - m.left() - m.right(), 0) : -1;
    return std::max(textSize(text).height() + m.top() + m.bottom(), minimumHeight());
}

QSize DocLabel::sizeHint() const {
    checkMeasured();
    const QMargins m = contentsMargins();
    const QSize margins(m.left() + m.right(), m.top() + m.bottom());
    if (!wordWrap()) return (textSize(-1) + margins).expandedTo(minimumSize());
    // A wrapping label's height comes from its height for the width it is given; what it would
    // like is its own width when it has one, else about 80 characters. Until a layout gives it a
    // width its height is only reckoned from its length, so that no text is laid out at a width
    // it will not have.
    // A label given a range of widths of its own (a table's wrapping column) wants the widest.
    const bool ownWidth = minimumWidth() > 0 && maximumWidth() < QWIDGETSIZE_MAX;
    if (ownWidth || testAttribute(Qt::WA_Resized)) {
        const int width = ownWidth ? maximumWidth() : this->width();
        return QSize(width, heightForWidth(width)).expandedTo(minimumSize());
    }
    const int width = std::min(fontMetrics().averageCharWidth() * 80, maximumWidth());
    const QFontMetrics metrics = fontMetrics();
    const qsizetype letters = measured_.text.size();  // markup counted too: only a first guess
    const int lines = int(std::max<qsizetype>(1, (letters * metrics.averageCharWidth()) / std::max(width - margins.width(), 1) + 1));
    return QSize(width, lines * metrics.lineSpacing() + margins.height()).expandedTo(minimumSize());
}

QSize DocLabel::minimumSizeHint() const {
    checkMeasured();
    if (!wordWrap()) return sizeHint();
    if (longestWord_ < 0) {
        // As narrow as the longest word (by its letters), at least one line high: the words are
        // those of the text as it is read.
        const QString plain = textFormat() == Qt::RichText && !accessibleName().isEmpty() ? accessibleName() : text();
        qsizetype bestStart = 0, bestLength = 0;
        for (qsizetype i = 0; i < plain.size();) {
            while (i < plain.size() && plain[i].isSpace()) ++i;
            const qsizetype start = i;
            while (i < plain.size() && !plain[i].isSpace()) ++i;
            if (i - start > bestLength) {
                bestStart = start;
                bestLength = i - start;
            }
        }
        longestWord_ = fontMetrics().horizontalAdvance(plain.mid(bestStart, bestLength));
    }
    const QMargins m = contentsMargins();
    return QSize(longestWord_ + m.left() + m.right(), fontMetrics().lineSpacing() + m.top() + m.bottom())
        .expandedTo(minimumSize());
}

bool DocLabel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::FocusIn:
    case QEvent::ContextMenu:
        // QLabel lays its own copy of the text out to answer these, and may select from it.
        handedOver_ = true;
        break;
    default: break;
    }
    return QLabel::event(event);
}

bool DocLabel::drawnByLabel() const {
    // Only text QLabel would draw as a document, placed as a plain left-aligned label places it,
    // is drawn here; anything else (plain text that cannot be selected, a frame, an indent or
    // margin of QLabel's own, another alignment, a style sheet) is left to QLabel.
    const bool document = textFormat() == Qt::RichText ||
                          (textFormat() == Qt::PlainText && (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)));
    return !document || handedOver_ || hasFocus() || hasSelectedText() || frameWidth() != 0 || margin() != 0 || indent() > 0 ||
           (alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute) != Qt::AlignLeft || layoutDirection() != Qt::LeftToRight ||
           text().isRightToLeft() || testAttribute(Qt::WA_StyleSheet) ||
           // QLabel sets tabs on one line at other stops than it measured them at.
           (!wordWrap() && text().contains(u'\t'));
}

void DocLabel::paintEvent(QPaintEvent* event) {
    if (drawnByLabel()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect room = contentsRect();
    if (drawsCode()) {
        QStyleOption option;
        option.initFrom(this);
        QPalette palette = option.palette;
        if (foregroundRole() != QPalette::Text && isEnabled()) palette.setColor(QPalette::Text, palette.color(foregroundRole()));
        QPainter painter(this);
        paintCode(painter, room, event->rect() & QRect(QPoint(0, 0), size()), palette);
        return;
    }
    QTextDocument& layout = textLayout();
    // Laid out at the width it is drawn at, most often the width it was last measured at; a label
    // on one line keeps its one-line layout.
    const qreal width = wordWrap() ? qreal(room.width()) : -1.0;
    if (layout.textWidth() != width) layout.setTextWidth(width);
    // Placed as QLabel places it: at the left, centred in the height when it has more than it needs.
    qreal top = room.top();
    if (alignment() & Qt::AlignVCenter) top += std::max((room.height() - layout.size().height()) / 2, 0.0);
    else if (alignment() & Qt::AlignBottom) top += std::max(room.height() - layout.size().height(), 0.0);
    const QRect placed = QRectF(room.left(), top, room.width(), room.height()).toAlignedRect();
    QStyleOption option;
    option.initFrom(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    // Only the lines in the region being painted are drawn: a long text or code block partly in
    // view, or a page scrolled by a screenful, would otherwise draw every line again.
    const QRect region = event->rect() & QRect(QPoint(0, 0), size());
    context.clip = QRectF(region.translated(-placed.topLeft()));
    QPainter painter(this);
    painter.translate(placed.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), placed.size()));
    layout.documentLayout()->draw(&painter, context);
}

// ---- CodeBlockView ----

QString CodeBlockView::colouredSpans(const QString& source, const QPalette& palette) {
    return spansOf(source, tokenKinds(source), palette);
}

QString CodeBlockView::highlightedHtml(const QString& source, const QPalette& palette) {
    return QStringLiteral("<pre style=\"margin:0\">") + colouredSpans(source, palette) + QStringLiteral("</pre>");
}

CodeBlockView::CodeBlockView(const QString& text, bool highlighted, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("codeBlock"));
    // The code measured as a reference text is, laid out once rather than at every size asked.
    label_ = DocLabel::code(text, highlighted, palette());
    label_->setFont(docCodeFont());
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setContentsMargins(12, 12, 12, 12);
    label_->setAccessibleName(text);
    auto* scroll = new SidewaysScroll(label_, true, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CodeBlockView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(box, Palette::withAlpha(Palette::quaternary(palette()), 0.5));
}

// ---- DocPageScroll ----

DocPageScroll::DocPageScroll(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
}

void DocPageScroll::focusChanged(QWidget* now) {
    if (focused_ == now) return;
    if (focused_) focused_->removeEventFilter(this);
    focused_ = nullptr;
    // Only text and the boxes that scroll code and tables sideways: a button keeps its Space and
    // a field its keys.
    if (now && now != this && isAncestorOf(now) && (qobject_cast<QLabel*>(now) || qobject_cast<QScrollArea*>(now))) {
        focused_ = now;
        now->installEventFilter(this);
    }
}

bool DocPageScroll::scrollKey(QWidget* focused, const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    QScrollBar* bar = verticalScrollBar();
    switch (key.key()) {
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (mods != Qt::NoModifier) return false;
        bar->triggerAction(key.key() == Qt::Key_PageDown ? QAbstractSlider::SliderPageStepAdd
                                                          : QAbstractSlider::SliderPageStepSub);
        return true;
    case Qt::Key_Space: {
        if (mods != Qt::NoModifier && mods != Qt::ShiftModifier) return false;
        // A link reached with Tab is followed with Space, as in any page.
        if (auto* label = qobject_cast<QLabel*>(focused);
            label && label->hasSelectedText() && (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard) &&
            label->textFormat() != Qt::PlainText && label->text().contains(QLatin1String("<a ")))
            return false;
        bar->triggerAction(mods == Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                     : QAbstractSlider::SliderPageStepAdd);
        return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
        if (mods != Qt::NoModifier && mods != Qt::ControlModifier) return false;
        bar->triggerAction(key.key() == Qt::Key_Home ? QAbstractSlider::SliderToMinimum : QAbstractSlider::SliderToMaximum);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (mods != Qt::NoModifier) return false;
        bar->triggerAction(key.key() == Qt::Key_Down ? QAbstractSlider::SliderSingleStepAdd
                                                     : QAbstractSlider::SliderSingleStepSub);
        return true;
    default: return false;
    }
}

void DocPageScroll::keyPressEvent(QKeyEvent* event) {
    if (scrollKey(this, *event)) event->accept();
    else QScrollArea::keyPressEvent(event);
}

void DocPageScroll::setContent(QWidget* content) {
    delete waiting_;
    dropShown();
    content->setParent(viewport());
    content->resize(fitted(content));  // else the scroll area sizes it by its size hint first
    setWidget(content);
    content->installEventFilter(this);
    fit();
}

void DocPageScroll::setContentSoon(QWidget* content, std::function<void()> shown) {
    delete waiting_;
    // A child of the view, hidden until its turn, so it goes with the view.
    content->setParent(viewport());
    content->hide();
    waiting_ = content;
    shown_ = std::move(shown);
    // Made on this turn, laid out on the next: the turn that made the content (with whatever
    // else the click that chose it set off) ends first, so the two costs never fall in one turn.
    QTimer::singleShot(0, content, [this, content] { QTimer::singleShot(0, content, [this] { measureWaiting(); }); });
}

void DocPageScroll::measureWaiting() {
    if (!waiting_) return;
    waiting_->ensurePolished();
    waiting_->resize(fitted(waiting_));
    if (QLayout* layout = waiting_->layout()) layout->activate();
    QTimer::singleShot(0, waiting_.data(), [this] { showWaiting(); });
}

void DocPageScroll::showWaiting() {
    QWidget* content = waiting_;
    if (!content) return;
    waiting_ = nullptr;
    dropShown();
    content->resize(fitted(content));
    setWidget(content);
    content->installEventFilter(this);
    fit();
    if (auto shown = std::exchange(shown_, nullptr)) shown();
}

namespace {

// A page taken out of view goes a few hundred widgets a turn: a long section holds thousands, and
// deleting them all at once would hold a frame. The last made go first, so each widget goes after
// everything inside it and no turn deletes more than its share; the page itself goes last. Hidden,
// the page is not laid out again as its widgets go.
void deleteInPieces(QWidget* page) {
    constexpr qsizetype perTurn = 150;
    const QList<QWidget*> inside = page->findChildren<QWidget*>();  // each widget before those inside it
    const qsizetype keep = std::max<qsizetype>(inside.size() - perTurn, 0);
    for (qsizetype i = inside.size() - 1; i >= keep; --i) delete inside[i];
    if (keep == 0) {
        delete page;
        return;
    }
    QTimer::singleShot(0, page, [page] { deleteInPieces(page); });
}

}  // namespace

void DocPageScroll::dropShown() {
    QWidget* old = takeWidget();
    if (!old) return;
    old->removeEventFilter(this);
    old->hide();
    // Out of the window until it goes: deleted in the window, the content would have the window
    // draw the page that took its place all over again.
    old->setParent(nullptr);
    std::erase_if(dropped_, [](const QPointer<QWidget>& w) { return w.isNull(); });
    dropped_.emplace_back(old);
    QTimer::singleShot(0, old, [old] { deleteInPieces(old); });
}

DocPageScroll::~DocPageScroll() {
    for (const QPointer<QWidget>& old : dropped_) delete old.data();
}

void DocPageScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fit();
}

bool DocPageScroll::eventFilter(QObject* watched, QEvent* event) {
    // The content's layout changed (a block made, shown or given its fonts): take its height again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) fit();
    // A page key pressed in the text that has the focus scrolls the page; the text keeps the rest
    // (copying, Tab between links).
    if (watched == focused_.data() && event->type() == QEvent::KeyPress &&
        scrollKey(focused_, *static_cast<QKeyEvent*>(event)))
        return true;
    return QScrollArea::eventFilter(watched, event);
}

QSize DocPageScroll::fitted(QWidget* content) const {
    const QSize room = maximumViewportSize();  // the view without its scroll bar
    const QSize least = content->minimumSizeHint().expandedTo(content->minimumSize());
    auto heightAt = [&](int width) {
        const int h = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return std::max(h, least.height());
    };
    // A section sure to be taller than the view, once all of it is made, has the scroll bar: it is
    // laid out only at the width beside it, not first at the full width and then again.
    int sureHeight = 0;
    if (auto* view = qobject_cast<DocBlocksView*>(content)) {
        sureHeight = view->leastHeight();
    } else if (auto* inner = content->findChild<DocBlocksView*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QMargins m = content->layout() ? content->layout()->contentsMargins() : QMargins();
        sureHeight = inner->leastHeight() + m.top() + m.bottom();
    }
    int width = std::max(room.width(), least.width());
    if (std::max(least.height(), sureHeight) <= room.height()) {
        if (const int height = heightAt(width); height <= room.height()) return {width, room.height()};
    }
    // Taller than the view: the scroll bar shows and takes its width.
    width = std::max(room.width() - verticalScrollBar()->sizeHint().width(), least.width());
    return {width, std::max(heightAt(width), room.height())};
}

void DocPageScroll::fit() {
    QWidget* content = widget();
    if (!content) return;
    if (const QSize wanted = fitted(content); content->size() != wanted) content->resize(wanted);
}

// ---- DocBlockView ----

namespace DocBlockView {

QFont headingFont(int64_t level) {
    if (level <= 1) {
        QFont f = Fonts::style(TextStyle::title3);
        f.setPointSizeF(f.pointSizeF() * 26.0 / 15.0);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    if (level == 2) return Fonts::pageTitle();
    if (level == 3) return Fonts::sectionTitle();
    return Fonts::style(TextStyle::headline);
}

int headingSpace(int64_t level) { return level >= 3 ? 12 : 0; }

}  // namespace DocBlockView

void keepShaped(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) block.layout()->setCacheEnabled(true);
}

// ---- DocColumn ----

QSize DocColumn::sizeHint() const {
    const QLayout* column = layout();
    if (!column) return QWidget::sizeHint();
    const QMargins m = contentsMargins();
    return column->sizeHint() + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// ---- DocBlocksView ----

namespace {

void noteAnchors(const core::DocBlock& b, size_t top, std::map<std::string, size_t>& anchors) {
    if (b.type == core::DocBlock::Type::heading && !b.id.empty()) anchors.emplace(b.id, top);
    for (const auto& item : b.items)
        for (const auto& inner : item) noteAnchors(inner, top, anchors);
}

}  // namespace

size_t DocBlocksView::count(const std::vector<core::DocBlock>& blocks) {
    size_t n = blocks.size();
    for (const auto& b : blocks)
        for (const auto& item : b.items) n += count(item);
    return n;
}

size_t DocBlocksView::weight(const core::DocBlock& b) {
    using T = core::DocBlock::Type;
    size_t w = 1;
    switch (b.type) {
    case T::list:
        // An item's marker and the column of its blocks, and the blocks.
        for (const auto& item : b.items) {
            ++w;
            for (const auto& inner : item) w += weight(inner);
        }
        break;
    case T::table:
        // A label a cell, and the box that scrolls them sideways.
        w += b.header.size();
        for (const auto& row : b.rows) w += row.size();
        break;
    case T::code: w += size_t(std::count(b.text.begin(), b.text.end(), '\n')) / codeLinesPerBlock; break;
    case T::heading:
    case T::paragraph: w += b.text.size() / textCharsPerBlock; break;
    }
    return w;
}

namespace {

// The least height of those blocks stacked `spacing` apart (see `DocBlocksView::leastHeight`).
int leastHeightOf(const std::vector<core::DocBlock>& blocks, int spacing, int line, int codeLine) {
    using T = core::DocBlock::Type;
    int total = 0;
    for (const auto& b : blocks) {
        int h = line;
        switch (b.type) {
        case T::heading: h = line + DocBlockView::headingSpace(b.level); break;
        case T::paragraph: break;
        case T::code: h = 24 + codeLine * int(1 + std::count(b.text.begin(), b.text.end(), '\n')); break;
        case T::table: {
            // The header, the rule and the rows that have cells, 8 apart, within margins of 4.
            const int rows = int(std::count_if(b.rows.begin(), b.rows.end(), [](const auto& r) { return !r.empty(); })) +
                             (b.header.empty() ? 0 : 1);
            h = 8 + rows * (line + 8);
            break;
        }
        case T::list:
            h = 0;
            for (const auto& item : b.items) h += std::max(leastHeightOf(item, 12, line, codeLine), line);
            h += 8 * std::max(int(b.items.size()) - 1, 0);
            break;
        }
        total += h;
    }
    return total + spacing * std::max(int(blocks.size()) - 1, 0);
}

}  // namespace

int DocBlocksView::leastHeight() const {
    // A line is at least its font's ascent, in the smallest font a text of the page is set in.
    const int line = std::min({QFontMetrics(font()).ascent(), QFontMetrics(Fonts::style(TextStyle::headline)).ascent(),
                               QFontMetrics(Fonts::figures(font())).ascent()});
    return leastHeightOf(blocks_, 12, line, QFontMetrics(docCodeFont()).ascent());
}

DocBlocksView::DocBlocksView(std::vector<core::DocBlock> blocks, QWidget* parent)
    : DocBlocksView(std::move(blocks), shownFirst, parent) {}

DocBlocksView::DocBlocksView(std::vector<core::DocBlock> blocks, size_t first, QWidget* parent)
    : DocColumn(parent), blocks_(std::move(blocks)) {
    // The view draws nothing of its own and grows at the bottom as its blocks are made: when it
    // grows, only what is newly in view is drawn, not every block above again.
    setAttribute(Qt::WA_StaticContents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (blocks_.empty()) setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    weights_.reserve(blocks_.size());
    for (size_t i = 0; i < blocks_.size(); ++i) {
        weights_.push_back(weight(blocks_[i]));
        noteAnchors(blocks_[i], i, anchorBlock_);
    }
    // The first blocks up to the count asked for (always at least one).
    size_t end = 0;
    for (size_t weight = 0; end < blocks_.size() && (end == 0 || weight < first); ++end) weight += weights_[end];
    makeThrough(end);
}

void DocBlocksView::makeThrough(size_t end) {
    end = std::min(end, blocks_.size());
    if (made_ >= end) return;
    // The blocks made now go into a box of their own: adding it to the column leaves the boxes
    // already laid out as they are (each keeps the height it has for the page's width), so a
    // batch costs what its own blocks cost, however much of the section is made before it.
    auto* part = new DocColumn;
    part->setObjectName(QStringLiteral("docPart"));
    auto* blocks = new QVBoxLayout(part);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(12);
    for (; made_ < end; ++made_) blocks->addWidget(block(blocks_[made_]));
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (isVisible()) {
        // Shown in a column already laid out, the box would lay the column out at once in the
        // height the view has then: every block above would be squeezed and drawn so, then given
        // its height back and drawn again a turn later. Instead the box is shown where it goes,
        // below the blocks, before it joins the column, and the view then grows by its height, so
        // the column is laid out once, the blocks above staying as they are: only what comes into
        // view is drawn. (Shown now, too, so a heading made for a jump has its place at once.)
        part->setParent(this);
        part->setGeometry(0, height() + column->spacing(), width(), part->heightForWidth(width()));
        part->show();
        column->addWidget(part);
        resize(width(), heightForWidth(width()));
        column->activate();
        // The page holding the view grows with it now, before anything lays it out in the height
        // it had.
        for (QWidget* outer = parentWidget(); outer; outer = outer->parentWidget())
            if (auto* page = qobject_cast<DocPageScroll*>(outer)) {
                page->refit();
                break;
            }
    } else {
        column->addWidget(part);
        // The page holding the view measures it anew before it is shown.
        updateGeometry();
    }
    if (complete()) {
        emit completed();
    } else if (!batchDue_) {
        batchDue_ = true;
        QTimer::singleShot(0, this, &DocBlocksView::makeBatch);
    }
}

void DocBlocksView::makeBatch() {
    batchDue_ = false;
    size_t end = made_, weight = 0;
    while (end < blocks_.size() && (end == made_ || weight < batch)) weight += weights_[end++];
    makeThrough(end);
}

std::vector<QWidget*> DocBlocksView::blockWidgets() const {
    std::vector<QWidget*> out;
    for (int p = 0; p < layout()->count(); ++p)
        if (QWidget* part = layout()->itemAt(p)->widget(); part && part->layout())
            for (int b = 0; b < part->layout()->count(); ++b) out.push_back(part->layout()->itemAt(b)->widget());
    return out;
}

QWidget* DocBlocksView::heading(const std::string& anchor) {
    if (auto at = anchorBlock_.find(anchor); at != anchorBlock_.end() && at->second >= made_) {
        // The blocks up to the heading's, then a screenful after it so it can come to the top.
        size_t end = at->second + 1, weight = 0;
        while (end < blocks_.size() && weight < shownFirst) weight += weights_[end++];
        makeThrough(end);
    }
    auto it = headings_.find(anchor);
    return it == headings_.end() ? nullptr : it->second;
}

DocLabel* DocBlocksView::label(const QString& markdown, QWidget* parent) {
    auto* l = new DocLabel(markdown, parent);
    connect(l, &QLabel::linkActivated, this, &DocBlocksView::linkActivated);
    return l;
}

QWidget* DocBlocksView::block(const core::DocBlock& b) {
    using T = core::DocBlock::Type;
    switch (b.type) {
    case T::heading: {
        auto* l = label(QString::fromStdString(b.text), nullptr);
        l->setObjectName(QStringLiteral("docHeading"));
        l->setFont(DocBlockView::headingFont(b.level));
        l->setContentsMargins(0, DocBlockView::headingSpace(b.level), 0, 0);
        l->setAccessibleDescription(QStringLiteral("heading"));
        if (!b.id.empty()) headings_.emplace(b.id, l);
        return l;
    }
    case T::paragraph: {
        auto* l = label(QString::fromStdString(b.text), nullptr);
        l->setObjectName(QStringLiteral("docParagraph"));
        return l;
    }
    case T::list: return list(b);
    case T::code: return new CodeBlockView(QString::fromStdString(b.text), b.lang == "qlm");
    case T::table: return table(b);
    }
    return new QWidget;
}

QWidget* DocBlocksView::list(const core::DocBlock& b) {
    auto* box = new DocColumn;
    box->setObjectName(b.ordered ? QStringLiteral("docOrderedList") : QStringLiteral("docList"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    QFont markerFont = Fonts::figures(font());
    for (size_t i = 0; i < b.items.size(); ++i) {
        auto* marker = new QLabel(b.ordered ? QString::number(i + 1) + QStringLiteral(".") : QStringLiteral("\u2022"));
        marker->setObjectName(QStringLiteral("docMarker"));
        marker->setFont(markerFont);
        marker->setMinimumWidth(14);
        marker->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QPalette p = marker->palette();
        p.setColor(QPalette::WindowText, Palette::secondary(p));
        marker->setPalette(p);
        auto* content = new DocBlocksView(b.items[i], std::numeric_limits<size_t>::max(), nullptr);
        connect(content, &DocBlocksView::linkActivated, this, &DocBlocksView::linkActivated);
        for (const auto& [id, widget] : content->headings()) headings_.emplace(id, widget);
        grid->addWidget(marker, int(i), 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(content, int(i), 1);
    }
    grid->setColumnStretch(1, 1);
    return box;
}

QWidget* DocBlocksView::table(const core::DocBlock& b) {
    auto* cells = new DocColumn;
    cells->setObjectName(QStringLiteral("docTable"));
    auto* grid = new QGridLayout(cells);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    const std::set<int> wrapping = kit::DocText::wrappingColumns(b.rows);
    for (size_t c = 0; c < b.header.size(); ++c) {
        auto* h = label(QString::fromStdString(b.header[c]), cells);
        h->setFont(Fonts::style(TextStyle::headline));
        if (wrapping.contains(int(c))) {
            // A wrapping column's header narrows with it.
            h->setMinimumWidth(DocBlockView::leastWrapWidth);
            h->setMaximumWidth(DocBlockView::wrapWidth);
        } else {
            h->setWordWrap(false);
            h->setMaximumWidth(DocBlockView::wrapWidth);
        }
        grid->addWidget(h, 0, int(c), Qt::AlignLeft | Qt::AlignTop);
    }
    int columns = int(b.header.size());
    for (const auto& row : b.rows) columns = std::max(columns, int(row.size()));
    auto* rule = new DocRule(cells);
    grid->addWidget(rule, 1, 0, 1, std::max(columns, 1));
    for (size_t r = 0; r < b.rows.size(); ++r) {
        for (size_t c = 0; c < b.rows[r].size(); ++c) {
            auto* cell = label(QString::fromStdString(b.rows[r][c]), cells);
            cell->setObjectName(QStringLiteral("docCell"));
            if (wrapping.contains(int(c))) {
                // The wrapping width where the page has room for it; on a narrower page the column
                // narrows to what is left, down to its least width, and only then scrolls.
                cell->setMinimumWidth(DocBlockView::leastWrapWidth);
                cell->setMaximumWidth(DocBlockView::wrapWidth);
                cell->setWordWrap(true);
            } else {
                cell->setWordWrap(false);
                cell->setMaximumWidth(DocBlockView::wrapWidth);
            }
            grid->addWidget(cell, int(r) + 2, int(c), Qt::AlignLeft | Qt::AlignTop);
        }
    }
    grid->setColumnStretch(columns, 1);  // the columns keep their natural widths
    // A table still too wide for its page once its long columns have narrowed scrolls sideways,
    // with a bar that says so: without one the rest of each row could not be reached.
    return new SidewaysScroll(cells, true, nullptr);
}

}  // namespace qm::app
