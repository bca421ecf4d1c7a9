#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bytesink.h"

namespace qnlv {

// The one error the user is meant to see: a settings write that did not
// reach the disk. Its text is "Unable to write to " and the file's path.
class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings file read and written the way the classic profile functions do
// it: every read sees the file as it is on disk at that moment. Section and key names
// match without regard to the case of A..Z; names and values lose their
// surrounding blanks, and a value in matching quotes loses the quotes.
//
// People edit these files by hand (the media limits live there), so a write
// changes one line and keeps every other line, comment and line ending as it
// was; the new file replaces the old one in a single rename.
//
// The viewer reads a thousand keys in a row at start-up, so the parsed file is
// kept and used again while the file on disk is provably the one parsed (see
// inifile.cpp); reads may come from several threads.
class TBINIFile {
public:
    static constexpr std::size_t kMaxValueLength = 1023;

    explicit TBINIFile(std::filesystem::path fileName);
    ~TBINIFile();
    TBINIFile(const TBINIFile&) = delete;
    TBINIFile& operator=(const TBINIFile&) = delete;

    const std::filesystem::path& FileName() const { return m_fileName; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Throws EIniFileError when the file cannot be written. A value with a line
    // break cannot be stored in one line; it is refused the same way rather
    // than written as a second, forged line.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // "0x" followed by hexadecimal digits, or a decimal integer with optional sign.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

private:
    [[noreturn]] void throwWriteError() const;

    struct Parsed;

    std::filesystem::path m_fileName;
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<Parsed> m_parsed;
};

// The same reading and writing over a settings file's text in memory, for
// tests and fuzzers. IniValue finds what ReadString finds, nullopt where it
// would give the default. WriteIniValue writes what WriteString would make
// of the file into out; false where WriteString throws.
std::optional<std::string> IniValue(std::string_view content, std::string_view section,
                                    std::string_view key);
bool WriteIniValue(std::string_view content, std::string_view section, std::string_view key,
                   std::string_view value, TByteSink& out);

// Integer text as the settings hold it; nullopt-free form with a default.
std::int32_t iniTextToInt(std::string_view text, std::int32_t defaultValue);

} // namespace qnlv
