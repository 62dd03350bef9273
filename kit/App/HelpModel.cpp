/*
 * Holds the help window's state and answers its searches. load() fetches the topics once, has
 * their sections cut on a worker thread and applies them back on the model's thread; applyLoaded()
 * then replaces topics and sections together, which share their indexes, and starts building the
 * folded search texts in small turns of the event loop. results() finishes those texts if need be
 * and matches the query against them and the examples. Each setter signals the name of the member
 * it changed, and show() and select() work through the setters.
 */
#include "kit/App/HelpModel.h"

#include <QFutureWatcher>
#include <stdexcept>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include "kit/Engine/EngineClient.h"

namespace qm::kit {

namespace {

QString helpTrimmed(const QString& query) {
    // Half-open range: a query of blanks alone leaves start equal to end and gives an empty
    // string, for which results() returns nothing.
    qsizetype start = 0, end = query.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(query[start])) ++start;
    while (end > start && blank(query[end - 1])) --end;
    return query.mid(start, end - start);
}

// Text as search compares it: lower-cased, with the typographic apostrophe and its opening twin read
// as the ' a keyboard types, so "can't" finds the help's "can’t".
QString helpFolded(const QString& text) {
    QString s = text.toLower();
    s.replace(QChar(0x2019), u'\'');
    s.replace(QChar(0x2018), u'\'');
    return s;
}

}  // namespace

HelpModel::HelpModel(EngineClient& engine, const std::filesystem::path& examples, QObject* parent)
    : QObject(parent), engine_(engine), examples_(ExampleScript::load(examples)) {}

HelpModel::~HelpModel() = default;

void HelpModel::setSelection(std::optional<HelpItem> item) {
    // An equal value returns early, here as in the other setters, so changed() means a real
    // change; it is sent after the assignment, so a slot reads the new value.
    if (item == selection_) return;
    selection_ = std::move(item);
    emit changed(QStringLiteral("selection"));
}

void HelpModel::setScrollTarget(std::optional<std::string> anchor) {
    if (anchor == scrollTarget_) return;
    scrollTarget_ = std::move(anchor);
    emit changed(QStringLiteral("scrollTarget"));
}

void HelpModel::setQuery(QString query) {
    if (query == query_) return;
    query_ = std::move(query);
    emit changed(QStringLiteral("query"));
}

void HelpModel::setDetailOnly(bool only) {
    if (only == detailOnly_) return;
    detailOnly_ = only;
    emit changed(QStringLiteral("detailOnly"));
}

void HelpModel::load(std::function<void()> done) {
    // Empty topics count as not loaded, so after a failure a later call asks the engine again.
    if (!topics_.empty()) {
        if (done) done();
        return;
    }
    // The topics' sections are made where the answer arrives, off the main thread: the turn that
    // shows the reference has enough to do.
    struct Loaded {
        std::vector<core::ReferenceTopic> topics;
        std::vector<std::vector<DocSection>> sections;
    };
    // The watcher is a child of the model, so if the model goes first the callback never runs on a
    // dead object. The signal is connected before setFuture() so that a quick answer is not
    // missed.
    auto* watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        try {
            QFuture<Loaded> answer = watcher->future();
            answer.waitForFinished();  // raises the engine's failure
            // A cancelled future can finish without a result, and taking one from it would be
            // invalid.
            if (answer.resultCount() == 0) throw std::runtime_error("The engine didn\u2019t answer.");
            Loaded loaded = answer.takeResult();
            applyLoaded(std::move(loaded.topics), std::move(loaded.sections));
        } catch (const std::exception& e) {
            applyFailure(e.what());
        } catch (...) {
            applyFailure("The engine didn\u2019t answer.");
        }
        // Runs after a failure as well, so a callback must not assume that there are topics.
        if (done) done();
    });
    watcher->setFuture(engine_.reference().then(QtFuture::Launch::Async, [](std::vector<core::ReferenceTopic> topics) {
        Loaded loaded;
        loaded.sections.reserve(topics.size());
        for (const auto& topic : topics) loaded.sections.push_back(Reference::sections(topic));
        loaded.topics = std::move(topics);
        return loaded;
    }));
}

void HelpModel::applyLoaded(std::vector<core::ReferenceTopic> topics) {
    std::vector<std::vector<DocSection>> sections;
    sections.reserve(topics.size());
    for (const auto& topic : topics) sections.push_back(Reference::sections(topic));
    applyLoaded(std::move(topics), std::move(sections));
}

void HelpModel::applyLoaded(std::vector<core::ReferenceTopic> topics, std::vector<std::vector<DocSection>> sections) {
    const bool topicsChanged = topics != topics_;
    // All three members are replaced before the first signal, so a slot never sees new topics
    // beside old sections or old search texts.
    topics_ = std::move(topics);
    sections_ = std::move(sections);
    searchTexts_.clear();
    QTimer::singleShot(0, this, &HelpModel::makeNextSearchTexts);
    if (topicsChanged) emit changed(QStringLiteral("topics"));
    if (problem_) {
        problem_.reset();
        emit changed(QStringLiteral("problem"));
    }
    // A selection made earlier survives a reload; a first topic without sections selects nothing.
    if (!selection_ && !sections_.empty() && !sections_.front().empty())
        setSelection(HelpItem::section(topics_.front().id, sections_.front().front().id));
}

void HelpModel::applyFailure(std::string message) {
    if (problem_ == message) return;
    problem_ = std::move(message);
    emit changed(QStringLiteral("problem"));
}

void HelpModel::show(const std::string& topic) {
    // The topic is captured by value because the answer may come after the caller's string is
    // gone. An unknown topic changes nothing.
    load([this, topic] {
        for (size_t i = 0; i < topics_.size(); ++i) {
            if (topics_[i].id != topic) continue;
            if (sections_[i].empty()) return;
            setSelection(HelpItem::section(topic, sections_[i].front().id));
            setQuery(QString());
            return;
        }
    });
}

void HelpModel::select(const std::string& anchor) {
    std::vector<size_t> order;
    if (selection_ && selection_->kind == HelpItem::Kind::section)
        for (size_t i = 0; i < topics_.size(); ++i)
            if (topics_[i].id == selection_->topic) {
                order.push_back(i);
                break;
            }
    // With three topics and the second selected, order starts as {1} and becomes {1, 0, 2}; with
    // no section selected it is {0, 1, 2}.
    for (size_t i = 0; i < topics_.size(); ++i)
        if (order.empty() || order.front() != i) order.push_back(i);
    for (size_t t : order) {
        for (const DocSection& top : sections_[t]) {
            if (!top.anchors().contains(anchor)) continue;
            const DocSection* chosen = &top;
            for (const DocSection& child : top.children)
                if (child.id == anchor) {
                    chosen = &child;
                    break;
                }
            setSelection(HelpItem::section(topics_[t].id, chosen->id));
            setScrollTarget(chosen->id == anchor ? std::nullopt : std::optional(anchor));
            setQuery(QString());
            return;
        }
    }
}

namespace {

// A topic's k-th section in search order (its sections in turn, each followed by its
// subsections), or null past the last.
const DocSection* searchEntry(const std::vector<DocSection>& tops, size_t k) {
    // With a first section of two subsections, k = 0, 1 and 2 stay within it; k = 3 drops to 2,
    // then to 0, and so gives the second section.
    for (const DocSection& top : tops) {
        if (k == 0) return &top;
        --k;
        if (k < top.children.size()) return &top.children[k];
        k -= top.children.size();
    }
    return nullptr;
}

}  // namespace

const QString* HelpModel::makeNextSearchText() const {
    for (;;) {
        if (!searchTexts_.empty()) {
            // The last list belongs to the topic in progress and its length is the next entry's
            // number, so the work can stop and resume at any text.
            auto& texts = searchTexts_.back();
            if (const DocSection* s = searchEntry(sections_[searchTexts_.size() - 1], texts.size())) {
                texts.push_back(helpFolded(QString::fromStdString(s->searchText())));
                return &texts.back();
            }
        }
        if (searchTexts_.size() >= sections_.size()) return nullptr;
        searchTexts_.emplace_back();
    }
}

void HelpModel::makeNextSearchTexts() {
    // A turn's share: a few sections' texts, by their length; a long topic takes several turns.
    for (qsizetype made = 0; made < searchCharsPerTurn;) {
        const QString* text = makeNextSearchText();
        if (!text) return;
        // The extra one makes empty texts count too. Texts of 9000 and 8000 characters bring it to
        // 17002, past 16000, so the turn ends after the second.
        made += text->size() + 1;
    }
    QTimer::singleShot(0, this, &HelpModel::makeNextSearchTexts);
}

const std::vector<std::vector<QString>>& HelpModel::searchTexts() const {
    while (makeNextSearchText()) {
    }
    return searchTexts_;
}

std::vector<HelpResult> HelpModel::results() const {
    const QString trimmed = helpTrimmed(query_);
    if (trimmed.isEmpty()) return {};
    // Every word of the query (folded, split at white space) is sought in a section's text, folded
    // once when the reference loaded.
    QStringList sought;
    QString piece;
    for (QChar c : helpFolded(trimmed)) {
        if (c.isSpace()) {
            if (!piece.isEmpty()) sought << piece;
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty()) sought << piece;
    const auto found = [&](const QString& haystack) {
        for (const QString& w : sought)
            if (!haystack.contains(w)) return false;
        return true;
    };
    const auto& texts = searchTexts();
    std::vector<HelpResult> out;
    for (size_t t = 0; t < topics_.size(); ++t) {
        const std::string shortTitle = Reference::shortTitle(topics_[t]);
        size_t at = 0;  // the section's place among the topic's search texts
        for (const DocSection& top : sections_[t]) {
            // The parent's place is put aside because its subsections are tested first; it is
            // listed only when none of them matches.
            const size_t topAt = at++;
            bool childMatched = false;
            for (const DocSection& child : top.children) {
                // The place moves on for misses too: with two subsections the parent has place 0,
                // they have 1 and 2, and the next section has 3.
                if (!found(texts[t][at++])) continue;
                childMatched = true;
                out.push_back({HelpItem::section(topics_[t].id, child.id), child.title,
                               shortTitle + " \u25B8 " + top.title});
            }
            if (!childMatched && found(texts[t][topAt]))
                out.push_back({HelpItem::section(topics_[t].id, top.id), top.title, shortTitle});
        }
    }
    const QStringList words = helpFolded(trimmed).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const auto& example : examples_) {
        const QString haystack = helpFolded(example.title + example.source);
        bool all = true;
        for (const QString& w : words) all = all && haystack.contains(w);
        if (all) out.push_back({HelpItem::example(example.name.toStdString()), example.title.toStdString(), "Examples"});
    }
    return out;
}

std::optional<DocSection> HelpModel::section(const std::string& topic, const std::string& id) const {
    for (size_t t = 0; t < topics_.size(); ++t) {
        if (topics_[t].id != topic) continue;
        for (const DocSection& top : sections_[t]) {
            // Returned as a copy, so it outlives a reload.
            if (top.id == id) return top;
            for (const DocSection& child : top.children)
                if (child.id == id) return child;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

const ExampleScript* HelpModel::example(const QString& name) const {
    // The list is filled in the constructor and not changed later, so the pointer lasts as long as
    // the model.
    for (const auto& e : examples_)
        if (e.name == name) return &e;
    return nullptr;
}

}  // namespace qm::kit
