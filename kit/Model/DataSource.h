#pragma once
// Where a data library entry's data came from.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/messages/ConversionOptions.h"
#include "core/messages/SynthPreset.h"

namespace qm::kit {

struct DataSource {
    enum class Kind { csv, converted, sharadar, synthetic };

    Kind kind = Kind::csv;
    std::string path;                                   // csv, converted, sharadar
    std::optional<core::ConversionOptions> options;     // converted only
    core::SynthPreset preset = core::SynthPreset::sample;  // synthetic only

    bool isSynthetic() const { return kind == Kind::synthetic; }
    // The folder at `path`; nothing for synthetic data.
    std::optional<std::filesystem::path> folder() const;

    // Lenient: keys of other kinds and unknown keys are passed over. An unknown "kind" fails at
    // "kind" with "unknown source `…`".
    static DataSource fromJson(const core::JsonIn& in);
    // "kind" and the kind's own keys; "options" only when present.
    core::Json toJson() const;

    static DataSource csv(std::string path) { return DataSource{Kind::csv, std::move(path), std::nullopt, {}}; }
    static DataSource converted(std::string path, std::optional<core::ConversionOptions> options) {
        return DataSource{Kind::converted, std::move(path), std::move(options), {}};
    }
    static DataSource sharadar(std::string path) { return DataSource{Kind::sharadar, std::move(path), std::nullopt, {}}; }
    static DataSource synthetic(core::SynthPreset preset) { return DataSource{Kind::synthetic, {}, std::nullopt, preset}; }

    friend bool operator==(const DataSource&, const DataSource&) = default;
};

}  // namespace qm::kit
