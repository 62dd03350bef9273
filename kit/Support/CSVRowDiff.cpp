/*
 * Splits CSV lines into cells and pairs two versions of one line by position, so that a changed
 * record can be listed column by column. `of` runs the header and both lines through `fields`,
 * gives up unless the cell counts and first cells agree, then keeps the columns whose cells
 * differ. `shown` only changes how a single cell reads, so the comparison is made on the text as
 * written, not on formatted amounts.
 */
#include "kit/Support/CSVRowDiff.h"

#include "kit/Design/Format.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace qm::kit {

namespace {

// The line's user-perceived characters, each as its own text.
std::vector<QString> csvGraphemes(const QString& text) {
    std::vector<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) out.push_back(text.mid(start, end - start));
        start = end;
    }
    return out;
}

// Equal bytes skip the two conversions; otherwise an é stored as one code point still matches an e
// followed by a combining accent.
bool csvSameCell(const std::string& a, const std::string& b) {
    if (a == b) return true;
    return QString::fromStdString(a).normalized(QString::NormalizationForm_C) ==
           QString::fromStdString(b).normalized(QString::NormalizationForm_C);
}

}  // namespace

std::vector<std::string> CSVRowDiff::fields(const std::string& line) {
    QString text = QString::fromStdString(line);
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    // Splitting by grapheme means that a comma or quote carrying a combining mark is not equal to
    // the bare character and stays cell text.
    const std::vector<QString> chars = csvGraphemes(text);
    std::vector<std::string> cells;
    QString current;
    bool quoting = false;
    const QString quote = QStringLiteral("\""), comma = QStringLiteral(",");
    for (size_t i = 0; i < chars.size(); ++i) {
        const QString& c = chars[i];
        if (c == quote) {
            // The extra step skips the second quote of a pair, so "a""b" gives a"b. An empty
            // quoted cell "" toggles twice and adds nothing.
            if (quoting && i + 1 < chars.size() && chars[i + 1] == quote) {
                current += quote;
                ++i;
            } else {
                quoting = !quoting;
            }
        } else if (c == comma && !quoting) {
            cells.push_back(current.toStdString());
            current.clear();
        } else {
            current += c;
        }
    }
    // No comma follows the last cell, so it is added here: an empty line gives one empty cell and
    // "a," gives two.
    cells.push_back(current.toStdString());
    return cells;
}

std::optional<CSVRowDiff> CSVRowDiff::of(const std::string& header, const std::optional<std::string>& saved,
                                         const std::optional<std::string>& now) {
    if (!saved || !now) return std::nullopt;
    const auto names = fields(header);
    const auto before = fields(*saved);
    const auto after = fields(*now);
    if (names.empty() || before.size() != names.size() || after.size() != names.size()) return std::nullopt;
    if (!csvSameCell(before[0], after[0])) return std::nullopt;
    CSVRowDiff diff;
    diff.keyColumn = names[0];
    diff.key = before[0];
    for (size_t i = 1; i < names.size(); ++i)
        if (!csvSameCell(before[i], after[i])) diff.cells.push_back({names[i], before[i], after[i]});
    return diff;
}

namespace {

// The columns of the run files that hold millionths of a currency unit.
bool inMillionths(std::string_view column) {
    static constexpr std::string_view columns[] = {
        "entry_px", "exit_px",  "pnl",   "commissions", "borrow_fees", "dividends", "mae",       "mfe",
        "cash",     "short_proceeds", "long_mv", "short_mv", "equity", "maint_req", "buying_power", "amount",
        "price",    "commission", "limit_px", "stop_px"};
    for (auto c : columns)
        if (c == column) return true;
    return false;
}

}  // namespace

std::string CSVRowDiff::shown(std::string_view column, const std::string& cell, const QLocale& locale) {
    if (!inMillionths(column) || cell.empty()) return cell;
    size_t i = cell[0] == '-' ? 1 : 0;
    // Up to 18 digits fit a 64-bit integer (limit about 9.22e18), so std::stoll below can't
    // overflow. A lone "-" has no digits and is returned as written.
    if (i == cell.size() || cell.size() - i > 18) return cell;
    for (size_t k = i; k < cell.size(); ++k)
        if (cell[k] < '0' || cell[k] > '9') return cell;
    return Format::micros(std::stoll(cell), locale);
}

}  // namespace qm::kit
