/*
 * Reads and writes the capacity test as JSON, from the whole record down to each scaled run and
 * its order-size figures. CapacityTest hands its list of scales to Scale, which hands "volume" to
 * Volume, so a failure deep down fails the whole read.
 */
#include "core/results/CapacityTest.h"

#include "core/values/Values.h"

namespace qm::core {

CapacityTest::Volume CapacityTest::Volume::fromJson(const JsonIn& in) {
    auto o = in.object();
    // Either figure may be absent, though the "volume" object itself is required by Scale; an
    // empty object reads as two empty optionals.
    return {o.optional<double>("median"), o.optional<double>("p90")};
}

Json CapacityTest::Volume::toJson() const {
    Json j = Json::object();
    putOptional(j, "median", median);
    putOptional(j, "p90", p90);
    return j;
}

CapacityTest::Scale CapacityTest::Scale::fromJson(const JsonIn& in) {
    auto o = in.object();
    Scale s;
    s.scale = o.required<int64_t>("scale");
    s.initialCash = o.required<Money>("initial_cash");
    s.run = o.required<RandomEntries::Figures>("run");
    // Optional so that an absent share stays distinct from 0, which says the cap cut nothing.
    s.cut = o.optional<double>("cut");
    s.volume = o.required<Volume>("volume");
    s.overVolume = o.required<int64_t>("over_volume");
    return s;
}

Json CapacityTest::Scale::toJson() const {
    Json j = Json::object();
    j["scale"] = scale;
    j["initial_cash"] = core::toJson(initialCash);
    j["run"] = run.toJson();
    putOptional(j, "cut", cut);
    j["volume"] = volume.toJson();
    j["over_volume"] = overVolume;
    return j;
}

CapacityTest CapacityTest::fromJson(const JsonIn& in) {
    auto o = in.object();
    CapacityTest c;
    c.period = o.required<RandomEntries::Period>("period");
    c.cap = o.required<Cap>("cap");
    c.volumeCap = o.required<Ppm>("volume_cap");
    c.run = o.required<RandomEntries::Figures>("run");
    c.scales = o.required<std::vector<Scale>>("scales");
    return c;
}

Json CapacityTest::toJson() const {
    Json j = Json::object();
    j["period"] = period.toJson();
    j["cap"] = core::toJson(cap);
    j["volume_cap"] = core::toJson(volumeCap);
    j["run"] = run.toJson();
    j["scales"] = core::toJson(scales);
    return j;
}

}  // namespace qm::core
