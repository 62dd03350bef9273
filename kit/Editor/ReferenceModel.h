#pragma once
// The language reference as the help window shows it: a topic's blocks grouped into sections and
// subsections, short topic names, plain text for searching, and the flat list of help headings a
// typed query is ranked against.
#include <set>
#include <string>
#include <vector>

#include "core/assist/ReferenceTopic.h"

namespace qm::kit {

struct DocSection {
    std::string topic;
    std::string id;     // the heading's anchor, or the topic's id + "-intro" for its overview
    std::string title;  // the heading's text, or "Overview"
    int64_t level = 1;  // 1 overview, 2 section, 3 subsection
    std::vector<core::DocBlock> blocks;  // its own heading first
    std::vector<DocSection> children;    // a section's subsections

    // Every word of the query (lower-cased, split at white space) occurs in the title or the
    // blocks' plain text; an empty query matches.
    bool matches(const std::string& query) const;
    // The text a query is sought in: the title and the blocks' plain text, a line apart.
    std::string searchText() const;
    // The section's id and the id of every heading among its blocks.
    std::set<std::string> anchors() const;

    friend bool operator==(const DocSection&, const DocSection&) = default;
};

namespace Reference {

std::vector<DocSection> sections(const core::ReferenceTopic& topic);
std::string shortTitle(const core::ReferenceTopic& topic);
std::string plainText(const core::DocBlock& block);

}  // namespace Reference

struct HelpHeading {
    std::string topic;
    std::string section;
    std::string anchor;
    std::string title;
    std::string place;  // "Next-Day Orders" or "Next-Day Orders ▸ Files"

    static std::vector<HelpHeading> all(const std::vector<core::ReferenceTopic>& topics);
    // Each place once: of the headings that lead to one anchor of a topic (a subsection's heading
    // is held by its section's blocks as well as by the subsection), the last, which opens the
    // innermost section holding it; the list's order otherwise kept.
    static std::vector<HelpHeading> distinct(const std::vector<HelpHeading>& headings);
    static std::vector<HelpHeading> search(const std::string& query, const std::vector<HelpHeading>& headings,
                                           size_t limit);

    friend bool operator==(const HelpHeading&, const HelpHeading&) = default;
};

}  // namespace qm::kit
