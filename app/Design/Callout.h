#pragma once
// A tinted box in the flow of a page: the severity's symbol, an optional semibold title and any
// content (a sentence, a list, buttons), wrapping to the width it is given.
#include <QFrame>

#include "kit/Design/NoticeKind.h"

class QLabel;
class QVBoxLayout;

namespace qm::app {

class Callout : public QFrame {
    Q_OBJECT
public:
    using Severity = kit::NoticeKind;

    // A callout whose content is a sentence.
    Callout(Severity severity, const QString& title, const QString& text, QWidget* parent = nullptr);
    // A callout with any content (owned by the callout).
    Callout(Severity severity, const QString& title, QWidget* content, QWidget* parent = nullptr);

    Severity severity() const { return severity_; }
    QLabel* titleLabel() const { return title_; }  // null without a title
    QWidget* content() const { return content_; }
    QColor tint() const;
    QColor iconColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const QString& title, QWidget* content);
    void refreshIcon();
    // The label whose first line the symbol stands beside: the title, else the content's topmost text.
    QLabel* firstText() const;
    // Centres the symbol on the first line of text, at that text's size.
    void alignIcon();
    int iconTop_ = 0;
    int iconLine_ = 0;
    bool aligning_ = false;
    Severity severity_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace qm::app
