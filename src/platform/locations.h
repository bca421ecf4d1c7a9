#pragma once

#include <QString>

namespace qnlv::platform {

// Folders are returned with their final "/", as the settings keep them.

// The running program file and its folder; both empty when the system
// names the program in a way Qt cannot decode.
QString programFilePath();
QString programFolder();

// $XDG_CONFIG_HOME/quenlor/ (by default ~/.config/quenlor/): where an
// installed program keeps its settings, and every program in CD mode.
QString userConfigFolder();

// $XDG_DATA_HOME/quenlor/templates/ (by default ~/.local/share/quenlor/templates/):
// the user's own document templates. Not created; a folder that is not
// there holds none.
QString userTemplateFolder();

// A program unpacked into a folder of its own keeps its settings beside it;
// one installed into a shared bin folder, into one the user cannot write or
// at the root, or one whose folder is not known, keeps them in the user's
// configuration folder.
bool keepsSettingsBesideProgram(const QString& programFolder);

// The main settings file: "qnlv.ini" in the configuration folder in CD mode,
// never on the medium the program runs from; "lyrathen.ini" otherwise.
// The configuration folder is created when it is chosen, so that the first
// write finds it.
QString mainSettingsFile(bool cdromMode, const QString& programFolder, const QString& configFolder);
// The catalogue owner's data, "corvane.ini", by the same rule as normal mode.
QString ownerSettingsFile(const QString& programFolder, const QString& configFolder);

// The folder part of a path including its final separator; empty when the
// path has none.
QString folderOf(const QString& path);

} // namespace qnlv::platform
