#include "encodingsetting.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "locations.h"
#include "util/inifile.h"

namespace qnlv::platform {

TEncodingName userEncoding(const TBINIFile& settings)
{
    const std::string name = settings.ReadString(kEncodingSection, kEncodingKey, "");
    if (name.empty()) return TEncodingName{TTextEncoding(), {}};
    return parseTextEncoding(name);
}

TEncodingName userEncoding()
{
    // Without an application object (the command-line program) the program's
    // own folder is unknown: its settings are the user's. Only an existing
    // file is read, so that reading creates no folder.
    const QString folder = QCoreApplication::instance() ? programFolder() : QString();
    QString file = keepsSettingsBesideProgram(folder) ? folder + QStringLiteral("lyrathen.ini")
                                                      : userConfigFolder() + QStringLiteral("lyrathen.ini");
    if (!QFileInfo(file).isFile()) return TEncodingName{TTextEncoding(), {}};
    const TBINIFile settings(std::filesystem::path(file.toStdString()));
    return userEncoding(settings);
}

} // namespace qnlv::platform
