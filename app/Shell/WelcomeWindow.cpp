#include "app/Shell/WelcomeWindow.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "app/App/AppDelegate.h"
#include "app/App/QuillmarApp.h"
#include "app/Shell/DropArea.h"
#include "app/Shell/MenuBar.h"

namespace qm::app {

WelcomeWindow::WelcomeWindow(QuillmarApp& app, QWidget* parent) : QMainWindow(parent), app_(app) {
    setWindowTitle(QString::fromUtf8(title));
    setObjectName(QStringLiteral("welcome"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(14);
    auto* heading = new QLabel(QString::fromUtf8(title), body);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    heading->setFont(big);
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);
    status_ = new QLabel(body);
    status_->setObjectName(QStringLiteral("engineStatus"));
    status_->setAlignment(Qt::AlignHCenter);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    setCentralWidget(body);
    setDropArea(new PlainDropArea(body));
    MenuBar::install(*this, app_);

    auto showStatus = [this] { status_->setText(app_.model().engineStatus().line()); };
    showStatus();
    connect(&app_.model(), &kit::AppModel::engineStatusChanged, this, showStatus);
    // The window is as large as its content, no larger.
    QMainWindow::layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void WelcomeWindow::setDropArea(DropArea* area) {
    auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
    if (dropArea_) {
        layout->removeWidget(dropArea_);
        dropArea_->deleteLater();
    }
    dropArea_ = area;
    area->setParent(centralWidget());
    layout->insertWidget(1, area);
    connect(area, &DropArea::dropped, this, &WelcomeWindow::take);
}

void WelcomeWindow::take(const QList<QUrl>& urls) {
    std::vector<std::filesystem::path> items;
    for (const auto& url : urls)
        if (url.isLocalFile()) items.emplace_back(url.toLocalFile().toStdString());
    auto refusal = app_.model().take(items, app_);
    dropArea_->setRefusal(refusal ? QString::fromStdString(*refusal) : QString());
}

void WelcomeWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    app_.model().checkEngine();
    app_.delegate().attach(app_);
}

void WelcomeWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    QMainWindow::mousePressEvent(event);
}

}  // namespace qm::app
