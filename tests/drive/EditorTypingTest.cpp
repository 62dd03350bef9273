// A script typed by hand into the editor, line by line, as a person types it: Return at each
// line's end (with a completion list up, too), Esc now and then, Tab to take a completion, a "("
// typed right after an accepted call, Down and Return to take another, Ctrl+Space to ask for the
// list. The file the editor saves holds exactly the script meant.
#include <QFile>

#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

using EditorTyping = DriveTest;

// One step of the person's typing: text typed, a key pressed, or a pause until the completion
// list is up (or gone) before going on, as a person looks before pressing Return or Tab.
struct Step {
    enum Kind { text, key, listUp, listGone } kind;
    const char* what = "";
};

TEST_F(EditorTyping, AScriptTypedLineByLineIsSavedExactlyAsTyped) {
    ASSERT_TRUE(sampleOnScreen());
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("ma_trend")));
    ASSERT_TRUE(waitUntil([&] { return project().selectedScript() && project().selectedScript()->name() == "ma_trend"; },
                          10000));
    const std::filesystem::path file = project().selectedScript()->url;
    ASSERT_TRUE(click(QStringLiteral("Script"), QAccessible::NoRole, window)) << "no editor named Script";
    press("Ctrl+a");
    press("Delete");

    using S = Step;
    const std::vector<Step> steps = {
        {S::text, "language 1"}, {S::key, "Return"},
        {S::text, "strategy \"Typed by hand\" {"}, {S::key, "Return"},
        // Return with the list up for "stocks" breaks the line.
        {S::text, "universe stocks"}, {S::listUp}, {S::key, "Return"},
        // Tab takes sma; the "(" typed next is the one it brought.
        {S::text, "enter long when close > sm"}, {S::listUp}, {S::key, "Tab"},
        {S::text, "(close, 150)"}, {S::key, "Return"},
        {S::key, "Escape"},
        // Esc closes the list; typing goes on as typed.
        {S::text, "exit when close < lo"}, {S::listUp}, {S::key, "Escape"}, {S::listGone},
        {S::text, "west(low, 10)"}, {S::key, "Return"},
        // Down then Return takes the item moved to.
        {S::text, "rank by ro"}, {S::listUp}, {S::key, "Down"}, {S::key, "Return"},
        {S::text, "(close, 100)"}, {S::key, "Return"},
        // Ctrl+Space asks for the list, Esc puts it away.
        {S::text, "max bars "}, {S::key, "Ctrl+space"}, {S::listUp}, {S::key, "Escape"}, {S::listGone},
        {S::text, "20"}, {S::key, "Return"},
        {S::text, "}"}, {S::key, "Escape"}, {S::key, "Return"},
    };
    const QString meant = QStringLiteral(
        "language 1\n"
        "strategy \"Typed by hand\" {\n"
        "  universe stocks\n"
        "  enter long when close > sma(close, 150)\n"
        "  exit when close < lowest(low, 10)\n"
        "  rank by roc(close, 100)\n"
        "  max bars 20\n"
        "}\n");

    const auto listShown = [&] { return find(QStringLiteral("Completions"), QAccessible::NoRole, window) != nullptr; };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + s.what);
        switch (s.kind) {
            case S::text: type(QString::fromUtf8(s.what)); break;
            case S::key: press(QString::fromUtf8(s.what)); break;
            case S::listUp: ASSERT_TRUE(waitUntil(listShown, 10000)) << "no completion list came up"; break;
            case S::listGone: ASSERT_TRUE(waitUntil([&] { return !listShown(); }, 10000)) << "the list stayed up"; break;
        }
    }
    const auto saved = [&] {
        QFile f(QString::fromStdString(file.string()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return saved() == meant; }, 15000))
        << "saved:\n" << saved().toStdString() << "\nmeant:\n" << meant.toStdString();
}

}  // namespace
}  // namespace qm::drive
