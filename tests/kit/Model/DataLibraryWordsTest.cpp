// The data library window's words about an entry: the list row's summary and what an update from
// a chosen folder asks for.
#include <gtest/gtest.h>

#include "kit/Model/DataLibraryWords.h"

using namespace qm;
using namespace qm::kit;

namespace {

// A null day leaves that end of the range unset. Days are dereferenced without a check, so they
// must be valid ISO dates.
DataEntry entryOf(DataSource source, int64_t securities, const char* first, const char* last) {
    DataEntry e;
    e.name = "Daily";
    e.source = std::move(source);
    e.securities = securities;
    if (first) e.firstDate = *core::Day::fromIso(first);
    if (last) e.lastDate = *core::Day::fromIso(last);
    return e;
}

core::ConversionOptions futuresOptions(bool futures) {
    core::ConversionOptions o;
    o.futures = futures;
    return o;
}

}  // namespace

TEST(DataLibraryWords, SummaryNamesCountYearsAndConversion) {
    const QLocale english(QLocale::English, QLocale::UnitedStates), german(QLocale::German, QLocale::Germany);
    struct Case {
        DataEntry entry;
        QLocale locale;
        const char* summary;
    };
    // Both converted and sharadar sources end in "converted"; csv does not. A range inside one
    // year shows that year once: 2024-01-02 to 2024-12-31 gives "2024".
    const Case cases[] = {
        {entryOf(DataSource::converted("/p", std::nullopt), 503, "2004-01-02", "2024-12-31"), english,
         "503 securities \u00B7 2004\u20132024 \u00B7 converted"},
        {entryOf(DataSource::csv("/p"), 503, "2024-01-02", "2024-12-31"), english, "503 securities \u00B7 2024"},
        {entryOf(DataSource::sharadar("/p"), 12345, "1998-01-02", "2024-06-28"), english,
         "12,345 securities \u00B7 1998\u20132024 \u00B7 converted"},
        // Years are never grouped, counts follow the locale.
        {entryOf(DataSource::csv("/p"), 12345, "1998-01-02", "2024-06-28"), german, "12.345 securities \u00B7 1998\u20132024"},
        // One of the two days alone gives no years; one security keeps the plural word.
        {entryOf(DataSource::csv("/p"), 1, "2020-01-02", nullptr), english, "1 securities"},
        {entryOf(DataSource::synthetic(core::SynthPreset{}), 0, nullptr, "2020-01-02"), english, "0 securities"},
    };
    for (const auto& c : cases) EXPECT_EQ(DataLibraryWords::summary(c.entry, c.locale), c.summary);
}

TEST(DataLibraryWords, TheUpdatePanelAsksForTheSourcesKindOfFolder) {
    struct Case {
        DataSource source;
        const char* folder;
    };
    // Only a converted source looks at the futures option. With no options recorded it asks for
    // the same folder as with futures off, so older or sparser entries still get a usable prompt.
    const Case cases[] = {
        {DataSource::csv("/p"), "a folder in the Quillmar format"},
        {DataSource::sharadar("/p"), "a folder of Sharadar\u2019s tables"},
        {DataSource::converted("/p", futuresOptions(true)), "a folder of futures contracts"},
        {DataSource::converted("/p", futuresOptions(false)), "a folder of per-symbol files"},
        {DataSource::converted("/p", std::nullopt), "a folder of per-symbol files"},
    };
    for (const auto& c : cases) {
        // Count and days are placeholders: the expected folder has to follow from the source
        // alone.
        const auto e = entryOf(c.source, 1, nullptr, nullptr);
        EXPECT_EQ(DataLibraryWords::expectedFolder(e), c.folder);
        // The message is built around the expectedFolder words, so a new wording there must still
        // read well after "Choose".
        EXPECT_EQ(DataLibraryWords::updateMessage(e), std::string("Choose ") + c.folder + " with the data\u2019s new version.");
    }
    EXPECT_EQ(DataLibraryWords::updateTitle(entryOf(DataSource::csv("/p"), 1, nullptr, nullptr)), "Update \u201CDaily\u201D");
}

TEST(DataLibraryWords, IntradayDataIsNeverUpdatedInPart) {
    auto e = entryOf(DataSource::csv("/p"), 1, nullptr, nullptr);
    EXPECT_FALSE(DataLibraryWords::partialStartsOn(e));  // not recorded: off
    // Allowed and starting on are separate answers: the panel may offer a partial update, but the
    // choice starts on only when the entry recorded it.
    e.partialUpdates = true;
    EXPECT_TRUE(DataLibraryWords::partialAllowed(e));
    EXPECT_TRUE(DataLibraryWords::partialStartsOn(e));
    EXPECT_NE(DataLibraryWords::partialTooltip(e).find("Lay it over the data"), std::string::npos);
    // A bar length overrides the recorded choice. partialUpdates is still true here, yet the
    // option is neither allowed nor on, and the tooltip gives the reason instead of the
    // explanation.
    e.barMinutes = 5;
    EXPECT_FALSE(DataLibraryWords::partialAllowed(e));
    EXPECT_FALSE(DataLibraryWords::partialStartsOn(e));
    EXPECT_EQ(DataLibraryWords::partialTooltip(e), "Intraday data updates from a whole new export.");
}
