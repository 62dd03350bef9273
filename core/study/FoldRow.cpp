/*
 * Reads the fold table of a walk-forward into typed rows. The caller's axis names, in study order,
 * decide the expected header, which in turn fixes the width and the column positions used for each
 * row. One bad header, width or cell fails the whole read, so a partial list is not returned.
 */
#include "core/study/FoldRow.h"

#include "core/study/StudyFiles.h"

namespace qm::core {

std::vector<std::string> FoldRow::header(const std::vector<std::string>& axes) {
    std::vector<std::string> h = {"fold", "is_start", "is_end", "oos_start", "oos_end", "winner"};
    h.insert(h.end(), axes.begin(), axes.end());
    for (const char* c : {"is_fitness", "oos_fitness", "oos_return", "oos_max_drawdown"}) h.emplace_back(c);
    return h;
}

std::vector<FoldRow> FoldRow::read(const std::filesystem::path& file, const std::vector<std::string>& axes) {
    const std::string name = file.filename().string();
    const std::string text = StudyFiles::text(file.parent_path(), name);
    return parse(text, name, axes);
}

std::vector<FoldRow> FoldRow::parse(std::string_view text, const std::string& file, const std::vector<std::string>& axes) {
    const auto lines = StudyFiles::lines(text);
    const std::vector<std::string> expected = header(axes);
    // The emptiness test has to come first, since the first line is indexed next and the line
    // count less one is reserved below. A header alone is valid and gives no rows.
    if (lines.empty() || !StudyFiles::equal(StudyFiles::cells(lines[0]), expected)) StudyFiles::badHeader(file, expected);
    const size_t width = expected.size();
    // With two axes the figures start at column 8 of a width of 12, and the last one is column 11.
    const size_t firstFigure = 6 + axes.size();

    std::vector<FoldRow> rows;
    rows.reserve(lines.size() - 1);
    for (size_t i = 1; i < lines.size(); ++i) {
        const int64_t line = int64_t(i) + 1;
        const auto cells = StudyFiles::cells(lines[i]);
        // The width is checked before the helpers below, which index cells without a bounds check.
        if (cells.size() != width) StudyFiles::badWidth(file, line, width);
        auto figure = [&](size_t c) -> std::optional<double> {
            if (cells[c].empty()) return std::nullopt;
            auto v = StudyFiles::number(cells[c]);
            if (!v) StudyFiles::notNumber(file, line, cells[c]);
            return v;
        };
        auto integer = [&](size_t c) {
            auto v = StudyFiles::integer(cells[c]);
            if (!v) StudyFiles::notInteger(file, line, cells[c]);
            return *v;
        };
        auto day = [&](size_t c) {
            auto d = Day::fromIso(cells[c]);
            if (!d) StudyFiles::notDate(file, line, cells[c]);
            return *d;
        };
        FoldRow r;
        // Axis cells are read first, so a bad one is reported ahead of a bad fold number in the
        // same row.
        for (size_t a = 0; a < axes.size(); ++a)
            if (auto v = figure(6 + a)) r.params.emplace(axes[a], *v);
        r.fold = integer(0);
        r.inSampleStart = day(1);
        r.inSampleEnd = day(2);
        r.outOfSampleStart = day(3);
        r.outOfSampleEnd = day(4);
        r.winner = integer(5);
        r.inSampleFitness = figure(firstFigure);
        r.outOfSampleFitness = figure(firstFigure + 1);
        r.outOfSampleReturn = figure(firstFigure + 2);
        r.outOfSampleMaxDrawdown = figure(firstFigure + 3);
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace qm::core
