#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace arenda::docx {

// An Open Packaging Conventions package (a .docx or .dotx file) held in memory as its parts'
// bytes, in archive order. Part names are written without a leading slash ("word/document.xml")
// and compared without regard to ASCII case, as the conventions require.
class Package
{
public:
    Package() = default;

    // Reads every part of the zip archive at path. Throws DocxError when the file is missing, is
    // not a zip archive or cannot be read; the message says the file is no `kind` ("документом
    // Word", "книгой Excel").
    static Package read(const QString& path, const QString& kind = QStringLiteral("документом Word"));

    // The file the package was read from; empty for a package built in memory.
    const QString& path() const { return m_path; }

    bool contains(const QString& name) const;
    // The part's bytes; empty when there is no such part.
    QByteArray part(const QString& name) const;
    // Replaces the part's bytes, or adds the part at the end.
    void setPart(const QString& name, const QByteArray& data);
    QStringList partNames() const;

    // Gives every entry this modification time when written (for reproducible files); by default
    // entries carry the time of writing.
    void setTimestamp(const QDateTime& time) { m_timestamp = time; }

    // The zip archive's bytes.
    QByteArray toZip() const;
    // Writes the archive to a temporary file in the target's folder and renames it over path;
    // on failure nothing is written. Throws DocxError.
    void write(const QString& path) const;
    // Writes bytes (a package's) the same way.
    static void writeBytes(const QByteArray& bytes, const QString& path);

private:
    qsizetype indexOf(const QString& name) const;

    QString m_path;
    std::vector<std::pair<QString, QByteArray>> m_parts;
    QHash<QString, qsizetype> m_index; // lower-case name -> position in m_parts
    QDateTime m_timestamp;
};

} // namespace arenda::docx
