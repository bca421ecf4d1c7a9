#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/mpegaudio.h"
#include "catalogue/datafile.h"
#include "doctemplate.h"

#include "util/textencoding.h"

namespace qnlv {
class TMacroDefinitions;
class TVolumeSnapshot;
} // namespace qnlv

namespace qnlv::exportdoc {

// What a document tells about the catalogue it lists and about itself.
struct TDocumentInfo {
    std::string catalogueTitle;            // in encoding, from the header; may be empty
    std::string catalogueName;             // UTF-8: the catalogue file's name without extension
    TContactData owner;                    // in encoding; empty but for a catalogue's header
    TTextEncoding encoding;                // of the catalogue's texts; the document is UTF-8
    std::filesystem::path output;          // the document's file
    std::filesystem::path catalogueFolder; // where paths stored relative to it start
};

// Receives the document a piece at a time, as it is made; false stops it.
using TDocumentOut = std::function<bool(std::string_view utf8)>;

struct TExportControl {
    // Read between entries; set, the document stops where it is.
    const std::atomic<bool>* cancel = nullptr;
    // Counts the entries written so far.
    std::atomic<std::size_t>* done = nullptr;
    // The mounted volumes for finding files; null: a look is taken when a
    // template first asks for a file's folder here.
    TVolumeSnapshot* volumes = nullptr;
};

enum class TExportStatus { Written, Cancelled, OutputFailed };

// The entries of a document, by position from 0, handed out as the writer
// needs them: a source may read them again each time rather than hold them.
class TEntrySource {
public:
    virtual ~TEntrySource() = default;
    virtual std::size_t size() const = 0;
    // Hands the entries at positions (each below size()) to visit in that
    // order, each for the call only; false when visit answers false or an
    // entry cannot be read.
    virtual bool visit(std::span<const std::uint32_t> positions,
                       const std::function<bool(const TMPEGAudio&)>& visit) = 0;
    // Every entry in order.
    virtual bool visitAll(const std::function<bool(const TMPEGAudio&)>& visit);
    // Whether visit may run on several threads at once, each call with a
    // visit of its own: a long document is then written on several.
    virtual bool visitsConcurrently() const { return false; }
};

// Writes the document tmpl describes for entries, which are the entries to
// export in the order to keep inside a group. Every piece goes to out as soon
// as it is made, a chunk at a time: however many entries there are, the
// document never stands whole in memory.
TExportStatus writeDocument(const TDocTemplate& tmpl, std::vector<const TMPEGAudio*> entries,
                            const TDocumentInfo& info, const TDocumentOut& out,
                            const TExportControl& control = {});
// The same for entries a source hands out, reading each of them about twice
// (a pass for the groups, the sums and the artist count a template may ask
// for, then the writing): held are only a group key, a duration and a size
// per entry. An entry the source cannot
// read ends the document with OutputFailed.
TExportStatus writeDocument(const TDocTemplate& tmpl, TEntrySource& entries,
                            const TDocumentInfo& info, const TDocumentOut& out,
                            const TExportControl& control = {});

// Puts entries in the order of their expansions of a sort template (as the
// program-wide table expands it), compared as bytes; equal keys keep their
// order. sortTemplate is in the records' encoding.
void orderByTemplate(std::vector<const TMPEGAudio*>& entries, std::string_view sortTemplate,
                     bool descending);

// What an existing file is that a document must never replace: "a catalogue"
// or "an audio file"; empty when the file may be replaced (it is not there,
// it is no regular file, or it is something else). Only the file's start is
// read, whatever its size.
std::string keptFileKind(const std::filesystem::path& file);

// The macro table of documents: the program's rows, with values for the
// list, group and output-document rows, and the catalogue's title and
// owner data besides.
const TMacroDefinitions& documentMacros();

// The names of the rows documents add to the program's, in table order.
std::vector<std::string> documentOnlyMacroNames();

} // namespace qnlv::exportdoc
