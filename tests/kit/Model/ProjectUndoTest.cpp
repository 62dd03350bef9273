// A project window's undo on its own: actions registered only when the window has an undo stack,
// the notice naming the action it undoes, and undoing from the notice only while its action is
// still the next undo.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/Model/ProjectUndo.h"

using namespace qm::kit;

namespace {

// An undo stack of named steps, newest last.
struct Stack {
    std::vector<std::pair<std::string, std::function<void()>>> steps;
    ProjectUndo::UndoRegistrar registrar() {
        return [this](const std::string& name, std::function<void()> undo) { steps.emplace_back(name, std::move(undo)); };
    }
    std::optional<std::string> next() const {
        return steps.empty() ? std::nullopt : std::optional(steps.back().first);
    }
    void undo() {
        auto step = std::move(steps.back());
        steps.pop_back();
        step.second();
    }
};

}  // namespace

TEST(ProjectUndo, WithoutAnUndoStackNothingIsRegisteredNorOffered) {
    ProjectUndo u;
    bool ran = false;
    u.registerUndo("Delete Run", std::string("Run 3 deleted."), [&] { ran = true; });
    EXPECT_FALSE(u.undoNotice());
    EXPECT_FALSE(ran);
}

TEST(ProjectUndo, TheNoticeUndoesItsActionOnlyWhileItIsTheNextUndo) {
    struct Case {
        const char* name;
        bool laterAction;  // another action registered after the notice's
        bool undone;
    };
    for (const Case& c : {Case{"still the next undo", false, true}, Case{"another action since", true, false}}) {
        SCOPED_TRACE(c.name);
        Stack stack;
        ProjectUndo u;
        u.registrar = stack.registrar();
        int undone = 0;
        u.registerUndo("Delete Run", std::string("Run 3 deleted."), [&] { ++undone; });
        ASSERT_TRUE(u.undoNotice());
        EXPECT_EQ(u.undoNotice()->message, "Run 3 deleted.");
        EXPECT_EQ(u.undoNotice()->action, "Delete Run");
        const auto notice = *u.undoNotice();
        if (c.laterAction) u.registerUndo("Rename Script", std::nullopt, [] {});
        // An action without a notice leaves the notice as it was.
        EXPECT_EQ(u.undoNotice(), notice);
        u.undoFromNotice([&] { return stack.next(); }, [&] { stack.undo(); });
        EXPECT_EQ(undone, c.undone ? 1 : 0);
        EXPECT_FALSE(u.undoNotice());
    }
}

TEST(ProjectUndo, AFailedUndoSaysWhyAndOffersNothing) {
    ProjectUndo u;
    u.undoFailed("The run couldn\u2019t be put back.");
    ASSERT_TRUE(u.undoNotice());
    EXPECT_EQ(u.undoNotice()->message, "The run couldn\u2019t be put back.");
    EXPECT_TRUE(u.undoNotice()->action.empty());
    bool ran = false;
    u.undoFromNotice([] { return std::optional<std::string>("Delete Run"); }, [&] { ran = true; });
    EXPECT_FALSE(ran);
}
