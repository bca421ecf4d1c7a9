#include "scanner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_set>

#include "audio/drives.h"
#include "audio/filekind.h"
#include "audio/vbrheader.h"
#include "util/bytesource.h"
#include "util/datetime.h"
#include "util/pending.h"
#include "util/storedpath.h"
#include "util/textcodec.h"

#if __has_include(<sys/stat.h>) && __has_include(<unistd.h>)
#include <sys/stat.h>
#include <unistd.h>
#define QNLV_HAVE_STAT 1
#if defined(_POSIX_VERSION)
#define QNLV_HAVE_LOCALTIME_R 1
#endif
#endif

namespace qnlv {
namespace fs = std::filesystem;

namespace {

// The first load holds the first frame of a file without a large ID3v2 tag;
// the tail and a large tag are read where they are, so the middle is never
// loaded. A frame search that goes on grows its loads up to the second.
constexpr std::size_t kScanFirstRead = 4 * 1024;
constexpr std::size_t kScanBuffer = 1024 * 1024;
// A first frame holds a VBR header within its first 54 bytes.
constexpr std::size_t kFrameBytes = 64;

std::string utf8Of(const fs::path& p)
{
    const std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string errorText(int err)
{
    return std::strerror(err ? err : EIO);
}

fs::path absoluteNormal(const fs::path& p)
{
    std::error_code ec;
    fs::path full = fs::absolute(p, ec);
    if (ec) full = p;
    full = full.lexically_normal();
    if (full.has_relative_path() && !full.has_filename()) full = full.parent_path();
    return full;
}

// A relative path as catalogues store it: "\" between the parts.
std::string backslashed(const fs::path& relative)
{
    std::string out;
    for (const auto& part : relative) {
        if (part == "." || part.empty()) continue;
        if (!out.empty()) out += '\\';
        out += utf8Of(part);
    }
    return out;
}

// Components of root that file starts with, or -1 when root is not a prefix.
int prefixDepth(const fs::path& root, const fs::path& file)
{
    int depth = 0;
    auto f = file.begin();
    for (const auto& part : root) {
        if (f == file.end() || *f != part) return -1;
        ++f;
        ++depth;
    }
    return depth;
}

const TScanVolume* volumeOf(const fs::path& file, const std::vector<TScanVolume>& volumes,
                            fs::path& root)
{
    const TScanVolume* best = nullptr;
    int bestDepth = -1;
    for (const auto& v : volumes) {
        const fs::path r = absoluteNormal(v.Root);
        const int depth = prefixDepth(r, file);
        if (depth > bestDepth) {
            best = &v;
            bestDepth = depth;
            root = r;
        }
    }
    return best;
}

// Type and modification time of a file. Where the system offers stat, one
// call gives both; a scan makes enough calls per file that each one shows.
struct TFileFacts {
    std::error_code Error;
    bool Regular = false;
    std::optional<std::time_t> Modified;
};

TFileFacts factsOf(const fs::path& file)
{
    TFileFacts facts;
#ifdef QNLV_HAVE_STAT
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) {
        facts.Error = std::error_code(errno, std::generic_category());
        return facts;
    }
    facts.Regular = S_ISREG(st.st_mode);
    facts.Modified = st.st_mtime;
#else
    const auto status = fs::status(file, facts.Error);
    if (facts.Error) return facts;
    facts.Regular = fs::is_regular_file(status);
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    if (!ec) {
        const auto seconds =
            std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
        facts.Modified = static_cast<std::time_t>(seconds.time_since_epoch().count());
    }
#endif
    return facts;
}

// The MS-DOS packed form of a time in the local zone; 0 outside its years.
std::uint32_t localFileDate(std::time_t t)
{
    std::tm local{};
#ifdef QNLV_HAVE_LOCALTIME_R
    if (!::localtime_r(&t, &local)) return 0;
#else
    {
        // localtime's result lives in shared storage; the scan's threads take turns.
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        const std::tm* p = std::localtime(&t);
        if (!p) return 0;
        local = *p;
    }
#endif
    TDateTimeParts parts;
    parts.Year = local.tm_year + 1900;
    parts.Month = local.tm_mon + 1;
    parts.Day = local.tm_mday;
    parts.Hour = local.tm_hour;
    parts.Minute = local.tm_min;
    parts.Second = local.tm_sec;
    return PartsToFileDate(parts);
}

bool readAt(TByteSource& src, std::uint64_t pos, void* dst, std::size_t n)
{
    return src.seek(pos) && src.read(dst, n) == n;
}

std::uint32_t bigEndian(const std::uint8_t* b, std::size_t n)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | b[i];
    return v;
}

TScannedFile unreadable(std::string reason)
{
    TScannedFile r;
    r.Outcome = TScanOutcome::Unreadable;
    r.Reason = std::move(reason);
    return r;
}

TScannedFile damaged()
{
    TScannedFile r;
    r.Outcome = TScanOutcome::Damaged;
    r.Reason = "a frame header near its end promises more bytes than the file holds";
    return r;
}

// A read that came up short without an error met the end of the file: the
// file ended early (or shrank while it was read), which is no fault of the disk.
TScannedFile readFailure(const TByteSource& src)
{
    if (!src.failed()) {
        TScannedFile r = damaged();
        r.Reason = "the file ends before the bytes it promises";
        return r;
    }
    return unreadable(errorText(errno));
}

// ID3v1 texts as UTF-8, read in the user's code page; a user of UTF-8 gets
// what a tagger that wrote UTF-8 meant, and Windows-1252 for anything else.
std::string id3v1Utf8(std::string_view bytes, TTextEncoding tagEncoding)
{
    if (tagEncoding.id() == TEncodingId::Utf8)
        return isUtf8(bytes) ? std::string(bytes) : cp1252ToUtf8(bytes);
    return toUtf8(tagEncoding, bytes).text;
}

// Puts the texts of a scanned file into entry.Record, which holds the
// file's other fields and, for an ID3v1 tag, its texts as the tag holds them.
void storeTexts(TStoredEntry& entry, const std::optional<TTagTexts>& id3v2, bool id3v1,
                const TScanLocation& where, TTextEncoding encoding, TTextEncoding tagEncoding)
{
    TMPEGAudioRecord& rec = entry.Record;
    if (id3v2) {
        applyTagTexts(*id3v2, rec, entry.Loss, encoding);
    } else if (id3v1 && encoding.id() == TEncodingId::Utf8) {
        const auto recode = [&](auto& field) {
            const std::string utf8 = id3v1Utf8(field.view(), tagEncoding);
            field.assignZeroFilled(
                entry.Loss.fit(utf8, encoding, std::remove_reference_t<decltype(field)>::Capacity));
        };
        recode(rec.Title);
        recode(rec.Artist);
        recode(rec.Album);
        recode(rec.Year);
        recode(rec.Comment);
    }
    const TStoredLocation loc = storeLocation(where, encoding, entry.Loss);
    constexpr std::size_t kNameCapacity = decltype(rec.FileName)::Capacity;
    entry.PathTooLong = loc.FileName.size() > kNameCapacity;
    rec.FileName.assignZeroFilled(
        std::string_view(loc.FileName)
            .substr(0, fitToCapacity(encoding, loc.FileName, kNameCapacity)));
    constexpr std::size_t kLabelCapacity = decltype(rec.VolumeLabel)::Capacity;
    rec.VolumeLabel.assignZeroFilled(
        std::string_view(loc.VolumeLabel)
            .substr(0, fitToCapacity(encoding, loc.VolumeLabel, kLabelCapacity)));
    entry.LabelUnusable = loc.LabelUnusable;
    entry.NameProblem = loc.NameProblem;
}

} // namespace

TWalk walkPaths(const std::vector<fs::path>& paths)
{
    TWalk walk;
    std::unordered_set<std::string> seen;
    auto takeFile = [&](const fs::path& p) {
        if (seen.insert(p.native()).second) walk.Files.push_back(p);
    };

    for (const fs::path& given : paths) {
        const fs::path start = absoluteNormal(given);
        std::error_code ec;
        const auto st = fs::status(start, ec);
        if (ec) {
            walk.Unreadable.push_back({start, ec.message()});
            continue;
        }
        if (fs::is_regular_file(st)) {
            takeFile(start);
            continue;
        }
        if (!fs::is_directory(st)) {
            ++walk.Skipped;
            continue;
        }
        // Depth first without recursion, so that no tree is too deep for the
        // stack; a subfolder's contents go where the subfolder stands.
        enum class TKind { Folder, File, Other };
        struct TEntry {
            fs::path Path;
            TKind Kind;
        };
        std::vector<TEntry> pending{{start, TKind::Folder}};
        while (!pending.empty()) {
            const TEntry entry = std::move(pending.back());
            pending.pop_back();
            if (entry.Kind == TKind::File) takeFile(entry.Path);
            if (entry.Kind == TKind::Other) ++walk.Skipped;
            if (entry.Kind != TKind::Folder) continue;

            std::vector<TEntry> entries;
            fs::directory_iterator it(entry.Path, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                // The listing tells most types without asking the file system
                // again; only links are followed, to files but not folders. A
                // link that leads nowhere goes on to the scan, which names it.
                std::error_code typeEc;
                TKind kind = TKind::Other;
                if (it->is_symlink(typeEc)) {
                    if (it->is_regular_file(typeEc)) kind = TKind::File;
                } else if (it->is_directory(typeEc)) {
                    kind = TKind::Folder;
                } else if (it->is_regular_file(typeEc)) {
                    kind = TKind::File;
                }
                if (typeEc) kind = TKind::File;
                entries.push_back({it->path(), kind});
            }
            if (ec) {
                walk.Unreadable.push_back({entry.Path, ec.message()});
                ec.clear();
            }
            // Backwards, so that the stack hands out the smallest name first.
            std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
                return a.Path.filename().native() > b.Path.filename().native();
            });
            for (auto& e : entries) pending.push_back(std::move(e));
        }
    }
    return walk;
}

TScanLocation scanLocation(const fs::path& file, const TScanSettings& settings)
{
    TScanLocation where;
    const fs::path full = absoluteNormal(file);
    where.Absolute = utf8Of(full);
    // Without a label anywhere every path stays absolute, and resolving links
    // (a system call per folder of the path) can be spared.
    const bool anyLabel = settings.Label
                              ? !settings.Label->empty()
                              : std::any_of(settings.Volumes.begin(), settings.Volumes.end(),
                                            [](const TScanVolume& v) { return !v.Label.empty(); });
    if (!anyLabel && !settings.RelativeTo) return where;
    std::error_code ec;
    fs::path real = fs::weakly_canonical(full, ec);
    if (ec) real = full;

    fs::path root;
    const TScanVolume* volume = volumeOf(real, settings.Volumes, root);
    where.Label = settings.Label ? *settings.Label : volume ? volume->Label : "";
    if (settings.RelativeTo) {
        const fs::path base = absoluteNormal(*settings.RelativeTo);
        if (prefixDepth(base, real) >= 0) {
            where.Route = TScanLocation::TRoute::Relative;
            where.Path = backslashed(real.lexically_relative(base));
            return where;
        }
    }
    if (where.Label.empty()) return where;
    // Entries search their label only on the drive types an item starts
    // with; a file elsewhere, on a removable drive for one, keeps its path.
    const int type = volume ? volume->Type : dtFixed;
    const bool searched = type >= dtRemovable && type - dtRemovable < 8 &&
                          (TMPEGAudio::kDefaultDriveTypes >> (type - dtRemovable) & 1);
    if (!searched) return where;
    if (!volume) root = real.root_path();
    where.Route = TScanLocation::TRoute::OnVolume;
    where.Path =
        std::string{settings.Drive, ':', '\\'} + backslashed(real.lexically_relative(root));
    return where;
}

TStoredLocation storeLocation(const TScanLocation& where, TTextEncoding encoding, TTextLoss& loss)
{
    constexpr std::size_t kLabelCapacity = decltype(TMPEGAudioRecord::VolumeLabel)::Capacity;
    TStoredLocation loc;
    const auto storeName = [&](std::string_view bytes) {
        TStoredPath name = storedPathFromBytes(bytes, encoding);
        if (!name.fits()) loc.NameProblem = unstorableNameText(name, encoding);
        loc.FileName = std::move(name.Text);
    };
    // Only a label stored whole can find its volume again.
    std::optional<std::string> whole;
    if (!where.Label.empty()) {
        TConverted label = fromUtf8(encoding, where.Label);
        if (label.lost == 0 && label.text.size() <= kLabelCapacity) whole = std::move(label.text);
    }
    switch (where.Route) {
    case TScanLocation::TRoute::Relative:
        // The path finds the file on its own; the label still names the
        // disc for the list and for copying, when it can be stored.
        storeName(where.Path);
        if (whole) loc.VolumeLabel = *whole;
        return loc;
    case TScanLocation::TRoute::OnVolume:
        if (whole) {
            storeName(where.Path);
            loc.VolumeLabel = *whole;
            return loc;
        }
        loc.LabelUnusable = true;
        break;
    case TScanLocation::TRoute::Absolute:
        break;
    }
    storeName(where.Absolute);
    if (!where.Label.empty()) loc.VolumeLabel = loss.convert(where.Label, encoding);
    return loc;
}

TStoredLocation storedLocation(const fs::path& file, const TScanSettings& settings, TTextLoss& loss)
{
    return storeLocation(scanLocation(file, settings), settings.Encoding, loss);
}

std::vector<TScanVolume> mountedVolumes()
{
    std::vector<TScanVolume> volumes;
    for (const fs::path& root : GetDriveList())
        volumes.push_back({root, GetVolumeLabel(root), GetDriveType(root)});
    return volumes;
}

TScannedFile scanFile(const fs::path& file, const TScanSettings& settings)
{
    const TFileFacts facts = factsOf(file);
    if (facts.Error) return unreadable(facts.Error.message());
    // Opening anything else could wait for ever, on a pipe for one.
    if (!facts.Regular) return {};

    errno = 0;
    TFileByteSource src(file, kScanBuffer, kScanFirstRead);
    if (!src.isOpen()) return unreadable(errorText(errno));
    const std::u8string name = file.filename().u8string();
    const std::uint64_t size = src.size();

    std::uint8_t head[kID3v2HeaderSize] = {};
    const std::optional<std::uint64_t> id3v2 =
        size >= sizeof head && readAt(src, 0, head, sizeof head) ? id3v2TagSize(head)
                                                                 : std::nullopt;
    // Only the frames the catalogue keeps are read, within fixed limits, so a
    // tag claiming gigabytes costs no more than a small one. A small tag is
    // taken while the start of the file is loaded, so that nothing is read twice.
    const bool wantTag = id3v2 && settings.ID3v2;
    std::vector<std::uint8_t> tag;
    bool tagRead = false;
    auto readTag = [&] {
        tag = catalogueID3v2Tag(src);
        tagRead = true;
        return !src.failed();
    };
    if (wantTag && *id3v2 <= kScanFirstRead && !readTag()) return readFailure(src);
    // A stream right behind an ID3v2 tag is where the record's frame comes
    // from whatever a scan from the start would meet first (a picture in the
    // tag can hold what looks like two frames in a row), and such a scan
    // always reaches it; so the tag, which may be hundreds of megabytes, is
    // not scanned through when that stream is there.
    const auto scanBytes =
        static_cast<std::uint64_t>(std::max<std::int32_t>(settings.ScanLimit, 0));
    std::optional<std::uint64_t> behind;
    if (id3v2 && *id3v2 < size) behind = FindConfirmedFrame(src, *id3v2, scanBytes);
    TFileKindDetail detail;
    const int kind =
        behind ? fkMpegAudio
               : DetectFileKind(
                     src, std::string_view(reinterpret_cast<const char*>(name.data()), name.size()),
                     settings.ScanLimit, &detail);
    if (kind == fkUnreadable) return detail.CutShort ? damaged() : readFailure(src);
    std::uint64_t frame = behind.value_or(detail.FrameOffset);
    TScannedFile out;
    out.Size = size;
    if (kind != fkMpegAudio) return out;

    TMPEGAudio item;
    item.Reset();
    TMPEGAudioRecord& rec = item.Record;

    rec.FileLength = static_cast<std::int32_t>(
        std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max()));
    std::uint8_t bytes[kFrameBytes] = {};
    std::size_t have = 0;
    auto readFrame = [&] {
        have = static_cast<std::size_t>(std::min<std::uint64_t>(kFrameBytes, size - frame));
        if (!readAt(src, frame, bytes, have)) return false;
        DecodeHeader(bigEndian(bytes, 4), rec);
        return true;
    };
    if (!readFrame()) return readFailure(src);
    // The kind test confirms a frame by the catalogue's length rule, twice the
    // real length for Layer III at the lower sampling rates, so it can pass
    // over the first frames of such a stream and the encoder's VBR header in
    // them, and, when the frames of a VBR stream never fall where that rule
    // puts them, stop at a false sync anywhere in the audio, of any layer.
    // The frames behind a tag were already found by their real length. Only
    // a frame before the one found counts, so the search ends there; for the
    // other layers and versions both rules agree and it finds none.
    if (!behind && frame > 0)
        if (const auto first = FindConfirmedFrame(src, 0, frame + 4); first && *first < frame) {
            frame = *first;
            if (!readFrame()) return readFailure(src);
        }
    // A clear protection bit means a CRC word follows the header.
    if (rec.ErrorProtection == 0 && have >= 6)
        rec.CRC = static_cast<std::uint16_t>(bigEndian(bytes + 4, 2));
    if (const auto d = vbrDuration(std::span<const std::uint8_t>(bytes, have), rec))
        rec.Duration = *d;

    std::uint8_t tail[kID3v1Size];
    const bool hasID3v1 = size >= kID3v1Size && readAt(src, size - kID3v1Size, tail, kID3v1Size) &&
                          applyID3v1(std::span<const std::uint8_t, kID3v1Size>(tail), rec);
    std::optional<TTagTexts> id3v2Texts;
    if (!hasID3v1 && wantTag) {
        if (!tagRead && !readTag()) return readFailure(src);
        if (!tag.empty()) id3v2Texts = settings.ID3v2->ReadID3v2(tag);
    }

    rec.FileDate = facts.Modified ? localFileDate(*facts.Modified) : 0;
    const TScanLocation where = scanLocation(file, settings);
    out.Record = rec;
    storeTexts(out, id3v2Texts, hasID3v1, where, settings.Encoding, settings.TagEncoding);
    if (settings.AlsoUtf8 && settings.Encoding.id() != TEncodingId::Utf8) {
        TStoredEntry& utf8 = out.Utf8.emplace();
        utf8.Record = rec;
        storeTexts(utf8, id3v2Texts, hasID3v1, where, TTextEncoding(TEncodingId::Utf8),
                   settings.TagEncoding);
    }
    out.Outcome = TScanOutcome::Taken;
    return out;
}

void scanFiles(const std::vector<fs::path>& files, const TScanSettings& settings, unsigned jobs,
               const std::function<void(std::size_t, TScannedFile&)>& deliver,
               const std::function<void(const TScanProgress&)>& progress)
{
    const std::size_t total = files.size();
    TScanProgress state;
    state.Total = total;
    auto safeScan = [&settings](const fs::path& f) {
        try {
            return scanFile(f, settings);
        } catch (const std::exception& e) {
            return unreadable(e.what());
        }
    };

    if (HasPendingMessagesHook()) jobs = 1;
    jobs = static_cast<unsigned>(std::min<std::size_t>(std::max(jobs, 1u), total));
    if (jobs <= 1) {
        for (std::size_t i = 0; i < total; ++i) {
            TScannedFile r = safeScan(files[i]);
            ++state.Done;
            state.Bytes += r.Size;
            deliver(i, r);
            if (progress) progress(state);
        }
        return;
    }

    // Results wait in a ring until their turn, so a slow file holds back at
    // most a window of others and memory stays flat however many files there are.
    const std::size_t window = std::size_t{256} * jobs;
    std::vector<std::optional<TScannedFile>> ring(window);
    std::mutex mutex;
    std::condition_variable ready, space;
    std::size_t next = 0, delivered = 0;
    bool stop = false;

    auto worker = [&] {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                space.wait(lock,
                           [&] { return stop || next >= total || next < delivered + window; });
                if (stop || next >= total) return;
                i = next++;
            }
            TScannedFile r = safeScan(files[i]);
            {
                const std::lock_guard lock(mutex);
                ++state.Done;
                state.Bytes += r.Size;
                ring[i % window] = std::move(r);
            }
            ready.notify_one();
        }
    };

    std::vector<std::thread> threads;
    // Whatever leaves this function, the workers are stopped and joined first.
    struct TJoin {
        std::vector<std::thread>& threads;
        std::mutex& mutex;
        bool& stop;
        std::condition_variable& space;
        ~TJoin()
        {
            {
                const std::lock_guard lock(mutex);
                stop = true;
            }
            space.notify_all();
            for (auto& t : threads) t.join();
        }
    } join{threads, mutex, stop, space};
    for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker);

    std::vector<TScannedFile> batch;
    while (delivered < total) {
        batch.clear();
        std::size_t first;
        TScanProgress snapshot;
        {
            std::unique_lock lock(mutex);
            // Wakes now and then without a result, so that progress moves
            // while one long file holds up the order.
            ready.wait_for(lock, std::chrono::milliseconds(200),
                           [&] { return ring[delivered % window].has_value(); });
            first = delivered;
            while (delivered < total && ring[delivered % window]) {
                batch.push_back(std::move(*ring[delivered % window]));
                ring[delivered % window].reset();
                ++delivered;
            }
            snapshot = state;
        }
        space.notify_all();
        for (std::size_t k = 0; k < batch.size(); ++k) deliver(first + k, batch[k]);
        if (progress) progress(snapshot);
    }
}

} // namespace qnlv
