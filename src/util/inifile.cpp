#include "inifile.h"

#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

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
    std::FILE* f = openFile(path, "rb");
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

std::string TBINIFile::ReadString(std::string_view section, std::string_view key,
                                  std::string_view defaultValue) const
{
    const auto content = readFile(m_fileName);
    if (!content) return std::string(defaultValue);
    const auto lines = splitLines(*content);
    const auto where = locate(lines, trimBlanks(section), trimBlanks(key));
    if (!where || !where->keyLine) return std::string(defaultValue);
    std::string_view value = keyLine(lines[*where->keyLine].text)->value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, kMaxValueLength));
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
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        key.empty() || key.front() == '[')
        throwWriteError();

    // Someone who keeps the settings behind a symbolic link keeps the link.
    std::error_code ec;
    std::filesystem::path target = m_fileName;
    if (std::filesystem::is_symlink(target, ec)) {
        const auto resolved = std::filesystem::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }

    std::string content;
    const bool exists = std::filesystem::exists(target, ec);
    if (exists) {
        auto read = readFile(target);
        if (!read) throwWriteError();
        content = std::move(*read);
    }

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

    if (!where) {
        for (const auto& l : lines) appendLine(l.text, l.ending);
        if (!lines.empty() && lines.back().ending.empty()) out.append(eol);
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
                if (l.ending.empty()) out.append(eol);
                appendLine(keyText(key), eol);
            }
        }
    }

    TOutputFile file;
    if (!file.open(target, TOutputFile::Mode::Replace) || !file.write(out.data(), out.size()) ||
        !file.commit())
        throwWriteError();
}

} // namespace qnlv
