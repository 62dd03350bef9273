#pragma once
// What the column beside a script's text shows level with each visible line: the slider of a param
// declared on the line, else what the line did in the run the pane shows (with the bound the line
// compares against, resolved to a number), else nothing. The run's cells are kept for the last
// text and run, so that scrolling does not compute them again.
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/Editor/EditorSurface.h"
#include "kit/Editor/LineCells.h"
#include "kit/Run/ParamSheet.h"

namespace qm::kit {

class ScriptEditor;

using ResolvedThreshold = std::pair<Threshold::Side, double>;

struct LineRow {
    VisibleLine line;
    std::optional<ParamSheet::Row> param;  // a param's slider, or else
    std::optional<LineCell> cell;          // the line's result in the run
    std::optional<ResolvedThreshold> threshold;
    friend bool operator==(const LineRow&, const LineRow&) = default;
};

class LineResultsColumn {
public:
    explicit LineResultsColumn(ScriptEditor& editor) : editor_(editor) {}

    ScriptEditor& editor() const { return editor_; }
    const std::shared_ptr<const core::RunFolder>& run() const { return run_; }
    // The run whose line results are shown: none for a run without line results.
    void setRun(std::shared_ptr<const core::RunFolder> run);

    // The cells of the run on the editor's current text, by line (the first of a line wins).
    const std::map<int64_t, LineCell>& cells();
    // The declared params with the values the next run uses, by the line that declares them.
    std::map<int64_t, ParamSheet::Row> paramRows() const;
    // One row for each of the given lines (the editor's visible lines by default) that shows something.
    std::vector<LineRow> rows();
    std::vector<LineRow> rows(const std::vector<VisibleLine>& lines);

    // The number a cell's comparison is against: its own number, the param's current value, else
    // the value the run used for it.
    static std::optional<ResolvedThreshold> threshold(const LineCell& cell, const core::RunFolder* run,
                                                      const std::map<int64_t, ParamSheet::Row>& params);

    // Saves a param value for the script (the project asks for a preview when it runs scripts
    // automatically); a failure is reported in the run panel's param problems. True when saved.
    bool save(const std::string& name, double value);

    // How many times the cells were computed (the cache's misses).
    int64_t computations() const { return computations_; }

private:
    ScriptEditor& editor_;
    std::shared_ptr<const core::RunFolder> run_;
    std::shared_ptr<const core::RunFolder> cachedRun_;
    QString cachedText_;
    bool cached_ = false;
    std::map<int64_t, LineCell> cells_;
    int64_t computations_ = 0;
};

}  // namespace qm::kit
