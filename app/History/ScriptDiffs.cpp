#include "app/History/ScriptDiffs.h"

#include <QFontDatabase>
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
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(Fonts::style(style).pointSizeF());
    return f;
}

void diffInk(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

void diffFill(QWidget* w, const QColor& c) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

// The box's 1-point border over its rows, which would otherwise cover it.
class DiffBorder : public QWidget {
public:
    explicit DiffBorder(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Palette::quaternary(palette()), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

}  // namespace

Subheading::Subheading(const QString& title, QWidget* parent) : QLabel(title, parent) {
    QFont f = Fonts::style(TextStyle::callout);
    f.setWeight(QFont::DemiBold);
    setFont(f);
}

DiffLines::DiffLines(const std::vector<Piece>& pieces, QWidget* parent) : QFrame(parent) {
    setObjectName("diffLines");
    setMaximumWidth(820);
    setFont(diffMonoFont());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    for (const auto& piece : pieces) {
        if (piece.kind == Piece::Kind::folded) {
            const QString text = QString::fromStdString(kit::ChangeWords::folded(piece.folded));
            auto* folded = textLabel(text, TextStyle::caption, true);
            folded->setContentsMargins(8, 2, 0, 2);
            diffFill(folded, Palette::withAlpha(Palette::quaternary(palette()), 0.5));
            column->addWidget(folded);
            texts_ << text;
        } else {
            column->addWidget(row(piece.line));
        }
    }
    border_ = new DiffBorder(this);
    border_->raise();
}

QWidget* DiffLines::row(const Line& line) {
    auto* w = new QWidget(this);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(8, 1, 8, 1);
    h->setSpacing(8);
    const QPalette pal = palette();
    auto number = [&](const std::optional<int64_t>& n) {
        auto* l = new QLabel(QString::fromStdString(kit::ChangeWords::lineNumber(n)), w);
        l->setTextFormat(Qt::PlainText);
        l->setFixedWidth(30);
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        diffInk(l, Palette::tertiary(pal));
        h->addWidget(l, 0, Qt::AlignTop);
        return l->text();
    };
    const QString a = number(line.a), b = number(line.b);
    QString marker = QStringLiteral(" ");
    QColor markerInk = Palette::secondary(pal);
    QString spoken;
    if (line.kind == Line::Kind::added) {
        marker = QStringLiteral("+");
        markerInk = Palette::gain(pal);
        spoken = QStringLiteral("added");
        diffFill(w, Palette::withAlpha(Palette::gain(pal), 0.12));
    } else if (line.kind == Line::Kind::removed) {
        marker = QStringLiteral("\u2212");
        markerInk = Palette::loss(pal);
        spoken = QStringLiteral("removed");
        diffFill(w, Palette::withAlpha(Palette::loss(pal), 0.12));
    }
    auto* mark = new QLabel(marker, w);
    mark->setAccessibleName(spoken);
    diffInk(mark, markerInk);
    h->addWidget(mark, 0, Qt::AlignTop);
    // One line of code a row: a long line is cut at the box's edge, with the whole in its tooltip.
    auto* text = new QLabel(QString::fromStdString(line.text), w);
    text->setTextFormat(Qt::PlainText);
    text->setMinimumWidth(1);
    if (line.text.size() > 80) text->setToolTip(text->text());
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    h->addWidget(text, 1);
    texts_ << a + " \u00b7 " + b + " \u00b7 " + marker + " \u00b7 " + text->text();
    return w;
}

QStringList DiffLines::rowTexts() const { return texts_; }

void DiffLines::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    border_->setGeometry(rect());
    border_->raise();
    // Rows end inside the rounded corners.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    setMask(QRegion(clip.toFillPolygon().toPolygon()));
}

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
    setToolTip(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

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
    QFont head = Fonts::style(TextStyle::caption);
    head.setWeight(QFont::Medium);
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
    grid->setColumnStretch(3, 1);
    column->addLayout(grid);
}

}  // namespace qm::app
