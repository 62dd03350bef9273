/*
 * Loads small trace files from disk and checks the security, the member flags, the series values
 * by bar and the errors a bad file raises. The JSON comes from trace() or is given whole, goes
 * through the fixture's write() into the test's own folder, and RunTraceFile::load reads it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "core/json/JsonError.h"
#include "kit/Results/RunTraceFile.h"

using qm::kit::RunTraceFile;

namespace {

const char* kRows =
    R"({"entry_long":[],"entry_short":[],"exit_long":[],"exit_short":[],"add_long":[],"add_short":[],"scale_out_long":[],"scale_out_short":[]})";

// member and lines go in as raw JSON, so a test can make them shorter than the two fixed dates or
// put null in a series.
std::string trace(const std::string& member, const std::string& lines) {
    return R"({"security":{"id":9,"ticker":"AAA","name":"A","kind":"stock"},"dates":["2024-01-02","2024-01-03"],"member":)" +
           member + R"(,"lines":)" + lines + R"(,"conditions":[],"sides":{"long":true,"short":true},"rows":)" + kRows + "}";
}

class RunTraceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of each test's own: tests may run side by side.
        dir = std::filesystem::temp_directory_path() /
              ("qm-run-trace-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path write(const std::string& text) {
        auto file = dir / "trace.json";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test loads it.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(RunTraceFileTest, LoadsTheFileAndLeavesItInPlace) {
    auto file = write(trace("[true,false]", R"([{"name":"fast","line":2,"unit":"Price","values":[1.5,null]}])"));
    auto t = RunTraceFile::load(file);
    EXPECT_EQ(t.security.ticker, "AAA");
    EXPECT_EQ(t.member, (std::vector<bool>{true, false}));
    EXPECT_EQ((*t.lines[0].values)[0], 1.5);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(RunTraceFileTest, ReadsSeriesShorterThanTheDates) {
    auto file = write(trace("[true]", R"([{"name":"fast","line":2,"unit":"Price","values":[1.5]}])"));
    auto t = RunTraceFile::load(file);
    EXPECT_EQ(t.dates.size(), 2u);
    EXPECT_EQ(t.lines[0].valueAt(0), 1.5);
    // One value and one member flag for two dates: bar 1 has no value, isn't a member and isn't
    // covered.
    EXPECT_FALSE(t.lines[0].valueAt(1));
    EXPECT_FALSE(t.isMemberAt(1));
    EXPECT_EQ(t.coveredBars(), 1u);
}

TEST_F(RunTraceFileTest, PassesOnReadingAndSyntaxErrors) {
    EXPECT_THROW((void)RunTraceFile::load(dir / "missing.json"), std::system_error);
    auto file = write("[1,2");
    EXPECT_THROW((void)RunTraceFile::load(file), qm::core::JsonError);
    // Whole JSON of the wrong type, so this fails on its shape, where "[1,2" fails on syntax.
    file = write("[]");
    try {
        (void)RunTraceFile::load(file);
        ADD_FAILURE() << "a list was read as a trace";
    } catch (const qm::core::JsonError& e) {
        EXPECT_STREQ(e.what(), "expected an object, found a list");
    }
}
