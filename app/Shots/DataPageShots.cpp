// The project's Data page on copies of the sample project, each with its own engine: the security
// look-up showing a security the engine found, and the lockbox not set, sealed and revealed
// through the page's own section.
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/App/QuillmarApp.h"
#include "app/Data/DataEntryDetail.h"
#include "app/Data/SecurityLookup.h"
#include "app/Lockbox/LockboxSection.h"
#include "app/Shell/ProjectDataView.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/App/AppModel.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLockbox.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/QualityLoad.h"

namespace qm::app {

namespace {

namespace fs = std::filesystem;

enum class DataPageState { lookup, notSet, sealed, revealed };

// The page over a fresh copy of the sample project, brought to the state asked for.
class DataPageShot : public QWidget {
public:
    DataPageShot(ShotContext& c, DataPageState state) {
        static int copies = 0;
        folder_ = c.home / "Data Page Shots" / ("Sample " + std::to_string(++copies));
        fs::create_directories(folder_.parent_path());
        std::error_code ec;
        fs::copy(c.project, folder_, fs::copy_options::recursive, ec);
        fs::remove(folder_ / "lockbox.jsonl", ec);
        engine_ = c.app.model().makeEngine(folder_);
        model_ = std::make_unique<kit::ProjectModel>(kit::Project::load(folder_), c.app.model().library(), *engine_);
        ShotRegistry::waitFor([f = model_->start()] { return f.isFinished(); }, 120000);
        ShotRegistry::waitFor([this] { return model_->projectData().openData().has_value(); }, 60000);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        page_ = new ProjectDataView({model_->library(), model_->engine(), model_->contents(), model_->projectData(),
                                     model_->lockbox(), model_->jobs(), model_->scriptChecks(), model_->figureLinks()},
                                    [] {}, this);
        layout->addWidget(page_);
        setAttribute(Qt::WA_DontShowOnScreen);
        resize(ShotRegistry::width, ShotRegistry::height);
        show();
        settle();

        if (state == DataPageState::sealed || state == DataPageState::revealed) {
            // Sealing reopens the data behind the lockbox, and the page builds its detail, and the
            // section with it, afresh: the wait ends when the section's action is done or the
            // section is gone, and never reads a section the page has let go.
            QPointer<LockboxSection> section = page_->lockbox();
            if (section && section->draft()) {
                const auto setting = *section->draft();
                section->act([this, setting] { return model_->lockbox().sealLockbox(setting); });
                ShotRegistry::waitFor([section] { return !section || section->lastAction().isFinished(); }, 60000);
                settle();
            }
        }
        if (state == DataPageState::revealed) {
            ShotRegistry::waitFor([f = model_->lockbox().revealLockbox()] { return f.isFinished(); }, 60000);
            settle();
        }
        if (state == DataPageState::lookup && page_->lookup()) {
            // A security the quality report found something in, typed as its ticker.
            const QString ticker = QString::fromStdString(tickerWithFindings());
            page_->lookup()->searchField()->setText(ticker);
            ShotRegistry::waitFor([this, ticker] {
                auto* l = page_->lookup();
                return l && l->query() == ticker.toStdString() && l->searchesSent() >= 2 && l->picked() &&
                       (l->bars() || l->barsProblem());
            });
        }
        settle();
        // The section the picture is about, scrolled into view.
        if (auto* detail = page_->detail()) {
            QWidget* target = state == DataPageState::lookup ? static_cast<QWidget*>(page_->lookup())
                                                             : static_cast<QWidget*>(page_->lockbox());
            if (target) {
                const int top = target->mapTo(detail->widget(), QPoint(0, 0)).y();
                detail->verticalScrollBar()->setValue(std::max(0, top - 24));
            }
        }
        settle();
        hide();
    }

private:
    // The ticker of the first security with a dated quality finding; "SYN" when none is found.
    std::string tickerWithFindings() {
        const auto& quality = page_->detail()->quality().quality();
        if (!quality) return "SYN";
        auto found = engine_->find("", 1000);
        ShotRegistry::waitFor([found] { return found.isFinished(); });
        if (found.resultCount() == 0) return "SYN";
        for (const auto& f : quality->findings)
            if (f.security && f.date)
                for (const auto& s : found.result().results)
                    if (s.id == *f.security) return s.ticker;
        return "SYN";
    }

    // Runs the event loop until the page's loads have landed.
    void settle() {
        ShotRegistry::waitFor([this] {
            auto* section = page_->lockbox();
            auto* detail = page_->detail();
            auto* lookup = page_->lookup();
            return section && section->measured() && !section->busy() && detail && !detail->quality().loading() &&
                   (!lookup || (lookup->searchesSent() > 0 && (!lookup->picked() || lookup->bars() || lookup->barsProblem())));
        });
        QElapsedTimer pause;
        pause.start();
        ShotRegistry::waitFor([&pause] { return pause.elapsed() > 200; });
    }

    fs::path folder_;
    std::unique_ptr<kit::EngineClient> engine_;
    std::unique_ptr<kit::ProjectModel> model_;
    ProjectDataView* page_ = nullptr;
};

}  // namespace

void registerDataPageShots(ShotRegistry& r) {
    r.setPlace(ShotPlace::detail);
    r.add("data", "project-data-lookup", [](ShotContext& c) -> QWidget* { return new DataPageShot(c, DataPageState::lookup); });
    r.add("data", "project-data-lockbox-not-set",
          [](ShotContext& c) -> QWidget* { return new DataPageShot(c, DataPageState::notSet); });
    r.add("data", "project-data-lockbox-sealed",
          [](ShotContext& c) -> QWidget* { return new DataPageShot(c, DataPageState::sealed); });
    r.add("data", "project-data-lockbox-revealed",
          [](ShotContext& c) -> QWidget* { return new DataPageShot(c, DataPageState::revealed); });
}

}  // namespace qm::app
