// Any template file: reading it never fails, and a template that reads
// without a mistake writes, for any catalogue texts, a document of UTF-8
// whose size its template bounds. The input is the template, optionally
// followed by a NUL and bytes that overwrite the first entry's record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "export/doctemplate.h"
#include "export/document.h"
#include "macros/macrodefs.h"
#include "support/testfiles.h"
#include "util/textcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qnlv;
    using namespace qnlv::exportdoc;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const TParsedTemplate parsed = parseDocTemplate(input.substr(0, nul), "fuzz");
    if (!parsed.ok()) {
        if (parsed.error.line < 1) __builtin_trap();
        return 0;
    }

    std::vector<TMPEGAudio> items(3);
    for (int i = 0; i < 3; ++i) {
        items[i].Record = test::sampleRecord(i, i == 1 ? "CD2" : "CD1");
        items[i].DefaultArtist.assign("Unknown Artist");
    }
    if (nul != std::string_view::npos) {
        std::uint8_t bytes[kRecordSize];
        recordToBytes(items[0].Record, bytes);
        const std::string_view rest = input.substr(nul + 1);
        std::memcpy(bytes, rest.data(), std::min(rest.size(), kRecordSize));
        recordFromBytes(items[0].Record, bytes);
    }
    const std::vector<const TMPEGAudio*> entries = {&items[0], &items[1], &items[2]};
    TDocumentInfo info;
    info.output = "/nonexistent/out.txt";
    info.catalogueName = "fuzz";

    std::string doc;
    std::size_t largest = 0;
    const auto status = writeDocument(parsed.tmpl, entries, info, [&](std::string_view bytes) {
        doc += bytes;
        largest = std::max(largest, bytes.size());
        return true;
    });
    if (status != TExportStatus::Written) __builtin_trap();
    // The document goes out a chunk at a time, never a section whole: a chunk
    // outgrows its size by one piece at most, a capped field escaped.
    if (largest > 64 * 1024 + TMacroDefinitions::kMaxFieldWidth * 6 + 1024) __builtin_trap();
    if (!isUtf8(doc)) __builtin_trap();
    // Each section is written at most once per entry and group besides the
    // header and footer; a token yields at most a capped field, escaped.
    const std::size_t bound =
        8 * (input.size() + 1) * (TMacroDefinitions::kMaxFieldWidth * 6 + 256) + 1024;
    if (doc.size() > bound) __builtin_trap();
    return 0;
}
