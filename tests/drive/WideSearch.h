// A search that outlasts a drive test's steps on any machine: rsi2_wide, the sample's
// rsi2_pullback with its exit level searched as well, over 9,802 trials. The test stops it at its
// end (Ctrl+.).
#pragma once

#include <filesystem>
#include <string>

#include "core/io/Files.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/SpaceAxis.h"

namespace qm::drive::WideSearch {

inline const std::string script = "rsi2_wide.qlm";

// Writes rsi2_wide.qlm into the project folder beside rsi2_pullback.qlm; false when
// rsi2_pullback no longer reads as expected.
inline bool write(const std::filesystem::path& folder) {
    std::string text = core::readFile(folder / "rsi2_pullback.qlm");
    const auto exit = text.find("rsi2 > 70");
    if (exit == std::string::npos) return false;
    text.replace(exit, 9, "rsi2 > exit_level");
    text.insert(text.rfind('}'), "  param      exit_level = 70 in 50..78 step 1\n");
    core::writeFileAtomically(folder / script, text);
    return true;
}

// Searches all three of the script's parameters over their whole ranges, step 1 (the script's
// search subject given).
inline void searchEveryValue(kit::ProjectModel& m, const kit::SearchSubject& subject) {
    m.studies().setSpace("entry_level", kit::SpaceAxis{core::SearchRange{5, 30, 1}, true}, subject);
    m.studies().setSpace("stop_pct", kit::SpaceAxis{core::SearchRange{4, 16, 1}, true}, subject);
    m.studies().setSpace("exit_level", kit::SpaceAxis{core::SearchRange{50, 78, 1}, true}, subject);
}

}  // namespace qm::drive::WideSearch

namespace qm::drive {

// A drive test that starts from the sample project on screen with rsi2_wide listed.
class WideSearchTest : public DriveTest {
protected:
    // False when a step fails: rsi2_wide unwritten, the window not shown or the script not listed.
    bool sampleWithWideScript() {
        const std::filesystem::path folder = sample();
        if (!WideSearch::write(folder) || !onScreen(folder)) return false;
        return waitUntil([&] { return listed(WideSearch::script); }, 30000);
    }
};

}  // namespace qm::drive
