#include "app/Live/LiveStatementTab.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Design/TableStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Results/ResultSection.h"
#include "kit/Design/Format.h"
#include "kit/Results/TrackingTexts.h"

namespace qm::app {

namespace {

QString statementText(const std::string& s) { return QString::fromStdString(s); }

// The least width of a column, so short figures don't crowd their neighbours.
constexpr int statementColumn = 100;

// A plain table of fixed height (24 points a row and 28 for the header), not sortable, no selection,
// in the one table look: each column as wide as its title and widest text (and no narrower than
// `statementColumn`).
QTableWidget* statementTable(const QStringList& headers, const std::vector<QStringList>& rows, bool figures) {
    auto* t = new QTableWidget(int(rows.size()), int(headers.size()));
    t->setHorizontalHeaderLabels(headers);
    TableStyle::apply(t);
    t->horizontalHeader()->setFixedHeight(28);
    t->horizontalHeader()->setSectionsClickable(false);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setFocusPolicy(Qt::NoFocus);
    t->setFrameShape(QFrame::NoFrame);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFont font = figures ? Fonts::figures(t->font()) : t->font();
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            item->setFont(font);
            if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            t->setItem(int(r), c, item);
        }
    TableStyle::keepWidths(t);
    for (int c = 0; c < t->columnCount(); ++c)
        t->setColumnWidth(c, std::max({statementColumn, TableStyle::widestCell(t, c), TableStyle::titleWidth(t->horizontalHeader(), c)}));
    t->setFixedHeight(24 * int(rows.size()) + 28);
    return t;
}

// The categories' tables line up: each column as wide as the widest of its kind.
void alignColumns(const std::vector<QTableWidget*>& tables) {
    if (tables.empty()) return;
    for (int c = 0; c < tables.front()->columnCount(); ++c) {
        int widest = 0;
        for (const QTableWidget* t : tables) widest = std::max(widest, t->columnWidth(c));
        for (QTableWidget* t : tables) t->setColumnWidth(c, widest);
    }
}

// A table ends where its card ends, never narrower than its columns: the columns keep to their
// titles and figures, so the amounts stay beside their month or ticker, and the rows' shading runs
// on past the last column to the card's edge.
void fillCard(QTableWidget* table) {
    int columns = 0;
    for (int c = 0; c < table->columnCount(); ++c) columns += table->columnWidth(c);
    table->setMinimumWidth(columns);
}

}  // namespace

LiveStatementTab::LiveStatementTab(const kit::LiveLoaded& loaded, QWidget* parent) : QWidget(parent) {
    if (!loaded.tracking || loaded.tracking->statement.lines < 1) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(centredNotice(QStringLiteral("No Statement Yet"),
                                   QStringLiteral("Add the Cash Transactions section (and Interest Accruals, if you "
                                                  "trade on margin) to your Flex Query, then import it."),
                                   QStringLiteral("doc.text.magnifyingglass")));
        return;
    }
    const auto& s = loaded.tracking->statement;
    const core::Currency c = loaded.currency();
    auto money = [&](std::optional<core::Money> m) { return statementText(kit::Format::money(m, c, true)); };
    const QPalette pal = palette();
    QVBoxLayout* col = scrollingColumn(this, QStringLiteral("Statement"));
    col->setSpacing(24);

    std::vector<QTableWidget*> months;
    for (const auto& category : s.categories) {
        std::vector<QStringList> rows;
        for (const auto& m : category.months)
            rows.push_back({statementText(kit::TrackingTexts::monthTitle(m.month)), money(m.model), money(m.statement)});
        auto* table = statementTable({QStringLiteral("Month"), QStringLiteral("Model"), QStringLiteral("Statement")}, rows, true);
        months.push_back(table);
        const QString title = statementText(category.title());
        col->addWidget(resultSection(title, statementText(kit::TrackingTexts::categorySubtitle(category.total, c)), nullptr,
                                     table, pal));
        titles_ << title;
    }
    alignColumns(months);
    for (QTableWidget* table : months) fillCard(table);
    if (!s.dividends.empty()) {
        std::vector<QStringList> rows;
        for (const auto& d : s.dividends)
            rows.push_back({d.ticker ? statementText(*d.ticker) : QStringLiteral("\u2014"),
                            statementText(kit::TrackingTexts::dayText(d.exDate)), money(d.model),
                            statementText(kit::TrackingTexts::dayText(d.paid)), money(d.statement)});
        auto* table = statementTable({QStringLiteral("Ticker"), QStringLiteral("Ex-date"), QStringLiteral("Model"),
                                      QStringLiteral("Paid"), QStringLiteral("Statement")},
                                     rows, false);
        table->setObjectName(QStringLiteral("dividends"));
        fillCard(table);
        const QString title = QStringLiteral("Dividends, paired");
        col->addWidget(resultSection(title, QStringLiteral("Each payment with the ex-date it came from."), nullptr, table, pal));
        titles_ << title;
    }
    for (const auto& note : s.notes)
        col->addWidget(resultLabel(statementText(note), Fonts::style(TextStyle::callout), Palette::secondary(pal)));
    col->addStretch(1);
}

}  // namespace qm::app
