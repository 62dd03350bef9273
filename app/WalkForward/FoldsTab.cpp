#include "app/WalkForward/FoldsTab.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/Design/TableStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/ViewCommands.h"
#include "app/Search/VerdictPieces.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Design/Tone.h"
#include "kit/Results/ChartScale.h"
#include "kit/Results/Series.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/SearchStyle.h"
#include "kit/Search/WalkForwardText.h"

namespace qm::app {

namespace {

QString foldsText(const std::string& s) { return QString::fromStdString(s); }

constexpr double foldBand = 28, foldLegend = 22, foldAxis = 28, foldNames = 56;

// The least width of each column of the fold table: fold, the two windows, the winner, the two
// fitness figures, return and worst fall.
constexpr int foldColumnLeast[] = {36, 120, 120, 90, 64, 64, 56, 56};
constexpr int foldInSampleColumn = 1, foldOutOfSampleColumn = 2, foldWinnerColumn = 3;

kit::Tone foldTone(const std::string& text, bool present) {
    if (!text.empty() && text[0] == '+') return kit::Tone::gain;
    if (!text.empty() && (text[0] == '-' || text.rfind("\u2212", 0) == 0)) return kit::Tone::loss;
    return present ? kit::Tone::neutral : kit::Tone::missing;
}

QColor foldToneInk(kit::Tone tone, const QPalette& p) {
    switch (tone) {
    case kit::Tone::gain: return Palette::gainInk(p);
    case kit::Tone::loss: return Palette::lossInk(p);
    case kit::Tone::missing: return Palette::secondary(p);
    case kit::Tone::neutral: break;
    }
    return Palette::primary(p);
}

}  // namespace

// ---- Timeline ----

FoldTimeline::FoldTimeline(const std::vector<core::FoldRow>& folds, QWidget* parent) : QWidget(parent), folds_(folds) {
    setFixedHeight(int(folds.size()) * 28 + 50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Fold windows"));
    if (!folds.empty()) {
        from_ = kit::instantOf(folds.front().inSampleStart);
        to_ = from_ + 1;
        for (const auto& f : folds) {
            for (const auto& d : {f.inSampleStart, f.inSampleEnd, f.outOfSampleStart, f.outOfSampleEnd}) {
                from_ = std::min(from_, kit::instantOf(d));
                to_ = std::max(to_, kit::instantOf(d));
            }
        }
    }
}

QRectF FoldTimeline::plot() const { return QRectF(foldNames, foldLegend, std::max(1.0, width() - foldNames - 8), foldBand * double(folds_.size())); }

std::vector<std::pair<QRectF, QRectF>> FoldTimeline::bars() const {
    std::vector<std::pair<QRectF, QRectF>> out;
    const QRectF area = plot();
    const double span = double(std::max<int64_t>(to_ - from_, 1));
    const auto x = [&](const core::Day& d) { return area.left() + double(kit::instantOf(d) - from_) / span * area.width(); };
    for (size_t i = 0; i < folds_.size(); ++i) {
        const double mid = area.top() + foldBand * (double(i) + 0.5);
        const auto& f = folds_[i];
        out.emplace_back(QRectF(QPointF(x(f.inSampleStart), mid - 6), QPointF(x(f.inSampleEnd), mid + 6)),
                         QRectF(QPointF(x(f.outOfSampleStart), mid - 6), QPointF(x(f.outOfSampleEnd), mid + 6)));
    }
    return out;
}

void FoldTimeline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor inSample = Palette::withAlpha(Palette::benchmark(palette()), 0.75), outOfSample = Palette::accent(palette());
    const QFont small = Fonts::style(TextStyle::caption);
    const QFontMetricsF fm(small);
    p.setFont(small);
    // Legend, at the top leading edge.
    double lx = 0;
    for (const auto& [name, colour] : {std::pair{QStringLiteral("In sample"), inSample}, std::pair{QStringLiteral("Out of sample"), outOfSample}}) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(lx + 4, foldLegend / 2 - 2), 4, 4);
        p.setPen(Palette::secondary(palette()));
        p.drawText(QPointF(lx + 12, foldLegend / 2 - 2 + fm.ascent() / 2 - 1), name);
        lx += 12 + fm.horizontalAdvance(name) + 16;
    }
    const QRectF area = plot();
    // Year rules and labels under the plot.
    const core::Day first = core::Day::fromDaysSinceEpoch(from_ / 86'400), last = core::Day::fromDaysSinceEpoch(to_ / 86'400);
    const double span = double(std::max<int64_t>(to_ - from_, 1));
    const auto years = kit::ChartScale::yearTicks(first.year + 1, last.year, std::max(2, int(area.width() / 70)));
    for (int year : years) {
        const double xx = area.left() + double(kit::instantOf(core::Day{year, 1, 1}) - from_) / span * area.width();
        p.setPen(QPen(Palette::withAlpha(Palette::secondary(palette()), 0.25), 1));
        p.drawLine(QPointF(xx, area.top()), QPointF(xx, area.bottom()));
        p.setPen(Palette::secondary(palette()));
        const QString label = QString::number(year);
        p.drawText(QPointF(xx - fm.horizontalAdvance(label) / 2, area.bottom() + fm.ascent() + 6), label);
    }
    const auto rects = bars();
    for (size_t i = 0; i < rects.size(); ++i) {
        p.setPen(Palette::secondary(palette()));
        const QString name = QStringLiteral("Fold ") + QString::number(folds_[i].fold + 1);
        p.drawText(QRectF(0, rects[i].first.center().y() - fm.height() / 2, foldNames - 8, fm.height()), Qt::AlignRight | Qt::AlignVCenter, name);
        for (const auto& [r, colour] : {std::pair{rects[i].first, inSample}, std::pair{rects[i].second, outOfSample}}) {
            QPainterPath capsule;
            capsule.addRoundedRect(r, 6, 6);
            p.fillPath(capsule, colour);
        }
    }
}

void FoldTimeline::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    std::vector<AccessibleParts::Part> parts;
    const auto rects = bars();
    for (size_t i = 0; i < rects.size(); ++i) {
        const auto& f = folds_[i];
        const QRectF row(0, rects[i].first.center().y() - foldBand / 2, width(), foldBand);
        parts.push_back({row.toAlignedRect(), QStringLiteral("Fold ") + QString::number(f.fold + 1),
                         QStringLiteral("In sample ") + foldsText(kit::FoldText::span(f.inSampleStart, f.inSampleEnd)) +
                             QStringLiteral(", out of sample ") +
                             foldsText(kit::FoldText::span(f.outOfSampleStart, f.outOfSampleEnd))});
    }
    parts_.set(parts);
}

// ---- Tab ----

FoldsTab::FoldsTab(const core::WalkForwardFolder& folder, std::optional<kit::DataMismatch> mismatch, QWidget* parent)
    : QWidget(parent) {
    // A pane too short for the timeline and a few of the table's rows scrolls, rather than lay the
    // table over the timeline's years.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("foldsScroll"));
    scroll->setAccessibleName(QStringLiteral("Folds"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 0, 24, 12);
    column->setSpacing(12);
    if (mismatch) column->addWidget(searchDataBanner(*mismatch));
    column->addSpacing(12);
    timeline_ = new FoldTimeline(folder.folds, this);
    column->addWidget(timeline_);

    const std::string fitness = kit::SearchCopy::fitnessTitle(folder.spec.fitness);
    const QStringList headers = {QStringLiteral("Fold"), QStringLiteral("In sample"), QStringLiteral("Out of sample"),
                                 foldsText(kit::FoldText::winnerHeader(folder)), foldsText("Searched " + fitness),
                                 foldsText("Traded " + fitness), QStringLiteral("Return"), QStringLiteral("Max DD")};
    table_ = new QTableWidget(int(folder.folds.size()), int(headers.size()), this);
    table_->setObjectName(QStringLiteral("foldsTable"));
    table_->setAccessibleName(QStringLiteral("Folds"));
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are chosen to be copied, as in the other grids.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    copiesSelectedRows(table_);
    table_->setSortingEnabled(false);
    table_->setFont(Fonts::figures(table_->font()));
    TableStyle::apply(table_);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QLocale locale;
    for (int r = 0; r < int(folder.folds.size()); ++r) {
        const auto& f = folder.folds[size_t(r)];
        const auto traded = kit::SearchStyle::fitness(f.outOfSampleFitness, folder.spec.fitness);
        const auto ret = kit::Format::signedPercent(f.outOfSampleReturn, 1);
        const auto dd = kit::Format::signedPercent(f.outOfSampleMaxDrawdown, 1);
        struct Cell {
            QString text;
            bool numeric;
            std::optional<kit::Tone> tone;
        };
        const Cell cells[] = {
            {locale.toString(qlonglong(f.fold + 1)), false, std::nullopt},
            {foldsText(kit::FoldText::span(f.inSampleStart, f.inSampleEnd)), false, std::nullopt},
            {foldsText(kit::FoldText::span(f.outOfSampleStart, f.outOfSampleEnd)), false, std::nullopt},
            {foldsText(kit::FoldText::winner(f, folder)), false, std::nullopt},
            {foldsText(kit::SearchStyle::fitness(f.inSampleFitness, folder.spec.fitness)), true, std::nullopt},
            {foldsText(traded), true, foldTone(traded, f.outOfSampleFitness && std::isfinite(*f.outOfSampleFitness))},
            {foldsText(ret), true, foldTone(ret, f.outOfSampleReturn && std::isfinite(*f.outOfSampleReturn))},
            {foldsText(dd), true, foldTone(dd, f.outOfSampleMaxDrawdown && std::isfinite(*f.outOfSampleMaxDrawdown))}};
        for (int c = 0; c < int(std::size(cells)); ++c) {
            auto* item = new QTableWidgetItem(cells[c].text);
            item->setTextAlignment((cells[c].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            if (cells[c].tone) item->setForeground(foldToneInk(*cells[c].tone, palette()));
            if (c == 3) item->setToolTip(foldsText(kit::FoldText::winnerHelp(f, folder)));
            // The fold's windows, for a pane too narrow to show their columns.
            if (c == 0)
                item->setToolTip(QStringLiteral("In sample ") + foldsText(kit::FoldText::span(f.inSampleStart, f.inSampleEnd)) +
                                 QStringLiteral(", out of sample ") +
                                 foldsText(kit::FoldText::span(f.outOfSampleStart, f.outOfSampleEnd)));
            table_->setItem(r, c, item);
        }
    }
    // Every column as wide as its content while the pane has room, the last taking what is left
    // (fitColumns).
    auto* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(true);
    // The long headers break after their first word rather than widen the table.
    auto* winner = table_->horizontalHeaderItem(3);
    winner->setToolTip(winner->text());
    winner->setText(winner->text().replace(QStringLiteral("Winner: "), QStringLiteral("Winner:\n")));
    for (int c : {4, 5}) {  // "Searched" and "Traded" over the fitness's name
        auto* item = table_->horizontalHeaderItem(c);
        item->setText(item->text().replace(item->text().indexOf(QChar(' ')), 1, QChar('\n')));
    }
    header->setMinimumSectionSize(36);
    column->addWidget(table_, 1);
    table_->viewport()->installEventFilter(this);
    fitColumns();
}

bool FoldsTab::eventFilter(QObject* watched, QEvent* event) {
    if (table_ && watched == table_->viewport() && event->type() == QEvent::Resize) fitColumns();
    return QWidget::eventFilter(watched, event);
}

void FoldsTab::writeSpans(bool twoLines) {
    if (twoLines == spansOnTwoLines_) return;
    spansOnTwoLines_ = twoLines;
    const QString joint = QStringLiteral(" \u2013 ");
    for (int r = 0; r < table_->rowCount(); ++r)
        for (int c : {foldInSampleColumn, foldOutOfSampleColumn})
            if (auto* item = table_->item(r, c)) {
                QString text = item->text();
                if (twoLines) text.replace(joint, QStringLiteral(" \u2013\n"));
                else text.replace(QStringLiteral(" \u2013\n"), joint);
                item->setText(text);
            }
    const int single = TableStyle::rowHeight(table_->font());
    table_->verticalHeader()->setDefaultSectionSize(twoLines ? single + QFontMetrics(table_->font()).lineSpacing() : single);
}

int FoldsTab::leastWidth(int column) const {
    if (!table_ || column < 0 || column >= int(std::size(foldColumnLeast))) return 0;
    int least = foldColumnLeast[column];
    if (column == foldWinnerColumn) return least;
    // The style sets a cell's text the table's cell margin in from either edge, and a pixel more
    // for its frame; a title's lines get the same room.
    const int margins = 2 * TableStyle::cellMargin + 2;
    const auto* header = table_->horizontalHeader();
    if (const QTableWidgetItem* title = table_->horizontalHeaderItem(column)) {
        const QFontMetrics metrics(header->font());
        for (const QString& line : title->text().split(QChar('\n')))
            least = std::max(least, metrics.horizontalAdvance(line) + margins);
    }
    // The spans give way to their least width below their title (a cut date range still reads by
    // its start); the fold number and the figures never below their widest figure.
    if (column == 1 || column == 2) return least;
    return std::max({least, header->sectionSizeHint(column), TableStyle::widestCell(table_, column)});
}

// Columns as wide as their widest cell or title; where the pane is narrower than that, the winner
// gives way first (its tooltip holds its values), then the in- and out-of-sample spans go onto two
// lines and then give way, then every column in proportion to what it has above its least width
// (leastWidth), so the last columns stay in the pane instead of behind a sideways scroll, and the
// figures are never cut; a pane narrower than every column at its least hides the windows' columns.
void FoldsTab::fitColumns() {
    const int n = table_->columnCount();
    if (n != int(std::size(foldColumnLeast)) || fitting_) return;
    fitting_ = true;
    writeSpans(false);
    const auto* view = static_cast<const QAbstractItemView*>(table_);
    auto* header = table_->horizontalHeader();
    // The winner's title is measured whole (its tooltip keeps it), since what the header shows of it
    // may have been shortened at a narrower width.
    auto* winner = table_->horizontalHeaderItem(foldWinnerColumn);
    const QString title = winner ? winner->toolTip() : QString();
    const qsizetype split = title.indexOf(QStringLiteral(": "));
    const QString lead = split < 0 ? QString() : title.left(split + 1), axes = split < 0 ? title : title.mid(split + 2);
    const QFontMetrics titleMetrics(header->font());
    const int titleMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
    // The title is set whole while the columns are measured, so the header measures it as it does
    // the others' whatever width shortened it before.
    if (winner && split >= 0) winner->setText(lead + QChar('\n') + axes);
    std::vector<int> width(size_t(n), 0);
    std::vector<int> least(size_t(n), 0);
    for (int c = 0; c < n; ++c) least[size_t(c)] = leastWidth(c);
    int total = 0, spare = 0;
    for (int c = 0; c < n; ++c) {
        const int titleWidth = c == foldWinnerColumn && winner
                                   ? std::max(std::max(titleMetrics.horizontalAdvance(lead), titleMetrics.horizontalAdvance(axes)) + titleMargin,
                                              header->sectionSizeHint(c))
                                   : header->sectionSizeHint(c);
        width[size_t(c)] = std::max({least[size_t(c)], view->sizeHintForColumn(c), titleWidth});
        total += width[size_t(c)];
    }
    int excess = total - table_->viewport()->width();
    const int winnerWhole = width[foldWinnerColumn];
    const int winnerGives = std::clamp(excess, 0, width[foldWinnerColumn] - least[foldWinnerColumn]);
    width[foldWinnerColumn] -= winnerGives;
    excess -= winnerGives;
    // Next the spans go onto two lines, before any figure is cut.
    if (excess > 0) {
        writeSpans(true);
        for (int c : {foldInSampleColumn, foldOutOfSampleColumn}) {
            const int two = std::max({least[size_t(c)], view->sizeHintForColumn(c), header->sectionSizeHint(c)});
            excess -= width[size_t(c)] - std::min(width[size_t(c)], two);
            width[size_t(c)] = std::min(width[size_t(c)], two);
        }
        // The room the spans gave up on two lines goes back to the winner first, so its title is
        // cut only where the pane has no room for it.
        const int back = std::clamp(-excess, 0, winnerGives);
        width[foldWinnerColumn] += back;
        excess += back;
    }
    // Then the two spans: a cut date range still reads by its start, a cut figure not at all.
    const int spanSpare = width[1] - least[1] + width[2] - least[2];
    if (excess > 0 && spanSpare > 0) {
        const int cut = std::min(excess, spanSpare);
        const int first = int(std::ceil(double(cut) * (width[1] - least[1]) / spanSpare));
        width[1] -= first;
        width[2] -= cut - first;
        excess -= cut;
    }
    for (int c = 0; c < n; ++c) spare += width[size_t(c)] - least[size_t(c)];
    // A pane too narrow for every column at its least: the two windows' columns go (the timeline
    // above shows each fold's windows, the fold's tooltip says them), and the winner may narrow to
    // its widest values, so the fold, its winner and its figures stay whole in the pane.
    const bool spansShown = excess <= spare;
    for (int c : {foldInSampleColumn, foldOutOfSampleColumn}) table_->setColumnHidden(c, !spansShown);
    if (!spansShown) {
        writeSpans(false);
        excess = -table_->viewport()->width();
        for (int c = 0; c < n; ++c)
            if (c != foldInSampleColumn && c != foldOutOfSampleColumn) excess += width[size_t(c)];
        // The room the windows' columns leave goes back to the winner first, so its title is cut
        // only where the figures beside it leave no room.
        const int back = std::clamp(-excess, 0, winnerWhole - width[foldWinnerColumn]);
        width[foldWinnerColumn] += back;
        excess += back;
        least[foldInSampleColumn] = width[foldInSampleColumn];
        least[foldOutOfSampleColumn] = width[foldOutOfSampleColumn];
        least[foldWinnerColumn] = std::min(least[foldWinnerColumn], std::max(foldColumnLeast[0], TableStyle::widestCell(table_, foldWinnerColumn)));
        spare = 0;
        for (int c = 0; c < n; ++c) spare += width[size_t(c)] - least[size_t(c)];
    }
    if (excess > 0 && spare > 0) {
        const int cut = std::min(excess, spare);
        for (int c = 0; c < n; ++c) {
            const int above = width[size_t(c)] - least[size_t(c)];
            width[size_t(c)] -= std::min(above, int(std::ceil(double(cut) * above / spare)));
        }
    }
    for (int c = 0; c < n; ++c) header->resizeSection(c, width[size_t(c)]);
    // A winner's axes too long for its column on one line go onto a second, broken after a comma;
    // only what still doesn't fit ends in an ellipsis rather than being clipped.
    if (winner && split >= 0) {
        const int room = width[foldWinnerColumn] - titleMargin;
        QStringList lines = {axes};
        if (titleMetrics.horizontalAdvance(axes) > room) {
            const QStringList names = axes.split(QStringLiteral(", "));
            QString first;
            qsizetype taken = 0;
            while (taken + 1 < names.size()) {
                const QString longer = (first.isEmpty() ? QString() : first + QStringLiteral(", ")) + names[taken];
                if (titleMetrics.horizontalAdvance(longer + QChar(',')) > room && !first.isEmpty()) break;
                first = longer;
                ++taken;
            }
            if (taken > 0) lines = {first + QChar(','), names.mid(taken).join(QStringLiteral(", "))};
        }
        // A name still too long for the column breaks after an underscore (the last that leaves
        // its start in the room), so it reads whole over two lines.
        QStringList broken;
        for (const QString& line : lines) {
            qsizetype at = line.size();
            while (at > 1 && titleMetrics.horizontalAdvance(line.left(at)) > room) at = line.lastIndexOf(QChar('_'), at - 2) + 1;
            if (at > 1 && at < line.size()) broken << line.left(at) << line.mid(at);
            else broken << line;
        }
        lines = broken;
        for (QString& line : lines) line = titleMetrics.elidedText(line, Qt::ElideRight, room);
        winner->setText(lead + QChar('\n') + lines.join(QChar('\n')));
    }
    // The table never shorter than its titles and its first rows (three, or as many as it has).
    const int shownRows = std::min(table_->rowCount(), 3);
    int rowsHeight = 0;
    for (int r = 0; r < shownRows; ++r) rowsHeight += table_->rowHeight(r);
    table_->setMinimumHeight(header->sizeHint().height() + rowsHeight + 2 * table_->frameWidth());
    fitting_ = false;
}

}  // namespace qm::app
