/*
 * Builds the views of a run's choices as columns of labels, set up once in the constructor;
 * nothing here changes them later, so other data needs a new widget. The close view reads down in
 * a fixed order: a heading, then a table of the ranked candidates or one sentence in its place,
 * then a line on the dropped ones. The funnel view stacks titled rows of counts, some of them
 * worked out from the funnel's totals. Both take their wording from kit::ChoiceWords and share the
 * label helpers at the top.
 */
#include "app/Orders/ChoicesCloseView.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Design/Fonts.h"
#include "app/Design/Inspector.h"
#include "app/Design/Palette.h"
#include "app/Design/TextLabel.h"
#include "core/results/ChoicesFunnel.h"
#include "kit/Design/Format.h"
#include "kit/Results/ChoiceWords.h"

namespace qm::app {

namespace {

// textLabel() takes the parent last, after the two flags; here it stands third, so that callers
// can leave the flags out.
QLabel* closeLabel(const QString& text, TextStyle style, QWidget* parent, bool secondary = false, bool wrap = false) {
    QLabel* l = textLabel(text, style, secondary, wrap, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Changes only the weight of the font the label already has, so that titles keep the size and
// family of the caption style.
QLabel* closeTitle(const QString& text, QWidget* parent) {
    QLabel* l = closeLabel(text, TextStyle::caption, parent, true);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

QString closeText(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

ChoicesCloseView::ChoicesCloseView(const core::DayChoices::Close& close, int64_t strategies, bool compact, QWidget* parent)
    : QWidget(parent) {
    setObjectName("choicesClose");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(closeTitle(closeText(kit::ChoiceWords::heading(close, strategies)), this));

    // Pointers into `close`, used only while the constructor runs. The candidates keep the order
    // they arrive in: nothing here sorts them by position.
    std::vector<const core::DayChoices::Candidate*> ranked;
    for (const auto& c : close.candidates)
        if (c.position) ranked.push_back(&c);
    // Tested before the empty list: a close without a ranking may have no positions at all, and
    // would otherwise be told as one where none was left to rank.
    if (!close.ranked) {
        col->addWidget(closeLabel(closeText(kit::ChoiceWords::unranked(close)), TextStyle::body, this, true, true));
    } else if (ranked.empty()) {
        col->addWidget(closeLabel(QStringLiteral("None was left to rank."), TextStyle::body, this, true));
    } else {
        const bool sides = kit::ChoiceWords::showsSide(close);
        auto* grid = new QWidget(this);
        auto* g = new QGridLayout(grid);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(compact ? 8 : 16);
        g->setVerticalSpacing(4);
        // The headers fix the columns. The rows below count theirs with `k` and must add their
        // cells under the same conditions and in the same order, or the texts slide under the
        // wrong heading.
        QStringList headers{QStringLiteral("#"), QStringLiteral("Ticker")};
        if (sides) headers << QStringLiteral("Side");
        if (!compact) headers << QStringLiteral("Score");
        headers << QStringLiteral("What happened");
        // The score stands just before the last column: index 3 of 5 with the side shown, 2 of 4
        // without. In the compact form -1 matches no column, so no heading but "#" is aligned
        // right.
        const int scoreColumn = compact ? -1 : int(headers.size()) - 2;
        for (int c = 0; c < headers.size(); ++c)
            g->addWidget(closeTitle(headers[c], grid), 0, c, c == 0 || c == scoreColumn ? Qt::AlignRight : Qt::AlignLeft);
        // The rule takes grid row 1 across all columns, which is why candidate i goes to row i +
        // 2.
        auto* rule = new QFrame(grid);
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Plain);
        rule->setForegroundRole(QPalette::Mid);
        g->addWidget(rule, 1, 0, 1, int(headers.size()));
        shownRows_ = std::min<int>(int(ranked.size()), rowLimit(compact));
        const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        for (int i = 0; i < shownRows_; ++i) {
            const auto& c = *ranked[size_t(i)];
            const int row = i + 2;
            const bool chosen = kit::ChoiceWords::isChosen(c.outcome);
            int k = 0;
            // The position can be read without a check, since only candidates that have one were
            // collected.
            auto* place = closeLabel(QString::number(*c.position), TextStyle::body, grid, true);
            place->setFont(Fonts::figures(place->font()));
            g->addWidget(place, row, k++, Qt::AlignRight | Qt::AlignTop);
            auto* ticker = closeLabel(closeText(c.ticker), TextStyle::body, grid);
            // The system's fixed font comes with a size of its own; it takes the label's, so that
            // the ticker matches the text beside it.
            QFont tf = mono;
            tf.setPointSizeF(ticker->font().pointSizeF());
            tf.setWeight(chosen ? QFont::DemiBold : QFont::Normal);
            ticker->setFont(tf);
            g->addWidget(ticker, row, k++, Qt::AlignLeft | Qt::AlignTop);
            if (sides)
                g->addWidget(closeLabel(c.side == core::Direction::short_ ? QStringLiteral("Short") : QStringLiteral("Long"),
                                        TextStyle::body, grid),
                             row, k++, Qt::AlignLeft | Qt::AlignTop);
            if (!compact) {
                auto* score = closeLabel(closeText(kit::Format::significant(c.score, 4)), TextStyle::body, grid);
                score->setFont(Fonts::figures(score->font()));
                g->addWidget(score, row, k++, Qt::AlignRight | Qt::AlignTop);
            }
            // Two lines at most in the narrow form, one otherwise, cut with an ellipsis, never by height.
            auto* what = new LineLimitedLabel(closeText(kit::ChoiceWords::what(c)), compact ? 2 : 1, grid);
            what->setObjectName(QStringLiteral("choiceWhat"));
            what->setFont(Fonts::style(TextStyle::body));
            // Candidates that weren't chosen are dimmed. The label's own palette is the base, so
            // only the text colour differs.
            if (!chosen) {
                QPalette p = what->palette();
                p.setColor(QPalette::WindowText, Palette::secondary(p));
                what->setPalette(p);
            }
            g->addWidget(what, row, k++, Qt::AlignTop);
        }
        // The last column takes the spare width, which leaves the others as narrow as their
        // contents.
        g->setColumnStretch(int(headers.size()) - 1, 1);
        col->addWidget(grid);
        // With 230 ranked candidates the full form lists 200 and this line says "and 30 more
        // ranked below"; the compact form lists 25 and says 205.
        if (int(ranked.size()) > shownRows_)
            col->addWidget(closeLabel(QStringLiteral("and ") + QString::number(qlonglong(ranked.size()) - shownRows_) +
                                          QStringLiteral(" more ranked below"),
                                      TextStyle::caption, this, true));
    }
    // Stands outside the branches above, so the dropped candidates are summed up for an unranked
    // or empty close too. An empty summary adds no line.
    const std::string dropped = kit::ChoiceWords::droppedSummary(close);
    if (!dropped.empty()) col->addWidget(closeLabel(closeText(dropped), TextStyle::caption, this, true, true));
}

ChoicesFunnelView::ChoicesFunnelView(const core::ChoicesFunnel& funnel, QWidget* parent) : QWidget(parent) {
    setObjectName("choicesFunnel");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(7);
    const QLocale locale;
    // A row without a count shows its lines alone. `plainLines` gives them the size and colour of
    // a count, for a row where they are the content and not the detail under a figure.
    auto row = [&](const QString& title, std::optional<int64_t> count, const std::vector<std::string>& lines,
                   bool plainLines) {
        auto* box = new QWidget(this);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        if (count) {
            auto* n = closeLabel(closeText(kit::Format::count(*count, locale)), TextStyle::callout, box);
            n->setFont(Fonts::figures(n->font()));
            stack->addWidget(n);
        }
        for (const auto& line : lines) {
            auto* l = closeLabel(closeText(line), plainLines ? TextStyle::callout : TextStyle::caption, box, !plainLines);
            l->setFont(Fonts::figures(l->font()));
            stack->addWidget(l);
        }
        col->addWidget(new InspectorRow(title, box, this));
    };
    // The total is summed from the same outcomes that are listed under it, so the figure and its
    // lines agree.
    int64_t dropped = 0;
    for (const auto& [outcome, n] : funnel.dropped) dropped += n;
    row(QStringLiteral("Candidates"), funnel.candidates, {}, false);
    row(QStringLiteral("Dropped before ranking"), dropped, kit::ChoiceWords::counted(funnel.dropped, locale), false);
    row(QStringLiteral("Ranked"), funnel.ranked, {}, false);
    row(QStringLiteral("Ordered"), funnel.ordered, {}, false);
    // The count is derived: 40 ranked and 12 ordered give 28 not ordered. The lines under it come
    // from the funnel's own outcome counts.
    row(QStringLiteral("Not ordered"), funnel.ranked - funnel.ordered, kit::ChoiceWords::counted(funnel.notOrdered, locale),
        false);
    // Orders have no total here, only a line for each status, so without orders the row would be a
    // bare title and is left out.
    if (!funnel.orders.empty()) row(QStringLiteral("Orders"), std::nullopt, kit::ChoiceWords::counted(funnel.orders, locale), true);
}

}  // namespace qm::app
