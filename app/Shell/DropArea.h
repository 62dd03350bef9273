#pragma once
// Where the welcome window takes dropped folders and files. A small interface, so that a richer
// drop target can stand in its place.
#include <QList>
#include <QUrl>
#include <QWidget>

namespace qm::app {

class DropArea : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The message shown after a refused drop; empty hides it.
    virtual void setRefusal(const QString& message) = 0;
    virtual QString refusal() const = 0;

signals:
    void dropped(const QList<QUrl>& urls);
};

// A rounded, dashed area with its invitation, highlighted while something is dragged over it.
class PlainDropArea : public DropArea {
    Q_OBJECT
public:
    static constexpr const char* invitation = "Open the Project or Import the Data";
    static constexpr int radius = 18;

    explicit PlainDropArea(QWidget* parent = nullptr);
    void setRefusal(const QString& message) override;
    QString refusal() const override { return refusal_; }
    bool isHighlighted() const { return highlighted_; }
    QSize sizeHint() const override { return {440, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString refusal_;
    bool highlighted_ = false;
};

}  // namespace qm::app
