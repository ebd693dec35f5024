#pragma once

#include "data/DatabaseCopy.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace arenda {

class SqlConnection;

// What a backup tells of its progress, and asks whether it may go on.
struct BackupProgress
{
    // The share of the work done, 0–100: told between the steps of the copy and often while the
    // copy is checked (where a window can keep itself painted).
    std::function<void(int percent)> report;
    // Asked now and then; true stops the work with an Interrupted error.
    std::function<bool()> stopRequested;
};

// A backup written and verified: its tables compared with those of the database it copies.
struct BackupResult
{
    QString path;
    std::vector<DatabaseCopy::TableResult> tables;
};

// Writes a backup of the open database `source` into a new encrypted file at `path`, never over
// anything that stands there, under a temporary name beside it that takes the name only once
// the copy is verified. A file is copied by its engine's online backup under its own key, which
// `password` must be; while others write, the copy is consistent as of its end. A server's
// tables are copied from one snapshot into a new file under `password`. Verified: the new file
// opened with the password, the engine's integrity check, and every table's row count and
// checksum compared with the source's (as copy verifies); a file that another program changed
// while its copy was checked is copied again, three times in all; not inside a write transaction
// of the source. Raises a DatabaseError saying why, leaving nothing at `path`.
BackupResult writeBackup(SqlConnection& source, const QString& path, const QString& password,
                         const BackupProgress& progress = {});

// Opens a backup (a database file) with its password and checks it by itself: the engine's
// integrity check and the version record. Raises a DatabaseError saying why it cannot serve.
std::unique_ptr<SqlConnection> openCheckedBackup(const QString& path, const QString& password,
                                                 const BackupProgress& progress = {});

} // namespace arenda
