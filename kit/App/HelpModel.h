#pragma once
// What the help window shows: the language reference fetched from the engine, the example scripts
// installed with the application, the item shown (a reference section, an example or the
// first-session guide), the search and its results, the heading the page scrolls to and whether
// the window hides its sidebar. One for the application, on the GUI thread.
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/assist/ReferenceTopic.h"
#include "kit/Editor/ExampleScript.h"
#include "kit/Editor/ReferenceModel.h"

namespace qm::kit {

class EngineClient;

struct HelpItem {
    enum class Kind { section, example, firstSession };
    Kind kind = Kind::firstSession;
    std::string topic;  // section
    std::string id;     // the section's id, or the example's name

    static HelpItem section(std::string topic, std::string id) { return {Kind::section, std::move(topic), std::move(id)}; }
    static HelpItem example(std::string name) { return {Kind::example, {}, std::move(name)}; }
    static HelpItem firstSession() { return {}; }

    friend bool operator==(const HelpItem&, const HelpItem&) = default;
};

struct HelpResult {
    HelpItem item;
    std::string title;    // inline Markdown
    std::string context;  // "Language", "Language ▸ Orders" or "Examples"
    friend bool operator==(const HelpResult&, const HelpResult&) = default;
};

class HelpModel : public QObject {
    Q_OBJECT
public:
    // Reads the example scripts of the folder (none when it is missing).
    HelpModel(EngineClient& engine, const std::filesystem::path& examples, QObject* parent = nullptr);
    ~HelpModel() override;

    const std::vector<ExampleScript>& examples() const { return examples_; }
    const std::vector<core::ReferenceTopic>& topics() const { return topics_; }
    const std::optional<std::string>& problem() const { return problem_; }
    const std::optional<HelpItem>& selection() const { return selection_; }
    void setSelection(std::optional<HelpItem> item);
    const std::optional<std::string>& scrollTarget() const { return scrollTarget_; }
    void setScrollTarget(std::optional<std::string> anchor);
    const QString& query() const { return query_; }
    void setQuery(QString query);
    // The window shows its detail alone (set when it stands beside a project window too narrow
    // for its sidebar).
    bool detailOnly() const { return detailOnly_; }
    void setDetailOnly(bool only);

    // Asks the engine for the reference unless it is loaded; `done` runs once this call's answer
    // is applied (at once when nothing was asked).
    void load(std::function<void()> done = {});
    // The reference as an answer brought it: the first section is selected when nothing is yet.
    void applyLoaded(std::vector<core::ReferenceTopic> topics);
    // The same, with the topics' sections made already.
    void applyLoaded(std::vector<core::ReferenceTopic> topics, std::vector<std::vector<DocSection>> sections);
    void applyFailure(std::string message);
    // After loading: the topic's first section, the search cleared.
    void show(const std::string& topic);
    // The section holding the anchor (the current topic first), scrolled to it when it is a
    // heading further down; the search cleared. An anchor no section holds changes nothing.
    void select(const std::string& anchor);

    std::vector<HelpResult> results() const;
    std::optional<DocSection> section(const std::string& topic, const std::string& id) const;
    const ExampleScript* example(const QString& name) const;
    // A topic's sections as the sidebar lists them (computed once per load).
    const std::vector<DocSection>& sections(size_t topic) const { return sections_[topic]; }

signals:
    void changed(const QString& member);

private:
    EngineClient& engine_;
    std::vector<ExampleScript> examples_;
    std::vector<core::ReferenceTopic> topics_;
    std::vector<std::vector<DocSection>> sections_;
    // Each section's search text lower-cased, made once per load (a few sections a turn after the
    // reference is shown, the rest at once at the first search before that): per topic, its
    // sections in order, each followed by its subsections.
    const std::vector<std::vector<QString>>& searchTexts() const;
    // About this many characters of search text are made in a turn of the event loop.
    static constexpr qsizetype searchCharsPerTurn = 16000;
    // Makes a turn's share of the texts, and asks for a turn for the rest.
    void makeNextSearchTexts();
    // Makes the next section's text; null once every text is made.
    const QString* makeNextSearchText() const;
    mutable std::vector<std::vector<QString>> searchTexts_;
    std::optional<std::string> problem_;
    std::optional<HelpItem> selection_;
    std::optional<std::string> scrollTarget_;
    QString query_;
    bool detailOnly_ = false;
};

}  // namespace qm::kit
