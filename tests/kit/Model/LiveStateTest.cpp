/*
 * Checks the state behind the live view and the model of its trade-live sheet. LiveState holds the
 * tab, the accounts being updated, the problems, the import outcome and the sheet model, and
 * signals its changes. The cash tests turn an amount into field text and back under three locales,
 * because the text has to survive its own locale's decimal sign.
 */
#include <gtest/gtest.h>


#include "kit/Model/LiveState.h"
#include "support/TestLocales.h"

using namespace qm;
using namespace qm::kit;

namespace {
using qmtest::english;
using qmtest::french;
const QLocale kGerman(QLocale::German, QLocale::Germany);
}  // namespace

TEST(LiveStateTest, StartsOnTrackingAndNotifiesOnlyOnChange) {
    LiveState state;
    EXPECT_EQ(state.tab(), LiveTab::tracking);
    EXPECT_TRUE(state.updating().empty());
    EXPECT_EQ(state.reloads(), 0);
    EXPECT_FALSE(state.tradeLive());
    EXPECT_FALSE(state.importOutcome());
    int notified = 0;
    QObject::connect(&state, &LiveState::changed, [&] { ++notified; });
    state.setUpdating({"a"});
    state.setUpdating({"a"});
    state.setProblems({});
    state.setTab(LiveTab::tracking);
    // Only the first setUpdating changes anything: the repeated set, the empty problems and the
    // tab already chosen emit nothing.
    EXPECT_EQ(notified, 1);
    state.setImportOutcome(LiveImportOutcome{});
    state.setImportOutcome(LiveImportOutcome{});
    EXPECT_EQ(notified, 3);  // an outcome always notifies

    EXPECT_FALSE(LiveTabs::fromRaw(0));
    EXPECT_FALSE(LiveTabs::fromRaw(6));
    EXPECT_EQ(LiveTabs::fromRaw(5), LiveTab::account);
    EXPECT_STREQ(LiveTabs::title(LiveTab::account), "Your Account");
}

TEST(LiveStateTest, TheCashFieldReadsBackInItsOwnLocale) {
    const core::Money cents{2'500'500'000};
    // Money counts millionths, so 2,500,500,000 is 2500.5, written without grouping or padding
    // zeros.
    EXPECT_EQ(TradeLiveModel::cashText(cents, english), "2500.5");
    EXPECT_EQ(TradeLiveModel::cashText(cents, french), "2500,5");
    // An untouched field reads back exactly, in every locale.
    for (const QLocale* l : {&english, &french, &kGerman})
        EXPECT_EQ(TradeLiveModel::readCash(TradeLiveModel::cashText(cents, *l), *l), cents) << l->name().toStdString();
    struct Case {
        const char* typed;
        const QLocale* locale;
        std::optional<int64_t> micros;
    };
    // Signs, currency symbols and exponents differ: a minus is read, but "$100" and "1e3" are
    // refused whole. The last amount would need 10^13 × 10^6 = 10^19 millionths, more than the
    // 9.22 × 10^18 a signed 64-bit integer can hold.
    const std::vector<Case> cases = {
        {"25000", &english, 25'000'000'000},
        {"2500.50", &english, 2'500'500'000},
        {"2500.50", &french, 2'500'500'000},  // the plain form in any locale
        {"2500,50", &kGerman, 2'500'500'000},
        {"-5", &english, -5'000'000},
        {"0", &english, 0},
        {"abc", &english, std::nullopt},
        {"", &english, std::nullopt},
        {"$100", &english, std::nullopt},
        {"1e3", &english, std::nullopt},
        {"10000000000000", &english, std::nullopt},  // outside Money
    };
    for (const auto& c : cases) {
        auto read = TradeLiveModel::readCash(c.typed, *c.locale);
        // Unreadable text gives an empty optional, which is mapped rather than dereferenced so
        // both sides compare as optionals.
        EXPECT_EQ(read ? std::optional(read->micros) : std::nullopt, c.micros) << c.typed;
    }
}

TEST(LiveStateTest, TheSheetModelKeepsItsRunAndSaysItsFirstSession) {
    TradeLiveModel model(RunEntry{"/p/runs/r", std::nullopt, "rsi2"}, "rsi2", std::nullopt, core::Money{1}, std::nullopt);
    EXPECT_FALSE(model.firstSessionText());
    model.setFirstSession(core::Day::fromIso("2024-03-04"));
    EXPECT_EQ(model.firstSessionText(), "2024-03-04");
    LiveState state;
    // The sheet is made with new because setTradeLive makes the state its QObject parent, and a
    // parent deletes its children. A model on the stack would not suit that.
    auto* sheet = new TradeLiveModel(model.run, "x", std::nullopt, core::Money{1}, std::nullopt);
    state.setTradeLive(sheet);
    EXPECT_EQ(sheet->parent(), &state);
    state.setTradeLive(nullptr);
    EXPECT_FALSE(state.tradeLive());
}
