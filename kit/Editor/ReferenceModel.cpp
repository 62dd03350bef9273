/*
 * Turns reference topics into sections, searchable text and a list of headings. sections() cuts a
 * topic's flat blocks into a two-level tree; HelpHeading::all walks that tree for each topic, and
 * search hands the headings to the Open Quickly ranker. DocSection's own methods work on the
 * blocks gathered in it.
 */
#include "kit/Editor/ReferenceModel.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "kit/Editor/OpenQuickly.h"

namespace qm::kit {

using core::DocBlock;

namespace Reference {

// One pass with at most one section and one subsection open. A level 2 heading closes both, a
// level 3 heading only the subsection, and the end of the topic closes what remains.
std::vector<DocSection> sections(const core::ReferenceTopic& topic) {
    std::vector<DocSection> out;
    std::optional<DocSection> section, subsection;
    // The reset is needed because a moved-from optional still holds a value and would be added
    // again.
    auto closeSubsection = [&] {
        if (subsection && section) section->children.push_back(std::move(*subsection));
        subsection.reset();
    };
    auto overview = [&](std::vector<DocBlock> blocks) {
        return DocSection{topic.id, topic.id + "-intro", "Overview", 1, std::move(blocks), {}};
    };
    for (const DocBlock& b : topic.blocks) {
        const bool heading = b.type == DocBlock::Type::heading;
        if (heading && b.level == 3) {
            closeSubsection();
            subsection = DocSection{topic.id, b.id, b.text, 3, {b}, {}};
            // The section keeps its subsections' headings and text among its own blocks too, so
            // searching it also covers them.
            if (section) section->blocks.push_back(b);
        } else if (heading && b.level == 2) {
            closeSubsection();
            if (section) out.push_back(std::move(*section));
            section = DocSection{topic.id, b.id, b.text, 2, {b}, {}};
        } else if (heading && b.level == 1) {
            section = overview({b});
        } else {
            if (subsection) subsection->blocks.push_back(b);
            // Text before the first section heading goes into an Overview section whose id is made
            // from the topic's.
            if (!section) section = overview({});
            section->blocks.push_back(b);
        }
    }
    closeSubsection();
    if (section) out.push_back(std::move(*section));
    return out;
}

std::string shortTitle(const core::ReferenceTopic& topic) {
    static const std::map<std::string, std::string> names = {
        {"start", "Getting Started"},   {"results", "Reading a Run"},  {"settings", "Run Settings"},
        {"research", "Is This Result Luck?"}, {"language", "Language"}, {"import", "Importing Data"},
        {"orders", "Next-Day Orders"}, {"live", "Trading It Live"},   {"verification", "How It\u2019s Checked"}};
    // Topics not in the table go by their own title.
    auto it = names.find(topic.id);
    return it == names.end() ? topic.title : it->second;
}

std::string plainText(const DocBlock& block) {
    switch (block.type) {
    case DocBlock::Type::heading:
    case DocBlock::Type::paragraph:
    case DocBlock::Type::code: return block.text;
    case DocBlock::Type::list: {
        std::vector<std::string> parts;
        // An item is itself a list of blocks, so nested lists are flattened by recursion, one line
        // for each block.
        for (const auto& item : block.items)
            for (const DocBlock& b : item) parts.push_back(plainText(b));
        std::string out;
        for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\n" : "") + parts[i];
        return out;
    }
    case DocBlock::Type::table: {
        auto line = [](const std::vector<std::string>& cells) {
            std::string s;
            for (size_t i = 0; i < cells.size(); ++i) s += (i ? " " : "") + cells[i];
            return s;
        };
        std::string out = line(block.header);
        for (const auto& row : block.rows) out += "\n" + line(row);
        return out;
    }
    }
    return {};
}

}  // namespace Reference

// Each word must occur somewhere in the title or text, in any order and also inside longer words.
// A blank query matches.
bool DocSection::matches(const std::string& query) const {
    QStringList words;
    QString piece;
    for (QChar c : QString::fromStdString(query).toLower()) {
        if (c.isSpace()) {
            if (!piece.isEmpty()) words << piece;
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty()) words << piece;
    if (words.isEmpty()) return true;
    const QString haystack = QString::fromStdString(searchText()).toLower();
    for (const QString& w : words)
        if (!haystack.contains(w)) return false;
    return true;
}

std::string DocSection::searchText() const {
    std::string text = title;
    for (const DocBlock& b : blocks) text += "\n" + Reference::plainText(b);
    return text;
}

// Includes the headings of subsections, so a link to one of them can be traced to the enclosing
// section as well.
std::set<std::string> DocSection::anchors() const {
    std::set<std::string> out{id};
    for (const DocBlock& b : blocks)
        if (b.type == DocBlock::Type::heading) out.insert(b.id);
    return out;
}

// Lists each section, then the deeper headings among its blocks, then its subsections as sections
// of their own. A subsection's heading therefore appears twice, first with the parent's section id
// and then with its own.
std::vector<HelpHeading> HelpHeading::all(const std::vector<core::ReferenceTopic>& topics) {
    static const std::string separator = " \u25B8 ";
    std::vector<HelpHeading> out;
    for (const auto& topic : topics) {
        const std::string short_ = Reference::shortTitle(topic);
        auto visit = [&](const DocSection& s, const DocSection* parent) {
            out.push_back({topic.id, s.id, s.id, s.title, parent ? short_ + separator + parent->title : short_});
            // The id test keeps a subsection from listing its own heading again; level 1 and 2
            // headings are already represented by their section.
            for (const DocBlock& b : s.blocks)
                if (b.type == DocBlock::Type::heading && b.level > 2 && b.id != s.id)
                    out.push_back({topic.id, s.id, b.id, b.text, short_ + separator + s.title});
        };
        for (const DocSection& s : Reference::sections(topic)) {
            visit(s, nullptr);
            for (const DocSection& child : s.children) visit(child, &s);
        }
    }
    return out;
}

// The first pass records the last index of each topic and anchor, and the second keeps only those,
// in their original order. With the same key at 0 and 2, entry 0 is dropped and 1 and 2 remain.
std::vector<HelpHeading> HelpHeading::distinct(const std::vector<HelpHeading>& headings) {
    std::map<std::pair<std::string, std::string>, size_t> last;
    for (size_t i = 0; i < headings.size(); ++i) last[{headings[i].topic, headings[i].anchor}] = i;
    std::vector<HelpHeading> out;
    for (size_t i = 0; i < headings.size(); ++i)
        if (last.at({headings[i].topic, headings[i].anchor}) == i) out.push_back(headings[i]);
    return out;
}

std::vector<HelpHeading> HelpHeading::search(const std::string& query, const std::vector<HelpHeading>& headings,
                                             size_t limit) {
    std::vector<OpenQuickly::Candidate> candidates;
    candidates.reserve(headings.size());
    // The id is the index into headings, which leads from a ranked result back to its heading. The
    // title counts only for matches along word starts, and the place serves as the detail, so a
    // query word may also name the topic.
    for (size_t i = 0; i < headings.size(); ++i)
        candidates.push_back({static_cast<int64_t>(i), QString::fromStdString(headings[i].title),
                              QString::fromStdString(headings[i].place), true});
    std::vector<HelpHeading> out;
    for (const auto& r : OpenQuickly::rank(QString::fromStdString(query), candidates, limit))
        out.push_back(headings[static_cast<size_t>(r.id)]);
    return out;
}

}  // namespace qm::kit
