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
// The path a stored name stands for, its bytes read in the catalogue's encoding.
std::filesystem::path fromStoredPath(std::string_view stored, TTextEncoding encoding = {});

// The stored form of the folder of a file's full path, with its separator.
std::string storedFolderOf(const std::filesystem::path& file);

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
