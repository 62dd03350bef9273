/*
 * Turns a finished study folder into one HTML page and writes it to a file. studyReportHtml checks
 * the folder, parses search.json and picks the walk-forward page when folds.csv is there, the
 * search page otherwise. Each page reads luck.json and its CSV table, then joins titled sections
 * into one string that htmlPage wraps. The small formatters at the top turn numbers and column
 * names into the text that the facts, tables and charts share. Files that can't be read or parsed
 * end in stRefuse, so a request gives either a whole page or a ServeError.
 */
#include "engine/out/StudyReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "core/io/Files.h"
#include "core/json/JsonError.h"
#include "core/messages/Luck.h"
#include "core/messages/WalkForwardLuck.h"
#include "core/csv/RunFileError.h"
#include "core/run/RunFolder.h"
#include "engine/data/TextScan.h"
#include "engine/out/Report.h"
#include "engine/serve/ServeError.h"
#include "engine/study/Breakdown.h"
#include "engine/study/RunLoad.h"

namespace qm::engine::out {

namespace fs = std::filesystem;
using core::EngineErrorCode;

namespace {

// Marked noreturn because callers end a catch block with it and then go on to use what the try
// block assigned.
[[noreturn]] void stRefuse(const fs::path& dir, const std::string& why) {
    throw ServeError(EngineErrorCode::badRequest, "The study folder " + dir.string() + " can’t be read: " + why);
}

// Turns a read failure into a refusal that names both the folder and the file, so callers need to
// handle only their own parse errors.
std::string stFile(const fs::path& dir, const char* name) {
    try {
        return core::readRegularFile(dir / name);
    } catch (const std::exception& e) {
        stRefuse(dir, std::string(name) + ": " + e.what());
    }
}

// A number as people read it: up to `digits` significant digits, no "-0".
std::string stPlain(double v, int digits) {
    // NaN and the infinities have no readable form and become a dash.
    if (!std::isfinite(v)) return "—";
    char buf[64];
    // "%g" drops trailing zeros and changes to an exponent for large or tiny values: with 4
    // digits, 0.25 stays "0.25" and 1234567 becomes "1.235e+06".
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    std::string s = buf;
    // Only a true negative zero prints as "-0"; a tiny negative such as -1e-9 keeps its sign and
    // exponent.
    if (s == "-0") s = "0";
    return s;
}
std::string stNum(double v, int digits = 4) { return htmlMinus(stPlain(v, digits)); }
// A coordinate in a chart's drawing, with the plain "-" the drawing reads.
std::string stCoord(double v) { return stPlain(v, 6); }
// The overload for figures that may be absent: no value reads as a dash, the same as a value that
// isn't finite.
std::string stNum(const std::optional<double>& v, int digits = 4) { return v ? stNum(*v, digits) : "—"; }
// Percents as the search and walk-forward pages write them: returns and falls signed with one
// fraction digit, shares with one, chances whole unless that would read as a certainty ("more
// than 99.9%").
std::string stPercent(double v) { return std::isfinite(v) ? htmlMinus(data::percentText(v, 1)) : "—"; }
std::string stSignedPercent(double v) { return std::isfinite(v) ? htmlMinus(data::percentText(v, 1, true)) : "—"; }
std::string stChance(double v) { return std::isfinite(v) ? data::chanceText(v, 0) : "—"; }
std::string stCount(size_t n) { return data::grouped(static_cast<int64_t>(n)); }
// The page's title and the start of its subtitle: the study by its script and when it was made, as
// the windows list studies ("momentum search", "Made Dec 16, 2026, 18:06 · "); the folder's name
// only when it holds neither. `script`, when given, is the script's name now (renamed since).
std::pair<std::string, std::string> stTitle(const fs::path& dir, const std::string& kind, const std::string& noun,
                                            const std::optional<std::string>& script) {
    const auto made = study::madeOfFolderName(dir.filename().string());
    // `kind` serves only this fallback, while `noun` follows the script's name below. The second
    // part is empty here, so callers can put it in front of their counts without testing it.
    if (!made) return {kind + " " + dir.filename().string(), ""};
    return {(script && !script->empty() ? *script : made->script) + " " + noun, "Made " + htmlMoment(made->made) + " · "};
}

// A search method by the name the windows give it ("Every combination").
std::string stMethodTitle(const std::string& kind) {
    // A kind that isn't in this list is shown as the study wrote it.
    if (kind == "grid") return "Every combination";
    if (kind == "random") return "Random sample";
    if (kind == "genetic") return "Genetic";
    if (kind == "cmaes") return "CMA-ES";
    return kind;
}

// A column of a study's table ("trials.csv", "folds.csv") under the title the windows give it, its
// cells written as theirs: trials and folds counted from 1, returns and falls signed with one
// fraction digit, ratios with two, counts grouped, days as days. Columns it doesn't know (a searched
// input) keep their name and values.
struct StColumn {
    std::string title;
    std::function<std::string(double)> cell;  // nothing: the cell's text as written
};
// The one place that ties a column's name in the file to its title and number format. Both the
// full tables and the "Best setting" facts use it, so a change here shows in both.
StColumn stColumn(const std::string& name) {
    auto ratio = [](double v) { return std::isfinite(v) ? htmlMinus(data::fixedText(v, 2)) : std::string("—"); };
    auto count = [](double v) { return data::grouped(static_cast<int64_t>(std::llround(v))); };
    // For numbers counted from 0 in the file: a cell holding 0 reads "1". "winner" uses it too,
    // which keeps a fold's winner in step with the numbers in a trial column.
    auto ordinal = [](double v) { return data::grouped(static_cast<int64_t>(std::llround(v)) + 1); };
    if (name == "trial") return {"Trial", ordinal};
    if (name == "fold") return {"Fold", ordinal};
    if (name == "generation") return {"Generation", count};
    if (name == "winner") return {"Winner", ordinal};
    if (name == "fitness") return {"Fitness", ratio};
    if (name == "is_fitness") return {"In-sample fitness", ratio};
    if (name == "oos_fitness") return {"Out-of-sample fitness", ratio};
    if (name == "cagr") return {"CAGR", stSignedPercent};
    if (name == "max_drawdown") return {"Max DD", stSignedPercent};
    if (name == "oos_return") return {"Out-of-sample return", stSignedPercent};
    if (name == "oos_max_drawdown") return {"Out-of-sample max DD", stSignedPercent};
    if (name == "exposure") return {"Exposure", stPercent};
    if (name == "sharpe") return {"Sharpe", ratio};
    if (name == "sortino") return {"Sortino", ratio};
    if (name == "mar") return {"MAR", ratio};
    if (name == "upi") return {"UPI", ratio};
    if (name == "trades") return {"Trades", count};
    if (name == "wiped_out") return {"Wiped out", [](double v) { return std::string(v != 0 ? "Yes" : "No"); }};
    // The four date columns carry no number format; stTableHtml recognises their cells as ISO days
    // and writes them through htmlDay.
    if (name == "is_start") return {"In-sample from", {}};
    if (name == "is_end") return {"In-sample to", {}};
    if (name == "oos_start") return {"Out of sample from", {}};
    if (name == "oos_end") return {"Out of sample to", {}};
    return {name, {}};
}

// An input's value, exact enough to tell two steps apart.
std::string stValue(double v) { return stNum(v, 10); }

// A study table ("trials.csv", "folds.csv"): LF lines, no quoting, empty cells for absent values.
struct StTable {
    std::vector<std::string> head;
    std::vector<std::vector<std::string>> rows;

    // The first column of that name, or -1 when there is none. number() and text() accept -1 and
    // treat it as an absent cell, so the result can be passed on without a test.
    int column(const std::string& name) const {
        for (size_t i = 0; i < head.size(); ++i)
            if (head[i] == name) return static_cast<int>(i);
        return -1;
    }
    // `row` must be a valid index into `rows`; only the column is checked. A row shorter than the
    // head gives nothing for its lacking cells.
    std::optional<double> number(size_t row, int col) const {
        if (col < 0 || static_cast<size_t>(col) >= rows[row].size()) return std::nullopt;
        const std::string& c = rows[row][static_cast<size_t>(col)];
        if (c.empty()) return std::nullopt;
        char* end = nullptr;
        const double v = std::strtod(c.c_str(), &end);
        // The whole cell has to be a number: "12abc" stops strtod before the end and gives
        // nothing. Text such as "nan" or "inf" does parse, so finiteness is tested as well.
        if (end != c.c_str() + c.size() || !std::isfinite(v)) return std::nullopt;
        return v;
    }
    std::string text(size_t row, int col) const {
        return col < 0 || static_cast<size_t>(col) >= rows[row].size() ? std::string() : rows[row][static_cast<size_t>(col)];
    }
};

// Splits the file into lines and each line at its commas. The first line that isn't blank becomes
// the head, the others become rows. Rows aren't checked against the head's width; the accessors of
// StTable deal with short ones.
StTable stReadTable(const fs::path& dir, const char* name) {
    const std::string text = stFile(dir, name);
    StTable t;
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a line feed runs to the end of the text; `pos` then lands past the
        // end and stops the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // A carriage return before the line feed is dropped, since it would otherwise stick to the
        // last cell and make it fail as a number or a column name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> cells;
        size_t a = 0;
        while (true) {
            // Empty cells are kept so that later ones stay under their own column: "a,,b" gives
            // three cells and "a," gives two.
            const size_t b = line.find(',', a);
            cells.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
            if (b == std::string::npos) break;
            a = b + 1;
        }
        if (first) t.head = std::move(cells);
        else t.rows.push_back(std::move(cells));
        first = false;
    }
    // Refused when there is no head line at all. A head without rows is accepted and gives a table
    // with no rows.
    if (t.head.empty()) stRefuse(dir, std::string(name) + " is empty");
    return t;
}

// One searched input from the spec's "space" list. `lo`, `hi` and `step` are only shown in the
// inputs table, while the order of `values` sets the order of columns or rows in the stability
// map.
struct StAxis {
    std::string name;
    std::optional<double> lo, hi, step;
    std::vector<double> values;
};

// The first `n` rows of a study table as a page's table, each column under its title and written as
// the windows write it; a cell that isn't a number of a known column keeps its text, a day read as
// a day.
std::string stTableHtml(const StTable& t, size_t n) {
    // Titles and formats are looked up once per column and then used by index for each row. Cells
    // are walked by the head's width, so a short row is filled up with empty cells and cells
    // beyond the head are left out.
    std::vector<StColumn> columns;
    std::vector<std::string> head;
    for (const auto& name : t.head) {
        columns.push_back(stColumn(name));
        head.push_back(columns.back().title);
    }
    std::vector<std::vector<std::string>> rows;
    for (size_t r = 0; r < n && r < t.rows.size(); ++r) {
        std::vector<std::string> row;
        for (size_t c = 0; c < t.head.size(); ++c) {
            const auto v = t.number(r, static_cast<int>(c));
            const std::string text = t.text(r, static_cast<int>(c));
            // The order of the tests matters. A number in a column with a format is written by
            // that format, then an ISO day is tried, and what is left keeps its text. So "0" under
            // "trial" reads "1", while "0.10" under a searched input stays "0.10".
            if (v && columns[c].cell) row.push_back(columns[c].cell(*v));
            else if (auto day = core::Day::fromIso(text)) row.push_back(htmlDay(*day));
            else row.push_back(text);
        }
        rows.push_back(std::move(row));
    }
    return htmlTable(head, rows);
}

// Reads the searched inputs leniently: a missing "space" gives an empty list, and an entry without
// a text name is passed over. The order of the list is kept, because stGrid takes the first two
// entries as the axes of its map.
std::vector<StAxis> stAxes(const core::Json& spec) {
    std::vector<StAxis> axes;
    auto it = spec.find("space");
    if (it == spec.end() || !it->is_array()) return axes;
    for (const auto& a : *it) {
        if (!a.is_object() || !a.contains("name") || !a["name"].is_string()) continue;
        StAxis x;
        x.name = a["name"].get<std::string>();
        // The key and its type are tested before the value is read, so a missing or non-numeric
        // bound is left absent and later shown as an empty cell.
        auto num = [&](const char* k) -> std::optional<double> {
            if (a.contains(k) && a[k].is_number()) return a[k].get<double>();
            return std::nullopt;
        };
        x.lo = num("lo");
        x.hi = num("hi");
        x.step = num("step");
        if (a.contains("values") && a["values"].is_array())
            for (const auto& v : a["values"])
                if (v.is_number()) x.values.push_back(v.get<double>());
        axes.push_back(std::move(x));
    }
    return axes;
}

// Keys and values are both escaped here, so callers pass plain text; markup in a value would show
// up as text.
std::string stFacts(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string h = "<table class=\"facts\">";
    for (const auto& [k, v] : rows) h += "<tr><th>" + htmlEscape(k) + "</th><td>" + htmlEscape(v) + "</td></tr>";
    return h + "</table>";
}

// Only the title is escaped. `body` goes in as it is and must already be HTML with its own text
// escaped, and `id` must be fit for an attribute.
std::string stSection(const std::string& id, const std::string& title, const std::string& body) {
    return "<section id=\"" + id + "\"><h2>" + htmlEscape(title) + "</h2>" + body + "</section>\n";
}

// Strings come out without their quotes and numbers with up to 10 significant digits; other
// values, such as true or a list, are written as compact JSON.
std::string stJsonText(const core::Json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_number()) return stValue(j.get<double>());
    return core::dumpCompact(j);
}

// The inputs every study shares: the script's searched and fixed params, the fitness, the run
// settings and the script itself.
std::string stInputs(const fs::path& dir, const core::Json& spec, const std::vector<StAxis>& axes,
                     const std::vector<std::pair<std::string, std::string>>& more) {
    std::string h;
    std::vector<std::pair<std::string, std::string>> facts;
    // The method may be an object with a "kind" or a bare value: {"kind": "grid"} and "grid" both
    // read "Every combination".
    if (auto m = spec.find("method"); m != spec.end()) {
        std::string method = m->is_object() && m->contains("kind") ? stJsonText((*m)["kind"]) : stJsonText(*m);
        facts.push_back({"Method", stMethodTitle(method)});
    }
    if (auto f = spec.find("fitness"); f != spec.end()) {
        // The raw text is set first and replaced only if the fitness parses and has a title, so an
        // unknown form is still shown instead of failing the page.
        std::string fitness = stJsonText(*f);
        try {
            fitness = core::readJson<core::SearchFitness>(core::dumpCompact(*f)).title();
        } catch (const std::exception&) {
        }
        facts.push_back({"Fitness", fitness});
    }
    for (const auto& m : more) facts.push_back(m);
    h += stFacts(facts);
    std::vector<std::vector<std::string>> rows;
    for (const auto& a : axes)
        rows.push_back({a.name, a.lo ? stValue(*a.lo) : "", a.hi ? stValue(*a.hi) : "", a.step ? stValue(*a.step) : "",
                        stCount(a.values.size())});
    h += "<h3>Searched</h3>" + htmlTable({"Input", "From", "To", "Step", "Values tried"}, rows);
    // The heading is left out when nothing was held fixed, so the page has no empty table there.
    if (auto f = spec.find("fixed"); f != spec.end() && f->is_object() && !f->empty()) {
        std::vector<std::vector<std::string>> fixed;
        for (const auto& [k, v] : f->items()) fixed.push_back({k, stJsonText(v)});
        h += "<h3>Held fixed</h3>" + htmlTable({"Input", "Value"}, fixed);
    }
    // These two files are optional, and the error_code form of exists() counts a failed check as
    // absent instead of throwing. A file that does exist but can't be read still refuses the page
    // through stFile.
    std::error_code ec;
    if (fs::exists(dir / "config.json", ec))
        h += "<h3>Run settings</h3><pre>" + htmlEscape(stFile(dir, "config.json")) + "</pre>";
    if (fs::exists(dir / "script.qlm", ec))
        h += "<h3>Script</h3><pre>" + htmlEscape(stFile(dir, "script.qlm")) + "</pre>";
    return h;
}

// ---- Search ---------------------------------------------------------------------------------

std::string stLuckVerdict(const core::Luck& luck) {
    // The tests run from the strongest doubt down. A PBO of 0.6 means luck whatever the deflated
    // Sharpe is. With 0.97, a PBO of 0.1 or none at all gives "Probably not luck", but a PBO of
    // 0.3 gives "Can’t tell". Without a deflated Sharpe, a PBO below 0.5 can't settle it, and with
    // neither figure there is not enough to tell.
    const std::optional<double> dsr = luck.deflatedSharpe ? std::optional<double>(luck.deflatedSharpe->dsr) : std::nullopt;
    const std::optional<double> pbo = luck.overfitting ? std::optional<double>(luck.overfitting->pbo) : std::nullopt;
    if (pbo && *pbo >= 0.5) return "Probably luck";
    if (!dsr) return pbo ? "Can’t tell" : "Not enough to tell";
    if (*dsr < 0.5) return "Probably luck";
    if (*dsr >= 0.95 && (!pbo || *pbo <= 0.2)) return "Probably not luck";
    return "Can’t tell";
}

// Fitness over one or two axes with every other axis held at the best trial's values.
struct StGrid {
    // Both point into the axes given to stGrid, so that vector must outlive the grid and must not
    // be resized meanwhile. `y` stays null when only one input was searched.
    const StAxis* x = nullptr;
    const StAxis* y = nullptr;
    std::vector<std::vector<std::optional<double>>> cells;  // [y][x]
    std::optional<std::pair<size_t, size_t>> best;         // (row, column)
    std::vector<std::pair<std::string, double>> held;
};

// The comparison is exact, so a table's value is found only when it parses to the very same double
// as the spec's. With duplicates, the first position counts.
std::optional<size_t> stPosition(const std::vector<double>& values, double v) {
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == v) return i;
    return std::nullopt;
}

// Lays the trials on a slice through the best setting: the first axis runs across, the second goes
// up, and further axes must match the best trial. `bestRow` must be a valid row of `trials`.
// Without axes there is nothing to draw.
std::optional<StGrid> stGrid(const std::vector<StAxis>& axes, const StTable& trials, size_t bestRow) {
    if (axes.empty()) return std::nullopt;
    StGrid g;
    g.x = &axes[0];
    if (axes.size() > 1) g.y = &axes[1];
    const int fitness = trials.column("fitness");
    std::vector<int> cols;
    for (const auto& a : axes) cols.push_back(trials.column(a.name));
    // The first one or two axes are drawn, so the held ones start at index 2, or at 1 when there
    // is no second axis. Those whose value in the best row is a number are named in the note under
    // the map.
    for (size_t i = g.y ? 2 : 1; i < axes.size(); ++i)
        if (auto v = trials.number(bestRow, cols[i])) g.held.push_back({axes[i].name, *v});
    // With a single axis the map is one row, so the drawing code can loop over rows in both cases.
    const size_t ny = g.y ? g.y->values.size() : 1;
    g.cells.assign(ny, std::vector<std::optional<double>>(g.x->values.size()));
    // Gives a trial's (row, column) in the map, or nothing if it lies off the slice or has a value
    // that isn't among the axis values.
    auto place = [&](size_t row) -> std::optional<std::pair<size_t, size_t>> {
        for (size_t i = g.y ? 2 : 1; i < axes.size(); ++i) {
            const auto v = trials.number(row, cols[i]), b = trials.number(bestRow, cols[i]);
            // Held inputs match when both are absent or both are equal. If the best trial has 3
            // for a third input, a trial with 5 there is left off the map.
            if (v.has_value() != b.has_value() || (v && *v != *b)) return std::nullopt;
        }
        const auto xv = trials.number(row, cols[0]);
        if (!xv) return std::nullopt;
        const auto cx = stPosition(g.x->values, *xv);
        if (!cx) return std::nullopt;
        size_t cy = 0;
        if (g.y) {
            const auto yv = trials.number(row, cols[1]);
            if (!yv) return std::nullopt;
            const auto p = stPosition(g.y->values, *yv);
            if (!p) return std::nullopt;
            cy = *p;
        }
        return std::pair{cy, *cx};
    };
    // Cells that no trial reaches stay empty and are drawn grey. When two trials fall on the same
    // cell, the one later in the table stands.
    for (size_t r = 0; r < trials.rows.size(); ++r)
        if (auto at = place(r)) g.cells[at->first][at->second] = trials.number(r, fitness);
    // This may be nothing even though a best trial exists, when its values aren't among the listed
    // ones; the map is then drawn without an outline.
    g.best = place(bestRow);
    return g;
}

// A colour from red (low) through pale grey to blue (high).
std::string stColour(double t) {
    // Two straight blends that meet at the same grey: 0 gives #d70015, 0.5 gives #f2f2f7 and 1
    // gives #0a64d8. At 0.25, halfway through the lower blend, the colour is #e57986. The clamp
    // keeps each part within 0 to 255, so it fits two hex digits.
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [](int a, int b, double u) { return static_cast<int>(std::lround(a + (b - a) * u)); };
    int r, gr, b;
    if (t < 0.5) {
        const double u = t / 0.5;
        r = mix(215, 242, u), gr = mix(0, 242, u), b = mix(21, 247, u);
    } else {
        const double u = (t - 0.5) / 0.5;
        r = mix(242, 10, u), gr = mix(242, 100, u), b = mix(247, 216, u);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, gr, b);
    return buf;
}

std::string stGridSvg(const StGrid& g) {
    // The range covers only the cells on this map, so the colours compare settings within the
    // slice and not across the whole search. If no cell has a fitness, the infinities remain but
    // aren't used, since empty cells take the fixed grey.
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& row : g.cells)
        for (const auto& c : row)
            if (c) {
                lo = std::min(lo, *c);
                hi = std::max(hi, *c);
            }
    const size_t nx = g.x->values.size(), ny = g.cells.size();
    // Drawing units in an 800 wide view: 90 on the left for the row labels, 680 for the cells and
    // the remaining 30 as a right margin.
    const double left = 90, top = 10, width = 680;
    // An axis without listed values counts as one here, which avoids a division by zero.
    const double cw = width / static_cast<double>(std::max<size_t>(nx, 1));
    // Rows share a height of 360 but stay between 6 and 28 each: 10 rows get 28, 20 rows get 18,
    // and 100 rows get 6, which makes the map 600 high. A map of one axis has a single row of 40.
    const double ch = g.y ? std::clamp(360.0 / static_cast<double>(std::max<size_t>(ny, 1)), 6.0, 28.0) : 40.0;
    // The 40 below the cells hold the column labels, drawn 14 down, and the axis name, drawn 32
    // down; both offsets must stay within it.
    const double height = top + ch * static_cast<double>(ny) + 40;
    std::string svg = "<svg class=\"chart\" viewBox=\"0 0 800 " + stCoord(height) +
                      "\" role=\"img\" aria-label=\"Stability map\" xmlns=\"http://www.w3.org/2000/svg\">";
    // Thins out the labels so they don't run into each other: 30 columns give 30 / 12 = 2, so
    // every second one is labelled. Below 24 columns or 32 rows each one is.
    const size_t everyX = std::max<size_t>(1, nx / 12), everyY = std::max<size_t>(1, ny / 16);
    for (size_t r = 0; r < ny; ++r) {
        // Rows go up the map: the first value of the down axis sits at the bottom.
        const double yy = top + ch * static_cast<double>(ny - 1 - r);
        if (g.y && r % everyY == 0)
            svg += "<text x=\"" + stCoord(left - 6) + "\" y=\"" + stCoord(yy + ch / 2 + 4) + "\" text-anchor=\"end\">" +
                   htmlEscape(stValue(g.y->values[r])) + "</text>";
        for (size_t c = 0; c < nx; ++c) {
            const auto& v = g.cells[r][c];
            // With fitness from 0.5 to 1.5, a cell of 1.0 gets 0.5, the pale grey in the middle.
            // If all cells have the same fitness the division would be 0 / 0, so they take the
            // full blue instead.
            const std::string fill = !v ? "#e5e5ea" : stColour(hi > lo ? (*v - lo) / (hi - lo) : 1.0);
            const bool best = g.best && g.best->first == r && g.best->second == c;
            // This text becomes the cell's title element, which browsers show when the pointer
            // rests on it, so it gives the exact values that the thinned labels leave out.
            std::string tip = g.x->name + " " + stValue(g.x->values[c]);
            if (g.y) tip += ", " + g.y->name + " " + stValue(g.y->values[r]);
            tip += ": " + (v ? stNum(*v) : std::string("no fitness"));
            if (best) tip += " (best)";
            svg += "<rect x=\"" + stCoord(left + cw * static_cast<double>(c)) + "\" y=\"" + stCoord(yy) + "\" width=\"" +
                   stCoord(cw) + "\" height=\"" + stCoord(ch) + "\" fill=\"" + fill + "\"" +
                   (best ? " stroke=\"#1d1d1f\" stroke-width=\"2\"" : "") + "><title>" + htmlEscape(tip) + "</title></rect>";
        }
    }
    const double base = top + ch * static_cast<double>(ny);
    for (size_t c = 0; c < nx; c += everyX)
        svg += "<text x=\"" + stCoord(left + cw * (static_cast<double>(c) + 0.5)) + "\" y=\"" + stCoord(base + 14) +
               "\" text-anchor=\"middle\">" + htmlEscape(stValue(g.x->values[c])) + "</text>";
    svg += "<text x=\"" + stCoord(left + width / 2) + "\" y=\"" + stCoord(base + 32) + "\" text-anchor=\"middle\">" +
           htmlEscape(g.x->name) + "</text>";
    if (g.y)
        svg += "<text x=\"12\" y=\"" + stCoord(top + ch * static_cast<double>(ny) / 2) + "\">" + htmlEscape(g.y->name) + "</text>";
    return svg + "</svg>";
}

std::string searchPage(const fs::path& dir, const core::Json& spec, const std::optional<std::string>& script) {
    core::Luck luck;
    try {
        // Only parse errors need a handler here; a failed read already leaves stFile as a refusal.
        luck = core::readJson<core::Luck>(stFile(dir, "luck.json"));
    } catch (const core::JsonError& e) {
        stRefuse(dir, std::string("luck.json: ") + e.what());
    }
    const StTable trials = stReadTable(dir, "trials.csv");
    const auto axes = stAxes(spec);
    std::optional<size_t> best;
    // The best trial's number is used directly as a row index, so trials.csv must list its trials
    // in order from 0. The sign is tested before the cast, as a negative number would turn into a
    // huge index. A number outside the table counts as no best setting, which the sections below
    // can show.
    if (luck.bestTrial && *luck.bestTrial >= 0 && static_cast<size_t>(*luck.bestTrial) < trials.rows.size())
        best = static_cast<size_t>(*luck.bestTrial);

    const auto [title, made] = stTitle(dir, "Search", "search", script);
    std::string h = "<h1>" + htmlEscape(title) + "</h1><p class=\"sub\">" +
                    htmlEscape(made + stCount(trials.rows.size()) + " settings tried · fitness " + luck.fitness.title()) +
                    "</p>\n";

    // Is the best result luck?
    {
        // Each test adds its figure when it was made, or else the sentence for why it was skipped,
        // when there is a reason to give.
        std::vector<std::pair<std::string, std::string>> f;
        if (luck.deflatedSharpe)
            f.push_back({"Deflated Sharpe", stChance(luck.deflatedSharpe->dsr) +
                                                " chance the best Sharpe ratio isn’t explained by the settings tried"});
        else if (auto why = luck.deflatedSharpeReason())
            f.push_back({"Deflated Sharpe", core::skipReasonSentence(*why)});
        if (luck.overfitting)
            f.push_back({"Chance of overfitting (PBO)", stChance(luck.overfitting->pbo)});
        else if (auto why = luck.overfittingReason())
            f.push_back({"Chance of overfitting (PBO)", core::skipReasonSentence(*why)});
        // A search without a benchmark gets no line for this test, not even the reason, unlike the
        // two tests above.
        if (luck.realityCheck)
            f.push_back({"Reality check", "p = " + stNum(luck.realityCheck->p, 3) + " against the benchmark"});
        else if (auto why = luck.realityCheckReason(); why && !luck.hasNoBenchmark())
            f.push_back({"Reality check", core::skipReasonSentence(*why)});
        f.push_back({"Settings tried", data::grouped(luck.trials)});
        f.push_back({"Tried before on this data", data::grouped(luck.priorTrials)});
        h += stSection("luck", "Is the result luck?",
                       "<p class=\"verdict\"><strong>" + htmlEscape(stLuckVerdict(luck)) + "</strong></p>" + stFacts(f));
    }

    // The best setting.
    {
        std::string body;
        if (!best) {
            body = "<p>The search names no best setting.</p>";
        } else {
            std::vector<std::pair<std::string, std::string>> f;
            // The number shown comes from the "trial" cell and is counted from 1, so a cell of 0
            // in a table of 250 reads "1 of 250".
            const auto trial = trials.number(*best, trials.column("trial"));
            f.push_back({"Trial", trial ? stColumn("trial").cell(*trial) + " of " + stCount(trials.rows.size()) : "—"});
            // Inputs get 10 digits, as in stValue, so that neighbouring steps don't round to the
            // same text.
            for (const auto& a : axes) f.push_back({a.name, stNum(trials.number(*best, trials.column(a.name)), 10)});
            // Each key listed here needs a number format in stColumn, because the loop calls it
            // without a test and calling an empty std::function throws. The date columns, for
            // example, can't be added as they are.
            const std::pair<const char*, const char*> figures[] = {
                {"fitness", "Fitness"}, {"cagr", "CAGR"}, {"max_drawdown", "Max drawdown"}, {"sharpe", "Sharpe"},
                {"sortino", "Sortino"}, {"trades", "Trades"}, {"exposure", "Exposure"}};
            for (const auto& [key, label] : figures) {
                const auto v = trials.number(*best, trials.column(key));
                f.push_back({label, v ? stColumn(key).cell(*v) : "—"});
            }
            body = stFacts(f);
        }
        h += stSection("best", "Best setting", body);
    }

    // The stability map.
    {
        std::string body;
        std::optional<StGrid> grid;
        // `grid` keeps pointers into `axes`, which lives until the end of this function. It stays
        // empty without a best setting or without a searched input, and the sentence below names
        // both cases.
        if (best) grid = stGrid(axes, trials, *best);
        if (!grid) {
            body = "<p>There is no map without a best setting and a searched input.</p>";
        } else {
            body = stGridSvg(*grid);
            std::string note = "Fitness of each setting";
            note += grid->y ? " across " + grid->x->name + " and " + grid->y->name : " along " + grid->x->name;
            // Tells the reader which slice is shown, since trials with other values of these
            // inputs aren't on the map.
            if (!grid->held.empty()) {
                note += ", with ";
                for (size_t i = 0; i < grid->held.size(); ++i)
                    note += (i ? ", " : "") + grid->held[i].first + " held at " + stValue(grid->held[i].second);
            }
            note += ". Blue is better, red worse, grey untried; the best setting is outlined.";
            body += "<p class=\"note\">" + htmlEscape(note) + "</p>";
        }
        h += stSection("stability", "Stability map", body);
    }

    h += stSection("inputs", "Every input", stInputs(dir, spec, axes, {}));

    // Every trial.
    {
        // At most 2000 rows go into the page, in the order of the file and not by fitness. For
        // 2500 trials the note below the table gives both counts.
        const size_t n = std::min<size_t>(trials.rows.size(), 2000);
        std::string body = stTableHtml(trials, n);
        if (n < trials.rows.size())
            body += "<p class=\"note\">The first " + stCount(n) + " of " + stCount(trials.rows.size()) +
                    " trials.</p>";
        h += stSection("trials", "Every trial", body);
    }
    return htmlPage(title, h);
}

// ---- Walk-forward ---------------------------------------------------------------------------

std::string stWalkVerdict(const core::WalkForwardLuck& luck) {
    // The deflated Sharpe decides first, then the efficiency. With 0.97, an efficiency of 0.6 held
    // up, 0.3 or an absent one is mixed, and 0 or less didn't hold up. A deflated Sharpe below 0.5
    // didn't hold up whatever the efficiency is.
    if (!luck.deflatedSharpe) return "Not enough to tell";
    const double dsr = luck.deflatedSharpe->dsr;
    if (dsr < 0.5) return "Didn’t hold up";
    if (luck.efficiency && *luck.efficiency <= 0) return "Didn’t hold up";
    if (dsr >= 0.95 && luck.efficiency && *luck.efficiency >= 0.5) return "Held up out of sample";
    return "Mixed out of sample";
}

// Built like searchPage, but from folds.csv and the walk-forward form of luck.json, and with the
// report of the joined run as its last section.
std::string walkForwardPage(const fs::path& dir, const core::Json& spec, const std::optional<std::string>& script) {
    core::WalkForwardLuck luck;
    try {
        luck = core::readJson<core::WalkForwardLuck>(stFile(dir, "luck.json"));
    } catch (const core::JsonError& e) {
        stRefuse(dir, std::string("luck.json: ") + e.what());
    }
    const StTable folds = stReadTable(dir, "folds.csv");
    const auto axes = stAxes(spec);

    const auto [title, made] = stTitle(dir, "Walk-forward", "walk-forward", script);
    std::string h = "<h1>" + htmlEscape(title) + "</h1><p class=\"sub\">" +
                    htmlEscape(made + stCount(folds.rows.size()) + " folds · fitness " + luck.fitness.title()) + "</p>\n";
    {
        std::vector<std::pair<std::string, std::string>> f;
        if (luck.deflatedSharpe)
            f.push_back({"Deflated Sharpe of the joined run", stChance(luck.deflatedSharpe->dsr)});
        else if (auto why = luck.deflatedSharpeReason())
            f.push_back({"Deflated Sharpe of the joined run", core::skipReasonSentence(*why)});
        // The efficiency may be absent, and the optional form of stNum then writes a dash.
        f.push_back({"Efficiency (out-of-sample ÷ in-sample fitness)", stNum(luck.efficiency, 3)});
        f.push_back({"Mean in-sample fitness", stNum(luck.meanInSampleFitness)});
        f.push_back({"Mean out-of-sample fitness", stNum(luck.meanOutOfSampleFitness)});
        f.push_back({"Folds", data::grouped(luck.folds)});
        f.push_back({"Settings tried in each fold", data::grouped(luck.configurations)});
        f.push_back({"Different winners", data::grouped(luck.distinctWinners)});
        h += stSection("held", "Did it hold up?",
                       "<p class=\"verdict\"><strong>" + htmlEscape(stWalkVerdict(luck)) + "</strong></p>" + stFacts(f));
    }
    {
        // Every fold is listed; unlike the trials of a search, the folds have no row limit.
        h += stSection("folds", "Folds", stTableHtml(folds, folds.rows.size()));
    }
    {
        // These settings belong to walk-forward studies alone, so they are passed to stInputs as
        // extra facts, which it places after the method and the fitness. A key missing from the
        // spec adds no line.
        std::vector<std::pair<std::string, std::string>> more;
        if (auto s = spec.find("scheme"); s != spec.end()) more.push_back({"Scheme", stJsonText(*s)});
        if (auto s = spec.find("is_days"); s != spec.end()) more.push_back({"In-sample days", stJsonText(*s)});
        if (auto s = spec.find("oos_days"); s != spec.end()) more.push_back({"Out-of-sample days", stJsonText(*s)});
        h += stSection("inputs", "Every input", stInputs(dir, spec, axes, more));
    }
    {
        std::string body;
        std::error_code ec;
        const fs::path oos = dir / "oos";
        // The manifest decides whether there is a joined run. Its absence is no error: the section
        // says so and the rest of the page stands.
        if (!fs::exists(oos / "manifest.json", ec)) {
            body = "<p>The study folder holds no joined run.</p>";
        } else {
            // Once the manifest exists, a failure to read or analyse the run refuses the whole
            // page and not just this section. RunFileError is handled first so that the message
            // uses its description() instead of what().
            try {
                const core::RunFolder run = core::RunFolder::read(oos);
                body = runReportSections(run, study::analyzeRun(run));
            } catch (const core::RunFileError& e) {
                stRefuse(dir, "oos: " + e.description());
            } catch (const std::exception& e) {
                stRefuse(dir, std::string("oos: ") + e.what());
            }
        }
        h += stSection("joined", "Joined out-of-sample run", body);
    }
    return htmlPage(title, h);
}

}  // namespace

// True for a folder with search.json and no daily.csv; one that holds both isn't taken for a
// study.
bool isStudyFolder(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(dir / "search.json", ec) && !fs::exists(dir / "daily.csv", ec);
}

// The checks go from the outside in, so the message names the first thing that is wrong: a missing
// folder is notFound, while a missing manifest.json or an unusable search.json is badRequest.
// `script`, when given, replaces the script name taken from the folder's name.
std::string studyReportHtml(const fs::path& dir, const std::optional<std::string>& script) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw ServeError(EngineErrorCode::notFound, "There is no study folder at " + dir.string() + ".");
    if (!fs::exists(dir / "manifest.json", ec))
        throw ServeError(EngineErrorCode::badRequest,
                         "The folder " + dir.string() + " holds no finished study: it has no manifest.json.");
    core::Json spec;
    try {
        spec = core::parseJson(stFile(dir, "search.json"));
    } catch (const core::JsonError& e) {
        stRefuse(dir, std::string("search.json: ") + e.what());
    }
    // Valid JSON can still be a list or a number, and both pages look up their settings by key.
    if (!spec.is_object()) stRefuse(dir, "search.json is not a JSON object");
    // folds.csv alone decides the kind of page; the method named in the spec isn't consulted.
    return fs::exists(dir / "folds.csv", ec) ? walkForwardPage(dir, spec, script) : searchPage(dir, spec, script);
}

core::ReportWritten writeStudyReport(const fs::path& dir, const fs::path& out, const std::optional<std::string>& script) {
    // The page is built before the output path is touched, so a study that is refused creates no
    // folder and leaves an existing report as it was.
    const std::string page = studyReportHtml(dir, script);
    std::error_code ec;
    // A bare name such as "report.html" has no parent path, so there is no folder to create.
    if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
    // Tested before the write so that a wrong path is reported as the caller's mistake, a
    // badRequest, while a failure of the write itself is an engineError.
    if (fs::is_directory(out, ec))
        throw ServeError(EngineErrorCode::badRequest, "There is a folder at " + out.string() + ", not a file.");
    try {
        core::writeFileAtomically(out, page);
    } catch (const std::system_error& e) {
        throw ServeError(EngineErrorCode::engineError, "The report can’t be written: " + std::string(e.what()));
    }
    // The size is in bytes, so a dash or other character outside ASCII counts for more than one.
    return {out.string(), static_cast<int64_t>(page.size())};
}

}  // namespace qm::engine::out
