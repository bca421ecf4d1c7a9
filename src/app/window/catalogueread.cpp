/*
 * Reads a catalogue file on a worker thread into the reader's own list and passes the entries to
 * the owning object's thread in batches, all shared state guarded by one mutex. run installs a
 * progress callback that copies each new entry pointer, its check and the running sums into a
 * batch local to the thread. handOver merges that batch into the pending one, records the header
 * and the end result once each, and posts one queued arrived signal until take clears the flag.
 * take drains whatever is pending, and waitForFirstRows blocks until enough rows or the end has
 * come.
 */
#include "window/catalogueread.h"

#include <chrono>
#include <new>
#include <utility>

#include <QMetaObject>

#include "util/bytesource.h"

namespace qnlv {
namespace {

// Often enough that the rows seem to stream in, seldom enough that the
// window's thread spends its time on the user rather than on batches.
constexpr auto kHandOverEvery = std::chrono::milliseconds(30);
// Entries between two looks at the clock.
constexpr int kClockEvery = 512;

// Adds from's entries after into's and shifts from's remark positions by the count already in
// into: with 256 items in into, a remark at 3 in from becomes 259. An empty into is swapped
// instead, so the first merge copies nothing and from is left holding into's empty vectors.
void append(TCatalogueReader::TBatch& into, TCatalogueReader::TBatch& from)
{
    if (into.items.empty()) {
        std::swap(into, from);
        return;
    }
    const std::size_t offset = into.items.size();
    into.items.insert(into.items.end(), from.items.begin(), from.items.end());
    into.checked.insert(into.checked.end(), from.checked.begin(), from.checked.end());
    for (const std::size_t r : from.remark) into.remark.push_back(offset + r);
    into.length += from.length;
    into.duration += from.duration;
    into.checkedLength += from.checkedLength;
    into.checkedDuration += from.checkedDuration;
}

} // namespace

TCatalogueReader::TCatalogueReader(QObject* parent) : QObject(parent) {}

TCatalogueReader::~TCatalogueReader()
{
    stop();
}

void TCatalogueReader::stop()
{
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    m_thread.join();
}

void TCatalogueReader::start(const std::filesystem::path& path, std::string storedName,
                             const TMPEGAudioList& like, TPace pace)
{
    // A thread still running writes m_list and the shared fields, so it is joined before they are
    // reset.
    stop();
    m_list.Clear();
    m_list.DefaultArtist = like.DefaultArtist;
    m_list.DefaultTitle = like.DefaultTitle;
    m_pending = {};
    m_head.reset();
    m_end.reset();
    m_headTaken = false;
    m_wakePosted = false;
    // The lambda owns its copies of path, storedName and pace; the jthread passes its own stop
    // token as the first argument.
    m_thread = std::jthread([this, path, storedName = std::move(storedName),
                             pace = std::move(pace)](std::stop_token stop) mutable {
        run(stop, std::move(path), std::move(storedName), std::move(pace));
    });
}

void TCatalogueReader::run(std::stop_token stop, std::filesystem::path path, std::string storedName,
                           TPace pace)
{
    TBatch local;
    TDatafileHeader header;
    int total = 0;
    bool headHanded = false;
    auto lastHandOver = std::chrono::steady_clock::now();
    TEnd end;
    // Runs on the reading thread once per entry and takes the list's last item as the entry just
    // read. Capacity is reserved again whenever a swap in append has left local with empty
    // vectors.
    m_list.OnLoadProgress = [&](const TMPEGAudio& item, const std::string&, int count, int all) {
        total = all;
        if (local.items.capacity() == 0) {
            local.items.reserve(4096);
            local.checked.reserve(4096);
        }
        const std::uint16_t mark = item.Record.Selection;
        local.items.push_back(m_list.items().back());
        local.checked.push_back(mark != 0 ? 1 : 0);
        if (mark > 1) local.remark.push_back(local.items.size() - 1);
        local.length += item.Record.FileLength;
        local.duration += item.Record.Duration;
        if (mark != 0) {
            local.checkedLength += item.Record.FileLength;
            local.checkedDuration += item.Record.Duration;
        }
        // The first handover goes as soon as kFirstRows entries are read and carries the header.
        // After that the clock is read only at counts 512, 1024 and so on, and a batch goes over
        // if 30 ms have passed since the last one.
        const bool firstScreen = !headHanded && static_cast<std::size_t>(count) >= kFirstRows;
        if (firstScreen || (count % kClockEvery == 0 &&
                            std::chrono::steady_clock::now() - lastHandOver >= kHandOverEvery)) {
            handOver(local, headHanded ? nullptr : &header, all, std::nullopt);
            headHanded = true;
            lastHandOver = std::chrono::steady_clock::now();
        }
        if (pace) pace(count, stop);
        return !stop.stop_requested();
    };
    try {
        TFileByteSource source(path);
        // A file that does not open ends with kResultFailed and nothing read; running out of
        // memory keeps the default result and sets outOfMemory instead.
        end.result = source.isOpen() ? m_list.ReadDamagedDatafile(source, storedName, header)
                                     : kResultFailed;
    } catch (const std::bad_alloc&) {
        end.outOfMemory = true;
    }
    // The callback captures this frame's locals, so it is removed before run returns.
    m_list.OnLoadProgress = nullptr;
    // This handover carries end every time, so waitForFirstRows wakes even for a file shorter than
    // kFirstRows. The header goes with it if no batch was handed earlier.
    handOver(local, headHanded ? nullptr : &header, total, end);
}

void TCatalogueReader::handOver(TBatch& local, const TDatafileHeader* header, int total,
                                const std::optional<TEnd>& end)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        if (header && !m_head) m_head = THead{*header, total};
        append(m_pending, local);
        if (end) m_end = *end;
        // Only the first handover after a take posts arrived; later ones find the flag set and
        // merge without another post.
        wake = !std::exchange(m_wakePosted, true);
    }
    // local is emptied outside the lock; its capacity is kept unless append swapped its vectors
    // away.
    local.items.clear();
    local.checked.clear();
    local.remark.clear();
    local.length = 0;
    local.duration = 0;
    local.checkedLength = 0;
    local.checkedDuration = 0;
    m_handed.notify_all();
    // This object joins the thread before it goes, and a call queued to it
    // is dropped with it.
    if (wake)
        QMetaObject::invokeMethod(
            this, [this] { emit arrived(); }, Qt::QueuedConnection);
}

void TCatalogueReader::waitForFirstRows()
{
    std::unique_lock lock(m_mutex);
    // Wakes on the first batch of kFirstRows entries or on the end, whichever the reader hands
    // over first.
    m_handed.wait(lock, [this] { return m_end || m_pending.items.size() >= kFirstRows; });
}

void TCatalogueReader::take(TBatch& batch, std::optional<THead>& head, std::optional<TEnd>& end)
{
    const std::lock_guard lock(m_mutex);
    append(batch, m_pending);
    m_pending = {};
    // The header is handed out once per reading, even though m_head stays set until the next
    // start.
    if (m_head && !m_headTaken) {
        head = m_head;
        m_headTaken = true;
    }
    if (m_end) end = std::exchange(m_end, std::nullopt);
    // Cleared under the lock, so the next handover posts a fresh arrived.
    m_wakePosted = false;
}

} // namespace qnlv
