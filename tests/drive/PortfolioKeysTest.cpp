// A new portfolio's weights and parameters typed with the keys in the real window: a weight left
// with Tab is saved and the focus goes on to the next control; a parameter typed in the popover and
// left with Tab is saved, the popover opens again under its row's "Edit…" with the focus in the
// next field, and what is typed there and ended with Return is saved too.
#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

#include "app/Portfolio/PortfolioEditor.h"
#include "app/Portfolio/PortfolioMenu.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class PortfolioKeys : public DriveTest {};

TEST_F(PortfolioKeys, WeightsAndParametersTypedWithTheKeysAreSavedAndTheFocusGoesOn) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    app::PortfolioMenu::newPortfolio(m.portfolioActions(), window);
    app::PortfolioEditor* editor = nullptr;
    // The rows' parameters come with the scripts' checks.
    ASSERT_TRUE(waitUntil([&] {
        editor = shown<app::PortfolioEditor>();
        if (!editor) return false;
        for (int row = 0; row < 2; ++row)
            if (auto* cell = editor->paramsCell(row); cell && cell->editButton()) return true;
        return false;
    }, 60000)) << "the new portfolio's editor never showed its parameters";
    const kit::PortfolioFile portfolio = editor->portfolio();

    // The first weight: clicked, typed, left with Tab.
    QLineEdit* field = editor->weightField(0)->field();
    clickAt(field->mapToGlobal(field->rect().center()));
    press("Ctrl+A");
    type(QStringLiteral("35"));
    press("Tab");
    ASSERT_TRUE(waitUntil([&] { return portfolio.read().strategies.at(0).weight == 350'000; }, 10000))
        << portfolio.read().strategies.at(0).weight;
    editor = shown<app::PortfolioEditor>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == editor->weightField(0)->downButton(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "no focus");

    // A row's parameters: "Edit…", Tab into the first field, typed, Tab; then the second, Return.
    int row = 0;
    while (!editor->paramsCell(row)->editButton()) ++row;
    QToolButton* edit = editor->paramsCell(row)->editButton();
    clickAt(edit->mapToGlobal(edit->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return editor->paramsCell(row)->popoverOpen(); }, 5000));
    const auto fields = editor->paramsCell(row)->popover()->findChildren<QLineEdit*>();
    ASSERT_GE(fields.size(), 2);
    const std::string first = fields[0]->accessibleName().toStdString();
    const std::string second = fields[1]->accessibleName().toStdString();
    press("Tab");
    ASSERT_TRUE(waitUntil([&] { return fields[0]->hasFocus(); }, 5000));
    press("Ctrl+A");
    const QString typed = fields[0]->text() == "2" ? QStringLiteral("3") : QStringLiteral("2");
    type(typed);
    press("Tab");
    const auto stored = [&](const std::string& name) {
        const auto params = portfolio.read().strategies.at(size_t(row)).params;
        const auto it = params.find(name);
        return it == params.end() ? -1.0 : it->second;
    };
    // Saved as the parameter takes it (fitted to its range).
    ASSERT_TRUE(waitUntil([&] { return stored(first) >= 0; }, 10000)) << "the first field's value was not saved";
    // The popover of the rebuilt row, under its "Edit…", the focus in its second field.
    app::ParamsCell* cell = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        editor = shown<app::PortfolioEditor>();
        cell = editor ? editor->paramsCell(row) : nullptr;
        return cell && cell->popoverOpen() && cell->focusedField() == 1;
    }, 10000)) << "the popover did not open again with the focus in its next field";
    const QRect pop = cell->popover()->frameGeometry();
    const QPoint under = cell->editButton()->mapToGlobal(QPoint(cell->editButton()->width(), cell->editButton()->height()));
    EXPECT_LE(std::abs(pop.top() - under.y()), 2) << pop.top() << " against " << under.y();
    EXPECT_LE(std::abs(pop.right() + 1 - under.x()), 2) << pop.right() << " against " << under.x();
    EXPECT_EQ(cell->popover()->findChildren<QLineEdit*>().at(0)->text().toDouble(), stored(first));
    QLineEdit* next = cell->popover()->findChildren<QLineEdit*>().at(1);
    const QString again = next->text() == "2" ? QStringLiteral("3") : QStringLiteral("2");
    press("Ctrl+A");
    type(again);
    press("Return");
    EXPECT_TRUE(waitUntil([&] { return stored(second) >= 0; }, 10000)) << "the second field's value was not saved";
    press("Escape");
}

}  // namespace
}  // namespace qm::drive
