// The pages of a finished search, on the study the shots tool made with the engine.
#include <memory>

#include "app/Search/SearchVerdictTab.h"
#include "app/Search/TrialsTab.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/Run/RunPanelMemory.h"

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

private:
    kit::RunPanelMemory memory_;
};

QWidget* shotUnavailable() {
    auto* w = new QWidget();
    w->resize(ShotRegistry::width, ShotRegistry::height);
    return w;
}

}  // namespace

void registerSearchShots(ShotRegistry& r) {
    r.add("search", "verdict", [](ShotContext& c) -> QWidget* {
        auto f = shotSearch(c);
        return f ? static_cast<QWidget*>(new SearchVerdictTab(f)) : shotUnavailable();
    });
    r.add("search", "stability", [](ShotContext& c) -> QWidget* {
        auto f = shotSearch(c);
        return f ? static_cast<QWidget*>(new StabilityTab(f)) : shotUnavailable();
    });
    r.add("search", "trials", [](ShotContext& c) -> QWidget* {
        auto f = shotSearch(c);
        if (!f) return shotUnavailable();
        static StillProject project;
        return new TrialsTab(f, kit::SearchEntry{f->url, std::nullopt, f->url.filename().string()}, project);
    });
}

}  // namespace qm::app
