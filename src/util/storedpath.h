#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "textencoding.h"

namespace qnlv {

// Catalogues store paths as Windows-1252 bytes, usually in Windows form. "/"
// cannot occur in a Windows file name, so both slashes count as separators.
inline bool isPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string toStoredPath(const std::filesystem::path& path);

// A name from the file system as a catalogue in one encoding stores it. The
// system's names are bytes, normally UTF-8: those convert, and a character
// the encoding has no place for makes the name unstorable (a "?" in its
// place would lead nowhere). Bytes that are no UTF-8 (a name written on a
// system that used a code page) are kept as they are where every one of
// them is a character of the catalogue's code page, which leads back to the
// same file; a UTF-8 catalogue cannot hold them.
struct TStoredPath {
    std::string Text;     // the bytes to store, when fits()
    std::size_t Lost = 0; // characters of a UTF-8 name the encoding cannot hold
    bool Foreign = false; // bytes that are no UTF-8 and no text of the encoding
    bool fits() const { return Lost == 0 && !Foreign; }
};
TStoredPath toStoredPath(const std::filesystem::path& path, TTextEncoding encoding);
// The same for a path already in the file system's bytes.
TStoredPath storedPathFromBytes(std::string_view bytes, TTextEncoding encoding);
// Why a name that does not fit cannot be stored, as a clause after the file's
// name: "its name holds 2 characters that Windows-1251 cannot hold".
std::string unstorableNameText(const TStoredPath& stored, TTextEncoding encoding);
// The path a stored name stands for, its bytes read in the catalogue's encoding.
std::filesystem::path fromStoredPath(std::string_view stored, TTextEncoding encoding = {});

// The stored form of the folder of a file's full path, with its separator.
// In encoding, empty when the folder's name does not fit it (nothing is then
// cut off a stored path).
std::string storedFolderOf(const std::filesystem::path& file, TTextEncoding encoding = {});

// A stored path as UTF-8 for the user to read, each control character in it
// (and each byte Windows-1252 leaves undefined, which maps to one) written as
// "\xNN": a NUL or a line break in a path is shown, never lets the text end
// or break where it stands.
// In encodings other than Windows-1252 bytes that are no character show as
// U+FFFD.
std::string storedPathText(std::string_view stored, TTextEncoding encoding = {});

// The rest of name after folder when name starts with it (letter case of A..Z
// and the kind of slash ignored), otherwise name unchanged.
std::string cutFolderPrefix(std::string_view name, std::string_view folder);

} // namespace qnlv
