// The views whose date fields save a day, on the sample project with the real engine: a day the
// month doesn't have, typed into the field, stays as typed in the loss colour with a sentence
// under it saying why, and the view keeps the day it held (and its button that would save waits);
// the day meant, typed over it, is then saved as typed.
#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "app/Design/DateField.h"
#include "app/Design/Palette.h"
#include "app/Live/LiveSheets.h"
#include "app/Lockbox/LockboxSection.h"
#include "app/Scan/ScanControls.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLive.h"
#include "kit/Model/ProjectScans.h"
#include "support/SampleRun.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// One view with a date field, made on a project.
struct DateView {
    app::DateField* field = nullptr;
    // The day the view saved from the field (none before the first).
    std::function<std::optional<core::Day>()> saved;
    // The button that saves the field's day, and what it does; none where the field saves by itself.
    QPushButton* button = nullptr;
    std::function<void()> press;
    // Waits for what the button started to end.
    std::function<void()> end;
    // Has the view draw itself again from what it saved, as a change elsewhere does; none where
    // nothing else redraws the field.
    std::function<void()> redraw;
    // What the sentence under the field starts with where the view names the field in it.
    QString named;
    // Last, so that it goes first: the sheet before its model.
    std::unique_ptr<QWidget> view;
};

struct DateViewCase {
    const char* name;
    std::function<DateView(ProjectModel&, const fs::path&)> make;
};

DateView scanField(ProjectModel& m, bool range, app::DateField* (app::ScanControls::*field)() const,
                   const std::optional<core::Day>& (ScanState::*saved)() const) {
    const ScriptFile scan = [&] {
        for (const auto& s : m.scripts())
            if (s.name() == "oversold_above_trend") return s;
        return ScriptFile{};
    }();
    auto state = m.scans().scanState(scan);
    auto controls = std::make_unique<app::ScanControls>(scan, state, m.scans(), m.projectData());
    if (range) controls->rangeButton()->click();
    controls->resize(1000, 200);
    DateView v;
    v.field = (controls.get()->*field)();
    // The range's sentences stand together under the bar: each names its field.
    if (range) v.named = v.field->accessibleName() + QStringLiteral(": ");
    v.saved = [state, saved] { return (state.get()->*saved)(); };
    // A scan's result, or Every Member ticked, draws the bar again while a day is being typed.
    v.redraw = [state] { state->setEvery(!state->every()); };
    v.view = std::move(controls);
    return v;
}

const DateViewCase dateViews[] = {
    {"scan day", [](ProjectModel& m,
                    const fs::path&) { return scanField(m, false, &app::ScanControls::dayField, &ScanState::day); }},
    {"scan from", [](ProjectModel& m,
                     const fs::path&) { return scanField(m, true, &app::ScanControls::fromField, &ScanState::from); }},
    {"scan to",
     [](ProjectModel& m, const fs::path&) { return scanField(m, true, &app::ScanControls::toField, &ScanState::to); }},
    {"Trade Live day",
     [](ProjectModel& m, const fs::path& folder) {
         auto model = std::make_shared<TradeLiveModel>(RunEntry{folder / "runs" / "missing", std::nullopt, "rsi2"},
                                                       "rsi2", std::nullopt, core::Money{25'000'000'000},
                                                       m.projectData().openData()->lastDate);
         auto sheet = std::make_unique<app::TradeLiveSheet>(m.live(), *model);
         sheet->sessionPicker()->setCurrentIndex(1);
         DateView v;
         v.field = sheet->dayPicker();
         v.button = sheet->startButton();
         v.press = [s = sheet.get()] { s->start(); };
         v.saved = [model] { return model->firstSession(); };
         // The engine refuses the missing run; the sheet's request ends before the model goes.
         v.end = [model] { spinUntil([&] { return !model->starting(); }, 30000); };
         v.view = std::move(sheet);
         return v;
     }},
    {"lockbox start",
     [](ProjectModel& m, const fs::path&) {
         auto section = std::make_unique<app::LockboxSection>(
             app::LockboxSectionModels{m.contents(), m.lockbox(), m.projectData(), m.jobs(), m.scriptChecks()});
         section->resize(900, 400);
         section->show();
         EXPECT_TRUE(spinUntil([s = section.get()] { return s->measured() && !s->busy() && s->draft() && s->startField(); }, 60000));
         DateView v;
         v.field = section->startField();
         v.button = section->sealButton();
         v.saved = [s = section.get()] { return std::optional(s->draft()->start); };
         v.view = std::move(section);
         return v;
     }},
};

void typeOver(const QString& text) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

QLabel* shownLabel(QWidget* view, const QString& text) {
    for (auto* label : view->findChildren<QLabel*>())
        if (label->text() == text && label->isVisible()) return label;
    return nullptr;
}

class DateFieldViews : public ProjectFlowTest {};

}  // namespace

TEST_F(DateFieldViews, AnImpossibleDateTypedIntoAViewStaysAsTypedAndIsNotSaved) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->firstDate &&
                m.projectData().openData()->lastDate);
    ASSERT_LT(*m.projectData().openData()->firstDate, (core::Day{2019, 2, 1}));
    ASSERT_LT((core::Day{2019, 3, 1}), *m.projectData().openData()->lastDate);
    const QString said = QStringLiteral("Not a date: February 2019 has 28 days.");
    // Each view in turn: a failed assertion ends its own case only.
    const auto tryView = [&](const DateViewCase& c) {
        SCOPED_TRACE(c.name);
        DateView v = c.make(m, folder);
        ASSERT_NE(v.field, nullptr);
        QWidget* view = v.view.get();
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
        ASSERT_TRUE(v.field->isVisible());
        const std::optional<core::Day> before = v.saved();
        const bool enabled = v.button && v.button->isEnabled();
        const QString shown = v.field->text();
        v.field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(spinUntil([&] { return v.field->hasFocus(); }, 2000));

        typeOver(QStringLiteral("Feb 30, 2019"));
        if (v.redraw) v.redraw();
        EXPECT_EQ(v.field->text(), QStringLiteral("Feb 30, 2019")) << "drawn again, the typed text was replaced";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        spinUntil([] { return false; }, 200);
        EXPECT_FALSE(v.field->hasFocus());
        EXPECT_EQ(v.field->text(), QStringLiteral("Feb 30, 2019")) << "the typed text was replaced";
        EXPECT_EQ(v.field->problem(), said);
        // The sentence under the field, within the view, in the loss colour as the text is.
        QLabel* why = shownLabel(view, v.named + said);
        ASSERT_NE(why, nullptr) << "no sentence says why";
        const QRect field(v.field->mapTo(view, QPoint(0, 0)), v.field->size());
        const QRect sentence(why->mapTo(view, QPoint(0, 0)), why->size());
        EXPECT_GE(sentence.top(), field.bottom());
        EXPECT_LE(sentence.right(), view->width());
        EXPECT_GE(sentence.height(), why->heightForWidth(sentence.width()));
        EXPECT_EQ(why->palette().color(QPalette::WindowText), app::Palette::lossInk(view->palette()));
        EXPECT_EQ(v.field->findChild<QLineEdit*>()->palette().color(QPalette::Text), app::Palette::lossInk(view->palette()));
        // Switched to dark, the text and its sentence take the dark loss colour.
        const QPalette light = QApplication::palette();
        QApplication::setPalette(qm::test::darkPalette());
        QApplication::processEvents();
        const QColor darkLoss = app::Palette::lossInk(view->palette());
        EXPECT_NE(darkLoss, app::Palette::lossInk(light));
        EXPECT_EQ(why->palette().color(QPalette::WindowText), darkLoss);
        EXPECT_EQ(v.field->findChild<QLineEdit*>()->palette().color(QPalette::Text), darkLoss);
        QApplication::setPalette(light);
        QApplication::processEvents();
        if (v.button) EXPECT_FALSE(v.button->isEnabled()) << "it would save another day";
        if (v.press) v.press();
        spinUntil([] { return false; }, 200);
        EXPECT_EQ(v.saved(), before) << "another day was saved";
        EXPECT_EQ(v.field->text(), QStringLiteral("Feb 30, 2019"));

        // Escape brings back the day shown before, and says nothing more.
        v.field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(spinUntil([&] { return v.field->hasFocus(); }, 2000));
        typeOver(QStringLiteral("Feb 31, 2019"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(view->isVisible()) << "Escape closed the view";
        EXPECT_EQ(v.field->text(), shown);
        EXPECT_EQ(v.field->problem(), QString());
        EXPECT_EQ(shownLabel(view, v.named + said), nullptr);

        // The day meant, typed over it, is taken with Return and saved as typed.
        typeOver(QStringLiteral("Feb 28, 2019"));
        EXPECT_EQ(v.field->problem(), QString());
        // Return takes it, and in the sheet presses Start as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(spinUntil([&] { return v.saved() == core::Day{2019, 2, 28}; }, 5000)) << v.field->text().toStdString();
        EXPECT_EQ(v.field->text(), QStringLiteral("Feb 28, 2019"));
        EXPECT_EQ(shownLabel(view, v.named + said), nullptr);
        if (v.end) v.end();
        if (v.button) EXPECT_EQ(v.button->isEnabled(), enabled);
    };
    for (const auto& c : dateViews) tryView(c);
}

TEST_F(DateFieldViews, ADayOutsideAViewsRangeSaysTheViewsOwnReasonAndTheScanNamesItsFields) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    ASSERT_TRUE(m.projectData().openData() && m.projectData().openData()->firstDate &&
                m.projectData().openData()->lastDate);
    const auto typeInto = [](DateView& v, const QString& text) {
        v.field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(spinUntil([&] { return v.field->hasFocus(); }, 2000));
        typeOver(text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    };
    const auto show = [](DateView& v) {
        v.view->show();
        v.view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(v.view.get()));
    };

    {
        SCOPED_TRACE("Trade Live day: no bound of the sheet's, not the field's Sep 14, 1752");
        DateView v = dateViews[3].make(m, folder);
        show(v);
        typeInto(v, QStringLiteral("Sep 13, 1752"));
        EXPECT_EQ(v.field->problem(), QString());
        EXPECT_EQ(v.field->date(), QDate(1752, 9, 13));
        EXPECT_TRUE(v.button->isEnabled());
    }
    {
        SCOPED_TRACE("lockbox start, not sealed: the data's days");
        DateView v = dateViews[4].make(m, folder);
        if (HasFatalFailure()) return;
        show(v);
        typeInto(v, QStringLiteral("Jan 1, 2100"));
        const QLocale locale;
        const auto day = [&](core::Day d) { return locale.toString(QDate(d.year, d.month, d.day), v.field->displayFormat()); };
        EXPECT_EQ(v.field->problem(), QStringLiteral("Not in the data: choose a day from ") +
                                          day(*m.projectData().dataEntry()->firstDate) + QStringLiteral(" to ") +
                                          day(*m.projectData().dataEntry()->lastDate) + QStringLiteral("."));
    }
    {
        SCOPED_TRACE("scan range, both ends impossible: two sentences, each naming its field");
        DateView from = dateViews[1].make(m, folder);
        show(from);
        auto* controls = static_cast<app::ScanControls*>(from.view.get());
        typeInto(from, QStringLiteral("Feb 30, 2019"));
        DateView to;
        to.field = controls->toField();
        typeInto(to, QStringLiteral("Feb 31, 2019"));
        const QString said = QStringLiteral("Not a date: February 2019 has 28 days.");
        EXPECT_NE(shownLabel(controls, QStringLiteral("From: ") + said), nullptr);
        EXPECT_NE(shownLabel(controls, QStringLiteral("To: ") + said), nullptr);
        EXPECT_EQ(shownLabel(controls, said), nullptr);
    }
}
