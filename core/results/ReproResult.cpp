/*
 * Carries the answer of a reproduce check to and from JSON and picks out the files that did not
 * match. The result holds a list of files, and each file may hold details of a CSV, JSON or byte
 * comparison, with paired values for the saved folder and the rerun. Each level reads and writes
 * its own keys and hands nested parts to their own methods. The verdict, the reproduced flag and
 * the file statuses are read separately, and none is worked out from another.
 */
#include "core/results/ReproResult.h"

#include "core/values/Values.h"

namespace qm::core {

ReproFile::CSV ReproFile::CSV::fromJson(const JsonIn& in) {
    auto o = in.object();
    CSV c;
    c.rows = o.required<ReproPair<int64_t>>("rows");
    c.line = o.required<int64_t>("line");
    // Each side's text is optional on its own, so one can be there without the other.
    c.folder = o.optional<std::string>("folder");
    c.rerun = o.optional<std::string>("rerun");
    return c;
}

Json ReproFile::CSV::toJson() const {
    Json j = Json::object();
    j["rows"] = rows.toJson();
    j["line"] = line;
    putOptional(j, "folder", folder);
    putOptional(j, "rerun", rerun);
    return j;
}

ReproFile::JSON::Value ReproFile::JSON::Value::fromJson(const JsonIn& in) {
    auto o = in.object();
    Value v;
    v.key = o.required<std::string>("key");
    v.folder = o.optional<JSONValue>("folder");
    v.rerun = o.optional<JSONValue>("rerun");
    return v;
}

Json ReproFile::JSON::Value::toJson() const {
    Json j = Json::object();
    j["key"] = key;
    // A JSON null on a side means the same as no value there.
    if (folder && !folder->json().is_null()) j["folder"] = folder->json();
    // Same rule as for the folder side. Both tests are needed in this order, since the value can
    // be looked into only once it is known to be there.
    if (rerun && !rerun->json().is_null()) j["rerun"] = rerun->json();
    return j;
}

ReproFile::JSON ReproFile::JSON::fromJson(const JsonIn& in) {
    auto o = in.object();
    JSON d;
    d.values = o.required<std::vector<Value>>("values");
    d.more = o.required<int64_t>("more");
    return d;
}

Json ReproFile::JSON::toJson() const {
    Json j = Json::object();
    j["values"] = core::toJson(values);
    j["more"] = more;
    return j;
}

ReproFile::Bytes ReproFile::Bytes::fromJson(const JsonIn& in) {
    auto o = in.object();
    // The braces follow the declared order, size before sha256. Each is a pair, and a pair needs
    // both its sides.
    return {o.required<ReproPair<int64_t>>("size"), o.required<ReproPair<std::string>>("sha256")};
}

Json ReproFile::Bytes::toJson() const {
    Json j = Json::object();
    j["size"] = size.toJson();
    j["sha256"] = sha256.toJson();
    return j;
}

ReproFile ReproFile::fromJson(const JsonIn& in) {
    auto o = in.object();
    ReproFile f;
    f.file = o.required<std::string>("file");
    f.status = o.required<Status>("status");
    // The three details are read without regard to the status or to each other, so a file may
    // carry none of them.
    f.csv = o.optional<CSV>("csv");
    f.json = o.optional<JSON>("json");
    f.bytes = o.optional<Bytes>("bytes");
    return f;
}

Json ReproFile::toJson() const {
    Json j = Json::object();
    j["file"] = file;
    j["status"] = core::toJson(status);
    putOptional(j, "csv", csv);
    putOptional(j, "json", json);
    putOptional(j, "bytes", bytes);
    return j;
}

ReproResult::Through ReproResult::Through::fromJson(const JsonIn& in) {
    return {in.object().required<Day>("through")};
}

Json ReproResult::Through::toJson() const {
    Json j = Json::object();
    j["through"] = core::toJson(through);
    return j;
}

ReproResult::Engine ReproResult::Engine::fromJson(const JsonIn& in) {
    auto o = in.object();
    // The folder's engine may be unknown, but the rerun's must be given.
    return {o.optional<std::string>("folder"), o.required<std::string>("now")};
}

Json ReproResult::Engine::toJson() const {
    Json j = Json::object();
    putOptional(j, "folder", folder);
    j["now"] = now;
    return j;
}

// Anything but "same" counts, so missing and new files are included: statuses same, new, missing
// give the second and third file. The list holds copies, which stay valid after the result is
// gone, and is empty when all files match.
std::vector<ReproFile> ReproResult::differing() const {
    std::vector<ReproFile> out;
    for (const auto& f : files)
        if (f.status != ReproFile::Status::same) out.push_back(f);
    return out;
}

ReproResult ReproResult::fromJson(const JsonIn& in) {
    auto o = in.object();
    ReproResult r;
    r.verdict = o.required<ReproVerdict>("verdict");
    r.reproduced = o.required<bool>("reproduced");
    r.data = o.optional<Through>("data");
    r.kind = o.required<std::string>("kind");
    r.engine = o.required<Engine>("engine");
    r.files = o.required<std::vector<ReproFile>>("files");
    return r;
}

Json ReproResult::toJson() const {
    Json j = Json::object();
    j["verdict"] = core::toJson(verdict);
    j["reproduced"] = reproduced;
    putOptional(j, "data", data);
    j["kind"] = kind;
    j["engine"] = engine.toJson();
    j["files"] = core::toJson(files);
    return j;
}

}  // namespace qm::core
