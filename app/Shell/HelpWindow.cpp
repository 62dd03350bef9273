#include "app/Shell/HelpWindow.h"

#include <QFutureWatcher>
#include <QRegularExpression>
#include <QSplitter>

#include "app/App/QuillmarApp.h"
#include "app/Shell/MenuBar.h"

namespace qm::app {

namespace {

// Heading anchors (" {#id}") are for the reference's own readers; the page shows headings without them.
QString withoutHeadingAnchors(QString markdown) {
    static const QRegularExpression anchor(QStringLiteral(R"( \{#[^}\n]*\}(?=\n|$))"));
    return markdown.replace(anchor, QString());
}

}  // namespace

HelpWindow::HelpWindow(QuillmarApp& app, QWidget* parent) : QMainWindow(parent), app_(app) {
    setWindowTitle(QString::fromUtf8(title));
    setObjectName(QStringLiteral("help"));
    resize(1080, 760);
    auto* split = new QSplitter(this);
    topics_ = new QListWidget(split);
    page_ = new QTextBrowser(split);
    page_->setOpenExternalLinks(true);
    split->addWidget(topics_);
    split->addWidget(page_);
    split->setSizes({240, 840});
    setCentralWidget(split);
    MenuBar::install(*this, app_);
    connect(topics_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < int(loaded_.size()))
            page_->setMarkdown(withoutHeadingAnchors(QString::fromStdString(loaded_[size_t(row)].markdown)));
    });
    page_->setPlainText(QStringLiteral("Loading the language reference\u2026"));
    load();
}

void HelpWindow::load() {
    if (loading_ || !loaded_.empty()) return;
    loading_ = true;
    auto* watcher = new QFutureWatcher<std::vector<core::ReferenceTopic>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        loading_ = false;
        try {
            loaded_ = watcher->future().result();
        } catch (const std::exception& e) {
            page_->setPlainText(QString::fromStdString(e.what()));
            return;
        }
        for (const auto& topic : loaded_) topics_->addItem(QString::fromStdString(topic.title));
        if (!wanted_.isEmpty()) select(wanted_);
        else if (!loaded_.empty()) topics_->setCurrentRow(0);
    });
    watcher->setFuture(app_.model().engine().reference());
}

void HelpWindow::showTopic(const QString& id) {
    wanted_ = id;
    if (loaded_.empty()) load();
    else select(id);
}

void HelpWindow::select(const QString& id) {
    for (size_t i = 0; i < loaded_.size(); ++i)
        if (QString::fromStdString(loaded_[i].id) == id) topics_->setCurrentRow(int(i));
}

QString HelpWindow::currentTopic() const {
    int row = topics_->currentRow();
    return row >= 0 && row < int(loaded_.size()) ? QString::fromStdString(loaded_[size_t(row)].id) : QString();
}

}  // namespace qm::app
