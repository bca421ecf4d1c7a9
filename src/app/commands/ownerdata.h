#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>

#include "catalogue/datafile.h"
#include "util/textencoding.h"

namespace qnlv {

class TBINIFile;

class Tcatfrm;

// The identifier every datafile of this viewer carries: its length, then the name.
inline constexpr std::string_view kAppId = "\x07QNLV1.6";

// A field of the user's or the owner's settings and its capacity in a datafile.
struct TSettingField {
    const char* key;
    int capacity;
};

// The user's texts in settings files: UTF-8 from here, from Windows in the
// user's encoding (Windows-1252 unless the Encoding setting says otherwise);
// written back, an untouched value keeps its bytes.
QString fromSetting(const std::string& value, TTextEncoding userEncoding = {});
std::string toSetting(const QString& text, const std::string& stored,
                      TTextEncoding userEncoding = {});

// A text the user typed as a datafile field of capacity bytes holds it in
// encoding: cut at a character boundary, never inside a character. Nothing
// when the encoding cannot hold one of its characters: a "?" in its place
// would be stored as if the user had typed it.
std::optional<std::string> fieldBytes(const QString& text, int capacity, TTextEncoding encoding);

// The contact texts the user typed (UTF-8) as the header block stores them in
// encoding. When a field cannot be held, the user is told which and nothing
// is answered.
std::optional<TContactData> storedContact(Tcatfrm& window, const TContactData& typed,
                                          TTextEncoding encoding);
// Whether every contact text can be held in encoding.
bool contactFits(const TContactData& typed, TTextEncoding encoding);

// Writes keys of one section on a thread of its own while the window turns
// its event loop, its commands off meanwhile: every key is a whole file made
// and flushed to the disk, which a handful of them would turn into a wait
// the user feels. Answers whether all were written; a refusal has been shown
// as the application's error handler shows it.
bool writeSettingsAnswering(Tcatfrm& window, TBINIFile& file, std::string_view section,
                            const std::vector<std::pair<std::string, std::string>>& values);

// Shows the owner's data from the owner file with the catalogue's title, and
// writes back what the user changed there. Returns the texts as typed, in
// UTF-8 (storedContact makes the block's of them); nothing when the owner
// file refused the writing, which has been said.
std::optional<TContactData> askCatalogueOwner(Tcatfrm& window, const QString& title);

} // namespace qnlv
