// dump, decode, playlist and convert: the catalogue core seen from outside.
#include <charconv>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "audio/genres.h"
#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "cli.h"
#include "util/stringb.h"
#include "util/textcodec.h"

namespace qnlv::cli {

// One sentence naming the file and what is wrong with it.
std::string readFailure(const std::string& file, int result, const TDatafileHeader& h)
{
    std::error_code ec;
    if (result == kResultBadSize)
        return file + " is damaged: the space after its header is not a whole number of entries";
    if (!std::filesystem::exists(file, ec)) return "cannot read " + file + ": no such file";
    if (!h.Version) return file + " is not a catalogue datafile (no \"MP3DATA\" signature)";
    if (!h.HeaderData) return file + " is damaged: it ends inside its header";
    const int v = *h.Version;
    if (v != 256 && v != 257 && v != 258)
        return file + " has entries of version " + std::to_string(v) +
               ", which this program does not know";
    return "cannot read " + file + ": the file could not be read to its end";
}

TMPEGAudioList& viewerDefaults(TMPEGAudioList& list)
{
    list.DefaultArtist.assign("Unknown Artist");
    list.DefaultTitle.assign("Unknown Title");
    return list;
}

namespace {

using json = nlohmann::ordered_json;

std::string hex(const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string hex(const std::string& bytes)
{
    return hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string utf8(std::string_view cp1252)
{
    return cp1252ToUtf8(cp1252);
}

json contactJson(const TContactData& c, bool owner)
{
    json j;
    if (owner) j["Title"] = utf8(c.Title);
    j["Name"] = utf8(c.Name);
    j["City"] = utf8(c.City);
    j["ZIP"] = utf8(c.ZIP);
    j["Country"] = utf8(c.Country);
    j["Address"] = utf8(c.Address);
    j["Phone"] = utf8(c.Phone);
    j["Fax"] = utf8(c.Fax);
    j["EMail"] = utf8(c.EMail);
    if (owner) j["WEB"] = utf8(c.WEB);
    return j;
}

json itemJson(const TMPEGAudio& item)
{
    const TMPEGAudioRecord& r = item.Record;
    json j;
    j["TagMarker"] = utf8(r.TagMarker.view());
    j["Title"] = utf8(r.Title.view());
    j["Artist"] = utf8(r.Artist.view());
    j["Album"] = utf8(r.Album.view());
    j["Year"] = utf8(r.Year.view());
    j["Comment"] = utf8(r.Comment.view());
    j["Genre"] = r.Genre;
    j["Track"] = r.Track;
    j["Duration"] = r.Duration.get();
    j["FileLength"] = r.FileLength.get();
    j["Version"] = r.Version;
    j["Layer"] = r.Layer;
    j["SampleRate"] = r.SampleRate.get();
    j["BitRate"] = r.BitRate.get();
    j["BPM"] = r.BPM.get();
    j["Mode"] = r.Mode;
    j["Copyright"] = r.Copyright;
    j["Original"] = r.Original;
    j["ErrorProtection"] = r.ErrorProtection;
    j["Padding"] = r.Padding;
    j["FrameLength"] = r.FrameLength.get();
    j["CRC"] = r.CRC.get();
    j["FileName"] = utf8(r.FileName.view());
    j["FileDate"] = r.FileDate.get();
    j["AuxWord"] = r.AuxWord.get();
    j["VolumeLabel"] = utf8(r.VolumeLabel.view());
    j["Selection"] = r.Selection.get();
    j["Reserved"] = hex(r.Reserved, sizeof r.Reserved);
    j["artist"] = utf8(item.GetArtist());
    j["title"] = utf8(item.GetTitle());
    j["genreText"] = item.GetGenreText();
    j["layerText"] = item.GetLayerText();
    j["modeText"] = item.GetModeText();
    j["valid"] = item.IsValid();
    return j;
}

json headerJson(const std::string& file, int result, const TDatafileHeader& h)
{
    json j;
    j["file"] = file;
    j["result"] = result;
    j["version"] = h.Version ? json(*h.Version) : json(nullptr);
    j["appId"] = h.AppId ? json(hex(*h.AppId)) : json(nullptr);
    j["appIdText"] =
        h.AppId ? json(utf8(h.AppId->empty() ? "" : h.AppId->substr(1))) : json(nullptr);
    j["headerKind"] = h.HeaderKind ? json(*h.HeaderKind) : json(nullptr);
    j["headerKindName"] = h.HeaderKind ? json(headerKindName(*h.HeaderKind)) : json(nullptr);
    j["headerSize"] = h.HeaderSize ? json(*h.HeaderSize) : json(nullptr);
    j["headerData"] =
        h.HeaderData ? json(hex(h.HeaderData->data(), h.HeaderData->size())) : json(nullptr);
    j["header"] = nullptr;
    if (h.HeaderKind && h.HeaderData) {
        if (*h.HeaderKind == hkCatalogue)
            j["header"] = contactJson(parseOwnerBlock(*h.HeaderData), true);
        else if (*h.HeaderKind == hkOrderForm)
            j["header"] = contactJson(parseOrderFormBlock(*h.HeaderData), false);
    }
    return j;
}

std::string padRight(std::string_view cp1252, std::size_t width)
{
    std::string s(cp1252.substr(0, width));
    s.resize(width, ' ');
    return utf8(s);
}

void printTable(std::ostream& out, const std::string& file, const TDatafileHeader& h,
                const TMPEGAudioList& list)
{
    out << "File        " << file << "\n";
    out << "Version     " << *h.Version << "\n";
    if (h.AppId) out << "Identifier  " << utf8(h.AppId->empty() ? "" : h.AppId->substr(1)) << "\n";
    if (h.HeaderKind) {
        out << "Kind        " << int(*h.HeaderKind) << " " << headerKindName(*h.HeaderKind);
        if (h.HeaderSize) out << " (" << *h.HeaderSize << " bytes of header data)";
        out << "\n";
    }
    if (h.HeaderKind && h.HeaderData &&
        (*h.HeaderKind == hkCatalogue || *h.HeaderKind == hkOrderForm)) {
        const bool owner = *h.HeaderKind == hkCatalogue;
        const TContactData c =
            owner ? parseOwnerBlock(*h.HeaderData) : parseOrderFormBlock(*h.HeaderData);
        const std::pair<const char*, const std::string*> rows[] = {
            {"Title", &c.Title},     {"Name", &c.Name},       {"City", &c.City},   {"ZIP", &c.ZIP},
            {"Country", &c.Country}, {"Address", &c.Address}, {"Phone", &c.Phone}, {"Fax", &c.Fax},
            {"EMail", &c.EMail},     {"WEB", &c.WEB}};
        for (const auto& [label, value] : rows) {
            if (!owner && (std::string_view(label) == "Title" || std::string_view(label) == "WEB"))
                continue;
            if (!value->empty())
                out << "  " << std::left << std::setw(10) << label << utf8(*value) << "\n";
        }
    }
    long long seconds = 0, bytes = 0;
    for (const TMPEGAudio* item : list.items()) {
        seconds += item->Record.Duration;
        bytes += item->Record.FileLength;
    }
    out << "Entries     " << list.Count() << ", "
        << SecondsToHMS(static_cast<int>(std::min<long long>(seconds, INT32_MAX))) << ", "
        << groupDigits(bytes) << " bytes\n";
    if (list.Count() == 0) return;
    out << "\n     # Chk     Time          Size  Volume                Artist                      "
           "    "
           "Title                           File\n";
    int n = 0;
    for (const TMPEGAudio* item : list.items()) {
        const auto& r = item->Record;
        out << std::right << std::setw(6) << ++n << (r.Selection ? " [x] " : " [ ] ")
            << std::setw(8) << SecondsToHMS(r.Duration) << std::setw(14)
            << groupDigits(r.FileLength) << "  " << padRight(r.VolumeLabel.view(), 20) << "  "
            << padRight(item->GetArtist(), 30) << "  " << padRight(item->GetTitle(), 30) << "  "
            << utf8(r.FileName.view()) << "\n";
    }
}

int cmdDump(TCommandContext& ctx)
{
    const auto a = parseArgs(ctx.args, {"--json"}, {});
    if (!a.error.empty()) return usageError(ctx, "dump", a.error);
    if (a.positional.size() != 1) return usageError(ctx, "dump", "dump takes one catalogue file");
    const std::string& file = a.positional[0];
    TMPEGAudioList list;
    viewerDefaults(list);
    TDatafileHeader h;
    const int result = list.ReadDatafile(file, h);
    if (a.has("--json")) {
        json j = headerJson(file, result, h);
        json items = json::array();
        for (const TMPEGAudio* item : list.items()) items.push_back(itemJson(*item));
        j["items"] = std::move(items);
        ctx.out << j.dump(2) << "\n";
    } else if (h.Version) {
        printTable(ctx.out, file, h, list);
    }
    if (result != kResultOk) {
        reportError(ctx.err, readFailure(file, result, h));
        return kExitError;
    }
    return kExitOk;
}

int cmdDecode(TCommandContext& ctx)
{
    const auto a = parseArgs(ctx.args, {"--json"}, {"--length"});
    if (!a.error.empty()) return usageError(ctx, "decode", a.error);
    if (a.positional.size() != 1) return usageError(ctx, "decode", "decode takes one frame header");
    std::string text = a.positional[0];
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = text.substr(2);
    std::uint32_t header = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), header, 16);
    if (text.size() != 8 || ec != std::errc() || end != text.data() + text.size())
        return usageError(ctx, "decode",
                          "the frame header must be 8 hexadecimal digits, e.g. FFFB9064");
    if (!a.has("--length"))
        return usageError(ctx, "decode", "decode needs --length N, the file size in bytes");
    std::int32_t length = 0;
    const std::string lv = a.value("--length");
    const auto [lend, lec] = std::from_chars(lv.data(), lv.data() + lv.size(), length);
    if (lec != std::errc() || lend != lv.data() + lv.size())
        return usageError(ctx, "decode", "--length must be a whole number of bytes");

    TMPEGAudio item; // a fresh record: all zero
    item.Record.FileLength = length;
    const bool valid = item.DecodeHeader(header);
    const auto& r = item.Record;
    if (a.has("--json")) {
        json j;
        j["header"] = text;
        j["valid"] = valid;
        j["Version"] = r.Version;
        j["Layer"] = r.Layer;
        j["SampleRate"] = r.SampleRate.get();
        j["BitRate"] = r.BitRate.get();
        j["Mode"] = r.Mode;
        j["Copyright"] = r.Copyright;
        j["Original"] = r.Original;
        j["ErrorProtection"] = r.ErrorProtection;
        j["Padding"] = r.Padding;
        j["FrameLength"] = r.FrameLength.get();
        j["Duration"] = r.Duration.get();
        ctx.out << j.dump(2) << "\n";
    } else {
        ctx.out << "valid            " << (valid ? "yes" : "no") << "\n"
                << "Version          " << int(r.Version) << " (" << versionText(r.Version) << ")\n"
                << "Layer            " << int(r.Layer) << " (" << item.GetLayerText() << ")\n"
                << "SampleRate       " << r.SampleRate << "\n"
                << "BitRate          " << r.BitRate << "\n"
                << "Mode             " << int(r.Mode) << " (" << item.GetModeText() << ")\n"
                << "Copyright        " << int(r.Copyright) << "\n"
                << "Original         " << int(r.Original) << "\n"
                << "ErrorProtection  " << int(r.ErrorProtection) << "\n"
                << "Padding          " << int(r.Padding) << "\n"
                << "FrameLength      " << r.FrameLength << "\n"
                << "Duration         " << r.Duration << "\n";
    }
    return kExitOk;
}

// Reads IN for playlist and convert; reports and returns false on failure.
bool readInput(TCommandContext& ctx, const std::string& file, TMPEGAudioList& list,
               TDatafileHeader& h)
{
    viewerDefaults(list);
    const int result = list.ReadDatafile(file, h);
    if (result != kResultOk) {
        reportError(ctx.err, readFailure(file, result, h));
        return false;
    }
    return true;
}

int cmdWrite(TCommandContext& ctx, const std::string& name, bool datafile)
{
    const auto a =
        parseArgs(ctx.args, {"--append", "--checked-only", "--valid-only", "--relative"}, {});
    if (!a.error.empty()) return usageError(ctx, name, a.error);
    if (a.positional.size() != 2)
        return usageError(ctx, name, name + " takes an input and an output file");
    const std::string& in = a.positional[0];
    const std::string& outFile = a.positional[1];
    TMPEGAudioList list;
    TDatafileHeader h;
    if (!readInput(ctx, in, list, h)) return kExitError;
    int written = 0;
    list.OnSaveProgress = [&written](const TMPEGAudio&, int) {
        ++written;
        return true;
    };
    int result;
    if (datafile) {
        const auto& data = *h.HeaderData;
        result = list.WriteDatafile(outFile, a.has("--append"), a.has("--relative"),
                                    a.has("--valid-only"), a.has("--checked-only"), *h.AppId,
                                    *h.HeaderKind, *h.HeaderSize, data);
    } else {
        result = list.WritePlaylist(outFile, a.has("--append"), a.has("--checked-only"),
                                    a.has("--valid-only"), a.has("--relative"));
    }
    if (result != kResultOk) {
        std::string reason = list.lastErrorText();
        reportError(ctx.err, "cannot write " + outFile + (reason.empty() ? "" : ": " + reason));
        return kExitError;
    }
    ctx.out << written << (written == 1 ? " entry" : " entries") << " written to " << outFile
            << "\n";
    return kExitOk;
}

} // namespace

void registerCatalogueCommands()
{
    auto& t = commandTable();
    t.push_back(
        {"dump", "dump FILE [--json]",
         "Reads a catalogue datafile (any entry version) and prints its header and entries,\n"
         "as a table or, with --json, as one JSON object with every record field.\n\n"
         "Example:\n  qnlv-cli dump examples/demo.m3d --json\n",
         cmdDump});
    t.push_back(
        {"decode", "decode HEX --length N [--json]",
         "Decodes an MPEG audio frame header (8 hexadecimal digits, first byte first) for\n"
         "a file of N bytes and prints the technical fields a catalogue entry would get.\n\n"
         "Example:\n  qnlv-cli decode FFFB9064 --length 16000\n",
         cmdDecode});
    t.push_back({"playlist",
                 "playlist IN.m3d OUT.m3u [--append] [--checked-only] [--valid-only] [--relative]",
                 "Writes the entries of a catalogue as an .m3u playlist, one path per line.\n"
                 "  --append        add to OUT's end when it exists\n"
                 "  --checked-only  only checked entries\n"
                 "  --valid-only    only entries with a complete header and a file date\n"
                 "  --relative      paths inside OUT's folder are written relative to it\n\n"
                 "Example:\n  qnlv-cli playlist examples/demo.m3d demo.m3u --checked-only\n",
                 [](TCommandContext& c) { return cmdWrite(c, "playlist", false); }});
    t.push_back({"convert",
                 "convert IN.m3d OUT.m3d [--append] [--checked-only] [--valid-only] [--relative]",
                 "Writes the entries of a catalogue as a current-version datafile with IN's\n"
                 "identifier, header kind and header data; old catalogues come out upgraded.\n"
                 "The options are those of 'playlist'.\n\n"
                 "Example:\n  qnlv-cli convert old.m3d new.m3d\n",
                 [](TCommandContext& c) { return cmdWrite(c, "convert", true); }});
}

} // namespace qnlv::cli
