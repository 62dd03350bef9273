#pragma once
#include <optional>
// The two-column forms of narrow panels: a 96-point label column (right-aligned, secondary, at most
// two lines) and a content column that takes the rest, 8 points apart. `InspectorForm` scrolls its
// sections vertically; `InspectorSection` has a semibold title and an optional note;
// `InspectorNote` starts at the content column.
#include <QScrollArea>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace qm::app {

// The inspector's font (Callout) and 12 points of padding, applied to a panel.
void inspectorStyle(QWidget* panel);

class InspectorRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 96;
    static constexpr int gap = 8;

    InspectorRow(const QString& label, QWidget* content, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }
    QWidget* content() const { return content_; }
    // The label's text as shown: cut at the end of its second line.
    QString shownLabel() const;
    // For content shown at its natural width (a picker): where that width doesn't fit beside the
    // label column, the label stands on a line of its own above the content, both at the row's
    // leading edge, so the row never needs more width than its content.
    void setStacksWhenNarrow(bool stacks);
    bool isStacked() const { return stacked_; }
    // The label on one line, cut where `mode` says when longer than its column (a name cut in the
    // middle keeps its start and its end), instead of two lines cut at the end.
    void setOneLineLabel(Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    void alignToContent();
    bool stacksAt(int width) const;
    void arrange(bool stacked);
    bool stacks_ = false;
    bool stacked_ = false;
    Qt::TextElideMode oneLine_ = Qt::ElideNone;
    QString full_;
    QLabel* label_;
    QWidget* content_;
};

class InspectorNote : public InspectorRow {
    Q_OBJECT
public:
    explicit InspectorNote(const QString& text, QWidget* parent = nullptr);
};

class InspectorSection : public QWidget {
    Q_OBJECT
public:
    InspectorSection(const QString& title, const QString& note = {}, QWidget* parent = nullptr);
    void addWidget(QWidget* w);
    void addRow(const QString& label, QWidget* content);
    QLabel* titleLabel() const { return title_; }
    QLabel* noteLabel() const { return note_; }

private:
    QLabel* title_;
    QLabel* note_ = nullptr;
    QVBoxLayout* stack_;
};

class InspectorForm : public QScrollArea {
    Q_OBJECT
public:
    explicit InspectorForm(QWidget* parent = nullptr);
    void addSection(QWidget* section);
    QWidget* body() const { return body_; }
    // Scrolls to `value` and holds that place while the form is still being laid out: a range too
    // short for it (a form not yet at its height) scrolls as far as it goes, and the place is taken
    // once the range reaches it. Anything else that scrolls the form (the user, a field brought
    // into view) lets it go.
    void keepPlace(int value);
    // The place the form holds: the kept one while it waits for the range, else where it is.
    int place() const;

private:
    QWidget* body_;
    QVBoxLayout* stack_;
    std::optional<int> place_;
    bool placing_ = false;
    bool watching_ = false;
};

}  // namespace qm::app
