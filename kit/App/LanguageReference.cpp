/*
 * Fetches the reference from the engine and writes its language topic as one file in a project
 * folder, failing when that topic is absent.
 */
#include "kit/App/LanguageReference.h"

#include "core/io/Files.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/ProjectError.h"

namespace qm::kit {

std::filesystem::path LanguageReference::write(const std::vector<core::ReferenceTopic>& topics,
                                               const std::filesystem::path& folder) {
    for (const auto& topic : topics) {
        if (topic.id != topicId) continue;
        auto file = folder / fileName;
        core::writeFileAtomically(file, topic.markdown);
        return file;
    }
    throw ProjectError("The engine has no language reference.");
}

QFuture<std::filesystem::path> LanguageReference::save(EngineClient& engine, const std::filesystem::path& folder) {
    // The folder is captured by value because the answer comes later; a failed request or write
    // surfaces through the returned future.
    return engine.reference().then([folder](const std::vector<core::ReferenceTopic>& topics) {
        return write(topics, folder);
    });
}

}  // namespace qm::kit
