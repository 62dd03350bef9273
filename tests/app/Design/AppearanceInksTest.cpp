// Colours views set in their widgets' palettes, their tables' cells and their symbols follow a change of appearance while they show,
// measured on what they draw, and the table of which colour each one stands for afterwards.
#include <gtest/gtest.h>
#include <functional>

#include <QApplication>
#include <QLabel>
#include <QHeaderView>
#include <QStyleFactory>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "app/Design/AppearanceInks.h"
#include "app/Design/DesignStyle.h"
#include "app/Design/Fonts.h"
#include "app/Design/Symbols.h"
#include "app/Design/Palette.h"
#include "app/Design/SparkGraphics.h"
#include "app/Design/ZoneBar.h"
#include "app/Design/TextLabel.h"
#include "app/Results/ResultSection.h"
#include "app/Results/RunChart.h"
#include "support/DrawnText.h"
#include "support/SampleRun.h"

using namespace qm::app;

namespace {

// A widget as drawn: the colour most of it is (its ground) and the one that stands out most from
// that (a text's full ink).
struct Drawn {
    QColor ground, ink;
};

Drawn drawnOf(QWidget& widget) {
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor ground = qm::test::groundOf(image, image.rect());
    QColor best = ground;
    double most = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (const double k = qm::test::contrast(c, ground); k > most) {
                most = k;
                best = c;
            }
        }
    return {ground, best};
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 20 && std::abs(a.green() - b.green()) <= 20 && std::abs(a.blue() - b.blue()) <= 20;
}

// A table of one cell, in the colour given, without the header and grid that would outdraw it.
QWidget* tableOfOne(const QString& text, const QColor& ink) {
    auto* table = new QTableWidget(1, 1);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    auto* item = new QTableWidgetItem(text);
    item->setForeground(ink);
    table->setItem(0, 0, item);
    table->setFixedSize(160, 30);
    return table;
}

struct Shown {
    QString name;
    std::function<QWidget*()> make;  // built in the application's palette as it is now
};

// A window of one widget as a view builds it, shown at once.
std::unique_ptr<QWidget> shown(const Shown& what) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(what.make());
    window->resize(220, 48);
    window->show();
    QApplication::processEvents();
    return window;
}

}  // namespace

// The desktop turns dark with the labels showing, then light again: each draws in the ink and on the
// ground one built in that appearance draws, never the ones it was built with.
TEST(AppearanceInksTest, LabelsGivenADesignColourFollowTheAppearance) {
    const QString styleBefore = QApplication::style()->name();
    QApplication::setStyle(new DesignStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    const QPalette light = QApplication::palette();
    const QFont figures = Fonts::style(TextStyle::body);
    const std::vector<Shown> cases = {
        {"a secondary caption", [] { return textLabel(QStringLiteral("The best of 24 trials"), TextStyle::body, true); }},
        {"a gain figure",
         [figures] { return resultLabel(QStringLiteral("+14.5%"), figures, Palette::gainInk(QApplication::palette())); }},
        {"a loss figure",
         [figures] { return resultLabel(QStringLiteral("-23.1%"), figures, Palette::lossInk(QApplication::palette())); }},
        {"a warning",
         [figures] { return resultLabel(QStringLiteral("Can't tell"), figures, Palette::warningInk(QApplication::palette())); }},
        // A table's cells given a colour each: the secondary level and the gain ink.
        {"a dimmed cell", [] { return tableOfOne(QStringLiteral("Real Estate"), Palette::secondary(QApplication::palette())); }},
        {"a gain cell", [] { return tableOfOne(QStringLiteral("+$12,558"), Palette::gainInk(QApplication::palette())); }},
        // A symbol tinted when made: a toolbar's symbol button.
        {"a symbol button", [] {
             auto* b = new QToolButton;
             b->setAutoRaise(true);
             b->setFocusPolicy(Qt::NoFocus);
             b->setIcon(Symbols::icon(QStringLiteral("sidebar.right"), Palette::secondary(QApplication::palette())));
             return b;
         }},
        // A run's chart: its ground, its axes and its line in a series colour.
        {"a run's chart", [] {
             const double day = 86'400'000.0, start = 1'420'070'400'000.0;
             auto* chart = new RunChart(start, start + 400 * day, false, false);
             chart->addLine({start, start + 200 * day, start + 400 * day}, {1, 3, 2},
                            QPen(Palette::series(2, QApplication::palette()), 3), QStringLiteral("Strategy"));
             chart->setValueAxis(0, 4, {0, 2, 4}, [](double v) { return std::to_string(int(v)); }, {});
             chart->setFixedSize(240, 140);
             return chart;
         }},
        // A line's glance graphic: a share bar in the warning colour (the crowded days of a script).
        {"a share bar", [] {
             auto* bar = SparkGraphic::share(0.6, Palette::warning(QApplication::palette()));
             bar->setFixedSize(120, 12);
             return bar;
         }},
        // A verdict meter: zones tinted in the loss, warning and gain colours, the current one's name
        // in its ink.
        {"a zone bar", [] {
             const QPalette p = QApplication::palette();
             auto* bar = new ZoneBar({{0, 0.5, QStringLiteral("Probably luck"), Palette::loss(p), Palette::lossInk(p)},
                                      {0.5, 0.9, QStringLiteral("Can't tell"), Palette::warning(p), Palette::warningInk(p)},
                                      {0.9, 1, QStringLiteral("Probably not luck"), Palette::gain(p), Palette::gainInk(p)}},
                                     0.95);
             bar->setFixedSize(300, bar->sizeHint().height());
             return bar;
         }},
        {"a tertiary note",
         [figures] { return resultLabel(QStringLiteral("unseen"), figures, Palette::tertiary(QApplication::palette())); }},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QApplication::setPalette(light);
        auto built = shown(c);
        const QColor lightInk = drawnOf(*built).ink;
        for (const QPalette& now : {qm::test::darkPalette(), light}) {
            const bool dark = Palette::isDark(now);
            SCOPED_TRACE(dark ? "turned dark" : "turned light again");
            QApplication::setPalette(now);
            QApplication::processEvents();
            ASSERT_EQ(Palette::isDark(built->palette()), dark);
            auto fresh = shown(c);
            const Drawn was = drawnOf(*built), wanted = drawnOf(*fresh);
            EXPECT_TRUE(near(was.ink, wanted.ink)) << "drawn in " << was.ink.name().toStdString()
                                                   << ", built in this appearance " << wanted.ink.name().toStdString();
            EXPECT_TRUE(near(was.ground, wanted.ground)) << "drawn on " << was.ground.name().toStdString()
                                                         << ", built in this appearance " << wanted.ground.name().toStdString();
            if (dark) EXPECT_FALSE(near(wanted.ink, lightInk)) << "the inks of the two appearances are one";
        }
    }
    QApplication::setPalette(light);
    QApplication::setStyle(QStyleFactory::create(styleBefore));
}

// Which colour a colour set while the palette was light stands for once it is dark, and back.
TEST(AppearanceInksTest, AColourStandsForTheSameDesignColourInTheNewAppearance) {
    const QPalette light = QApplication::palette(), dark = qm::test::darkPalette();
    using V = qm::kit::PaletteValues;
    struct Case {
        const char* what;
        QColor set;
        QPalette::ColorRole role;
        bool fromDark;
        std::optional<QColor> wanted;
    };
    const Case cases[] = {
        {"the secondary text level", Palette::secondary(light), QPalette::WindowText, false, Palette::secondary(dark)},
        {"the quaternary level as a line", Palette::quaternary(dark), QPalette::WindowText, true, Palette::quaternary(light)},
        {"the separator, opaque", Palette::separator(light), QPalette::Window, false, Palette::separator(dark)},
        {"the gain ink", Palette::rgb(V::gainInk.light), QPalette::WindowText, false, Palette::rgb(V::gainInk.dark)},
        {"the loss as an area", Palette::rgb(V::loss.dark), QPalette::Window, true, Palette::rgb(V::loss.light)},
        // The dark warning and its ink are one colour: text takes the ink back, an area the warning.
        {"the dark warning as text", Palette::rgb(V::warning.dark), QPalette::WindowText, true,
         Palette::rgb(V::warningInk.light)},
        {"the dark warning as an area", Palette::rgb(V::warning.dark), QPalette::Window, true,
         Palette::rgb(V::warning.light)},
        {"a series colour", Palette::rgb(V::seriesLight[2]), QPalette::Window, false, Palette::rgb(V::seriesDark[2])},
        {"the gain as a tint", Palette::withAlpha(Palette::rgb(V::gain.light), 0.32), QPalette::Window, false,
         Palette::withAlpha(Palette::rgb(V::gain.dark), 0.32)},
        {"the alternate rows' ground", light.color(QPalette::AlternateBase), QPalette::AlternateBase, false,
         dark.color(QPalette::AlternateBase)},
        // A series colour both appearances share stays; a colour of no design name stays as set.
        {"a colour both share", Palette::rgb(V::seriesLight[5]), QPalette::Window, false, std::nullopt},
        {"a colour of its own", QColor(0x12, 0x34, 0x56), QPalette::WindowText, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = AppearanceInks::follow(c.set, c.role, c.fromDark ? dark : light, c.fromDark ? light : dark);
        ASSERT_EQ(got.has_value(), c.wanted.has_value()) << (got ? got->name(QColor::HexArgb).toStdString() : "none");
        if (got) EXPECT_EQ(got->name(QColor::HexArgb).toStdString(), c.wanted->name(QColor::HexArgb).toStdString());
    }
    // Only the colours a palette set itself move.
    QPalette own;
    own.setColor(QPalette::WindowText, Palette::secondary(light));
    const auto moved = AppearanceInks::followed(own, light, dark);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->color(QPalette::WindowText), Palette::secondary(dark));
    EXPECT_FALSE(AppearanceInks::followed(QPalette(), light, dark).has_value());
}
