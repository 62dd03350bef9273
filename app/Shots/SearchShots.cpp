// The pages of a finished search and of a walk-forward, on the studies the shots tool made with the
// engine: alone, with a search that reports both luck statistics under its luck map, and in the
// project window with the navigator's study rows and the question asked before a study goes to
// the Trash.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScrollArea>
#include <memory>

#include "app/Search/SearchVerdictTab.h"
#include "app/Search/TrialsTab.h"
#include "app/App/QuillmarApp.h"
#include "app/Results/ResultsArea.h"
#include "app/Results/StudyPage.h"
#include "app/Search/SearchRow.h"
#include "app/Shell/ProjectSession.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowPane.h"
#include "app/Shell/ProjectWindowView.h"
#include "app/Shots/ShotRegistry.h"
#include "app/WalkForward/WalkForwardPage.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Run/RunPanelMemory.h"
#include "kit/Model/ProjectStartup.h"

namespace qm::app {

namespace {

// The first study of the context that reads as a search, or none.
std::shared_ptr<const core::SearchFolder> shotSearch(const ShotContext& c) {
    for (const auto& folder : c.studies) {
        try {
            return std::make_shared<const core::SearchFolder>(core::SearchFolder::read(folder));
        } catch (const std::exception&) {
        }
    }
    return nullptr;
}

// The search made with enough trials for both luck statistics, or none.
std::shared_ptr<const core::SearchFolder> judgedSearch(const ShotContext& c) {
    if (!c.judgedSearch) return nullptr;
    try {
        return std::make_shared<const core::SearchFolder>(core::SearchFolder::read(*c.judgedSearch));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A project that answers the trials tab without acting: pictures start no jobs.
class StillProject : public kit::StudyActions {
public:
    void useParams(const core::TrialRow&, const kit::SearchEntry&) override {}
    void runTrial(const core::TrialRow&, const core::SearchFolder&, const kit::SearchEntry&) override {}
    std::optional<std::string> studySubject(const core::SearchFolder&) const override { return "rsi2_pullback.qlm"; }
    kit::RunPanelMemory& runPanel() override { return memory_; }
    void setShowsInspector(bool) override {}
    bool hasActiveRun() const override { return false; }
    bool hasOpenData() const override { return true; }
    void showSubject(const std::string&, bool) override {}
    void offerWalkForward(const core::SearchFolder&, const kit::SearchEntry&) override {}

private:
    kit::RunPanelMemory memory_;
};

// A tab as the search page holds it: in a frameless scroll area, so that it keeps its own height.
QWidget* shotScrolling(QWidget* tab) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(tab);
    return scroll;
}

QWidget* shotUnavailable() {
    auto* w = new QWidget();
    w->resize(ShotRegistry::width, ShotRegistry::height);
    return w;
}

ProjectWindow* studyShotWindow(ShotContext& c) {
    auto* window = c.app.showProject(c.project);
    if (!window) return nullptr;
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->resize(ShotRegistry::width, ShotRegistry::height);
    window->show();
    ShotRegistry::waitFor([window] {
        auto* m = window->session() ? window->session()->model() : nullptr;
        return m && m->startup().hasStarted() && m->projectData().openData().has_value();
    });
    return window;
}

void studyShotSettle(int ms) {
    QElapsedTimer t;
    t.start();
    ShotRegistry::waitFor([&t, ms] { return t.elapsed() >= ms; }, ms + 100);
}

// Puts the window back as the other pictures expect it: the editor shown, on the first script.
void studyShotLeave(ProjectWindow* window) {
    auto* model = window->session() ? window->session()->model() : nullptr;
    if (!model) return;
    model->tabs().setEditorHidden(false);
    if (!model->scripts().empty()) model->setSelection(kit::SidebarItem::script(model->scripts().front().relativePath));
    studyShotSettle(300);
}

// The first study of the context of either kind, by its folder name.
std::optional<std::filesystem::path> studyShotFolder(const ShotContext& c, bool walkForward) {
    for (const auto& folder : c.studies) {
        std::error_code ec;
        if (std::filesystem::exists(folder / "folds.csv", ec) == walkForward) return folder;
    }
    return std::nullopt;
}

// The window on a study, its navigator on the runs and studies, the study's page on a tab: the
// first study of its kind, or the one named.
QWidget* studyWindowShot(ShotContext& c, bool walkForward, int tab, std::optional<std::filesystem::path> named = {}) {
    auto* window = studyShotWindow(c);
    auto* model = window && window->session() ? window->session()->model() : nullptr;
    auto name = named ? named : studyShotFolder(c, walkForward);
    if (!model || !name) return shotUnavailable();
    model->tabs().setEditorHidden(true);
    if (walkForward)
        model->tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab(tab));
    else
        model->tabs().setSearchTab(kit::ProjectTabs::SearchTab(tab));
    model->tabs().showNavigator(kit::NavigatorTab::runs);
    model->setSelection(kit::SidebarItem::search(name->filename().string()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // earlier pictures' layouts go
    auto* study = window->view()->pane()->results()->studyPage();
    ShotRegistry::waitFor([study] { return study->study() || study->failure(); });
    if (auto* page = study->walkForwardPage()) ShotRegistry::waitFor([page] { return page->settled(); });
    studyShotSettle(2500);
    auto* shot = new LayeredShot(window->grab(), QPixmap(), {}, false);
    studyShotLeave(window);
    return shot;
}

}  // namespace

void registerSearchShots(ShotRegistry& r) {
    r.setPlace(ShotPlace::tab);
    r.add("search", "verdict", [](ShotContext& c) -> QWidget* {
        auto f = shotSearch(c);
        return f ? shotScrolling(new SearchVerdictTab(f)) : shotUnavailable();
    });
    // A search that reports both statistics: the luck map heads its verdict.
    r.add("search", "verdict-luck-map", [](ShotContext& c) -> QWidget* {
        auto f = judgedSearch(c);
        return f ? shotScrolling(new SearchVerdictTab(f)) : shotUnavailable();
    });
    r.add("search", "stability", [](ShotContext& c) -> QWidget* {
        auto f = shotSearch(c);
        return f ? shotScrolling(new StabilityTab(f)) : shotUnavailable();
    });
    r.add("search", "stability-one-axis", [](ShotContext& c) -> QWidget* {
        auto f = shotSearch(c);
        if (!f) return shotUnavailable();
        auto* tab = new StabilityTab(f);
        tab->chooseDown(std::nullopt);
        return shotScrolling(tab);
    });
    r.add("search", "trials", [](ShotContext& c) -> QWidget* {
        auto f = shotSearch(c);
        if (!f) return shotUnavailable();
        static StillProject project;
        return new TrialsTab(f, kit::SearchEntry{f->url, std::nullopt, f->url.filename().string()}, project);
    });
    r.setPlace(ShotPlace::window);
    const char* searchTabs[] = {"page-verdict", "page-stability", "page-trials"};
    for (int i = 0; i < 3; ++i) r.add("search", searchTabs[i], [i](ShotContext& c) { return studyWindowShot(c, false, i); });
    r.add("search", "page-verdict-luck-map", [](ShotContext& c) -> QWidget* {
        return c.judgedSearch ? studyWindowShot(c, false, 0, c.judgedSearch) : shotUnavailable();
    });
    const char* walkTabs[] = {"walk-forward-verdict", "walk-forward-folds", "walk-forward-out-of-sample"};
    for (int i = 0; i < 3; ++i) r.add("search", walkTabs[i], [i](ShotContext& c) { return studyWindowShot(c, true, i); });
    r.add("search", "delete-confirmation", [](ShotContext& c) -> QWidget* {
        auto* window = studyShotWindow(c);
        auto* model = window && window->session() ? window->session()->model() : nullptr;
        auto name = studyShotFolder(c, false);
        if (!model || !name) return shotUnavailable();
        model->tabs().setEditorHidden(true);
        model->tabs().showNavigator(kit::NavigatorTab::runs);
        model->setSelection(kit::SidebarItem::search(name->filename().string()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        studyShotSettle(2000);
        const auto entry = kit::entryForFolder<kit::SearchEntry>(*name);
        std::unique_ptr<QMessageBox> box(SearchMenu::confirmation(window, entry));
        box->setAttribute(Qt::WA_DontShowOnScreen);
        box->show();
        box->adjustSize();
        studyShotSettle(300);
        const QPixmap below = window->grab();
        const QPoint at((ShotRegistry::width - box->width()) / 2, (ShotRegistry::height - box->height()) / 3);
        auto* shot = new LayeredShot(below, box->grab(), at, true);
        box.reset();
        studyShotLeave(window);
        return shot;
    });
}

}  // namespace qm::app
