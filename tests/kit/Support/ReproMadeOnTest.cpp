// The data a checked folder was made on, found in the data library by its manifest's fingerprint:
// an entry's data now, an earlier version its store extends, or its data before its last update.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/io/Files.h"
#include "core/run/RunManifest.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Support/ReproModel.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Puts one entry into the library together with its store folder. The last date matters: it is the
// day dataOf gives when a folder matches the entry's own fingerprint.
void entryIn(const DataLibrary& library, const std::string& name, const std::string& fingerprint, const char* last) {
    DataEntry e;
    e.name = name;
    e.fingerprint = fingerprint;
    e.lastDate = core::Day::fromIso(last);
    fs::create_directories(library.store(name));
    library.write(e);
}

// Makes a folder whose manifest sets nothing but the fingerprint, so a match can rest on that
// alone. The fingerprint is also in the folder name, which keeps the rows apart.
fs::path folderOn(const fs::path& root, const std::string& fingerprint) {
    const fs::path folder = root / ("run-" + fingerprint);
    fs::create_directories(folder);
    core::RunManifest manifest;
    manifest.dataFingerprint = fingerprint;
    core::writeFileAtomically(folder / "manifest.json", core::dumpCompact(manifest.toJson()));
    return folder;
}

}  // namespace

TEST(ReproMadeOn, NamesTheEntryAndTheVersionsLastDay) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    const auto library = DataLibrary::inHome(root);
    entryIn(library, "Mine", "m1", "2020-06-30");
    entryIn(library, "Sample", "s3", "2024-12-31");
    // The store lists the earlier versions it extends, each with the last day it reached. The
    // entry itself holds only its current fingerprint, s3.
    core::writeFileAtomically(library.store("Sample") / "lineage.json",
                              R"({"extends":[{"fingerprint":"s2","through":"2024-12-12"},{"fingerprint":"s1","through":"2023-01-31"}]})");
    struct Row {
        const char* fingerprint;
        std::optional<ReproModel::MadeOn> madeOn;
    };
    // s3 and m1 match an entry directly and give its last date. s2 and s1 are found through the
    // lineage, so they name the same entry but with the day of that version: s1 gives 2023-01-31,
    // not 2024-12-31. A fingerprint found in neither place gives no value.
    const Row rows[] = {
        {"s3", ReproModel::MadeOn{"Sample", core::Day::fromIso("2024-12-31")}},
        {"s2", ReproModel::MadeOn{"Sample", core::Day::fromIso("2024-12-12")}},
        {"s1", ReproModel::MadeOn{"Sample", core::Day::fromIso("2023-01-31")}},
        {"m1", ReproModel::MadeOn{"Mine", core::Day::fromIso("2020-06-30")}},
        {"gone", std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ReproModel::dataOf(folderOn(root / "runs", r.fingerprint), library), r.madeOn) << r.fingerprint;
    // A folder without a manifest names nothing.
    fs::create_directories(root / "runs" / "bare");
    EXPECT_EQ(ReproModel::dataOf(root / "runs" / "bare", library), std::nullopt);
}
