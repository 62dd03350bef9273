/*
 * Packs a folder into a zip archive and reads the end of a log. Packing lists the folder first,
 * adds each entry under one top folder, and writes to a hidden neighbour that is renamed into
 * place last. Failures while packing throw with a sentence naming the target, whereas reading a
 * tail answers failures with empty text.
 */
#include "kit/Support/SupportZip.h"

#include "core/io/Utf8.h"
#include "kit/Model/RegularFile.h"

#include <zip.h>

#include <QString>
#include <QUuid>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace qm::kit {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void zipFailed(const fs::path& to, const std::string& why) {
    throw std::runtime_error("Couldn\u2019t write \u201C" + to.filename().string() + "\u201D: " + why);
}

std::string zipErrorText(zip_t* archive) {
    const char* text = archive ? zip_strerror(archive) : nullptr;
    return text ? text : "the archive couldn\u2019t be written";
}

}  // namespace

void SupportZip::zip(const fs::path& folder, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) zipFailed(to, "the folder \u201C" + folder.string() + "\u201D doesn\u2019t exist");
    // The same parent folder keeps the rename within one file system, and the UUID keeps two
    // writers to one target apart.
    const fs::path temporary =
        to.parent_path() / ("." + to.filename().string() + "." +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".partial");
    int error = 0;
    zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        zipFailed(to, why);
    }
    // Ends by throwing, so code after a call to it never runs with the discarded archive.
    auto abandon = [&](const std::string& why) {
        zip_discard(archive);
        fs::remove(temporary, ec);
        zipFailed(to, why);
    };
    // A path with a trailing slash has an empty filename: "a/report/" takes "report" from its
    // parent path instead.
    const std::string top = folder.filename().empty() ? folder.parent_path().filename().string() : folder.filename().string();
    // This entry also gives an empty folder something to store, as libzip writes no file for an
    // archive without entries.
    if (zip_dir_add(archive, top.c_str(), ZIP_FL_ENC_UTF_8) < 0) abandon(zipErrorText(archive));
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        entries.push_back(it->path());
    if (ec) abandon(ec.message());
    for (const auto& path : entries) {
        const std::string name = top + "/" + fs::relative(path, folder).generic_string();
        if (fs::is_directory(path, ec)) {
            if (zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) abandon(zipErrorText(archive));
            continue;
        }
        zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
        if (!source) abandon(zipErrorText(archive));
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive owns the source only once adding it succeeds; until then it has to be
            // freed here.
            zip_source_free(source);
            abandon(zipErrorText(archive));
        }
        // The fastest deflate: support files are mostly text and are zipped while the user waits.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    // libzip reads the source files during this call, so they must still exist now. A failed close
    // leaves the archive open, which is why it can still be discarded.
    if (zip_close(archive) < 0) abandon(zipErrorText(archive));
    fs::rename(temporary, to, ec);
    if (ec) {
        fs::remove(temporary, ec);
        zipFailed(to, std::error_code(errno, std::generic_category()).message());
    }
}

std::string SupportZip::tail(const fs::path& file, int64_t lines) {
    if (lines <= 0) return {};
    try {
        RegularFile::check(file);
    } catch (const RegularFile::Refused&) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return {};
    // Read backwards in blocks until `lines` line feeds are behind the start of what was read:
    // the tail is then everything after the lines-th line feed from the end.
    constexpr std::streamoff block = 64 * 1024;
    std::string buffer;
    std::streamoff start = size;
    int64_t feeds = 0;
    // For "a\nb\n" and two lines, the scan from the end meets feeds at 3 and 1, so the cut is 2
    // and the tail is "b\n".
    size_t cut = std::string::npos;
    while (start > 0 && cut == std::string::npos) {
        const std::streamoff from = std::max<std::streamoff>(0, start - block);
        std::string chunk(size_t(start - from), '\0');
        in.seekg(from);
        if (!in.read(chunk.data(), std::streamsize(chunk.size()))) return {};
        for (size_t i = chunk.size(); i-- > 0;)
            if (chunk[i] == '\n' && ++feeds == lines) {
                cut = i + 1;
                break;
            }
        // The chunk goes in front, so a cut found in it is also the right index into the whole
        // buffer.
        buffer.insert(0, chunk);
        if (cut != std::string::npos) break;
        start = from;
    }
    // With fewer feeds than asked for, the whole file is the tail.
    std::string text = cut == std::string::npos ? buffer : buffer.substr(cut);
    // Checked on the joined text, because a block boundary may split a character.
    if (!core::isValidUtf8(text)) return {};
    return text;
}

}  // namespace qm::kit
