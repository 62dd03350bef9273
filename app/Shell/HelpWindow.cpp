#include "app/Shell/HelpWindow.h"

#include <QFutureWatcher>
#include <QRegularExpression>
#include <QSplitter>

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "app/App/QuillmarApp.h"
#include "kit/Editor/ReferenceModel.h"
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
    auto* side = new QWidget(split);
    auto* sideCol = new QVBoxLayout(side);
    sideCol->setContentsMargins(6, 6, 0, 6);
    sideCol->setSpacing(6);
    search_ = new QLineEdit(side);
    search_->setPlaceholderText(QStringLiteral("Search Help"));
    search_->setClearButtonEnabled(true);
    search_->setAccessibleName(QStringLiteral("Search Help"));
    sideCol->addWidget(search_);
    topics_ = new QListWidget(side);
    results_ = new QListWidget(side);
    results_->hide();
    sideCol->addWidget(topics_, 1);
    sideCol->addWidget(results_, 1);
    page_ = new QTextBrowser(split);
    page_->setOpenLinks(false);
    page_->setOpenExternalLinks(false);
    connect(page_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { follow(url); });
    connect(search_, &QLineEdit::textChanged, this, &HelpWindow::search);
    connect(results_, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) {
        showHeading(it->data(Qt::UserRole).toString(), it->data(Qt::UserRole + 1).toString());
    });
    connect(results_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        showHeading(it->data(Qt::UserRole).toString(), it->data(Qt::UserRole + 1).toString());
    });
    openInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    split->addWidget(side);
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
        if (!wantedHeading_.isEmpty()) scrollToHeading(wantedHeading_);
        if (!search_->text().isEmpty()) search(search_->text());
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

void HelpWindow::showHeading(const QString& topic, const QString& title) {
    wantedHeading_ = title;
    showTopic(topic);
    if (!loaded_.empty()) scrollToHeading(title);
}

void HelpWindow::scrollToHeading(const QString& title) {
    QTextDocument* doc = page_->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().headingLevel() > 0 && b.text().trimmed() == title.trimmed()) {
            QTextCursor c(b);
            page_->setTextCursor(c);
            page_->verticalScrollBar()->setValue(int(doc->documentLayout()->blockBoundingRect(b).top()));
            wantedHeading_.clear();
            return;
        }
    }
}

void HelpWindow::search(const QString& query) {
    const bool searching = !query.trimmed().isEmpty();
    topics_->setVisible(!searching);
    results_->setVisible(searching);
    results_->clear();
    if (!searching) return;
    const auto headings = kit::HelpHeading::all(loaded_);
    for (const auto& h : kit::HelpHeading::search(query.toStdString(), headings, 60)) {
        auto* item = new QListWidgetItem(QString::fromStdString(h.title) + QStringLiteral("\n") + QString::fromStdString(h.place), results_);
        item->setData(Qt::UserRole, QString::fromStdString(h.topic));
        item->setData(Qt::UserRole + 1, QString::fromStdString(h.title));
    }
    if (results_->count() == 0) {
        auto* none = new QListWidgetItem(QStringLiteral("No Results for \u201c") + query + QStringLiteral("\u201d"), results_);
        none->setFlags(Qt::NoItemFlags);
    }
}

bool HelpWindow::follow(const QUrl& link) {
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        page_->scrollToAnchor(link.fragment());
        return false;
    }
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (openInBrowser) openInBrowser(link);
        return true;
    }
    return false;  // other schemes (file, javascript, custom handlers) are not followed
}

QString HelpWindow::currentTopic() const {
    int row = topics_->currentRow();
    return row >= 0 && row < int(loaded_.size()) ? QString::fromStdString(loaded_[size_t(row)].id) : QString();
}

}  // namespace qm::app
