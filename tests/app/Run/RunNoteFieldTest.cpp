// The run note field as a user works it: typing saves once after the pause, leaving the field saves
// at once, a click on the written note opens it for editing, a note changed elsewhere shows unless
// the user is typing, and closing the inspector saves what was typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/Design/DesignStyle.h"
#include "app/Run/RunNoteField.h"
#include "kit/History/RunLibrary.h"
#include "support/SampleRun.h"
#include "support/ScratchDir.h"

using namespace qm;
using app::RunNoteField;
namespace fs = std::filesystem;

namespace {

// Runs the event loop in passes of up to 20 ms until the condition holds or the time is up. The
// condition is asked once more at the end, so one that came true during the last pass still
// counts; false means it timed out.
bool processUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class NoteField : public ::testing::Test {
protected:
    // The run's folder must exist before the view loads, and both before open() makes an entry
    // from that folder.
    NoteField() {
        fs::create_directories(runDir());
        view_.reload();
    }
    fs::path runDir() const { return dir_.path() / "runs" / "2026-03-01 101500 rsi2"; }
    std::string name() const { return runDir().filename().string(); }
    // Loads the library from the folder again on each call, so the tests compare what was written
    // to disk and not what the view holds in memory.
    std::optional<std::string> storedNote() const { return RunLibrary().load(dir_.path()).marks(name()).note; }
    using RunLibrary = kit::RunLibrary;

    // The field in a window beside another control that can take the focus.
    RunNoteField* open() {
        // A second call in one test deletes the earlier window with its field and line edit, so
        // pointers kept from the first call are dead.
        window_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window_.get());
        field_ = new RunNoteField(kit::entryForFolder<kit::RunEntry>(runDir()), view_, window_.get());
        other_ = new QLineEdit(window_.get());
        column->addWidget(field_);
        column->addWidget(other_);
        window_->resize(320, 200);
        window_->show();
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        // The field must start without the focus: the tests that look for the written note's plain
        // label rely on it.
        other_->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(processUntil([&] { return other_->hasFocus(); }));
        // The first showing's delayed save finds nothing new.
        EXPECT_TRUE(processUntil([&] { return !field_->savePending(); }));
        return field_;
    }
    void focusField() {
        field_->editor()->setFocus(Qt::MouseFocusReason);
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(processUntil([&] { return field_->editor()->hasFocus(); }));
    }

    // Members are destroyed in reverse order, so the window goes first and a save made while the
    // field closes still finds the view and the folder.
    qm::test::ScratchDir dir_{"notefield"};
    kit::RunsViewState view_{dir_.path()};
    std::unique_ptr<QWidget> window_;
    RunNoteField* field_ = nullptr;
    QLineEdit* other_ = nullptr;
};

TEST_F(NoteField, TypingSavesOnceAfterThePauseWithEveryCharacter) {
    open();
    EXPECT_FALSE(fs::exists(dir_.path() / "library.json"));  // nothing new at the first showing
    EXPECT_EQ(field_->editor()->placeholderText(), "Why you ran it");
    focusField();
    // Made after open(), so it counts only the saves that the typing causes.
    QSignalSpy saves(&view_, &kit::RunsViewState::libraryChanged);
    QTest::keyClicks(field_->editor(), "ab");
    EXPECT_TRUE(field_->savePending());
    EXPECT_EQ(saves.count(), 0);
    ASSERT_TRUE(processUntil([&] { return !field_->savePending(); }));
    // Two keystrokes, one announcement: the second key did not lead to a save of its own.
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(storedNote(), "ab");
}

TEST_F(NoteField, LeavingTheFieldSavesAtOnceAndShowsTheTrimmedNote) {
    open();
    focusField();
    QTest::keyClicks(field_->editor(), "Entry 25   ");
    other_->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(processUntil([&] { return other_->hasFocus(); }));
    // Nothing waits for the pause here: once the focus has moved, the save must already be done.
    EXPECT_FALSE(field_->savePending());
    EXPECT_EQ(storedNote(), "Entry 25");
    EXPECT_EQ(field_->editor()->toPlainText(), "Entry 25");
    EXPECT_TRUE(field_->plainText()->isVisible());
    EXPECT_EQ(field_->plainText()->text(), "Entry 25");
}

TEST_F(NoteField, AClickOnTheWrittenNoteOpensItForEditing) {
    // Written before open(), so the field has to pick the note up when it is made, not from a
    // later change.
    view_.mark([&](RunLibrary& l) { l.setNote("Written before.", name()); });
    open();
    ASSERT_TRUE(field_->plainText()->isVisible());
    EXPECT_EQ(field_->plainText()->text(), "Written before.");
    QTest::mouseClick(field_->plainText(), Qt::LeftButton);
    ASSERT_TRUE(processUntil([&] { return field_->editor()->hasFocus(); }));
    EXPECT_FALSE(field_->plainText()->isVisible());
    // No cursor key is pressed first, so the joined text below also shows that the click leaves
    // the cursor at the note's end.
    QTest::keyClicks(field_->editor(), " More.");
    other_->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(processUntil([&] { return other_->hasFocus(); }));
    EXPECT_EQ(storedNote(), "Written before. More.");
}

TEST_F(NoteField, ANoteChangedElsewhereShowsUnlessTheUserIsTyping) {
    open();
    view_.mark([&](RunLibrary& l) { l.setNote("From the table", name()); });
    // No events are processed in between: the field must follow the view's change within the
    // mark() call itself.
    EXPECT_EQ(field_->editor()->toPlainText(), "From the table");
    EXPECT_EQ(field_->plainText()->text(), "From the table");

    focusField();
    field_->editor()->selectAll();
    QTest::keyClicks(field_->editor(), "mine");
    // The editor has the focus and holds text not yet saved, which a change from elsewhere must
    // not replace.
    view_.mark([&](RunLibrary& l) { l.setNote("Elsewhere again", name()); });
    EXPECT_EQ(field_->editor()->toPlainText(), "mine");
}

TEST_F(NoteField, ClosingSavesWhatWasTypedAndBlankTextRemovesTheEntry) {
    view_.mark([&](RunLibrary& l) { l.setNote("old", name()); });
    open();
    focusField();
    field_->editor()->selectAll();
    // The text becomes spaces, a line break and a space, so it is blank without being empty.
    QTest::keyClicks(field_->editor(), "  ");
    QTest::keyClick(field_->editor(), Qt::Key_Return);
    QTest::keyClicks(field_->editor(), " ");
    window_.reset();  // the inspector goes away before the pause ends
    // The note was the only mark set on this run, so once it is blank the whole entry must be
    // gone. Closing the window deleted the field, so only the library is asked.
    EXPECT_EQ(RunLibrary::load(dir_.path()).runs.count(name()), 0u);
}

TEST_F(NoteField, ALongNoteWrapsWithoutLosingLines) {
    view_.mark([&](RunLibrary& l) {
        l.setNote("Entry level 15 trades twice as often but gives back most of the gain in the drawdown; "
                  "try it again with a trend filter.",
                  name());
    });
    open();
    ASSERT_TRUE(processUntil([&] { return field_->plainText()->height() == field_->height(); }, 1000));
    const int line = QFontMetrics(field_->plainText()->font()).lineSpacing();
    const int needed = field_->plainText()->heightForWidth(field_->plainText()->width());
    EXPECT_GE(field_->plainText()->height(), needed);
    // Guards the check above: the note has to need more than two lines at this width, or a label
    // that cuts lines could pass.
    EXPECT_GT(needed, 2 * line);
}

TEST_F(NoteField, GrowsFromOneLineToSixThenScrolls) {
    open();
    // The empty field's height is the unit for every bound below, which keeps the test free of
    // font sizes.
    const int one = field_->height();
    focusField();
    QTest::keyClicks(field_->editor(), "a");
    for (int i = 0; i < 3; ++i) QTest::keyClick(field_->editor(), Qt::Key_Return);
    // The result is dropped on purpose: this only gives the layout up to a second, and the
    // expectations after it decide.
    processUntil([&] { return field_->height() > one * 3; }, 1000);
    const int four = field_->height();
    EXPECT_GT(four, one * 2);
    // Ten more line breaks make 14 lines, well past the six the field may show, so its height must
    // stay under seven times that of one line.
    for (int i = 0; i < 10; ++i) QTest::keyClick(field_->editor(), Qt::Key_Return);
    processUntil([&] { return field_->height() > four * 3 / 2; }, 1000);
    const int many = field_->height();
    EXPECT_GT(many, four);
    EXPECT_LT(many, one * 7);
    EXPECT_EQ(field_->editor()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

}  // namespace

// The empty field is outlined as a field, in light and dark alike: its edge stands apart from both
// the window around it and the field's inside.
TEST_F(NoteField, AnEmptyFieldIsOutlinedInLightAndDark) {
    test::inLightAndDark([&](bool dark) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before open(), so the field is built and measured under this style. The application
        // takes ownership of the style object.
        QApplication::setStyle(new app::DesignStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        auto* field = open();
        // Positions are taken from the picture's own size, not the widget's, so they also hold on
        // a scaled display.
        const QImage picture = field->grab().toImage();
        const int y = picture.height() / 2;
        // The picture holds only the field, so the colour around it comes from the palette.
        const QColor window = field->palette().color(QPalette::Window);
        const QColor edge = picture.pixelColor(0, y);
        const QColor inside = picture.pixelColor(picture.width() - 4, y);
        // Lightness runs from 0 to 255, and the absolute difference lets the edge be darker or
        // lighter than its surroundings: 200 against 240 passes with 40, 215 against 240 fails
        // with 25.
        EXPECT_GE(std::abs(edge.lightness() - window.lightness()), 30) << edge.name().toStdString();
        EXPECT_GE(std::abs(edge.lightness() - inside.lightness()), 30) << edge.name().toStdString();
        // The top edge too, along the field's length.
        EXPECT_GE(std::abs(picture.pixelColor(picture.width() / 2, 0).lightness() - inside.lightness()), 30);
    });
}
