/*
 * Joins a run's line results and the script's params into the rows shown beside the visible editor
 * lines. rows looks up each visible line first among the params and then among the cells, which
 * cells caches per run and text. Param lines come from the last check and are moved to the current
 * text through a LineMap. save writes a param value back and records or clears the script's
 * problem.
 */
#include "kit/Editor/LineResultsColumn.h"

#include "kit/Editor/LineMap.h"
#include "kit/Editor/ScriptEditor.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::kit {

void LineResultsColumn::setRun(std::shared_ptr<const core::RunFolder> run) {
    // A run without line results counts as no run, so the other methods need only test run_. The
    // cache is left alone here; cells notices the change by itself.
    if (run && !run->lines) run.reset();
    run_ = std::move(run);
}

const std::map<int64_t, LineCell>& LineResultsColumn::cells() {
    if (!run_) {
        cells_.clear();
        cached_ = false;
        return cells_;
    }
    // Both the run and the text must be unchanged, since an edit can move or alter the cells. The
    // returned reference is to the member map, whose contents a later call may replace.
    if (cached_ && cachedRun_ == run_ && cachedText_ == editor_.text()) return cells_;
    cells_.clear();
    for (auto& cell : LineCells::make(*run_, editor_.text())) cells_.emplace(cell.line, std::move(cell));
    cachedRun_ = run_;
    cachedText_ = editor_.text();
    cached_ = true;
    ++computations_;
    return cells_;
}

std::map<int64_t, ParamSheet::Row> LineResultsColumn::paramRows() const {
    std::map<int64_t, ParamSheet::Row> rows;
    const auto& check = editor_.check();
    if (!check || !check->params || check->params->empty()) return rows;
    ParamSheet sheet(*check->params, editor_.models().params.savedParams(editor_.script()));
    // The engine's lines are those of the checked text. Until the check of an edit arrives, each
    // param stands where its line is in the current text; a param whose line went has no row.
    std::optional<LineMap> moved;
    if (editor_.issuesText() != editor_.text()) moved.emplace(editor_.issuesText(), editor_.text());
    for (auto& row : sheet.rows) {
        int64_t line = row.info.line;
        if (moved) {
            const auto place = moved->place(line, line);
            if (!place) continue;
            line = place->line;
        }
        // The key is the line in the current text; row.info.line still holds the line of the
        // checked text. If two params share a line, the first one stays.
        rows.emplace(line, std::move(row));
    }
    return rows;
}

std::vector<LineRow> LineResultsColumn::rows() { return rows(editor_.visibleLines()); }

std::vector<LineRow> LineResultsColumn::rows(const std::vector<VisibleLine>& lines) {
    const auto params = paramRows();
    const auto& byLine = cells();
    std::vector<LineRow> out;
    for (const auto& line : lines) {
        LineRow row;
        row.line = line;
        if (auto p = params.find(line.number); p != params.end()) {
            // Copied, not moved, because threshold searches the whole param map for later lines. A
            // param takes precedence over a cell on the same line, and a line with neither gets no
            // row.
            row.param = p->second;
        } else if (auto c = byLine.find(line.number); c != byLine.end() && run_) {
            row.cell = c->second;
            row.threshold = threshold(c->second, run_.get(), params);
        } else {
            continue;
        }
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<ResolvedThreshold> LineResultsColumn::threshold(const LineCell& cell, const core::RunFolder* run,
                                                              const std::map<int64_t, ParamSheet::Row>& params) {
    if (!cell.threshold) return std::nullopt;
    const auto side = cell.threshold->side;
    if (const double* number = std::get_if<double>(&cell.threshold->bound)) return ResolvedThreshold{side, *number};
    const std::string name = std::get<Threshold::Param>(cell.threshold->bound).name.toStdString();
    // The current param rows come before the values stored with the run, so a threshold follows
    // the sheet. A name found in neither gives no threshold.
    for (const auto& [line, row] : params)
        if (row.info.name == name) return ResolvedThreshold{side, row.value};
    if (run && run->params)
        if (auto it = run->params->find(name); it != run->params->end()) return ResolvedThreshold{side, it->second};
    return std::nullopt;
}

bool LineResultsColumn::save(const std::string& name, double value) {
    const ScriptEditorModels& project = editor_.models();
    // A copy: only this script's entry changes below, and the whole map is then set back. There is
    // one entry per script path, so saving any of its params clears the earlier message.
    auto problems = project.runPanel.paramProblems();
    const std::string& key = editor_.script().relativePath;
    bool saved = false;
    try {
        project.params.setParam(name, value, editor_.script());
        problems.erase(key);
        saved = true;
    } catch (const std::exception& e) {
        // A failed save is reported through this message and the false result; the exception does
        // not reach the caller.
        problems[key] = e.what();
    }
    project.runPanel.setParamProblems(problems);
    return saved;
}

}  // namespace qm::kit
