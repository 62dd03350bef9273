/*
 * Shows one message, a fixed sentence followed by a changeable reason, and a button that depends
 * on two callbacks. The constructor draws the state without a reason. The widget watches nothing
 * itself: its owner calls setReason as the answer comes in and refreshOffer when the window's
 * state changes.
 */
#include "app/Results/NoTradesNotice.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/NoticeBar.h"

namespace qm::app {

NoTradesNotice::NoTradesNotice(std::function<bool()> offersLines, std::function<void()> showLines, QWidget* parent)
    : QWidget(parent), offersLines_(std::move(offersLines)), showLines_(std::move(showLines)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A band over the Summary: the first sentence and the reason after it as one message, the
    // button at its end.
    bar_ = new NoticeBar(kit::NoticeKind::info, firstSentence());
    bar_->messageLabel()->setTextFormat(Qt::PlainText);
    bar_->messageLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    button_ = new QPushButton(QStringLiteral("Show What Each Line Did"));
    button_->setToolTip(QStringLiteral("Show the editor with the column of what each script line did in this run"));
    connect(button_, &QPushButton::clicked, this, [this] {
        if (showLines_) showLines_();
        // Bringing the column into view can end the offer, so it is asked again at once.
        refreshOffer();
    });
    bar_->addAction(button_);
    outer->addWidget(bar_);
    setAccessibleName(firstSentence());
    refreshOffer();
}

// The text counts only for `found`; the other two reasons ignore it.
void NoTradesNotice::setReason(Reason reason, const QString& text) {
    reason_ = reason;
    switch (reason) {
        case Reason::none: reasonText_.clear(); break;
        case Reason::finding: reasonText_ = QStringLiteral("Finding out why\u2026"); break;
        case Reason::found: reasonText_ = text; break;
    }
    bar_->messageLabel()->setText(reasonText_.isEmpty() ? firstSentence() : firstSentence() + QLatin1Char(' ') + reasonText_);
    setAccessibleDescription(reason == Reason::found ? text : QString());
}

QString NoTradesNotice::message() const { return bar_->messageLabel()->text(); }

// Both functions are tested before the call, because calling an empty std::function throws.
void NoTradesNotice::refreshOffer() { button_->setVisible(offersLines_ && showLines_ && offersLines_()); }

}  // namespace qm::app
