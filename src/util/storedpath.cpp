/*
 * Converts paths between the file system's form and the bytes catalogues store, and renders stored
 * bytes for reading. A default TTextEncoding() selects the Windows-1252 codecs; other encodings go
 * through fromUtf8 and toUtf8. toStoredPath reports names it cannot hold and does not replace
 * their characters. storedFolderOf yields a stored folder prefix that cutFolderPrefix removes from
 * stored names, matching either slash.
 */
#include "storedpath.h"

#include <type_traits>

#include "stringb.h"
#include "textcodec.h"

namespace qnlv {

std::string toStoredPath(const std::filesystem::path& path)
{
    const std::u8string u8 = path.u8string();
    // Characters Windows-1252 lacks become '?' here, and no count of them is asked for.
    return utf8ToCp1252(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
}

TStoredPath storedPathFromBytes(std::string_view bytes, TTextEncoding encoding)
{
    TStoredPath out;
    // A UTF-8 name converts, and any character the encoding lacks leaves Text empty with Lost
    // counting them.
    if (isUtf8(bytes)) {
        TConverted converted = fromUtf8(encoding, bytes);
        out.Lost = converted.lost;
        if (out.Lost == 0) out.Text = std::move(converted.text);
        return out;
    }
    // Non-UTF-8 bytes are kept only if the encoding reads every one of them; a UTF-8 catalogue
    // never keeps them.
    if (encoding.id() == TEncodingId::Utf8 || toUtf8(encoding, bytes).lost > 0) {
        out.Foreign = true;
        return out;
    }
    out.Text = std::string(bytes);
    return out;
}

TStoredPath toStoredPath(const std::filesystem::path& path, TTextEncoding encoding)
{
    // With char paths the native bytes are checked as they are, so non-UTF-8 names reach the
    // foreign branch; u8string gives UTF-8.
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
        return storedPathFromBytes(path.native(), encoding);
    } else {
        const std::u8string u8 = path.u8string();
        return storedPathFromBytes(
            std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()), encoding);
    }
}

std::string unstorableNameText(const TStoredPath& stored, TTextEncoding encoding)
{
    const std::string name(encoding.name());
    // storedPathFromBytes never sets Foreign together with Lost, so the two wordings do not
    // overlap.
    if (stored.Foreign)
        return encoding.id() == TEncodingId::Utf8
                   ? "its name is not UTF-8, which a UTF-8 catalogue cannot hold"
                   : "its name is neither UTF-8 nor " + name + " text";
    return "its name holds " +
           (stored.Lost == 1 ? std::string("a character")
                             : std::to_string(stored.Lost) + " characters") +
           " that " + name + " cannot hold";
}

std::filesystem::path fromStoredPath(std::string_view stored, TTextEncoding encoding)
{
    // Bytes the encoding cannot read follow whatever toUtf8 gives, since its lost count is not
    // checked here.
    std::string utf8 =
        encoding == TTextEncoding() ? cp1252ToUtf8(stored) : toUtf8(encoding, stored).text;
    // Where paths are byte strings they take the text as it is, without the
    // copy a conversion would make; catalogues are read a million paths at a time.
    if constexpr (std::is_same_v<std::filesystem::path::value_type, char>)
        return std::filesystem::path(std::move(utf8));
    else
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string storedFolderOf(const std::filesystem::path& file, TTextEncoding encoding)
{
    std::error_code ec;
    // When no absolute path can be made, the path is used as given.
    auto full = std::filesystem::absolute(file, ec);
    if (ec) full = file;
    std::string stored;
    if (encoding == TTextEncoding()) {
        stored = toStoredPath(full);
    } else {
        TStoredPath converted = toStoredPath(full, encoding);
        // An unstorable folder gives empty, which cutFolderPrefix takes as nothing to cut.
        if (!converted.fits()) return {};
        stored = std::move(converted.Text);
    }
    // Cuts back to just after the last separator: "C:\a\b.txt" gives "C:\a\", and a path with no
    // separator gives empty.
    std::size_t cut = stored.size();
    while (cut > 0 && !isPathSeparator(stored[cut - 1])) --cut;
    stored.resize(cut);
    return stored;
}

std::string storedPathText(std::string_view stored, TTextEncoding encoding)
{
    if (encoding != TTextEncoding()) {
        // A control byte is never part of a wider character in any of the
        // encodings, so the text splits around it safely.
        std::string out;
        std::size_t plain = 0;
        auto flush = [&](std::size_t end) {
            out += toUtf8(encoding, stored.substr(plain, end - plain)).text;
        };
        // Example: the bytes 'a', 0x0A, 'b' give "a\x0Ab", with each plain run converted
        // separately.
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const auto b = static_cast<unsigned char>(stored[i]);
            if (b >= 0x20 && b != 0x7F) continue;
            flush(i);
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
            plain = i + 1;
        }
        // The run after the last control byte, which may be empty.
        flush(stored.size());
        return out;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(stored.size());
    std::size_t plain = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto b = static_cast<unsigned char>(stored[i]);
        // The five listed bytes are escaped like controls.
        if (b >= 0x20 && b != 0x7F && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            continue;
        appendCp1252AsUtf8(out, stored.substr(plain, i - plain));
        out += "\\x";
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
        plain = i + 1;
    }
    appendCp1252AsUtf8(out, stored.substr(plain));
    return out;
}

std::string cutFolderPrefix(std::string_view name, std::string_view folder)
{
    // An empty folder, as storedFolderOf gives for an unstorable one, leaves the name whole.
    if (folder.empty() || name.size() < folder.size()) return std::string(name);
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const char a = name[i];
        const char b = folder[i];
        // Either slash matches either slash, and other bytes compare with A..Z folded: "C:/DIR/"
        // cuts "c:\dir\x.txt" to "x.txt".
        if (isPathSeparator(a) && isPathSeparator(b)) continue;
        if (asciiUpper(a) != asciiUpper(b)) return std::string(name);
    }
    return std::string(name.substr(folder.size()));
}

} // namespace qnlv
