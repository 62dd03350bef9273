#pragma once
// The find bar above the script text: a search field (and, for replacing, a replace field) with
// next, previous and done; the text view hands it the five find keys.
#include <QWidget>

class QLineEdit;
class QPushButton;
class QLabel;

namespace qm::app {

class ScriptTextView;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(ScriptTextView& view, QWidget* parent = nullptr);

    // One of ScriptTextView::FindAction.
    void perform(int action);
    bool find(bool forward);
    bool replace();
    int replaceAll();
    QLineEdit* findField() const { return find_; }
    QLineEdit* replaceField() const { return replace_; }
    QString status() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setReplacing(bool on);
    void refreshCount();
    ScriptTextView& view_;
    QLineEdit* find_;
    QLineEdit* replace_;
    QWidget* replaceRow_;
    QLabel* count_;
};

}  // namespace qm::app
