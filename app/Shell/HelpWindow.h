#pragma once
// The help window: the engine's language reference, one topic at a time. Its full contents
// (guide, search, examples) come with the help views.
#include <QListWidget>
#include <QMainWindow>
#include <QTextBrowser>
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

private:
    void load();
    void select(const QString& id);

    QuillmarApp& app_;
    QListWidget* topics_ = nullptr;
    QTextBrowser* page_ = nullptr;
    std::vector<core::ReferenceTopic> loaded_;
    bool loading_ = false;
    QString wanted_;
};

}  // namespace qm::app
