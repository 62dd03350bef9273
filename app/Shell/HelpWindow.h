#pragma once
// The help window: the engine's language reference, one topic at a time. Its full contents
// (guide, search, examples) come with the help views.
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <vector>

#include "core/assist/ReferenceTopic.h"

namespace qm::app {

class QuillmarApp;

class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* title = "Quillmar Help";

    explicit HelpWindow(QuillmarApp& app, QWidget* parent = nullptr);
    // Shows the topic once the reference has loaded (loading it when it has not).
    void showTopic(const QString& id);
    QString currentTopic() const;
    QTextBrowser* page() const { return page_; }
    // Shows a topic scrolled to one of its headings (by its title, as the page shows it).
    void showHeading(const QString& topic, const QString& title);
    // Searches the headings of the reference; the results replace the topic list until cleared.
    void search(const QString& query);
    QLineEdit* searchField() const { return search_; }
    QListWidget* results() const { return results_; }
    // What a link in the reference does: a fragment scrolls the page, http and https open in the
    // browser, anything else is ignored. Answers whether the browser was asked.
    bool follow(const QUrl& link);
    // The browser step, replaceable in tests.
    std::function<void(const QUrl&)> openInBrowser;

private:
    void load();
    void select(const QString& id);
    void scrollToHeading(const QString& title);

    QuillmarApp& app_;
    QListWidget* topics_ = nullptr;
    QListWidget* results_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTextBrowser* page_ = nullptr;
    QString wantedHeading_;
    std::vector<core::ReferenceTopic> loaded_;
    bool loading_ = false;
    QString wanted_;
};

}  // namespace qm::app
