#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "catalogue/datafile.h"

namespace qnlv {

class Tcatfrm;

// The identifier every datafile of this viewer carries: its length, then the name.
inline constexpr std::string_view kAppId = "\x07QNLV1.6";

// A field of the user's or the owner's settings and its capacity in a datafile.
struct TSettingField {
    const char* key;
    int capacity;
};

// The user's texts in settings files: UTF-8 from here, Windows-1252 from
// Windows; written back, an untouched value keeps its bytes.
QString fromSetting(const std::string& value);
std::string toSetting(const QString& text, const std::string& stored);
std::string toCp1252(const QString& text);

// Shows the owner's data from the owner file with the catalogue's title, and
// writes back what the user changed there. Returns the block's texts, cut to
// the fields' capacities; nothing when the owner file refused the writing,
// which has been said.
std::optional<TContactData> askCatalogueOwner(Tcatfrm& window, const QString& title);

} // namespace qnlv
