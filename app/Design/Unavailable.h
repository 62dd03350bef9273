#pragma once
// What a pane shows in place of content it can't show: a symbol, a title and a sentence saying why,
// centred. Every pane's empty state is this one look; a pane without a symbol or a sentence leaves
// it out.
#include <QWidget>

class QLabel;

namespace qm::app {

class Unavailable : public QWidget {
    Q_OBJECT
public:
    // The sentence wraps at the pane's width up to `sentenceWidth`.
    Unavailable(const QString& symbol, const QString& title, const QString& description, QWidget* parent = nullptr,
                int sentenceWidth = 520);
    QString title() const;
    // The symbol's name; empty for a pane that shows none.
    QString symbol() const { return symbol_; }
    QString description() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void tint();

    QString symbol_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
};

// What a pane shows while its content is on the way: a spinning bar over a secondary-coloured
// sentence, centred. The sentence's label is named `labelName` when given, for tests to find.
QWidget* busyView(const QString& text, QWidget* parent = nullptr, const QString& labelName = QString());

}  // namespace qm::app
