// The inspector's two-column rows as drawn: a label stands beside the first line of its field,
// whether the field is one control, a text or a block of several lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/Design/Inspector.h"
#include "app/Design/SignedValue.h"
#include "app/Run/InspectorPieces.h"

using namespace qm;
using qm::app::InspectorForm;
using qm::app::InspectorRow;
using qm::app::InspectorSection;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A block: a control on its first line, then two lines of notes under it.
QWidget* block(QWidget* first) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(first);
    for (const char* note : {"The window the search looks back over.", "Shorter windows adapt sooner; longer ones see more."}) {
        auto* l = new QLabel(QString::fromUtf8(note));
        l->setWordWrap(true);
        col->addWidget(l);
    }
    return w;
}

// The label's first baseline and the first line's, in the row's coordinates.
int labelBaseline(InspectorRow& row) {
    QLabel* l = row.label();
    return l->mapTo(&row, QPoint(0, l->contentsRect().top())).y() + l->fontMetrics().ascent();
}

TEST(InspectorFormLayout, ALabelStandsBesideTheFirstLineOfItsField) {
    InspectorForm form;
    auto* section = new InspectorSection(QStringLiteral("Walk-forward"));
    struct Case {
        const char* label;
        QWidget* first;  // the widget holding the field's first line
        QWidget* field;
    };
    std::vector<Case> cases;
    {
        auto* edit = new QLineEdit(QStringLiteral("252"));
        cases.push_back({"In-sample days", edit, edit});
    }
    {
        auto* edit = new QLineEdit(QStringLiteral("63"));
        cases.push_back({"Out-of-sample days", edit, block(edit)});
    }
    {
        auto* box = new QComboBox;
        box->addItems({QStringLiteral("Rolling"), QStringLiteral("Anchored")});
        cases.push_back({"Windows", box, block(box)});
    }
    {
        auto* text = new QLabel(QStringLiteral("Every combination of the values"));
        cases.push_back({"Method", text, block(text)});
    }
    std::vector<InspectorRow*> rows;
    for (const auto& c : cases) {
        auto* row = new InspectorRow(QString::fromUtf8(c.label), c.field);
        section->addWidget(row);
        rows.push_back(row);
    }
    form.addSection(section);
    form.resize(320, 700);
    form.show();
    settle();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        InspectorRow& row = *rows[i];
        QWidget* first = cases[i].first;
        const QRect line(first->mapTo(&row, QPoint(0, 0)), first->size());
        const int baseline = labelBaseline(row);
        EXPECT_GT(baseline, line.top()) << "the label's text lies within its field's first line";
        EXPECT_LE(baseline, line.bottom());
        // Text beside text: the same baseline.
        if (auto* text = qobject_cast<QLabel*>(first)) {
            EXPECT_NEAR(baseline, line.top() + text->contentsRect().top() + text->fontMetrics().ascent(), 2);
        }
    }
}

TEST(InspectorFormLayout, AWrappedTextIsGivenTheHeightOfAllItsLines) {
    InspectorForm form;
    auto* section = new InspectorSection(QStringLiteral("Settings searched in each fold"));
    auto* count = new QLabel(QStringLiteral("10 \u00d7 9 \u00d7 12 \u00d7 7 \u00d7 5 = 37,800 settings"));
    count->setWordWrap(true);
    auto* row = new InspectorRow(QString(), count);
    section->addWidget(row);
    form.addSection(section);
    for (int width : {260, 320, 480}) {
        SCOPED_TRACE(width);
        form.resize(width, 400);
        form.show();
        settle();
        EXPECT_GE(count->height(), count->heightForWidth(count->width())) << "every line of the text shows";
        EXPECT_GE(row->height(), count->height());
    }
    // A column too narrow for a row's controls scrolls sideways rather than cutting them.
    auto* wide = new QWidget;
    wide->setMinimumWidth(400);
    section->addWidget(new InspectorRow(QStringLiteral("Windows"), wide));
    form.resize(260, 400);
    settle();
    EXPECT_TRUE(form.horizontalScrollBar()->isVisible());
    EXPECT_GT(form.horizontalScrollBar()->maximum(), 0);
}

// The lowest row of ink inside `area` of a picture painted on `background`: the baseline of a text
// without descenders.
int lowestInk(const QImage& image, const QRect& area, const QColor& background) {
    for (int y = std::min(area.bottom(), image.height() - 1); y >= std::max(0, area.top()); --y)
        for (int x = std::max(0, area.left()); x <= std::min(area.right(), image.width() - 1); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - background.lightness()) > 60) return y;
        }
    return -1;
}

// A row of pieces in other fonts (a trade's ticker in monospaced digits beside its return, which
// takes the row's height and centres its text as the ticker does): the label's text, the ticker's
// and the return's stand on one baseline.
TEST(InspectorFormLayout, ALabelSharesItsBaselineWithATickerBesideIt) {
    InspectorForm form;
    auto* section = new InspectorSection(QStringLiteral("Trades"));
    std::vector<std::pair<InspectorRow*, QWidget*>> rows;
    for (const char* name : {"Best", "Worst"}) {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        QWidget* ticker = app::inspectorTicker(QStringLiteral("MSFT"), QFont::Normal, [] {}, box);
        line->addWidget(ticker, 0, Qt::AlignVCenter);
        auto* value = new app::SignedValue(QStringLiteral("+12.5%"), kit::Tone::gain, box);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        line->addWidget(value);
        line->addStretch(1);
        auto* row = new InspectorRow(QString::fromUtf8(name), box);
        section->addWidget(row);
        rows.push_back({row, ticker});
    }
    form.addSection(section);
    form.resize(320, 400);
    form.show();
    settle();
    for (auto [row, ticker] : rows) {
        SCOPED_TRACE(row->shownLabel().toStdString());
        const QColor background = row->palette().color(QPalette::Window);
        QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect label(row->label()->mapTo(row, QPoint(0, 0)), row->label()->size());
        const QRect tick(ticker->mapTo(row, QPoint(0, 0)), ticker->size());
        const int labelBase = lowestInk(image, label, background), tickerBase = lowestInk(image, tick, background);
        ASSERT_GE(labelBase, 0);
        ASSERT_GE(tickerBase, 0);
        EXPECT_EQ(labelBase, tickerBase);
        QWidget* v = ticker->parentWidget()->findChild<app::SignedValue*>();
        const QRect value(v->mapTo(row, QPoint(0, 0)), v->size());
        EXPECT_EQ(lowestInk(image, value, background), tickerBase) << "the return beside the ticker";
    }
}

}  // namespace

// A recipe's title column: a name longer than the column keeps its start and its end on one line,
// cut in the middle; a short one shows whole; the row's width and resizing don't bring a second line.
TEST(InspectorFormLayout, AOneLineLabelIsCutInTheMiddle) {
    struct Case {
        QString title;
        bool cut;
    };
    for (const auto& c : std::vector<Case>{{QStringLiteral("1. down_days_overtuned_threshold"), true},
                                           {QStringLiteral("entry_level"), false}}) {
        InspectorRow row(c.title, new QLabel(QStringLiteral("15")));
        row.setOneLineLabel(Qt::ElideMiddle);
        row.resize(300, 40);
        row.show();
        settle();
        row.resize(260, 40);
        settle();
        const QString shown = row.shownLabel();
        SCOPED_TRACE(shown.toStdString());
        EXPECT_FALSE(shown.contains(QChar('\n')));
        EXPECT_LE(row.label()->fontMetrics().horizontalAdvance(shown), InspectorRow::labelWidth);
        EXPECT_EQ(shown.contains(QChar(0x2026)), c.cut);
        if (c.cut) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("1. d")));
            EXPECT_TRUE(shown.endsWith(QStringLiteral("old")));
        } else {
            EXPECT_EQ(shown, c.title);
        }
    }
}
