// The Norgate export script's writing part, run against a stand-in of the vendor's package, makes a
// folder the real engine imports.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "../Engine/EngineTestSupport.h"
#include "core/io/Files.h"
#include "kit/Model/DataLibrary.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
namespace fs = std::filesystem;

namespace {

// Adds nothing to EngineTest; it gives the suite its name and brings in the real engine and the
// temporary home that the library is made in.
class NorgateExport : public EngineTest {};

TEST_F(NorgateExport, WritesAFolderTheEngineImports) {
    const fs::path fixtures(QM_FIXTURES_DIR);
    // Climbs two levels from the fixtures folder: a/b/c leads to a/resources/norgate_export.py.
    const fs::path script = fixtures.parent_path().parent_path() / "resources" / "norgate_export.py";
    ASSERT_TRUE(fs::exists(script));
    QTemporaryDir out;
    const fs::path folder = fs::path(out.path().toStdString()) / "Norgate US";

    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONPATH", QString::fromStdString((fixtures / "norgate").string() + ":" + script.parent_path().string()));
    // Keeps Python from leaving bytecode folders in the source tree.
    env.insert("PYTHONDONTWRITEBYTECODE", "1");
    python.setProcessEnvironment(env);
    python.start("python3", {QString::fromStdString(script.string()), QString::fromStdString(folder.string()),
                             "--database", "US Equities", "--database", "US Equities Delisted"});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    // Only the finished files, no partial ones.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"actions.csv", "bars.csv", "securities.csv", "tickers.csv"}));
    // The searched text takes in the trailing commas, so the row's empty last fields must be
    // written too.
    EXPECT_NE(core::readFile(folder / "actions.csv").find("1001,2024-01-04,SPLIT,2,1,,"), std::string::npos);

    auto client = realClient();
    auto library = DataLibrary::inHome(fs::path(home_.path().toStdString()));
    auto imported = library.importFolder(folder, "Norgate", *client, true);
    ASSERT_TRUE(waitFor(imported));
    DataLibrary::Imported result;
    // result() rethrows the exception of a failed import; stopping here keeps the checks below
    // from reading a default-made result.
    ASSERT_NO_THROW(result = imported.result());
    EXPECT_EQ(result.entry.securities, 2);
    EXPECT_EQ(result.entry.bars, 6);
    EXPECT_EQ(result.entry.actions, 2);
    EXPECT_TRUE(result.report.errors().empty());
    stop(*client);
}

}  // namespace
