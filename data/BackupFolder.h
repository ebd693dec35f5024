#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace arenda {

// The dated backups of one database in a folder: NAME-YYYY-MM-DD-HHMMSS.db, NAME the
// database's own (a file's name without its last suffix, a server database's name), the date
// and time when the backup was made (local time); a second backup within the same second gets
// "-2" and so on before ".db". Only files named so are counted and pruned; nothing else in the
// folder is touched.
class BackupFolder
{
public:
    BackupFolder(QString folder, QString name);

    // The folder of the backups of a database when the configuration names none (BackupDir):
    // "backups" beside a file; for a server, "arenda/backups" in the user's data folder
    // (XDG_DATA_HOME, by default ~/.local/share).
    static QString defaultFolder(const QString& database);
    // The backups of `database` where `configured` says (empty: defaultFolder).
    static BackupFolder of(const QString& database, const QString& configured = QString());
    // The name a database's backups carry.
    static QString nameOf(const QString& database);

    const QString& folder() const { return m_folder; }
    const QString& name() const { return m_name; }

    struct Backup
    {
        QString path;
        QDateTime made;
    };
    // The backups in the folder, the newest first.
    std::vector<Backup> backups() const;
    // When the newest backup was made; nothing when there is none.
    std::optional<QDateTime> lastMade() const;
    // Whether a backup was made on the day of `now` (or later).
    bool madeOnDayOf(const QDateTime& now) const;
    // The path of a new backup made at `moment`, where nothing stands yet.
    QString pathFor(const QDateTime& moment) const;
    // Removes all but the newest `keep` backups (at least one is kept); returns the paths removed.
    QStringList prune(int keep) const;

private:
    QString m_folder;
    QString m_name;
};

} // namespace arenda
