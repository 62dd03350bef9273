#pragma once
// The strategy language's reference saved into a project folder as "quillmar-language.md".
#include <QFuture>
#include <filesystem>
#include <vector>

#include "core/assist/ReferenceTopic.h"

namespace qm::kit {

class EngineClient;

struct LanguageReference {
    static constexpr const char* fileName = "quillmar-language.md";
    static constexpr const char* topicId = "language";

    // Writes the topic "language" of the reference atomically into the folder and returns the file;
    // ProjectError "The engine has no language reference." when there is no such topic.
    static std::filesystem::path write(const std::vector<core::ReferenceTopic>& topics,
                                       const std::filesystem::path& folder);
    // Asks the engine for the reference and writes it.
    static QFuture<std::filesystem::path> save(EngineClient& engine, const std::filesystem::path& folder);
};

}  // namespace qm::kit
