#pragma once
// What the detail area of a project window shows, and the small values that steer the window
// beside it: the results a script shows, what a run is compared with, a position the editor is
// asked to reveal and one run's Timeline state.
//
// Items are identified by text, never by list position: scripts and portfolios by their path
// relative to the project folder, runs, studies and live accounts by their folder's name. Texts
// compare as Unicode strings (canonically equivalent texts are equal), without case folding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kit/Model/ClosedSpan.h"

namespace qm::kit {

// Canonical equality of two UTF-8 texts, and a hash that agrees with it.
bool sameText(const std::string& a, const std::string& b);
size_t textHash(const std::string& text);

struct SidebarItem {
    // In declaration order; the number is part of the hash.
    enum class Case { script, portfolio, live, history, run, search, data };

    Case kind = Case::history;
    std::string payload;  // empty for history and data

    static SidebarItem script(std::string path) { return {Case::script, std::move(path)}; }
    static SidebarItem portfolio(std::string path) { return {Case::portfolio, std::move(path)}; }
    static SidebarItem live(std::string folder) { return {Case::live, std::move(folder)}; }
    static SidebarItem history() { return {Case::history, {}}; }
    static SidebarItem run(std::string folder) { return {Case::run, std::move(folder)}; }
    static SidebarItem search(std::string folder) { return {Case::search, std::move(folder)}; }
    static SidebarItem data() { return {Case::data, {}}; }

    bool hasPayload() const { return kind != Case::history && kind != Case::data; }
    // The five cases with a payload are the project's items; history and data are pages.
    bool isProjectItem() const { return hasPayload(); }
    // "script:<path>" or "portfolio:<path>"; none for the other cases.
    std::optional<std::string> rememberedText() const;
    size_t hash() const;

    friend bool operator==(const SidebarItem& a, const SidebarItem& b) {
        return a.kind == b.kind && (!a.hasPayload() || sameText(a.payload, b.payload));
    }
};

// Which results a script or portfolio shows.
struct ResultsItem {
    enum class Case { run, search, preview, scan };

    Case kind = Case::preview;
    std::string payload;  // the folder name of a run or search

    static ResultsItem run(std::string folder) { return {Case::run, std::move(folder)}; }
    static ResultsItem search(std::string folder) { return {Case::search, std::move(folder)}; }
    static ResultsItem preview() { return {Case::preview, {}}; }
    static ResultsItem scan() { return {Case::scan, {}}; }

    bool hasPayload() const { return kind == Case::run || kind == Case::search; }
    size_t hash() const;
    friend bool operator==(const ResultsItem& a, const ResultsItem& b) {
        return a.kind == b.kind && (!a.hasPayload() || sameText(a.payload, b.payload));
    }
};

// What a run is compared with on its result tabs.
struct CompareChoice {
    enum class Case { baseline, previous, run, none };

    Case kind = Case::none;
    std::string payload;  // the folder name of a chosen run

    static CompareChoice baseline() { return {Case::baseline, {}}; }
    static CompareChoice previous() { return {Case::previous, {}}; }
    static CompareChoice run(std::string folder) { return {Case::run, std::move(folder)}; }
    static CompareChoice none() { return {Case::none, {}}; }

    size_t hash() const;
    friend bool operator==(const CompareChoice& a, const CompareChoice& b) {
        return a.kind == b.kind && (a.kind != Case::run || sameText(a.payload, b.payload));
    }
};

// A position in a script that the editor is asked to show.
struct RevealRequest {
    std::string script;  // relative path
    int64_t line = 0;
    int64_t column = 0;
    bool explains = false;

    friend bool operator==(const RevealRequest& a, const RevealRequest& b) {
        return sameText(a.script, b.script) && a.line == b.line && a.column == b.column && a.explains == b.explains;
    }
};

// One run's Timeline state, as positions in the run's daily series.
struct TimelineSpan {
    std::optional<ClosedSpan<int64_t>> zoom;
    std::optional<ClosedSpan<int64_t>> range;
    std::optional<int64_t> day;

    friend bool operator==(const TimelineSpan&, const TimelineSpan&) = default;
};

struct SidebarItemHash {
    size_t operator()(const SidebarItem& item) const { return item.hash(); }
};

}  // namespace qm::kit
