/*
 * Turns a data source into JSON and back, the kind deciding which other keys are read or written.
 * The kind strings are spelled out in both directions, so a new kind has to be added to both or
 * its output won't read back.
 */
#include "kit/Model/DataSource.h"

namespace qm::kit {

std::optional<std::filesystem::path> DataSource::folder() const {
    if (kind == Kind::synthetic) return std::nullopt;
    return std::filesystem::path(path);
}

DataSource DataSource::fromJson(const core::JsonIn& in) {
    auto obj = in.object();
    std::string kind = obj.required<std::string>("kind");
    // Starts from the field defaults, and whatever the kind doesn't read keeps them: a csv source
    // ends up with no options and the sample preset.
    DataSource out;
    if (kind == "csv" || kind == "sharadar") {
        out.kind = kind == "csv" ? Kind::csv : Kind::sharadar;
        out.path = obj.required<std::string>("path");
    } else if (kind == "converted") {
        out.kind = Kind::converted;
        out.path = obj.required<std::string>("path");
        // A converted source without options still reads, and toJson then leaves the key out
        // again.
        out.options = obj.optional<core::ConversionOptions>("options");
    } else if (kind == "synthetic") {
        out.kind = Kind::synthetic;
        out.preset = obj.required<core::SynthPreset>("preset");
    } else {
        obj.at("kind").corrupted("unknown source `" + kind + "`");
    }
    return out;
}

core::Json DataSource::toJson() const {
    core::Json j = core::Json::object();
    switch (kind) {
    case Kind::csv:
        j["kind"] = "csv";
        j["path"] = path;
        break;
    case Kind::converted:
        j["kind"] = "converted";
        j["path"] = path;
        core::putOptional(j, "options", options);
        break;
    case Kind::sharadar:
        j["kind"] = "sharadar";
        j["path"] = path;
        break;
    case Kind::synthetic:
        j["kind"] = "synthetic";
        j["preset"] = core::toJson(preset);
        break;
    }
    return j;
}

}  // namespace qm::kit
