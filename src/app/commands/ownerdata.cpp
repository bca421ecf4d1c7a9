/*
 * Converts the owner's contact details between the owner dialog, the owner settings file and the
 * fixed-size byte fields of a catalogue's header block. askCatalogueOwner fills the dialog from
 * the settings file and shows it. It then takes every field as UTF-8 and writes the edited fields
 * back through writeSettingsAnswering. contactFits and storedContact then check and convert those
 * fields into one encoding, walking kContactFields. fromSetting and toSetting decide how a stored
 * setting reads in the user's encoding, and when its stored bytes are kept unchanged.
 */
#include "commands/ownerdata.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <optional>

#include <QCoreApplication>
#include <QLineEdit>

#include "commands/copycommand.h"
#include "dialogs/contactform.h"
#include "dialogs/ownerdatadialog.h"
#include "dialogs/prompter.h"
#include "platform/locations.h"
#include "util/inifile.h"
#include "util/textcodec.h"
#include "window/cataloguewindow.h"

namespace qnlv {

namespace {

// One header field: the TContactData member it fills, its size in bytes, and the caption that
// error messages name.
struct TContactField {
    std::string TContactData::*member;
    int capacity;
    const char* caption;
};

// The header block's fields and their capacities in bytes.
constexpr TContactField kContactFields[] = {
    {&TContactData::Title, 30, "Catalogue title"},
    {&TContactData::Name, 30, "Name"},
    {&TContactData::City, 30, "City"},
    {&TContactData::ZIP, 10, "ZIP"},
    {&TContactData::Country, 20, "Country"},
    {&TContactData::Address, 30, "Address"},
    {&TContactData::Phone, 15, "Phone"},
    {&TContactData::Fax, 15, "Fax"},
    {&TContactData::EMail, 30, "E-mail"},
    {&TContactData::WEB, 30, "WEB URL"},
};

} // namespace

QString fromSetting(const std::string& value, TTextEncoding userEncoding)
{
    // With a default-constructed encoding, or a value that is already valid UTF-8, settingToUtf8
    // decides; otherwise the bytes are read as the user's encoding.
    if (userEncoding == TTextEncoding() || isUtf8(value))
        return QString::fromStdString(settingToUtf8(value));
    return QString::fromStdString(toUtf8(userEncoding, value).text);
}

std::string toSetting(const QString& text, const std::string& stored, TTextEncoding userEncoding)
{
    if (userEncoding == TTextEncoding()) return settingFromUtf8(text.toStdString(), stored);
    // A field the user left unchanged keeps its stored bytes exactly, even where converting the
    // text back would give other bytes; an edited field is stored as UTF-8.
    return fromSetting(stored, userEncoding) == text ? stored : text.toStdString();
}

std::optional<std::string> fieldBytes(const QString& text, int capacity, TTextEncoding encoding)
{
    TConverted converted = fromUtf8(encoding, text.toStdString());
    // A character the encoding cannot hold refuses the whole field rather than being dropped.
    if (converted.lost > 0) return std::nullopt;
    // Only then are the bytes cut to the capacity, at a length fitToCapacity chooses; a negative
    // capacity counts as 0.
    converted.text.resize(
        fitToCapacity(encoding, converted.text, static_cast<std::size_t>(std::max(capacity, 0))));
    return std::move(converted.text);
}

bool contactFits(const TContactData& typed, TTextEncoding encoding)
{
    // Checks only that each field converts, not its length: a long field still fits, because
    // storedContact cuts it later.
    for (const TContactField& f : kContactFields)
        if (fromUtf8(encoding, typed.*f.member).lost > 0) return false;
    return true;
}

std::optional<TContactData> storedContact(Tcatfrm& window, const TContactData& typed,
                                          TTextEncoding encoding)
{
    TContactData stored;
    // Stops at the first field that cannot be converted; the fields converted before it are
    // discarded with stored.
    for (const TContactField& f : kContactFields) {
        const QString text = QString::fromStdString(typed.*f.member);
        std::optional<std::string> bytes = fieldBytes(text, f.capacity, encoding);
        if (!bytes) {
            // Converted again only to count the lost characters for the message: a count of 1
            // reads "a character", 3 reads "3 characters".
            const TConverted probe = fromUtf8(encoding, typed.*f.member);
            window.prompter().message(
                &window,
                QStringLiteral("The field ") + QLatin1String(f.caption) +
                    QStringLiteral(" holds ") +
                    (probe.lost == 1 ? QStringLiteral("a character")
                                     : QStringLiteral("%1 characters").arg(probe.lost)) +
                    QStringLiteral(" that ") +
                    QString::fromUtf8(encoding.name().data(),
                                      static_cast<qsizetype>(encoding.name().size())) +
                    QStringLiteral(", the catalogue's encoding, cannot hold; nothing was "
                                   "saved.\r\nChange the field, or show the catalogue in "
                                   "another encoding (Text encoding in the list's menu)."),
                TMsgDlgType::mtError, mbOK);
            return std::nullopt;
        }
        stored.*f.member = std::move(*bytes);
    }
    return stored;
}

std::optional<TContactData> askCatalogueOwner(Tcatfrm& window, const QString& title)
{
    // These keys follow the order of edits below; the catalogue title has no setting and comes
    // from the caller instead.
    static constexpr TSettingField kFields[] = {
        {"Name", 30},  {"City", 30}, {"ZIP", 10},    {"Country", 20}, {"Address", 30},
        {"Phone", 15}, {"Fax", 15},  {"E-Mail", 30}, {"WEB", 30},
    };
    TBINIFile owner(pathFromText(
        platform::ownerSettingsFile(window.start().programFolder, window.start().configFolder)));
    const TTextEncoding userEncoding = window.encodings().userEncoding();
    TfrmOwnerData dialog(&window);
    QLineEdit* const edits[] = {dialog.ebName,    dialog.ebCity,    dialog.ebZIP,
                                dialog.ebCountry, dialog.ebAddress, dialog.ebPhone,
                                dialog.ebFax,     dialog.ebEmail,   dialog.ebWEB};
    // Keeps the raw bytes that were read, so toSetting can tell which fields were left unchanged.
    std::string stored[std::size(kFields)];
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        stored[i] = owner.ReadString("OwnerInfo", kFields[i].key, "");
        edits[i]->setText(fromSetting(stored[i], userEncoding));
    }
    dialog.ebCatalogueTitle->setText(title);
    window.prompter().run(dialog);

    const auto field = [](QLineEdit* edit) { return edit->text().toStdString(); };
    TContactData data;
    data.Title = field(dialog.ebCatalogueTitle);
    data.Name = field(dialog.ebName);
    data.City = field(dialog.ebCity);
    data.ZIP = field(dialog.ebZIP);
    data.Country = field(dialog.ebCountry);
    data.Address = field(dialog.ebAddress);
    data.Phone = field(dialog.ebPhone);
    data.Fax = field(dialog.ebFax);
    data.EMail = field(dialog.ebEmail);
    data.WEB = field(dialog.ebWEB);
    // The owner's name is the owner file's own business; it is never written.
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t i = 1; i < std::size(kFields); ++i)
        values.emplace_back(kFields[i].key, toSetting(edits[i]->text(), stored[i], userEncoding));
    // When the settings are refused, the whole ask returns nothing, so no catalogue is made.
    if (!writeSettingsAnswering(window, owner, "OwnerInfo", values)) return std::nullopt;
    return data;
}

bool writeSettingsAnswering(Tcatfrm& window, TBINIFile& file, std::string_view section,
                            const std::vector<std::pair<std::string, std::string>>& values)
{
    // Set on the worker thread and read only after job.get(), which orders the write before the
    // read.
    std::optional<EIniFileError> refused;
    {
        // The block ends the TLongWork before any error is reported.
        Tcatfrm::TLongWork work(window);
        // The writes run on another thread while this one processes events every 10 ms; the first
        // key that throws stops the keys after it.
        auto job = std::async(std::launch::async, [&] {
            try {
                for (const auto& [key, value] : values) file.WriteString(section, key, value);
            } catch (const EIniFileError& error) {
                refused = error;
            }
        });
        while (job.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            QCoreApplication::processEvents();
        // get rethrows any exception other than EIniFileError here, on the window's thread.
        job.get();
    }
    if (refused) window.ApplicationHandleException(*refused);
    return !refused;
}

} // namespace qnlv
