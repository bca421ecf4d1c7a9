#include "inifile.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#if __has_include(<sys/stat.h>) && __has_include(<unistd.h>)
#include <sys/stat.h>
#include <unistd.h>
#define QNLV_INI_STAT 1
#endif

#include "atomicfile.h"
#include "fileio.h"
#include "limiter.h"
#include "stringb.h"

namespace qnlv {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// One line of the file: its text and the line ending that followed it, kept
// apart so that a rewritten line keeps its ending.
struct Line {
    std::string_view text;
    std::string_view ending;
};

std::vector<Line> splitLines(std::string_view content)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t nl = content.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? content.size() : nl;
        std::size_t textEnd = end;
        if (textEnd > pos && content[textEnd - 1] == '\r') --textEnd;
        const std::size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
        lines.push_back(
            {content.substr(pos, textEnd - pos), content.substr(textEnd, next - textEnd)});
        pos = next;
    }
    return lines;
}

// The section name of a "[name]" line; nullopt for any other line.
std::optional<std::string_view> sectionName(std::string_view line)
{
    line = trimBlanks(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    const auto close = line.find(']');
    return trimBlanks(line.substr(0, close));
}

struct KeyLine {
    std::string_view name;
    std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view line)
{
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{trimBlanks(line.substr(0, eq)), trimBlanks(line.substr(eq + 1))};
}

// The whole file, or nothing when it does not exist or cannot be read: the
// profile functions treat both as an empty file.
std::optional<std::string> readFile(const std::filesystem::path& path)
{
    std::FILE* f = openInputFile(path);
    if (!f) return std::nullopt;
    std::string content;
    char buffer[8192];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return content;
}

struct Location {
    std::size_t sectionLine;     // the "[name]" line
    std::size_t lastContentLine; // the last line of the section that is not blank
    std::optional<std::size_t> keyLine;
};

// The first section of that name that holds the key, else the first section of
// that name; nullopt when there is none.
std::optional<Location> locate(const std::vector<Line>& lines, std::string_view section,
                               std::string_view key)
{
    std::optional<Location> first;
    std::optional<Location> current;
    auto finish = [&]() -> bool {
        if (!current) return false;
        if (current->keyLine) return true;
        if (!first) first = current;
        current.reset();
        return false;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i].text)) {
            if (finish()) return current;
            if (asciiEqualNoCase(*name, section)) current = Location{i, i, std::nullopt};
            continue;
        }
        if (!current || current->keyLine) continue;
        if (!trimBlanks(lines[i].text).empty()) current->lastContentLine = i;
        if (const auto k = keyLine(lines[i].text); k && asciiEqualNoCase(k->name, key))
            current->keyLine = i;
    }
    if (finish()) return current;
    return first;
}

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The line that starts at pos, cut as splitLines cuts it; next is where the
// following line starts.
std::string_view lineAt(std::string_view content, std::size_t pos, std::size_t& next)
{
    const std::size_t nl = content.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? content.size() : nl;
    next = nl == std::string_view::npos ? content.size() : nl + 1;
    if (end > pos && content[end - 1] == '\r') --end;
    return content.substr(pos, end - pos);
}

std::uint64_t foldedHash(std::string_view s)
{
    std::uint64_t h = 0xcbf29ce484222325u;
    for (const char c : s) {
        h ^= static_cast<unsigned char>(asciiUpper(c));
        h *= 0x100000001b3u;
    }
    return h;
}

// The keys of every section of one name, first occurrence first, as offsets of
// their lines in the parsed text: open addressing over 16-byte slots, so that
// a hostile file of millions of short keys costs little beside its own bytes.
class TKeyTable {
public:
    void build(std::string_view content, std::string_view section)
    {
        bool inSection = false;
        std::size_t next = 0;
        for (std::size_t pos = 0; pos < content.size(); pos = next) {
            const auto text = lineAt(content, pos, next);
            if (const auto name = sectionName(text)) {
                inSection = asciiEqualNoCase(*name, section);
                continue;
            }
            if (!inSection) continue;
            if (const auto k = keyLine(text)) insert(content, k->name, pos);
        }
    }

    // The line of the first key of that name, or npos.
    std::size_t find(std::string_view content, std::string_view key) const
    {
        if (m_slots.empty()) return kEmpty;
        const std::uint64_t h = foldedHash(key);
        for (std::size_t i = h & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& slot = m_slots[i];
            if (slot.line == kEmpty) return kEmpty;
            if (slot.hash == h && asciiEqualNoCase(nameAt(content, slot.line), key))
                return slot.line;
        }
    }

private:
    static constexpr std::size_t kEmpty = std::string_view::npos;
    struct Slot {
        std::uint64_t hash;
        std::size_t line;
    };

    static std::string_view nameAt(std::string_view content, std::size_t line)
    {
        std::size_t next;
        return keyLine(lineAt(content, line, next))->name;
    }

    void insert(std::string_view content, std::string_view name, std::size_t line)
    {
        if ((m_used + 1) * 2 > m_slots.size()) grow();
        const std::uint64_t h = foldedHash(name);
        std::size_t i = h & (m_slots.size() - 1);
        for (; m_slots[i].line != kEmpty; i = (i + 1) & (m_slots.size() - 1))
            if (m_slots[i].hash == h && asciiEqualNoCase(nameAt(content, m_slots[i].line), name))
                return;
        m_slots[i] = {h, line};
        ++m_used;
    }

    void grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(16, m_slots.size() * 2), Slot{0, kEmpty});
        old.swap(m_slots);
        for (const Slot& s : old) {
            if (s.line == kEmpty) continue;
            std::size_t i = s.hash & (m_slots.size() - 1);
            while (m_slots[i].line != kEmpty) i = (i + 1) & (m_slots.size() - 1);
            m_slots[i] = s;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

// What tells one state of the file from another without reading it: which
// file the name leads to, its size, and when its bytes and its inode last
// changed. Nobody can set the change time back, so a rewrite that restores
// the size and the modification time still shows.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

#ifdef QNLV_INI_STAT
FileStamp stampOf(const struct stat& st)
{
    auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

std::optional<FileStamp> stampOf(const std::filesystem::path& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return stampOf(st);
}
#endif

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// File times come from a clock that may lag the system's by a tick and, on
// some file systems, are rounded to two seconds: a change made just after we
// read can carry the same times as the state we read. Only a file whose times
// are older than this before our read is trusted by its stamp alone; a
// younger one is read again and compared byte for byte.
constexpr std::int64_t kSettledNs = 3'000'000'000;

// The whole file with the stamp it had when it was opened. The stamp is taken
// from the open file, so it belongs to the bytes read; none where the system
// cannot tell.
struct Snapshot {
    std::string content;
    std::optional<FileStamp> stamp;
};

std::optional<Snapshot> readSnapshot(const std::filesystem::path& path)
{
    std::FILE* f = openInputFile(path);
    if (!f) return std::nullopt;
    Snapshot snap;
#ifdef QNLV_INI_STAT
    struct stat st;
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
        snap.stamp = stampOf(st);
        snap.content.reserve(static_cast<std::size_t>(st.st_size));
    }
#endif
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) snap.content.append(buffer, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return snap;
}

// The value of the key line that starts at line: without the blanks around
// it, without matching quotes, and no longer than a value may be.
std::string valueAt(std::string_view content, std::size_t line)
{
    std::size_t next;
    std::string_view value = keyLine(lineAt(content, line, next))->value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, TBINIFile::kMaxValueLength));
}

// Whether key and value can be stored in section as one line of their own.
bool storable(std::string_view section, std::string_view key, std::string_view value)
{
    return !hasLineBreak(section) && !hasLineBreak(key) && !hasLineBreak(value) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           !key.empty() && key.front() != '[';
}

// content with key in section set to value: one line changed or added, every
// other line, comment and line ending kept as it was.
std::string withValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value)
{
    const auto lines = splitLines(content);
    const bool crlf = !lines.empty() && lines.front().ending == "\r\n";
    const std::string_view eol = crlf ? "\r\n" : "\n";
    const auto where = locate(lines, section, key);

    std::string out;
    out.reserve(content.size() + section.size() + key.size() + value.size() + 8);
    auto appendLine = [&](std::string_view text, std::string_view ending) {
        out.append(text);
        out.append(ending);
    };
    auto keyText = [&](std::string_view name) {
        return std::string(name) + "=" + std::string(value);
    };
    // What ends a last line that has no line feed, before a line is added
    // after it: a lone carriage return at the end of the file is no line end
    // to the reader, which would take the new line as part of it.
    auto closeLine = [&](const Line& l) {
        if (l.ending.empty())
            out.append(eol);
        else if (l.ending.back() != '\n')
            out.append(1, '\n');
    };

    if (!where) {
        for (const auto& l : lines) appendLine(l.text, l.ending);
        if (!lines.empty()) closeLine(lines.back());
        if (!lines.empty() && !trimBlanks(lines.back().text).empty()) out.append(eol);
        std::string header(1, '[');
        header.append(section).append(1, ']');
        appendLine(header, eol);
        appendLine(keyText(key), eol);
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& l = lines[i];
            if (where->keyLine && i == *where->keyLine) {
                // The name keeps the spelling the file gave it.
                appendLine(keyText(keyLine(l.text)->name), l.ending.empty() ? eol : l.ending);
                continue;
            }
            appendLine(l.text, l.ending);
            if (!where->keyLine && i == where->lastContentLine) {
                closeLine(l);
                appendLine(keyText(key), eol);
            }
        }
    }
    return out;
}

} // namespace

std::int32_t iniTextToInt(std::string_view text, std::int32_t defaultValue)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint64_t value = 0;
        for (const char c : text.substr(2)) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return defaultValue;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu) return defaultValue;
        }
        // Eight hexadecimal digits cover the 32 bits, sign included.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    return parseInt32(text).value_or(defaultValue);
}

struct TBINIFile::Parsed {
    std::string content;
    std::optional<FileStamp> stamp;
    bool settled = false;
    // Built the first time a section of that name is asked for.
    std::unordered_map<std::string, TKeyTable> sections;
};

TBINIFile::TBINIFile(std::filesystem::path fileName) : m_fileName(std::move(fileName)) {}

TBINIFile::~TBINIFile() = default;

std::string TBINIFile::ReadString(std::string_view section, std::string_view key,
                                  std::string_view defaultValue) const
{
    section = trimBlanks(section);
    key = trimBlanks(key);
    std::lock_guard lock(m_mutex);

    bool current = false;
#ifdef QNLV_INI_STAT
    if (m_parsed && m_parsed->settled && m_parsed->stamp)
        current = stampOf(m_fileName) == m_parsed->stamp;
#endif
    if (!current) {
        const std::int64_t readAt = nowNs();
        auto snap = readSnapshot(m_fileName);
        if (!snap) {
            m_parsed.reset();
            return std::string(defaultValue);
        }
        if (!m_parsed || m_parsed->content != snap->content) {
            m_parsed = std::make_unique<Parsed>();
            m_parsed->content = std::move(snap->content);
        }
        m_parsed->stamp = snap->stamp;
        m_parsed->settled = snap->stamp && snap->stamp->modifiedNs < readAt - kSettledNs &&
                            snap->stamp->changedNs < readAt - kSettledNs;
    }

    const std::string_view content = m_parsed->content;
    auto [table, added] = m_parsed->sections.try_emplace(asciiUpper(section));
    if (added) table->second.build(content, section);
    const std::size_t line = table->second.find(content, key);
    if (line == std::string_view::npos) return std::string(defaultValue);
    return valueAt(content, line);
}

std::optional<std::string> IniValue(std::string_view content, std::string_view section,
                                    std::string_view key)
{
    section = trimBlanks(section);
    key = trimBlanks(key);
    TKeyTable table;
    table.build(content, section);
    const std::size_t line = table.find(content, key);
    if (line == std::string_view::npos) return std::nullopt;
    return valueAt(content, line);
}

std::int32_t TBINIFile::ReadInteger(std::string_view section, std::string_view key,
                                    std::int32_t defaultValue) const
{
    return iniTextToInt(ReadString(section, key, ""), defaultValue);
}

void TBINIFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TBINIFile::throwWriteError() const
{
    throw EIniFileError("Unable to write to " + m_fileName.string());
}

void TBINIFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    section = trimBlanks(section);
    key = trimBlanks(key);
    if (!storable(section, key, value)) throwWriteError();

    std::string content;
    std::error_code ec;
    if (std::filesystem::exists(m_fileName, ec)) {
        auto read = readFile(m_fileName);
        if (!read) throwWriteError();
        content = std::move(*read);
    }

    // Someone who keeps the settings behind a symbolic link keeps the link:
    // the output file follows it, under the rules it keeps for links.
    TOutputFile file;
    if (!file.open(m_fileName, TOutputFile::Mode::Replace) ||
        !WriteIniValue(content, section, key, value, file) || !file.commit())
        throwWriteError();
    std::lock_guard lock(m_mutex);
    m_parsed.reset();
}

bool WriteIniValue(std::string_view content, std::string_view section, std::string_view key,
                   std::string_view value, TByteSink& out)
{
    section = trimBlanks(section);
    key = trimBlanks(key);
    if (!storable(section, key, value)) return false;
    const std::string text = withValue(content, section, key, value);
    return out.write(text.data(), text.size());
}

} // namespace qnlv
