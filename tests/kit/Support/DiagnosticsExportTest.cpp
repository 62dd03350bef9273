// Export Diagnostics against the real engine: the zip holds the engine's diagnostics of the
// entry's store with the entry and the versions, and the last 400 lines of the engine's log.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>

#include "kit/Engine/EngineTestSupport.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Support/DiagnosticsExport.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
namespace fs = std::filesystem;

namespace {

std::string zipEntryText(const fs::path& zip, const std::string& name) {
    int error = 0;
    zip_t* z = zip_open(zip.c_str(), ZIP_RDONLY, &error);
    if (!z) return {};
    std::string text;
    if (zip_file_t* f = zip_fopen(z, name.c_str(), 0)) {
        char buf[4096];
        for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
        zip_fclose(f);
    }
    zip_close(z);
    return text;
}

}  // namespace

TEST_F(EngineTest, DiagnosticsExportWritesTheStoresFactsAndTheLogsTail) {
    const fs::path home = home_.path().toStdString();
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((home / "cache").string()));
    auto client = realClient();
    const fs::path log = home / "Logs" / "engine-app.log";
    DataLibraryModel model(DataLibrary::inHome(home), *client, log);
    auto imported = model.importFolder(fs::path(QM_FIXTURES_DIR) / "data" / "import-good");
    ASSERT_TRUE(waitFor(imported));
    ASSERT_FALSE(model.entries().empty());
    const DataEntry entry = model.entries().front();
    EXPECT_EQ(DiagnosticsExport::zipName(entry), "Quillmar diagnostics " + entry.name + ".zip");

    // The engine has written its own lines by now; pad the log past 400 lines.
    {
        std::ofstream out(log, std::ios::app);
        for (int i = 1; i <= 1000; ++i) out << "padding " << i << "\n";
    }
    const fs::path to = home / "out" / "Diag.zip";
    fs::create_directories(to.parent_path());
    std::ofstream(to) << "older";
    auto written = DiagnosticsExport::write(model, entry, to, {"0.9.2 (317)", "Debian, Linux 6.1"});
    ASSERT_TRUE(waitFor(written));
    EXPECT_NO_THROW(written.waitForFinished());

    const std::string doc = zipEntryText(to, "Diag/diagnostics.json");
    ASSERT_FALSE(doc.empty());
    const auto app = doc.find("\"app\""), data = doc.find("\"data\""), entryKey = doc.find("\"entry\""), os = doc.find("\"os\"");
    ASSERT_NE(app, std::string::npos);
    EXPECT_LT(app, data);
    EXPECT_LT(data, entryKey);
    EXPECT_LT(entryKey, os);
    EXPECT_NE(doc.find("Debian, Linux 6.1"), std::string::npos);
    EXPECT_EQ(doc.find("\"/"), std::string::npos);  // every "/" written as "\/"
    const std::string tail = zipEntryText(to, "Diag/engine.log");
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 399);
    EXPECT_NE(tail.find("padding 1000\n"), std::string::npos);
    // Nothing of the working folder is left.
    EXPECT_TRUE(fs::is_empty(home / "cache" / "Quillmar" / "support"));

    // A store that can't be opened: the engine's sentence, and no zip.
    DataEntry gone = entry;
    gone.name = "Not There";
    auto failed = DiagnosticsExport::write(model, gone, home / "out" / "Never.zip", {"a", "b"});
    ASSERT_TRUE(waitFor(failed));
    EXPECT_THROW(failed.waitForFinished(), std::exception);
    EXPECT_FALSE(fs::exists(home / "out" / "Never.zip"));
    stop(*client);
}
