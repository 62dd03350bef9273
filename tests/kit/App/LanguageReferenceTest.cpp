// Saving the language reference into a project folder, from the real engine.
#include <gtest/gtest.h>

#include "../Engine/EngineTestSupport.h"
#include "core/io/Files.h"
#include "kit/App/LanguageReference.h"
#include "kit/Model/ProjectError.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Two paths are exercised: save fetches the topics through a live engine client and finishes in a
// future, while write takes a ready topic list and throws when the language topic is not among
// them. Both put their result in a scratch folder, so the file itself can be read back or shown to
// be absent.
class Reference : public EngineTest {};

TEST_F(Reference, TheLanguageTopicIsWrittenAndReplaced) {
    test::ScratchDir folder("langref");
    // Old text goes in first, so the later inequality shows that an existing file was replaced.
    core::writeFileAtomically(folder / "quillmar-language.md", "old text");
    auto client = realClient();
    auto f = LanguageReference::save(*client, folder.path());
    ASSERT_TRUE(spinUntil([&] { return f.isFinished(); }, 60000));
    // A cancelled future finishes with no result, so the count is checked before result() is read.
    ASSERT_EQ(f.resultCount(), 1);
    EXPECT_EQ(f.result(), folder / "quillmar-language.md");
    std::string text = core::readFile(folder / "quillmar-language.md");
    EXPECT_NE(text, "old text");
    EXPECT_GT(text.size(), 200u);
    EXPECT_EQ(text.front(), '#') << "markdown with a heading";
    stop(*client);
}

TEST_F(Reference, WithoutTheTopicNothingIsWritten) {
    test::ScratchDir folder("langref");
    std::vector<core::ReferenceTopic> topics(1);
    topics[0].id = "verification";
    topics[0].markdown = "# Checks";
    try {
        LanguageReference::write(topics, folder.path());
        FAIL() << "wrote without the topic";
    } catch (const ProjectError& e) {
        EXPECT_EQ(std::string(e.what()), "The engine has no language reference.");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "quillmar-language.md"));
}

}  // namespace
