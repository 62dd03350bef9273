/*
 * Sorts a line by its head members before reading any payload. The head's types are checked first,
 * then the id and ok members pick the branch: response, progress or hello. A line that fits no
 * branch ends in unroutable, which keeps its text.
 */
#include "core/protocol/Incoming.h"

namespace qm::core {

namespace {

// Treats null like a missing key. The pointer refers into the given object, so it is good only
// while that object lives unchanged.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

Incoming unroutable(std::string_view line) {
    Incoming in;
    in.kind = Incoming::Kind::unroutable;
    in.text = utf8Lossy(line);
    return in;
}

}  // namespace

Incoming Incoming::classify(std::string_view line) {
    Json doc;
    try {
        doc = parseJson(line);
    } catch (const std::exception&) {
        return unroutable(line);
    }
    if (!doc.is_object()) return unroutable(line);

    // The head: id, ok, event, error, each optional, each of its own type.
    const Json* id = member(doc, "id");
    const Json* ok = member(doc, "ok");
    const Json* event = member(doc, "event");
    const Json* error = member(doc, "error");
    // These checks must precede the get calls below, which throw on a value of another type.
    if ((id && !id->is_string()) || (ok && !ok->is_boolean()) || (event && !event->is_string()))
        return unroutable(line);
    std::optional<EngineFailure> failure;
    if (error) {
        // The error is checked before the value of ok matters, so a line with ok true and the
        // number 5 as its error is unroutable.
        if (!error->is_object()) return unroutable(line);
        const Json* code = member(*error, "code");
        const Json* message = member(*error, "message");
        if (!code || !code->is_string() || !message || !message->is_string()) return unroutable(line);
        EngineFailure f;
        f.code = EngineErrorCode(code->get<std::string>());
        f.message = message->get<std::string>();
        if (const Json* details = member(*error, "details")) f.details = JSONValue(*details);
        failure = std::move(f);
    }

    Incoming in;
    if (id) {
        in.id = id->get<std::string>();
        // Without ok, only a progress event is accepted; with ok present, the event's text plays
        // no part.
        if (!ok) {
            if (!event || event->get<std::string>() != "progress") return unroutable(line);
            const Json* data = member(doc, "data");
            if (!data) return unroutable(line);
            try {
                in.progress = JsonIn(*data).as<RunProgress>();
            } catch (const std::exception&) {
                return unroutable(line);
            }
            in.kind = Kind::progress;
            return in;
        }
        in.kind = Kind::response;
        in.ok = ok->get<bool>();
        if (in.ok) {
            // The id and ok are already copied out, so the document can be moved. Copies of this
            // Incoming then share one parsed line.
            in.document = std::make_shared<const Json>(std::move(doc));
        } else {
            in.failure = failure ? std::move(failure)
                                 : EngineFailure{EngineErrorCode::internal,
                                                 "the engine reported an error without details", std::nullopt};
        }
        return in;
    }

    if (ok || !event || event->get<std::string>() != "hello") return unroutable(line);
    const Json* data = member(doc, "data");
    if (!data) return unroutable(line);
    try {
        in.hello = JsonIn(*data).as<Hello>();
    } catch (const std::exception&) {
        return unroutable(line);
    }
    in.kind = Kind::hello;
    return in;
}

}  // namespace qm::core
