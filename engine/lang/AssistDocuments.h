#pragma once
// The texts editors name as documents in "script.complete" and "script.info", kept between
// requests so that a long script crosses the pipe once and each later request carries only the
// edit since a version the engine holds (core/messages/params/PlaceParams.h).
//
// Requests run at once on several threads, so an editor may send an edit of version 7 before the
// request that brings version 7 has been answered; it always edits a version it saw answered,
// and the last few versions of each document are kept. The least recently used documents go
// when there are too many.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/messages/params/PlaceParams.h"

namespace qm::engine::lang {

class AssistDocuments {
public:
    static constexpr size_t versionsKept = 6;
    static constexpr size_t documentsKept = 16;

    // The text the request is about: its "source", kept when it names a document, or its "edit"
    // applied to the version it names. Throws ServeError NOT_FOUND when that version is no longer
    // held (the editor sends the whole text again) and BAD_REQUEST for an edit outside the text
    // or cutting a character.
    std::shared_ptr<const std::string> textOf(const core::PlaceParams& params);

private:
    struct Version {
        int64_t number = 0;
        std::shared_ptr<const std::string> text;
    };
    struct Document {
        std::string id;
        std::list<Version> versions;  // newest first
    };
    void keep(const std::string& id, int64_t version, std::shared_ptr<const std::string> text);

    std::mutex mutex_;
    std::list<Document> documents_;  // most recently used first
};

}  // namespace qm::engine::lang
