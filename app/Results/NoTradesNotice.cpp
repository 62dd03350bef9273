#include "app/Results/NoTradesNotice.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/TextLabel.h"

namespace qm::app {

NoTradesNotice::NoTradesNotice(std::function<bool()> offersLines, std::function<void()> showLines, QWidget* parent)
    : QWidget(parent), offersLines_(std::move(offersLines)), showLines_(std::move(showLines)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(24, 12, 24, 0);
    v->setSpacing(4);
    v->addWidget(textLabel(firstSentence(), TextStyle::headline, false, true));
    reasonLabel_ = textLabel(QString(), TextStyle::callout, true, true);
    reasonLabel_->setTextFormat(Qt::PlainText);
    reasonLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reasonLabel_->hide();
    v->addWidget(reasonLabel_);
    button_ = new QPushButton(QStringLiteral("Show What Each Line Did"));
    button_->setToolTip(QStringLiteral("Show the editor with the column of what each script line did in this run"));
    connect(button_, &QPushButton::clicked, this, [this] {
        if (showLines_) showLines_();
        refreshOffer();
    });
    v->addWidget(button_, 0, Qt::AlignLeft);
    outer->addWidget(new Callout(Callout::Severity::info, {}, box));
    setAccessibleName(firstSentence());
    refreshOffer();
}

void NoTradesNotice::setReason(Reason reason, const QString& text) {
    reason_ = reason;
    switch (reason) {
        case Reason::none: reasonLabel_->clear(); break;
        case Reason::finding: reasonLabel_->setText(QStringLiteral("Finding out why\u2026")); break;
        case Reason::found: reasonLabel_->setText(text); break;
    }
    reasonLabel_->setVisible(reason != Reason::none);
    setAccessibleDescription(reason == Reason::found ? text : QString());
}

QString NoTradesNotice::reasonText() const { return reasonLabel_->text(); }

void NoTradesNotice::refreshOffer() { button_->setVisible(offersLines_ && showLines_ && offersLines_()); }

}  // namespace qm::app
