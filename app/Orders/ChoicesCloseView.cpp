#include "app/Orders/ChoicesCloseView.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "app/Design/TextLabel.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/DateText.h"
#include "kit/Results/ChoiceWords.h"

namespace qm::app {

namespace {

QLabel* closeLabel(const QString& text, TextStyle style, QWidget* parent, bool secondary = false, bool wrap = false) {
    QLabel* l = textLabel(text, style, secondary, wrap, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

std::string closeUpperFirst(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
    return s;
}

// What became of a candidate: its outcome, who holds it in a run of several strategies, and how
// its order fared.
std::string closeHappened(const core::DayChoices::Candidate& c, int64_t strategies) {
    std::string s(kit::ChoiceWords::words(c.outcome));
    if (c.holder && strategies > 1) s += ", by strategy " + std::to_string(*c.holder + 1);
    if (c.status) s += ", " + std::string(kit::ChoiceWords::words(*c.status));
    return closeUpperFirst(s);
}

}  // namespace

std::string ChoicesCloseView::droppedWords(const core::DayChoices::Close& close) {
    std::map<core::ChoiceOutcome, int64_t> counts;
    for (const auto& c : close.candidates)
        if (!c.position) ++counts[c.outcome];
    std::vector<std::pair<core::ChoiceOutcome, int64_t>> sorted(counts.begin(), counts.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string s;
    for (const auto& [outcome, n] : sorted) {
        if (!s.empty()) s += ", ";
        s += std::to_string(n) + " " + std::string(kit::ChoiceWords::words(outcome));
    }
    return s;
}

ChoicesCloseView::ChoicesCloseView(const core::DayChoices::Close& close, int64_t strategies, bool compact, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QString head = QStringLiteral("Close of ") + QString::fromStdString(kit::DateText::day(close.date.day));
    if (strategies > 1) head += QStringLiteral(", strategy ") + QString::number(close.strategy + 1);
    col->addWidget(closeLabel(head, TextStyle::headline, this));
    std::vector<const core::DayChoices::Candidate*> ranked;
    for (const auto& c : close.candidates)
        if (c.position) ranked.push_back(&c);
    if (!compact && (close.ranked || close.freeSlots)) {
        QStringList facts;
        if (close.ranked) facts << QLocale().toString(qlonglong(*close.ranked)) + QStringLiteral(" ranked");
        if (close.freeSlots)
            facts << QLocale().toString(qlonglong(*close.freeSlots)) +
                         (*close.freeSlots == 1 ? QStringLiteral(" free slot") : QStringLiteral(" free slots"));
        col->addWidget(closeLabel(facts.join(QStringLiteral(", ")), TextStyle::callout, this, true));
    }
    if (!ranked.empty()) {
        const bool sides = std::any_of(ranked.begin(), ranked.end(),
                                       [](const auto* c) { return c->side == core::Direction::short_; });
        auto* grid = new QWidget(this);
        auto* g = new QGridLayout(grid);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(16);
        g->setVerticalSpacing(4);
        QStringList headers{QStringLiteral("#"), QStringLiteral("Ticker")};
        if (sides) headers << QStringLiteral("Side");
        headers << QStringLiteral("Score") << QStringLiteral("What happened");
        const int scoreColumn = sides ? 3 : 2;
        for (int c = 0; c < headers.size(); ++c)
            g->addWidget(closeLabel(headers[c], TextStyle::caption, grid, true), 0, c,
                         c == 0 || c == scoreColumn ? Qt::AlignRight : Qt::AlignLeft);
        const int shown = std::min<int>(int(ranked.size()), maxRows);
        for (int i = 0; i < shown; ++i) {
            const auto& c = *ranked[size_t(i)];
            int k = 0;
            auto* place = closeLabel(QLocale().toString(qlonglong(*c.position)), TextStyle::body, grid, true);
            place->setFont(Fonts::figures(place->font()));
            g->addWidget(place, i + 1, k++, Qt::AlignRight);
            g->addWidget(closeLabel(QString::fromStdString(c.ticker), TextStyle::body, grid), i + 1, k++);
            if (sides)
                g->addWidget(closeLabel(c.side == core::Direction::short_ ? QStringLiteral("Short") : QStringLiteral("Long"),
                                        TextStyle::body, grid),
                             i + 1, k++);
            auto* score = closeLabel(QLocale().toString(c.score, 'g', 6), TextStyle::body, grid);
            score->setFont(Fonts::figures(score->font()));
            g->addWidget(score, i + 1, k++, Qt::AlignRight);
            g->addWidget(closeLabel(QString::fromStdString(closeHappened(c, strategies)), TextStyle::body, grid,
                                    !kit::ChoiceWords::isChosen(c.outcome)),
                         i + 1, k++);
        }
        g->setColumnStretch(headers.size() - 1, 1);
        col->addWidget(grid);
        if (int(ranked.size()) > shown)
            col->addWidget(closeLabel(QStringLiteral("And ") + QLocale().toString(qlonglong(ranked.size() - size_t(shown))) +
                                          QStringLiteral(" more ranked lower."),
                                      TextStyle::callout, this, true));
    }
    const std::string dropped = droppedWords(close);
    if (!dropped.empty())
        col->addWidget(closeLabel(QStringLiteral("Dropped before the ranking: ") + QString::fromStdString(dropped) +
                                      QStringLiteral("."),
                                  TextStyle::callout, this, true, true));
}

}  // namespace qm::app
