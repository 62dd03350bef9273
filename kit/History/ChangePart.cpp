/*
 * Turns a comparison of two runs into a short list of parts and each part into words. parts()
 * collects them in a fixed order and leaves out whatever did not change; words() then renders one
 * part from the fields its kind uses.
 */
#include "kit/History/ChangePart.h"

#include <algorithm>

#include "kit/History/RunDigest.h"

namespace qm::kit {

namespace {

std::string changeValue(const std::optional<double>& v) { return v ? RunDigest::paramValue(*v) : "none"; }

// Only a leading "run." is dropped: "run.cost.per_share" becomes "cost per share".
std::string changeSettingName(std::string path) {
    if (path.rfind("run.", 0) == 0) path = path.substr(4);
    std::replace(path.begin(), path.end(), '.', ' ');
    std::replace(path.begin(), path.end(), '_', ' ');
    return path;
}

}  // namespace

std::string ChangePart::words() const {
    switch (kind) {
        case Kind::param: return text;
        case Kind::moreParams: return std::to_string(count) + " more param" + (count == 1 ? "" : "s");
        case Kind::settings: {
            std::string out;
            for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
            return out;
        }
        case Kind::script: return std::to_string(count) + " script line" + (count == 1 ? "" : "s");
        case Kind::data: return "other data";
    }
    return {};
}

std::vector<ChangePart> ChangePart::parts(const core::RunChanges& c) {
    std::vector<ChangePart> out;
    // With five changed params the first three get parts of their own and the rest become "2 more
    // params".
    for (size_t i = 0; i < c.params.size() && i < 3; ++i) {
        const auto& p = c.params[i];
        out.push_back({Kind::param, p.name + " " + changeValue(p.a) + " \u2192 " + changeValue(p.b), 0, {}});
    }
    if (c.params.size() > 3) out.push_back({Kind::moreParams, {}, int64_t(c.params.size() - 3), {}});
    std::vector<std::string> names;
    for (const auto& s : c.settings) {
        auto n = changeSettingName(s.path);
        // Different paths can give the same name, such as "run.max_size" and "max.size", so each
        // name is listed once.
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
    if (!names.empty()) out.push_back({Kind::settings, {}, 0, names});
    int64_t lines = 0;
    for (const auto& s : c.scripts)
        for (const auto& l : s.lines) lines += l.kind != core::RunChanges::Script::Line::Kind::same;
    if (lines > 0) out.push_back({Kind::script, {}, lines, {}});
    if (!c.sameData) out.push_back({Kind::data, {}, 0, {}});
    return out;
}

}  // namespace qm::kit
