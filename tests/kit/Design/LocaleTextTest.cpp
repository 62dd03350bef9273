// Texts of other areas that follow the locale's own forms: the readiness percent, the data
// banner's date, the order of scan text cells and the match of dropped file names.
#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>

#include "kit/Design/IcuText.h"
#include "kit/Design/TextOrder.h"
#include "kit/Model/DroppedData.h"
#include "kit/Model/PortfolioReadiness.h"
#include "kit/Results/DataMismatch.h"
#include "kit/Results/ScanTable.h"

using namespace qm::kit;
using qm::core::Day;

TEST(LocaleText, ReadinessPercentAndBannerDateTakeTheLocaleForms) {
    struct Row {
        const char* locale;
        const char* percent;  // 125,000 ppm
        const char* total;    // 1,250,000 ppm
        const char* banner;   // the data's last day, 2024-04-02
    };
    const Row rows[] = {
        {"en_US", "12.5%", "125%", "Apr 2, 2024"},
        {"de_DE", "12,5\u00a0%", "125\u00a0%", "2. Apr. 2024"},
        {"fr_FR", "12,5\u00a0%", "125\u00a0%", "2 avr. 2024"},
        {"tr_TR", "%12,5", "%125", "2 Nis 2024"},
        {"ja_JP", "12.5%", "125%", "2024\u5e744\u67082\u65e5"},
    };
    qm::core::OpenInfo open;
    open.fingerprint = "same";
    qm::core::LockboxStamp sealed;
    sealed.dataThrough = Day{2024, 4, 2};
    for (const auto& r : rows) {
        const QLocale l(r.locale);
        EXPECT_EQ(PortfolioReadiness::percent(125'000, l), r.percent) << r.locale;
        EXPECT_EQ(PortfolioReadiness::percent(1'250'000, l), r.total) << r.locale;
        // The banner's sentence carries the day in the locale's abbreviated form.
        auto moved = DataMismatch::of("same", sealed, open);
        ASSERT_TRUE(moved);
        EXPECT_NE(moved->message(l).find(std::string("through ") + r.banner), std::string::npos)
            << r.locale << ": " << moved->message(l);
    }
}

TEST(LocaleText, ScanTextCellsSortByTheLanguage) {
    using Cell = ScanTable::Cell;
    // Accents sort with their letters; case is ignored; digits by value.
    for (const char* name : {"C", "en_US", "de_DE", "fr_FR", "tr_TR", "ja_JP"}) {
        QLocale::setDefault(QLocale(name));
        std::vector<Cell> cells = {Cell::ofText("fable"), Cell::ofText("\u00e9tude"), Cell::ofText("Zebra"),
                                   Cell::ofText("a10"), Cell::ofText("a9"), Cell::ofText("apple")};
        std::sort(cells.begin(), cells.end());
        std::vector<std::string> texts;
        for (const auto& c : cells) texts.push_back(*c.text());
        EXPECT_EQ(texts, (std::vector<std::string>{"a9", "a10", "apple", "\u00e9tude", "fable", "Zebra"})) << name;
        // Different texts never tie, so the order stays total.
        EXPECT_TRUE(Cell::ofText("Apple") < Cell::ofText("apple") || Cell::ofText("apple") < Cell::ofText("Apple"));
    }
    QLocale::setDefault(QLocale(QLocale::C));
    EXPECT_EQ(TextOrder::compare("x", "x"), 0);
}

TEST(LocaleText, DroppedPriceFilesMatchUnderFullCaseFolding) {
    struct Case {
        std::vector<std::filesystem::path> files;
        bool refused;
    };
    const Case cases[] = {
        {{"/a/\u00c4PFEL.csv", "/b/\u00e4pfel.csv"}, true},
        {{"/a/STRASSE.csv", "/b/stra\u00dfe.csv"}, true},
        // Decomposed "a" + combining diaeresis is the same name as the precomposed letter.
        {{"/a/a\u0308pfel.csv", "/b/\u00c4PFEL.csv"}, true},
        {{"/a/AAPL.csv", "/b/aapl.csv"}, true},
        {{"/a/\u00c4PFEL.csv", "/b/APFEL.csv"}, false},
        {{"/a/AAPL.csv", "/b/MSFT.csv"}, false},
    };
    for (const auto& c : cases) {
        const auto refusal = LooseFiles::refusal(c.files);
        EXPECT_EQ(bool(refusal), c.refused) << c.files[0] << " " << c.files[1];
        if (refusal) {
            EXPECT_NE(refusal->find(c.files[1].filename().string()), std::string::npos);
        }
    }
}

TEST(LocaleText, CountedNounsTakeTheSingularForOneAndTheLocalesDigits) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
        int64_t n;
        const QLocale& locale;
        const char* text;
    };
    for (const Case& c : {Case{1, us, "1 trading day"}, Case{0, us, "0 trading days"}, Case{2, us, "2 trading days"},
                          Case{1234, us, "1,234 trading days"}, Case{1234, de, "1.234 trading days"},
                          Case{1, de, "1 trading day"}, Case{-1, us, "-1 trading day"}})
        EXPECT_EQ(IcuText::counted(c.n, "trading day", "trading days", c.locale), c.text) << c.n;
}
