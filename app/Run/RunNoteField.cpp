#include "app/Run/RunNoteField.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>
#include <QTextBlock>

#include "app/Design/Fonts.h"

namespace qm::app {

// A borderless text field that reports focus coming and going.
class RunNoteEdit : public QPlainTextEdit {
public:
    std::function<void(bool)> onFocus;
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void focusInEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusInEvent(e);
        if (onFocus) onFocus(true);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusOutEvent(e);
        if (onFocus) onFocus(false);
    }
};

RunNoteField::RunNoteField(const kit::RunEntry& run, kit::RunsViewState& runsView, QWidget* parent)
    : QWidget(parent), draft_(run, runsView) {
    edit_ = new RunNoteEdit(this);
    edit_->setPlaceholderText(QStringLiteral("Why you ran it"));
    edit_->setFont(Fonts::style(TextStyle::callout));
    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setTabChangesFocus(true);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setAccessibleName(QStringLiteral("Note"));
    edit_->document()->setDocumentMargin(2);
    edit_->setPlainText(QString::fromStdString(draft_.draft()));
    edit_->onFocus = [this](bool f) { focusChanged(f); };

    plain_ = new QLabel(this);
    plain_->setFont(Fonts::style(TextStyle::callout));
    plain_->setWordWrap(true);
    plain_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    plain_->setContentsMargins(3, 3, 3, 3);
    plain_->setTextFormat(Qt::PlainText);
    plain_->setCursor(Qt::IBeamCursor);
    plain_->setAccessibleName(QString());
    plain_->installEventFilter(this);

    // The field and the plain text lie on each other, both filling the row (see resizeEvent).

    timer_.setSingleShot(true);
    timer_.setInterval(saveDelayMs);
    connect(&timer_, &QTimer::timeout, this, [this] { save(); });
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { textEdited(); });
    connect(&runsView, &kit::RunsViewState::libraryChanged, this, [this] { storedChanged(); });
    connect(edit_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateShown();
    // The first showing schedules a save too, as every change of the text does.
    timer_.start();
}

RunNoteField::~RunNoteField() {
    timer_.stop();
    draft_.save();
}

QPlainTextEdit* RunNoteField::editor() const { return edit_; }

QSize RunNoteField::sizeHint() const {
    return {160, QFontMetrics(edit_->font()).lineSpacing() + static_cast<int>(2 * edit_->document()->documentMargin())};
}

QSize RunNoteField::minimumSizeHint() const {
    return {QFontMetrics(edit_->font()).averageCharWidth() * 6, sizeHint().height()};
}

void RunNoteField::save() {
    timer_.stop();
    draft_.save();
}

void RunNoteField::textEdited() {
    if (settingText_) return;
    draft_.setDraft(edit_->toPlainText().toStdString());
    timer_.start();  // a newer text restarts the wait
    updateShown();
}

void RunNoteField::storedChanged() {
    if (!draft_.followStored()) return;
    settingText_ = true;
    edit_->setPlainText(QString::fromStdString(draft_.draft()));
    settingText_ = false;
    updateShown();
}

void RunNoteField::focusChanged(bool focused) {
    if (!focused) timer_.stop();
    draft_.setFocused(focused);  // leaving saves at once
    if (!focused) storedChanged();
    updateShown();
}

bool RunNoteField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plain_ && event->type() == QEvent::MouseButtonPress) {
        plain_->hide();
        edit_->setFocus(Qt::MouseFocusReason);
        edit_->moveCursor(QTextCursor::End);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RunNoteField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeight();  // may change the height at once, before the children take it
    place();
}

void RunNoteField::place() {
    edit_->setGeometry(rect().adjusted(1, 1, -1, -1));
    plain_->setGeometry(rect());
}

void RunNoteField::paintEvent(QPaintEvent*) {
    // While it takes text the field is outlined as the other fields are, in light and dark alike;
    // the written note reads as plain text.
    if (!plain_->isHidden()) return;
    QPainter p(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = 1;
    option.state |= QStyle::State_Sunken;
    if (edit_->hasFocus()) option.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, this);
}

void RunNoteField::updateShown() {
    const bool plainShows = !draft_.focused() && !draft_.draft().empty();
    plain_->setText(QString::fromStdString(draft_.draft()));
    plain_->setVisible(plainShows);
    auto* effectOpacity = edit_->viewport();
    // The field stays in place under the plain text, its text hidden while the plain text shows.
    effectOpacity->setVisible(!plainShows);
    if (plainShows) plain_->raise();
    fitHeight();
    update();
}

int RunNoteField::noteHeight(int width) const {
    const QFontMetrics fm(edit_->font());
    const int lines = std::clamp(static_cast<int>(edit_->document()->size().height()), 1, maxLines);
    const int margins = static_cast<int>(2 * edit_->document()->documentMargin()) + edit_->contentsMargins().top() +
                        edit_->contentsMargins().bottom();
    int h = lines * fm.lineSpacing() + margins + 2;
    if (!plain_->isHidden()) h = std::max(h, plain_->heightForWidth(std::max(width, 60)));
    return h;
}

void RunNoteField::fitHeight() {
    // More lines than the field shows scroll.
    const bool scrolls = edit_->document()->size().height() > maxLines;
    edit_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int h = noteHeight(width());
    if (h != lastHeight_) {
        lastHeight_ = h;
        setFixedHeight(h);
        place();
    }
}

}  // namespace qm::app
