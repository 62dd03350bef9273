#pragma once
// An info symbol that opens an explanation beside it; its tooltip says the same.
#include <QToolButton>

class QFrame;

namespace qm::app {

class InfoButton : public QToolButton {
    Q_OBJECT
public:
    explicit InfoButton(const QString& text, QWidget* parent = nullptr);
    bool shown() const;
    QFrame* popover() const { return popover_; }
    void toggle();

private:
    QString text_;
    QFrame* popover_ = nullptr;
};

}  // namespace qm::app
