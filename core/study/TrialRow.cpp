/*
 * Parses a trial table strictly, from read() through parse(), into one TrialRow per data line. The
 * header decides first whether there is a generation column, and with it where the axes and
 * figures start. The first bad cell throws, so a caller gets all the rows or none.
 */
#include "core/study/TrialRow.h"

#include "core/study/StudyFiles.h"

namespace qm::core {

namespace {

// parse() consumes the figure cells in exactly this order; a change to one needs the same change
// in the other.
const std::vector<std::string> kTrialFigureColumns = {"fitness", "cagr", "max_drawdown", "sharpe", "sortino",
                                                      "mar",     "upi",  "trades",       "exposure", "wiped_out"};

}  // namespace

std::vector<std::string> TrialRow::header(const std::vector<std::string>& axes, bool withGeneration) {
    std::vector<std::string> h = {"trial"};
    if (withGeneration) h.push_back("generation");
    h.insert(h.end(), axes.begin(), axes.end());
    h.insert(h.end(), kTrialFigureColumns.begin(), kTrialFigureColumns.end());
    return h;
}

std::vector<TrialRow> TrialRow::read(const std::filesystem::path& file, const std::vector<std::string>& axes) {
    const std::string name = file.filename().string();
    const std::string text = StudyFiles::text(file.parent_path(), name);
    return parse(text, name, axes);
}

std::vector<TrialRow> TrialRow::parse(std::string_view text, const std::string& file, const std::vector<std::string>& axes) {
    const auto lines = StudyFiles::lines(text);
    const std::vector<std::string> plain = header(axes, false);
    // badHeader() does not return, so the code below can count on lines[0].
    if (lines.empty()) StudyFiles::badHeader(file, plain);
    const auto head = StudyFiles::cells(lines[0]);
    bool withGeneration = false;
    if (!StudyFiles::equal(head, plain)) {
        // Both header forms are accepted, but the message names the one without a generation
        // column.
        if (!StudyFiles::equal(head, header(axes, true))) StudyFiles::badHeader(file, plain);
        withGeneration = true;
    }
    // With two axes and a generation column, the axes start at column 2, the figures at column 4,
    // and the width is 14.
    const size_t width = head.size();
    const size_t firstAxis = withGeneration ? 2 : 1;
    const size_t firstFigure = firstAxis + axes.size();

    std::vector<TrialRow> rows;
    rows.reserve(lines.size() - 1);
    for (size_t i = 1; i < lines.size(); ++i) {
        const int64_t line = int64_t(i) + 1;
        const auto cells = StudyFiles::cells(lines[i]);
        if (cells.size() != width) StudyFiles::badWidth(file, line, width);
        auto integer = [&](size_t c) {
            auto v = StudyFiles::integer(cells[c]);
            if (!v) StudyFiles::notInteger(file, line, cells[c]);
            return *v;
        };
        auto figure = [&](size_t c) -> std::optional<double> {
            if (cells[c].empty()) return std::nullopt;
            auto v = StudyFiles::number(cells[c]);
            if (!v) StudyFiles::notNumber(file, line, cells[c]);
            return v;
        };
        TrialRow r;
        for (size_t a = 0; a < axes.size(); ++a) {
            const auto cell = cells[firstAxis + a];
            if (cell.empty()) throw RunFileError(file, line, "no value for " + axes[a]);
            auto v = StudyFiles::number(cell);
            if (!v) StudyFiles::notNumber(file, line, cell);
            // The map sorts by name, so the search's axis order is not kept in the row; the end
            // hint only saves time when the axes arrive sorted.
            r.params.emplace_hint(r.params.end(), axes[a], *v);
        }
        r.trial = integer(0);
        if (withGeneration) r.generation = integer(1);
        size_t c = firstFigure;
        r.fitness = figure(c++);
        r.cagr = figure(c++);
        r.maxDrawdown = figure(c++);
        r.sharpe = figure(c++);
        r.sortino = figure(c++);
        r.mar = figure(c++);
        r.upi = figure(c++);
        r.trades = integer(c++);
        r.exposure = figure(c++);
        // An integer other than 0 counts as wiped out; an empty cell fails, as it does for the
        // other integers.
        r.wipedOut = integer(c) != 0;
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace qm::core
