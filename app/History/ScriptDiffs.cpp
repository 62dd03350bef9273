/*
 * Builds the widgets that show what differs between two runs: a script section and a settings
 * section, both filled once, in their constructors. ScriptDiffs gives each script either a short
 * sentence, when nothing changed, or a DiffLines holding its pieces. DiffLines keeps its rows
 * already wrapped and positioned for one width: the constructor and a change of width lay them
 * out, and painting only reads them. SettingDiffs puts params and settings in one grid, whose
 * setting values are TwoLineText cells. Those keep just their text and wrap it anew for each size
 * question and each paint.
 */
#include "app/History/ScriptDiffs.h"

#include <QFontDatabase>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/TextLabel.h"
#include "kit/History/ChangeWords.h"

namespace qm::app {

namespace {

using Line = core::RunChanges::Script::Line;
using Piece = core::RunChanges::Script::Piece;

// The callout size in the fixed-width family.
QFont diffMonoFont(TextStyle style = TextStyle::callout) {
    // Only the point size comes from the text style; family and weight stay those of the system's
    // fixed-width font.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(Fonts::style(style).pointSizeF());
    return f;
}

// Changes the text colour through a copy of the widget's palette, so its other roles stay as they
// were.
void diffInk(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}


}  // namespace

Subheading::Subheading(const QString& title, QWidget* parent) : QLabel(title, parent) {
    QFont f = Fonts::style(TextStyle::callout);
    f.setWeight(QFont::DemiBold);
    setFont(f);
}

// Turns each piece into one row and one entry of texts_, so both lists share the same indexes. A
// folded piece keeps only its summary text; its row has no line numbers or marker.
DiffLines::DiffLines(const std::vector<Piece>& pieces, QWidget* parent) : QWidget(parent) {
    setObjectName("diffLines");
    // The font has to be set before the layout at the end of the constructor, because wrapping,
    // row heights and the text's left edge are all measured with it.
    setFont(diffMonoFont());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, since a narrower widget wraps more lines and needs more
    // height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const auto& piece : pieces) {
        Row row;
        if (piece.kind == Piece::Kind::folded) {
            row.folded = true;
            row.text = QString::fromStdString(kit::ChangeWords::folded(piece.folded));
            texts_ << row.text;
        } else {
            row.line = piece.line;
            row.text = QString::fromStdString(piece.line.text);
            // paintEvent picks the same marks for the same kinds on its own, so a change here must
            // be made there too.
            const QString marker = piece.line.kind == Line::Kind::added     ? QStringLiteral("+")
                                   : piece.line.kind == Line::Kind::removed ? QStringLiteral("\u2212")
                                                                            : QStringLiteral(" ");
            texts_ << QString::fromStdString(kit::ChangeWords::lineNumber(piece.line.a)) + " \u00b7 " +
                          QString::fromStdString(kit::ChangeWords::lineNumber(piece.line.b)) + " \u00b7 " + marker +
                          " \u00b7 " + row.text;
        }
        rows_.push_back(std::move(row));
    }
    // Gives the rows a position and height before any resize arrives. It is the width sizeHint
    // names, so a first resize to exactly 820 needs no second layout.
    place(820);
}

// Measured with the caption font that paintEvent uses for folded rows, plus 4 pixels of air. A
// folded row is never wrapped, so its height doesn't depend on the width.
int DiffLines::foldedHeight() const { return QFontMetrics(Fonts::legible(Fonts::style(TextStyle::caption))).lineSpacing() + 4; }

// Must equal the x that paintEvent reaches before it draws the text; otherwise lines would be
// wrapped for a different room than they are drawn in.
int DiffLines::textLeft() const {
    // The two numbers, 30 points each, and the marker, each followed by 8 points.
    return 8 + 2 * (30 + 8) + QFontMetrics(font()).horizontalAdvance(QStringLiteral("+")) + 2 + 8;
}

QStringList DiffLines::wrap(const QString& text, int width) const {
    // At spaces where it can, inside a word longer than the room where it must; a line's indent
    // stays with its first line.
    QStringList out;
    // An empty script line still yields one empty string, so its row keeps the height of a line
    // and its numbers have somewhere to stand.
    if (text.isEmpty()) return {QString()};
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line's extent is known only once its width is set, so this comes before reading its
        // start and length. The floor of 1 covers a widget narrower than its margins, where the
        // room would be zero or negative.
        line.setLineWidth(std::max(width, 1));
        out << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return out;
}

// Stacks the rows from y = 1, leaving a pixel for the border above and below. With a line spacing
// of 16, a one-line row takes 18 and a two-line row 34: their tops are 1 and 19, and the total
// height is 54.
void DiffLines::place(int width) {
    placedWidth_ = width;
    // The 8 is the right margin. If "+" is 7 wide, the text starts at 101, and a width of 820
    // leaves 711 for it.
    const int room = width - textLeft() - 8;
    int y = 1;
    for (auto& r : rows_) {
        r.top = y;
        if (r.folded) {
            r.height = foldedHeight();
        } else {
            r.lines = wrap(r.text, room);
            r.height = QFontMetrics(font()).lineSpacing() * int(r.lines.size()) + 2;
        }
        y += r.height;
    }
    // Layouts are told only when the total really changes, so a resize that wraps nothing
    // differently doesn't set off another round of layout.
    if (height_ != y + 1) {
        height_ = y + 1;
        updateGeometry();
    }
}

// Repeats the sums of place for a width that is only being considered, without touching the stored
// rows. The two must stay in step, or the widget gets a height its rows don't fill.
int DiffLines::heightForWidth(int width) const {
    const int room = width - textLeft() - 8;
    const int spacing = QFontMetrics(font()).lineSpacing();
    int y = 1;
    for (const auto& r : rows_) y += r.folded ? foldedHeight() : spacing * int(wrap(r.text, room).size()) + 2;
    return y + 1;
}

void DiffLines::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Wrapping depends on the width alone, so a change of height keeps the rows as they are.
    if (width() != placedWidth_) place(width());
}

// The text of one row as it is wrapped now; an index out of range gives an empty list.
QStringList DiffLines::shownLines(int row) const {
    if (row < 0 || size_t(row) >= rows_.size()) return {};
    const Row& r = rows_[size_t(row)];
    return r.folded ? QStringList{r.text} : r.lines;
}

QSize DiffLines::sizeHint() const { return {820, heightForWidth(820)}; }

QSize DiffLines::minimumSizeHint() const { return {200, 0}; }

QStringList DiffLines::rowTexts() const { return texts_; }

// Draws the bands and texts inside a rounded clip, then the border on top. Colours are read from
// the palette at each paint, while positions and wrapped lines come from the last place.
void DiffLines::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    // The half-pixel inset centres the 1-pixel border on whole pixels, so it draws crisply and
    // isn't cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    const QFont mono = font();
    const QFont caption = Fonts::legible(Fonts::style(TextStyle::caption));
    const QFontMetrics fm(mono);
    const int numberWidth = 30, gap = 8;
    for (const auto& r : rows_) {
        const QRect band(0, r.top, width(), r.height);
        if (r.folded) {
            p.fillRect(band, Palette::withAlpha(Palette::quaternary(pal), 0.5));
            p.setFont(caption);
            p.setPen(Palette::secondary(pal));
            p.drawText(band.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, r.text);
            continue;
        }
        QColor markerInk = Palette::secondary(pal);
        QString marker = QStringLiteral(" ");
        if (r.line.kind == Line::Kind::added) {
            p.fillRect(band, Palette::withAlpha(Palette::gain(pal), 0.12));
            markerInk = Palette::gain(pal);
            marker = QStringLiteral("+");
        } else if (r.line.kind == Line::Kind::removed) {
            p.fillRect(band, Palette::withAlpha(Palette::loss(pal), 0.12));
            markerInk = Palette::loss(pal);
            marker = QStringLiteral("\u2212");
        }
        p.setFont(mono);
        int x = 8;
        // The numbers and the marker stand beside the first line of a wrapped text.
        const QRect first(0, r.top + 1, width(), fm.lineSpacing());
        p.setPen(Palette::tertiary(pal));
        for (const auto& n : {r.line.a, r.line.b}) {
            p.drawText(QRect(x, first.top(), numberWidth, first.height()), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromStdString(kit::ChangeWords::lineNumber(n)));
            x += numberWidth + gap;
        }
        p.setPen(markerInk);
        const int markerWidth = fm.horizontalAdvance(QStringLiteral("+"));
        p.drawText(QRect(x, first.top(), markerWidth + 2, first.height()), Qt::AlignLeft | Qt::AlignVCenter, marker);
        x += markerWidth + 2 + gap;
        p.setPen(pal.color(QPalette::WindowText));
        const int room = width() - x - 8;
        int y = first.top();
        for (const QString& line : r.lines) {
            p.drawText(QRect(x, y, room, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += fm.lineSpacing();
        }
    }
    // The clip ends before the border is drawn; it runs along the border's middle and would cut
    // away the outer half.
    p.setClipping(false);
    p.setPen(QPen(Palette::quaternary(pal), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 8, 8);
}

// Stacks one block per script under the heading: a title when the script names a strategy, then
// the sentence or the diff. The widgets are children of this one, which deletes them.
ScriptDiffs::ScriptDiffs(const std::vector<core::RunChanges::Script>& scripts, QWidget* parent) : QWidget(parent) {
    setObjectName("scriptDiffs");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new Subheading("Script", this));
    if (scripts.empty())
        column->addWidget(textLabel("Signals runs have no script to compare.", TextStyle::body, true, true, this));
    for (const auto& s : scripts) {
        auto* block = new QVBoxLayout;
        block->setSpacing(4);
        if (s.strategy) {
            auto* title = textLabel(QString::fromStdString(kit::ChangeWords::scriptName(s)), TextStyle::callout, true, false, this);
            // Keeps a script name that contains markup characters from being read as rich text.
            title->setTextFormat(Qt::PlainText);
            block->addWidget(title);
        }
        if (s.same)
            block->addWidget(textLabel(s.strategy ? "The same script in both." : "The same script.", TextStyle::body, true,
                                       false, this));
        else
            block->addWidget(new DiffLines(s.pieces(context), this));
        column->addLayout(block);
    }
}

TwoLineText::TwoLineText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // The cell may cut its text short, so the tooltip carries the whole of it.
    setToolTip(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Wraps the text to the width and returns at most two lines. Empty text or a width of zero or less
// gives the text back as a single line, so the height is never zero lines.
QStringList TwoLineText::shownLines(int width) const {
    QStringList out;
    if (width <= 0 || text_.isEmpty()) return {text_};
    const QFontMetrics fm(font());
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> spans;
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(width);
        spans.push_back({l.textStart(), l.textLength()});
    }
    layout.endLayout();
    for (size_t i = 0; i < spans.size() && i < 2; ++i) {
        // When there are more than two lines, the second takes all the remaining text, with its
        // runs of whitespace made single spaces, and is elided to the width. With lines starting
        // at 0, 10 and 22, it is the text from 10 onward, ending in an ellipsis.
        if (i == 1 && spans.size() > 2)
            out << fm.elidedText(text_.mid(spans[i].first).simplified(), Qt::ElideRight, width);
        else
            out << text_.mid(spans[i].first, spans[i].second).trimmed();
    }
    return out;
}

int TwoLineText::heightForWidth(int width) const {
    return int(shownLines(width).size()) * QFontMetrics(font()).lineSpacing();
}

// Asks for the text on one line up to 320 wide, and for the height it wraps to there. A text 100
// wide asks for 102 and one line; one 400 wide asks for 320 and two.
QSize TwoLineText::sizeHint() const {
    const QFontMetrics fm(font());
    const int w = std::min(fm.horizontalAdvance(text_) + 2, 320);
    return {w, heightForWidth(w)};
}

QSize TwoLineText::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return {std::min(fm.horizontalAdvance(text_) + 2, 60), fm.lineSpacing()};
}

void TwoLineText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    // drawText with a point takes the baseline, so the first line starts one ascent down.
    int y = fm.ascent();
    for (const auto& line : shownLines(width())) {
        p.drawText(0, y, line);
        y += fm.lineSpacing();
    }
}

SettingDiffs::SettingDiffs(const std::vector<core::RunChanges::Param>& params,
                           const std::vector<core::RunChanges::Setting>& settings, QWidget* parent)
    : QWidget(parent) {
    setObjectName("settingDiffs");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new Subheading("Settings", this));
    if (params.empty() && settings.empty()) {
        column->addWidget(textLabel("The same settings and params.", TextStyle::body, true, false, this));
        return;
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    const QFont mono = diffMonoFont();
    QFont head = Fonts::legible(Fonts::style(TextStyle::caption));
    head.setWeight(QFont::Medium);
    // Both helpers below capture the row by reference and place their cells in whichever row it
    // holds at the call, so it must be advanced after each finished row. Headings take row 0; with
    // two params and one setting, those fill rows 1 and 2, then 3.
    int r = 0;
    auto headCell = [&](const QString& text, int c) {
        auto* l = new QLabel(text, this);
        l->setFont(head);
        diffInk(l, Palette::secondary(palette()));
        grid->addWidget(l, r, c, Qt::AlignLeft | Qt::AlignBottom);
    };
    headCell("First", 1);
    headCell("Second", 2);
    ++r;
    auto plain = [&](const QString& text, int c) {
        auto* l = new QLabel(text, this);
        // Names and values are shown literally: a QLabel would otherwise guess whether a text such
        // as "<b>" is markup.
        l->setTextFormat(Qt::PlainText);
        l->setFont(mono);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(l, r, c, Qt::AlignLeft | Qt::AlignTop);
    };
    for (const auto& p : params) {
        plain(QString::fromStdString(p.name), 0);
        plain(QString::fromStdString(kit::ChangeWords::paramValue(p.a)), 1);
        plain(QString::fromStdString(kit::ChangeWords::paramValue(p.b)), 2);
        ++r;
    }
    for (const auto& s : settings) {
        plain(QString::fromStdString(s.path), 0);
        int c = 1;
        for (const auto* v : {&s.a, &s.b}) {
            auto* cell = new TwoLineText(QString::fromStdString(kit::ChangeWords::settingValue(*v)), this);
            cell->setFont(mono);
            cell->setMaximumWidth(360);
            grid->addWidget(cell, r, c++, Qt::AlignLeft | Qt::AlignTop);
        }
        ++r;
    }
    // The fourth column holds no cells and takes the spare width, so the other three stay together
    // at the left.
    grid->setColumnStretch(3, 1);
    column->addLayout(grid);
}

}  // namespace qm::app
