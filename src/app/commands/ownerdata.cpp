#include "commands/ownerdata.h"

#include <iterator>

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

QString fromSetting(const std::string& value)
{
    return QString::fromStdString(settingToUtf8(value));
}

std::string toSetting(const QString& text, const std::string& stored)
{
    return settingFromUtf8(text.toStdString(), stored);
}

std::string toCp1252(const QString& text)
{
    return utf8ToCp1252(text.toStdString());
}

std::optional<TContactData> askCatalogueOwner(Tcatfrm& window, const QString& title)
{
    static constexpr TSettingField kFields[] = {
        {"Name", 30},  {"City", 30}, {"ZIP", 10},    {"Country", 20}, {"Address", 30},
        {"Phone", 15}, {"Fax", 15},  {"E-Mail", 30}, {"WEB", 30},
    };
    TBINIFile owner(pathFromText(
        platform::ownerSettingsFile(window.start().programFolder, window.start().configFolder)));
    TfrmOwnerData dialog(&window);
    QLineEdit* const edits[] = {dialog.ebName,    dialog.ebCity,    dialog.ebZIP,
                                dialog.ebCountry, dialog.ebAddress, dialog.ebPhone,
                                dialog.ebFax,     dialog.ebEmail,   dialog.ebWEB};
    std::string stored[std::size(kFields)];
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        stored[i] = owner.ReadString("OwnerInfo", kFields[i].key, "");
        edits[i]->setText(fromSetting(stored[i]));
    }
    dialog.ebCatalogueTitle->setText(title);
    window.prompter().run(dialog);

    const auto field = [&](QLineEdit* edit, int capacity) {
        return toCp1252(cutToCapacity(edit->text(), capacity));
    };
    TContactData data;
    data.Title = field(dialog.ebCatalogueTitle, 30);
    data.Name = field(dialog.ebName, 30);
    data.City = field(dialog.ebCity, 30);
    data.ZIP = field(dialog.ebZIP, 10);
    data.Country = field(dialog.ebCountry, 20);
    data.Address = field(dialog.ebAddress, 30);
    data.Phone = field(dialog.ebPhone, 15);
    data.Fax = field(dialog.ebFax, 15);
    data.EMail = field(dialog.ebEmail, 30);
    data.WEB = field(dialog.ebWEB, 30);
    // The owner's name is the owner file's own business; it is never written.
    try {
        for (std::size_t i = 1; i < std::size(kFields); ++i)
            owner.WriteString("OwnerInfo", kFields[i].key, toSetting(edits[i]->text(), stored[i]));
    } catch (const EIniFileError& error) {
        window.ApplicationHandleException(error);
        return std::nullopt;
    }
    return data;
}

} // namespace qnlv
