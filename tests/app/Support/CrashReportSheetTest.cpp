// The crash report sheet over a report of the engine's log: Save… writes the zip with the log's
// tail and "about.txt" and stops the offer; Escape declines it, closing the window keeps it; a
// failed mail shows the zip.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "app/Support/CrashReportModel.h"
#include "app/Support/CrashReportSheet.h"
#include "support/ScratchDir.h"
#include "support/ZipNames.h"

using namespace qm;
using qm::app::CrashReportModel;
using qm::app::CrashReportSheet;
namespace fs = std::filesystem;

namespace {

struct CrashFixture {
    test::ScratchDir dir{"crash-sheet"};
    kit::CrashReport report;
    int finished = 0;
    std::vector<fs::path> shown;

    CrashFixture() {
        fs::create_directories(dir / "Logs");
        std::ofstream(dir / "Logs" / "engine-app.log") << "started\nthread 'main' panicked at src/x.rs:1\n";
        report = {std::chrono::system_clock::time_point(std::chrono::seconds(1738332309)), {dir / "Logs" / "engine-app.log"}};
    }
    std::shared_ptr<CrashReportModel> model() {
        auto m = std::make_shared<CrashReportModel>(report, [this] { ++finished; });
        m->workRoot = dir / "work";
        m->showInFiles = [this](const fs::path& p) { shown.push_back(p); };
        return m;
    }
};

}  // namespace

TEST(CrashReportSheet, SaveWritesTheZipAndEndsTheOffer) {
    CrashFixture f;
    auto m = f.model();
    CrashReportSheet sheet(m);
    EXPECT_TRUE(sheet.findChild<QLabel*>(QStringLiteral("headline"))->text().startsWith(
        QStringLiteral("Quillmar\u2019s engine stopped unexpectedly on ")));
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("contents"))->text(), QStringLiteral("engine-app.log, about.txt"));
    const fs::path target = f.dir / "Crash.zip";
    std::ofstream(target) << "older";
    m->chooseSave = [&](const QString&, const QString&, const QString& proposed) -> std::optional<fs::path> {
        EXPECT_EQ(proposed, QStringLiteral("Quillmar crash report 2025-01-31.zip"));
        return target;
    };
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(f.finished, 1);
    const auto names = test::zipNames(target);
    EXPECT_NE(std::find(names.begin(), names.end(), "Quillmar crash report 2025-01-31/engine-app.log"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Quillmar crash report 2025-01-31/about.txt"), names.end());
    EXPECT_EQ(f.shown, std::vector<fs::path>{target});
    EXPECT_TRUE(fs::is_empty(f.dir / "work"));
}

// The crash's day reads as every other month and day, in the locale's order and abbreviations;
// an abbreviation's point ends the sentence.
TEST(CrashReportSheet, TheHeadlineDatesTheCrashInTheUsersLocale) {
    CrashFixture f;
    const QLocale before;
    const std::pair<const char*, QString> cases[] = {
        {"en_US", QStringLiteral("Quillmar\u2019s engine stopped unexpectedly on Jan 31.")},
        {"de_DE", QStringLiteral("Quillmar\u2019s engine stopped unexpectedly on 31. Jan.")},
        {"fr_FR", QStringLiteral("Quillmar\u2019s engine stopped unexpectedly on 31 janv.")},
    };
    for (const auto& [locale, headline] : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        EXPECT_EQ(CrashReportModel::headline(f.report), headline) << locale;
    }
    QLocale::setDefault(before);
}

TEST(CrashReportSheet, EscapeDeclinesAndAFailedMailKeepsTheOffer) {
    CrashFixture f;
    auto m = f.model();
    m->mail = [](const QString&, const QString&, const QString&, const fs::path&) { return false; };
    CrashReportSheet sheet(m);
    QTest::mouseClick(sheet.emailButton(), Qt::LeftButton);
    EXPECT_EQ(f.finished, 0);
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_TRUE(fs::exists(f.shown.front()));
    EXPECT_TRUE(m->problem().has_value());
    EXPECT_TRUE(sheet.emailButton()->isEnabled());

    // A cancelled save changes nothing.
    m->chooseSave = [](const QString&, const QString&, const QString&) -> std::optional<fs::path> { return std::nullopt; };
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    EXPECT_EQ(f.finished, 0);

    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(f.finished, 1);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

// The window's own close puts the sheet away and leaves the report offered, as it was before the
// sheet opened; only Don't Send, Escape, a save or a sent mail end the offer.
TEST(CrashReportSheet, ClosingTheWindowKeepsTheOffer) {
    CrashFixture f;
    auto m = f.model();
    CrashReportSheet sheet(m);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(sheet.close());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(f.finished, 0) << "closing the window is not Don't Send";
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
}
