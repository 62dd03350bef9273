/*
 * Builds the shared pieces of a result tab from plain Qt widgets. The functions that return a
 * widget make it without a parent, so the caller's layout or container has to take it over.
 * scrollingColumn works the other way round: it fills the tab it is given and returns the inner
 * layout to add sections to.
 */
#include "app/Results/ResultSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/Unavailable.h"

namespace qm::app {

QWidget* dataChangedBanner(const kit::DataMismatch& mismatch) {
    auto* bar = new NoticeBar(mismatch.isUpdate() ? kit::NoticeKind::info : kit::NoticeKind::warning,
                              QString::fromStdString(mismatch.message()));
    bar->setObjectName(QStringLiteral("dataChanged"));
    // A subject of "run" gives "This run’s data: " and the run's fingerprint, then a second line
    // with the open data's.
    bar->setToolTip(QStringLiteral("This ") + QString::fromStdString(mismatch.subject) + QStringLiteral("\u2019s data: ") +
                    QString::fromStdString(mismatch.run) +
                    QStringLiteral("\nThe project\u2019s data now: ") + QString::fromStdString(mismatch.current));
    return bar;
}

QLabel* resultLabel(const QString& text, const QFont& font, const QColor& color, bool wrap, int maxWidth) {
    // Zero means no cap, so the maximum is left alone below: setting it to 0 would squeeze the
    // label to nothing.
    QLabel* l = maxWidth ? new CappedText(text) : new QLabel(text);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setWordWrap(wrap);
    if (maxWidth) l->setMaximumWidth(maxWidth);
    return l;
}

QWidget* resultSection(const QString& title, const QString& subtitle, QWidget* accessory, QWidget* content,
                       const QPalette& pal, QLabel** subtitleOut) {
    auto* box = new QWidget;
    box->setObjectName(title);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(resultLabel(title, Fonts::sectionTitle(), Palette::primary(pal)));
    auto* sub = resultLabel(subtitle, Fonts::style(TextStyle::subheadline), Palette::secondary(pal));
    // A caller that asks for the label may fill it in later, so an empty one stays visible in that
    // case and keeps its place.
    if (subtitleOut) *subtitleOut = sub;
    // Without a subtitle (and none to come) the content follows the title.
    if (subtitle.isEmpty() && !subtitleOut) sub->hide();
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    if (accessory) head->addWidget(accessory, 0, Qt::AlignBottom);
    col->addLayout(head);
    col->addSpacing(8);
    col->addWidget(content);
    return box;
}

// The tab must not have a layout yet, as Qt does not replace an existing one.
QVBoxLayout* scrollingColumn(QWidget* tab, const QString& name) {
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // The keyboard scrolls it once it has the focus: read by the tab's name.
    scroll->setAccessibleName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the body follow the viewport's size, so that sections added to the column later are
    // laid out across its width.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 20);
    return column;
}

QWidget* centredNotice(const QString& title, const QString& text, const QString& symbol) {
    return new Unavailable(symbol, title, text);
}

QWidget* centredBusy(const QString& label) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    auto* bar = new QProgressBar;
    // A range from 0 to 0 makes Qt draw a moving bar without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    // This stretch and its twin at the end share the spare height, which centres the bar and
    // label.
    v->addStretch(1);
    v->addWidget(bar, 0, Qt::AlignCenter);
    if (!label.isEmpty()) {
        auto* text = new QLabel(label);
        text->setObjectName(QStringLiteral("busyLabel"));
        text->setAlignment(Qt::AlignCenter);
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, Palette::secondary(p));
        text->setPalette(p);
        v->addWidget(text);
    }
    v->addStretch(1);
    return w;
}

}  // namespace qm::app
