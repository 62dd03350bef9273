/*
 * Shows a ScriptEditor's state around its text: a status bar, a list of problems and a bar for a
 * file changed on disk, with a wrapping label the list uses for messages. The status bar and the
 * list listen to the editor's changed signal, whose argument names what changed, and update only
 * for names that concern them. Their buttons and rows call back into the editor, which is held by
 * reference and so must outlive them. The run headline instead comes from outside through
 * setHeadline, and is fitted again on each refresh and resize.
 */
#include "app/Editor/EditorBars.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <cmath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/ElidedLabel.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Design/Symbols.h"
#include "app/Design/Tag.h"
#include "app/Design/TextLabel.h"
#include "kit/Design/TextMarks.h"
#include "kit/Editor/FixIt.h"
#include "kit/Editor/ScriptEditor.h"

namespace qm::app {

namespace {

// The box is as large as the symbols setIcon draws, so exchanging one symbol for another does not
// move what stands beside it.
QLabel* iconLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFixedSize(14, 14);
    return l;
}

// The pixmap is made for the label's device pixel ratio, so it stays sharp on a scaled display.
void setIcon(QLabel* label, const QString& symbol, const QColor& color) {
    label->setPixmap(Symbols::pixmap(symbol, color, 14, label->devicePixelRatioF()));
}

// The singular phrase carries its own numeral, while the plural gets the number put before it: 1
// gives 1 error, 3 gives 3 errors.
QString plural(int64_t n, const char* one, const char* many) {
    return n == 1 ? QString::fromUtf8(one) : QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(many);
}

// The text is escaped here, so callers pass it plain; markup passed in would show its tags.
QString colored(const QString& text, const QColor& c) {
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(c.name(), text.toHtmlEscaped());
}

}  // namespace

// ---- A message of at most a few lines ----

MessageLines::MessageLines(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(std::max(1, maxLines)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The drawn lines may stop short of the full text, so the tooltip carries it whole.
    setToolTip(text);
}

// Painting, the height and shownText all take their lines from here, so for the same width and
// font what is measured is what is drawn.
std::vector<QString> MessageLines::linesFor(int width) const { return linesAtMost(text_, font(), width, maxLines_); }

QString MessageLines::shownText() const {
    QStringList lines;
    for (const auto& l : linesFor(width())) lines << l;
    return lines.join(QLatin1Char('\n'));
}

// An empty result still counts as one line, so the row keeps its height. The product is rounded up
// to whole points: two lines at a spacing of 15.3 need 31.
int MessageLines::heightForWidth(int width) const {
    const int lines = std::max<int>(1, int(linesFor(width).size()));
    return int(std::ceil(QFontMetricsF(font()).lineSpacing() * lines));
}

QSize MessageLines::sizeHint() const {
    // Asks for the whole text on one line, with a point to spare for rounding, but for no more
    // than 480. A longer text gets the height of its wrapped lines at 480.
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))) + 1;
    return {std::min(width, 480), heightForWidth(std::min(width, 480))};
}

// Deliberately unrelated to the text's length, so a long message does not keep the layout from
// narrowing.
QSize MessageLines::minimumSizeHint() const { return {40, QFontMetrics(font()).lineSpacing()}; }

void MessageLines::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF fm(font());
    // drawText places the baseline, so the first line sits one ascent down: with an ascent of 12
    // and a spacing of 16, the baselines are at 12 and 28.
    qreal y = fm.ascent();
    for (const auto& line : linesFor(width())) {
        p.drawText(QPointF(0, y), line);
        y += fm.lineSpacing();
    }
}

// ---- Status bar ----

EditorStatusBar::EditorStatusBar(kit::ScriptEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setFont(Fonts::style(TextStyle::subheadline));
    setMinimumHeight(28);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 12, 2);
    row->setSpacing(8);
    summaryIcon_ = iconLabel(this);
    summary_ = new QLabel(this);
    warningsIcon_ = iconLabel(this);
    warnings_ = new QLabel(this);
    headlineDot_ = new QLabel(QStringLiteral("\u00B7"), this);
    headlineButton_ = new QPushButton(this);
    headlineButton_->setFlat(true);
    headlineButton_->setCursor(Qt::PointingHandCursor);
    headlineButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; text-align: left; }"));
    strategyDot_ = new QLabel(QStringLiteral("\u00B7"), this);
    // The name gives way first: cut at its end with an ellipsis, never mid-letter.
    strategy_ = new ElidedLabel(QString(), this);
    strategy_->setToolTip(QStringLiteral("The strategy\u2019s name, from its script"));
    strategy_->setMinimumWidth(20);
    saveIcon_ = iconLabel(this);
    saveProblem_ = new QLabel(this);
    cursor_ = new QLabel(this);
    cursor_->setFont(Fonts::figures(font()));
    cursor_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    for (QWidget* w : std::initializer_list<QWidget*>{summaryIcon_, summary_, warningsIcon_, warnings_, headlineDot_,
                                                      headlineButton_, strategyDot_, strategy_})
        row->addWidget(w);
    // The stretch sends the save state and the cursor position to the right edge; the 8 points
    // after it remain as a gap once the stretch has shrunk to nothing.
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(saveIcon_);
    row->addWidget(saveProblem_);
    row->addWidget(cursor_);
    connect(headlineButton_, &QPushButton::clicked, this, [this] {
        // openSummary is an optional callback; while it is unset a click does nothing.
        if (openSummary) openSummary();
    });
    // A cursor move rewrites only the cursor label, and changes of the text or the visible lines
    // are skipped, since these come with ordinary typing and scrolling. Any other name leads to a
    // full refresh.
    connect(&editor_, &kit::ScriptEditor::changed, this, [this](const QString& member) {
        if (member == QLatin1String("cursor")) {
            cursor_->setText(colored(cursorText(), Palette::secondary(palette())));
            cursor_->setMinimumWidth(cursor_->sizeHint().width());  // never cut
        }
        else if (member != QLatin1String("text") && member != QLatin1String("visibleLines"))
            refresh();
    });
    // The first fill, before any signal has come. It touches nearly all the labels, so it must
    // follow their creation.
    refresh();
}

void EditorStatusBar::setHeadline(std::optional<RunHeadline> headline) {
    headline_ = std::move(headline);
    refresh();
}

// Rewrites the bar from the editor's present state. The first state that applies wins: a load
// problem, a check problem, no check result yet, issues, and finally no problems. The icons, the
// warnings and the summary's tooltip are cleared beforehand, so each branch sets only what it
// needs and nothing lingers from the state before.
void EditorStatusBar::refresh() {
    const QPalette& pal = palette();
    summaryIcon_->hide();
    warningsIcon_->hide();
    warnings_->hide();
    summary_->setToolTip({});
    if (editor_.loadProblem()) {
        setIcon(summaryIcon_, QStringLiteral("xmark.octagon.fill"), Palette::lossInk(pal));
        summaryIcon_->show();
        summary_->setText(colored(QStringLiteral("Can\u2019t open this script"), Palette::lossInk(pal)));
        summary_->setToolTip(QString::fromStdString(*editor_.loadProblem()));
    } else if (editor_.checkProblem()) {
        setIcon(summaryIcon_, QStringLiteral("exclamationmark.triangle.fill"), Palette::warningInk(pal));
        summaryIcon_->show();
        summary_->setText(colored(QStringLiteral("Can\u2019t check the script"), Palette::warningInk(pal)));
        summary_->setToolTip(QString::fromStdString(*editor_.checkProblem()));
    } else if (!editor_.check()) {
        summary_->setText(colored(QStringLiteral("Checking\u2026"), Palette::secondary(pal)));
    } else if (!editor_.issues().empty()) {
        const int64_t errors = editor_.errorCount(), warnings = editor_.warningCount();
        if (errors > 0) {
            setIcon(summaryIcon_, QStringLiteral("xmark.octagon.fill"), Palette::loss(pal));
            summaryIcon_->show();
            summary_->setText(plural(errors, "1 error", "errors"));
        } else {
            // With warnings alone the summary is emptied and then hidden below, and the warnings
            // label speaks for the check: no errors and two warnings read simply as 2 warnings.
            summary_->clear();
        }
        if (warnings > 0) {
            setIcon(warningsIcon_, QStringLiteral("exclamationmark.triangle.fill"), Palette::warning(pal));
            warningsIcon_->show();
            warnings_->setText(plural(warnings, "1 warning", "warnings"));
            warnings_->show();
        }
    } else {
        setIcon(summaryIcon_, QStringLiteral("checkmark.circle.fill"), Palette::gain(pal));
        summaryIcon_->show();
        summary_->setText(QStringLiteral("No problems"));
    }
    summary_->setVisible(!summary_->text().isEmpty());

    headlineDot_->setVisible(headline_.has_value());
    headlineButton_->setVisible(headline_.has_value());
    if (headline_) {
        // Both names go into a single arg call, which replaces the markers in one pass, so a title
        // that itself contains %2 is left as it is.
        headlineButton_->setToolTip(
            headline_->compared
                ? QStringLiteral("%1\u2019s figures, and how they changed from %2\u2019s. Show the Summary (Ctrl+1)")
                      .arg(headline_->title, *headline_->compared)
                : QStringLiteral("%1\u2019s figures. Show the Summary (Ctrl+1)").arg(headline_->title));
    }
    const bool hasStrategy = editor_.strategy().has_value();
    strategyDot_->setVisible(hasStrategy);
    strategy_->setVisible(hasStrategy);
    if (hasStrategy) {
        const QString name = QString::fromStdString(*editor_.strategy());
        QPalette ink = strategy_->palette();
        // The elided label is given the plain name, so its colour comes through the palette rather
        // than through markup.
        ink.setColor(QPalette::WindowText, Palette::secondary(pal));
        strategy_->setPalette(ink);
        strategy_->setText(name);
        strategy_->setAccessibleName(name);
    }
    // The dots carry their colour in their markup, so they are written again here to follow a
    // palette change.
    for (QLabel* dot : {headlineDot_, strategyDot_}) dot->setText(colored(QStringLiteral("\u00B7"), Palette::tertiary(pal)));
    if (editor_.saveProblem()) {
        // The symbol and the words both in the warning's ink, the failure's reason as the tooltip.
        setIcon(saveIcon_, QStringLiteral("exclamationmark.triangle.fill"), Palette::warningInk(pal));
        saveProblem_->setText(colored(QStringLiteral("Not saved"), Palette::warningInk(pal)));
        const QString reason = QString::fromStdString(*editor_.saveProblem());
        saveIcon_->setToolTip(reason);
        saveProblem_->setToolTip(reason);
        saveIcon_->show();
        saveProblem_->show();
    } else {
        saveIcon_->hide();
        saveProblem_->hide();
    }
    cursor_->setText(colored(cursorText(), Palette::secondary(pal)));
    // Must be set before fitHeadline runs, which takes this width off the room for the headline.
    cursor_->setMinimumWidth(cursor_->sizeHint().width());
    fitHeadline();
}

// Chooses how many figures the headline shows and how wide its button may be. It works out the
// room the other items leave, tries all the figures, then the first alone, then just the title,
// and puts the result in a label inside the button.
void EditorStatusBar::fitHeadline() {
    if (!headline_) return;
    const QPalette& pal = palette();
    // Writes the headline in two forms from the same rows: plain for measuring and for screen
    // readers, rich for display. Keep their wording in step, or the measured width stops matching
    // what is shown.
    auto line = [&](size_t count, bool rich) {
        QString out = rich ? colored(headline_->title, Palette::secondary(pal)) : headline_->title;
        for (size_t i = 0; i < count && i < headline_->rows.size(); ++i) {
            const kit::MetricRow& m = headline_->rows[i];
            // This label alone is shortened, to save room; the rest appear as the row gives them.
            QString label = m.label == "Max drawdown" ? QStringLiteral("Max DD") : QString::fromStdString(m.label);
            const QString value = QString::fromStdString(m.value);
            out += rich ? QStringLiteral("&nbsp;&nbsp;") + colored(label, Palette::secondary(pal)) + QStringLiteral("&nbsp;") +
                              colored(value, toneInk(m.tone, pal))
                        : QStringLiteral("  ") + label + QLatin1Char(' ') + value;
            // A change reported as same is left out, so only figures that moved take up extra
            // width.
            if (m.change && *m.change != "same") {
                const QString change = QString::fromStdString(*m.change);
                out += rich ? QStringLiteral("&nbsp;") + colored(change, toneInk(m.changeTone, pal)) : QLatin1Char(' ') + change;
            }
        }
        return out;
    };
    // The room the row leaves the headline: the bar's width less every other shown item at its
    // smallest, the gaps between them and the strategy name's least width.
    const QFontMetrics fm(Fonts::figures(font()));
    // The cast relies on the constructor having given the bar a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(layout());
    int others = 0, items = 0;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        if (!w) {
            // Spacers add their least width but are not counted as items, because a box layout
            // puts no spacing around them.
            if (row->itemAt(i)->spacerItem()) others += row->itemAt(i)->minimumSize().width();
            continue;
        }
        // isHidden tells whether the item itself was hidden. isVisible would be false for every
        // item until the bar is on screen, and the room would come out too large.
        if (w->isHidden()) continue;
        ++items;
        // The headline counts as an item, for the gap beside it, but its width is what is being
        // worked out.
        if (w == headlineButton_) continue;
        others += w == strategy_ ? strategy_->minimumWidth() : std::max(w->minimumWidth(), w->minimumSizeHint().width());
    }
    const QMargins margins = row->contentsMargins();
    // For a bar 800 wide with margins of 12, other items totalling 300 and 6 items shown: 800 - 24
    // - 300 - 5 * 8 = 436. The result can be negative on a very narrow bar.
    const int room = width() - margins.left() - margins.right() - others - row->spacing() * std::max(0, items - 1);
    size_t count = headline_->rows.size();
    // The second try uses at most one figure, and stays at none when the headline has no rows.
    if (fm.horizontalAdvance(line(count, false)) > room) count = std::min<size_t>(1, count);
    if (fm.horizontalAdvance(line(count, false)) > room) count = 0;
    // A QPushButton draws its text plain, so the coloured headline lives in a label laid over it.
    // The label is made on the first call and found again as the button's child later; it lets the
    // mouse through so that clicks reach the button.
    auto* label = headlineButton_->findChild<QLabel*>();
    if (!label) {
        label = new QLabel(headlineButton_);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* l = new QHBoxLayout(headlineButton_);
        l->setContentsMargins(2, 0, 2, 0);
        l->addWidget(label);
        label->show();  // a layout shows a child of a visible button only later, from the event loop
    }
    label->setFont(Fonts::figures(font()));
    label->setText(line(count, true));
    label->setAccessibleName(line(count, false));
    // The button's own text is empty: it is read by the headline it shows.
    headlineButton_->setAccessibleName(line(count, false));
    // Never wider than the room: a title that doesn't fit is cut inside the button rather than
    // drawn under the strategy's name.
    headlineButton_->setMinimumWidth(std::clamp(label->sizeHint().width() + 4, 0, std::max(0, room)));
    // The 4 is the inner layout's margins of 2 and 2. A label of 196 asks for 200: with a room of
    // 150 the minimum is 150 and the maximum 200, and with a negative room the minimum is 0. The
    // maximum is never below the minimum.
    headlineButton_->setMaximumWidth(std::max(headlineButton_->minimumWidth(), label->sizeHint().width() + 4));
    headlineButton_->setMinimumHeight(label->sizeHint().height());
    // A new minimum has already resized the button where it stands; the row is laid out again
    // now, so the name after it moves at once instead of at the event loop's next turn, before
    // which a paint would draw the two over one another.
    if (!fitting_) {
        // Activating the layout can resize the bar and so bring control back here through
        // resizeEvent. The flag keeps that inner call from activating the layout again.
        fitting_ = true;
        row->activate();
        fitting_ = false;
    }
}

// The headline's minimum width follows from the bar's present width, so counting it would keep the
// bar from being made narrower. It is taken off: a layout minimum of 620 with a headline of 250
// gives 370, and the next resize fits the headline anew.
QSize EditorStatusBar::minimumSizeHint() const {
    QSize least = QWidget::minimumSizeHint();
    if (headlineButton_ && !headlineButton_->isHidden()) least.rwidth() -= headlineButton_->minimumWidth();
    return least;
}

void EditorStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeadline();
}

void EditorStatusBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // cursor_ is the last child the constructor makes, so a palette change arriving before it is
    // skipped. Colours are written into the labels' markup, which is why a new palette calls for a
    // full refresh.
    if (event->type() == QEvent::PaletteChange && cursor_) refresh();
}

QString EditorStatusBar::summaryText() const {
    QStringList parts;
    // The summary may hold colour markup, so its tags are stripped; the warnings are plain
    // already. Both count only while visible, so the answer is empty while the bar is not on
    // screen.
    if (summary_->isVisible()) parts << QLabel(summary_->text()).text().remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    if (warnings_->isVisible()) parts << warnings_->text();
    return parts.join(QLatin1Char(' '));
}

QString EditorStatusBar::cursorText() const {
    return QStringLiteral("Ln %1, Col %2").arg(editor_.cursor().line).arg(editor_.cursor().column);
}

QString EditorStatusBar::headlineText() const {
    // Empty without a headline or while the button is not on screen. Otherwise the plain form
    // comes from the label's accessible name, as its text is markup.
    if (!headline_ || !headlineButton_->isVisible()) return {};
    auto* label = headlineButton_->findChild<QLabel*>();
    return label ? label->accessibleName() : QString();
}

bool EditorStatusBar::showsSaveProblem() const { return saveProblem_->isVisible(); }

// ---- Issue list ----

IssueList::IssueList(kit::ScriptEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_ = new QWidget;
    column_->setBackgroundRole(QPalette::AlternateBase);
    column_->setAutoFillBackground(true);
    rows_ = new QVBoxLayout(column_);
    rows_->setContentsMargins(0, 4, 0, 4);
    rows_->setSpacing(0);
    scroll_->setWidget(column_);
    // The column is watched for changes of width, which alter how the messages wrap and so how
    // tall the list must be.
    column_->installEventFilter(this);
    outer->addWidget(scroll_);
    setAccessibleName(QStringLiteral("Problems"));
    connect(&editor_, &kit::ScriptEditor::changed, this, [this](const QString& member) {
        // Typing counts as well as new issues, because an edit can change which issues still have
        // a fix.
        if (member == QLatin1String("issues") || member == QLatin1String("text")) rebuild();
    });
    rebuild();
}

void IssueList::rebuild() {
    // Rows change only with the issues, or when typing makes the Fix buttons stale.
    std::vector<bool> fixable;
    for (const auto& i : editor_.issues()) fixable.push_back(editor_.fix(i).has_value());
    std::vector<bool> shownFixable;
    for (auto* b : fixButtons_) shownFixable.push_back(b != nullptr);
    // Runs on each change of the text, so it stops early when the issues and the set of Fix
    // buttons are as shown. An empty list is never skipped, so the first call and a list that has
    // just emptied both go on to set the height.
    if (shown_ == editor_.issues() && fixable == shownFixable && !rowWidgets_.empty()) return;
    // The old rows leave the column now (their height no longer counts), and are deleted once
    // the event that replaced them (a click on their own Fix button) is over.
    for (QWidget* w : rowWidgets_) {
        rows_->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    rowWidgets_.clear();
    fixButtons_.clear();
    rowTexts_.clear();
    // The list keeps its own copy, which the rows index and the next call compares with the
    // editor's issues.
    shown_ = editor_.issues();
    const QPalette& pal = palette();
    for (size_t n = 0; n < shown_.size(); ++n) {
        // A copy, because the Fix button's handler captures it and must not depend on shown_,
        // which the next rebuild replaces.
        const kit::EditorIssue issue = shown_[n];
        const auto& d = issue.diagnostic;
        auto* row = new QWidget(column_);
        row->setFont(Fonts::style(TextStyle::callout));
        // Without this attribute Qt sends the row no hover events, and eventFilter could not tint
        // it.
        row->setAttribute(Qt::WA_Hover);
        row->setCursor(Qt::PointingHandCursor);
        row->installEventFilter(this);
        // The row's place in shown_, read back by eventFilter to find which issue was clicked.
        row->setProperty("issue", qlonglong(n));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 5, 12, 5);
        h->setSpacing(8);
        const bool error = d.severity == core::Severity::error;
        auto* icon = iconLabel(row);
        setIcon(icon, error ? QStringLiteral("xmark.octagon.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                error ? Palette::loss(pal) : Palette::warning(pal));
        icon->setAccessibleName(error ? QStringLiteral("Error") : QStringLiteral("Warning"));
        const QString place = QStringLiteral("%1:%2").arg(d.span.line).arg(d.span.col);
        auto* placeLabel = new QLabel(colored(place, Palette::secondary(pal)), row);
        placeLabel->setFont(Fonts::figures(row->font()));
        placeLabel->setMinimumWidth(40);
        const QString message = QString::fromStdString(d.message);
        // The engine quotes names in backticks; the row shows them in quotation marks, and the
        // engine's code for the kind of issue only in the tooltip.
        const QString shownMessage = kit::TextMarks::quoted(message);
        // Two lines at most; the row's tooltip holds the full message.
        auto* messageLabel = new MessageLines(shownMessage, 2, row);
        auto* text = new QHBoxLayout;
        text->setSpacing(8);
        text->addWidget(icon, 0, Qt::AlignTop);
        text->addWidget(placeLabel, 0, Qt::AlignTop);
        text->addWidget(messageLabel, 1, Qt::AlignTop);
        h->addLayout(text, 1);
        QPushButton* fixButton = nullptr;
        auto suggestion = kit::FixIt::suggestion(message);
        // The editor's word that the fix still applies is not enough: the tooltip needs the two
        // words parsed from the message. The raw message is parsed, before its backticks are
        // turned into quotation marks.
        if (fixable[n] && suggestion) {
            fixButton = new QPushButton(QStringLiteral("Fix"), row);
            fixButton->setToolTip(QStringLiteral("Change \u201c%1\u201d to \u201c%2\u201d (Editor \u25B8 Fix All Issues fixes every one)")
                                      .arg(suggestion->word, suggestion->replacement));
            connect(fixButton, &QPushButton::clicked, this, [this, issue] { editor_.applyFix(issue); });
            h->addWidget(fixButton, 0, Qt::AlignTop);
            // The message's first line level with the button's title, not with the button's top.
            const int lift = (fixButton->sizeHint().height() - QFontMetrics(row->font()).height()) / 2;
            // Half the difference in height goes above the text: a button 26 high beside a line of
            // 16 lowers it by 5. It is set on the inner layout, so the button stays put, and a
            // button shorter than the line gives 0.
            text->setContentsMargins(0, std::max(0, lift), 0, 0);
        }
        row->setToolTip(d.code.empty() ? shownMessage
                                       : shownMessage + QStringLiteral(" (") + QString::fromStdString(d.code) + QLatin1Char(')'));
        row->setAccessibleName(place + QLatin1Char(' ') + shownMessage);
        rows_->addWidget(row);
        rowWidgets_.push_back(row);
        // Gets an entry for each row, null where there is no button, so it stays in step with
        // rowWidgets_ and rowTexts_.
        fixButtons_.push_back(fixButton);
        rowTexts_.push_back(place + QLatin1Char(' ') + shownMessage);
    }
    fitHeight();
}

void IssueList::fitHeight() {
    // As tall as the rows at the column's width (their messages wrap to it), up to 132 points.
    QLayout* column = column_->layout();
    // Before the first layout the column may have no width yet, so the list's own stands in until
    // the column's resize event corrects it.
    const int width = column_->width() > 0 ? column_->width() : this->width();
    const int rows = column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height();
    // Three rows of 26 and the margins of 4 and 4 make 86. Ten make 268 and are held at 132, where
    // the list scrolls. An empty list keeps 8.
    setFixedHeight(std::max(std::min(rows, 132), 8));
}

bool IssueList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == column_) {
        // The column takes the list's width (less a scroll bar's): the rows wrap anew.
        if (event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            // Only the width decides how messages wrap. Ignoring changes of height keeps the
            // resize that fitHeight itself causes from starting it again.
            if (resize->size().width() != resize->oldSize().width()) fitHeight();
        }
        return false;
    }
    auto* row = qobject_cast<QWidget*>(watched);
    if (!row) return false;
    // Reached for rows only, as the column was dealt with above.
    const size_t n = size_t(row->property("issue").toLongLong());
    switch (event->type()) {
        case QEvent::HoverEnter:
            row->setAutoFillBackground(true);
            row->setBackgroundRole(QPalette::Midlight);
            break;
        case QEvent::HoverLeave: row->setAutoFillBackground(false); break;
        case QEvent::MouseButtonRelease:
            // Releasing any mouse button over a row reveals its issue; the Fix button takes its
            // own clicks. The bound matters because a replaced row lives on until deleteLater
            // takes effect, and its number may lie past the end of a shorter list.
            if (n < shown_.size()) editor_.reveal(shown_[n], false);
            return true;
        default: break;
    }
    return false;
}

int IssueList::rowCount() const { return int(rowWidgets_.size()); }
// This and the two accessors below throw for a row outside the list. A valid row without a fix
// gives a null button.
QString IssueList::rowText(int row) const { return rowTexts_.at(size_t(row)); }
QPushButton* IssueList::fixButton(int row) const { return fixButtons_.at(size_t(row)); }
QWidget* IssueList::row(int row) const { return rowWidgets_.at(size_t(row)); }

// ---- Disk-change bar ----

namespace {
const char* diskLong = "This script changed on disk while you were editing it.";
const char* diskShort = "Changed on disk.";
}  // namespace

// Offers the two ways out of a conflict with the file on disk. The buttons only call the editor;
// this class does not show or hide itself.
DiskChangeBar::DiskChangeBar(kit::ScriptEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    message_ = new QLabel(QString::fromUtf8(diskLong), content);
    message_->setToolTip(QString::fromUtf8(diskLong));
    // Overrides the label's own minimum, which is the width of its text, so the bar can become
    // narrow enough for the short message to be needed.
    message_->setMinimumWidth(20);
    useDisk_ = new QPushButton(QStringLiteral("Use Disk Version"), content);
    useDisk_->setToolTip(QStringLiteral("Replace your edits with the file on disk (Undo brings them back)"));
    keepMine_ = new QPushButton(QStringLiteral("Keep Mine"), content);
    keepMine_->setToolTip(QStringLiteral("Save your edits over the file on disk"));
    row->addWidget(message_, 1);
    row->addSpacing(8);
    row->addWidget(useDisk_);
    row->addWidget(keepMine_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(new Callout(kit::NoticeKind::warning, QString(), content, this));
    connect(useDisk_, &QPushButton::clicked, this, [this] { editor_.useDiskVersion(); });
    connect(keepMine_, &QPushButton::clicked, this, [this] {
        // The flag is lowered before saving, so anything the save itself sets there stands.
        editor_.setChangedOnDisk(false);
        editor_.save(true);
    });
}

void DiskChangeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The room is worked out from fixed figures that mirror the constructor: 16 for the outer
    // margins of 8 and 8, and 24 for two gaps of 8 and the extra 8 before the buttons. A change to
    // the spacing there must be made here too. For a bar 600 wide with buttons of 120 and 80: 600
    // - 16 - 48 - 200 - 24 = 312.
    const QString full = QString::fromUtf8(diskLong);
    // The room the row leaves the message: the bar less its margins, the callout's symbol and
    // padding, and the two buttons.
    const int room = width() - 16 - 48 - useDisk_->sizeHint().width() - keepMine_->sizeHint().width() - 24;
    // Measures the long text rather than the one now shown, so the bar returns to it when widened.
    // The tooltip has the long form in both cases.
    message_->setText(message_->fontMetrics().horizontalAdvance(full) <= room ? full : QString::fromUtf8(diskShort));
}

QString DiskChangeBar::message() const { return message_->text(); }

}  // namespace qm::app
