#pragma once
// A full-width, one-message band above a pane's content: the kind's symbol, the message (wrapping,
// at least 120 points wide) and the notice's buttons, then a divider line.
#include <QWidget>

#include "kit/Design/NoticeKind.h"

class QLabel;
class QHBoxLayout;

namespace qm::app {

class NoticeBar : public QWidget {
    Q_OBJECT
public:
    NoticeBar(kit::NoticeKind kind, const QString& message, QWidget* parent = nullptr);

    // Adds a button (in the small control size) at the band's end.
    void addAction(QWidget* control);
    kit::NoticeKind kind() const { return kind_; }
    QLabel* messageLabel() const { return message_; }
    QColor band() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();
    kit::NoticeKind kind_;
    QLabel* icon_ = nullptr;
    QLabel* message_ = nullptr;
    QHBoxLayout* actions_ = nullptr;
};

}  // namespace qm::app
