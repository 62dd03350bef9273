#include "app/Shell/DataLibraryWindow.h"

#include <QVBoxLayout>

#include "app/App/QuillmarApp.h"
#include "app/Shell/MenuBar.h"
#include "kit/App/AppModel.h"

namespace qm::app {

DataLibraryWindow::DataLibraryWindow(QuillmarApp& app, QWidget* parent) : QMainWindow(parent), app_(app) {
    setWindowTitle(QString::fromUtf8(title));
    setObjectName(QStringLiteral("data-library"));
    resize(980, 640);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* heading = new QLabel(QString::fromUtf8(title), body);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    heading->setFont(big);
    layout->addWidget(heading);
    failure_ = new QLabel(body);
    failure_->setObjectName(QStringLiteral("failure"));
    failure_->setWordWrap(true);
    failure_->setStyleSheet(QStringLiteral("color: #d73a2f"));
    failure_->hide();
    layout->addWidget(failure_);
    offered_ = new QLabel(body);
    offered_->setWordWrap(true);
    offered_->hide();
    layout->addWidget(offered_);
    entries_ = new QListWidget(body);
    layout->addWidget(entries_, 1);
    setCentralWidget(body);
    MenuBar::install(*this, app_);
    reload();
}

void DataLibraryWindow::reload() {
    entries_->clear();
    for (const auto& entry : app_.model().library().entries())
        entries_->addItem(QString::fromStdString(kit::AppModel::dataChoiceTitle(entry)));
}

void DataLibraryWindow::setFailure(const QString& message) {
    failure_->setText(message);
    failure_->setVisible(!message.isEmpty());
}

void DataLibraryWindow::offer(const std::filesystem::path& item) {
    offered_->setText(QStringLiteral("Ready to import: %1").arg(QString::fromStdString(item.string())));
    offered_->show();
}

}  // namespace qm::app
