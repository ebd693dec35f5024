#pragma once

#include <QString>

namespace arenda {

// Where the program finds its files, whether it runs from a build tree (or a copy of it) or is
// installed (/usr/bin/arenda with its data in /usr/share/arenda). `appDir` is the program's
// folder.

// Whether something stands at the path: a file, a folder, or a link (also one to nothing, which
// a new file renamed there would replace). A new file is never written where this holds.
bool pathTaken(const QString& path);

// The file name of the agreement template.
inline constexpr char TemplateFileName[] = "agr.dotx";
// The file name of the return receipt's template.
inline constexpr char ReceiptTemplateFileName[] = "ret.dotx";
// The file name of the database in its default folder.
inline constexpr char DatabaseFileName[] = "agrstore.db";

// The installed data folder that belongs to a program in `appDir`: the install layout's data
// folder relative to its program folder (/usr/bin → /usr/share/arenda), with a trailing separator.
QString installedDataDir(const QString& appDir);

// The agreement template: beside the program when it is there (a build tree), else in the
// installed data folder (also when it is not there: a missing template is reported there).
// The same for another template of the program (ReceiptTemplateFileName).
QString templatePath(const QString& appDir, const QString& fileName = QLatin1String(TemplateFileName));

// Whether the program's folder is its own to keep the database in: it can be written and the
// template lies beside the program (a build tree or a copied folder). An installed program's
// folder is not, even for a user who may write to it.
bool keepsDataBesideProgram(const QString& appDir);

// The database a program in `appDir` opens when neither the configuration file nor the command
// line names one: beside the program when the folder is its own, else in the user's data
// folder (XDG_DATA_HOME, by default ~/.local/share) under "arenda".
QString defaultDatabasePath(const QString& appDir);

} // namespace arenda
