// packdocx SOURCE_DIR OUTPUT [OWN_PARTS_DIR]: packs the readable parts of a Word package (a
// folder holding [Content_Types].xml, _rels/.rels, word/...) into a zip package; the parts of
// OWN_PARTS_DIR, when given, stand in place of (or beside) the source's, so that a second
// document shares the first one's styles, fonts and settings. XML parts are checked for
// well-formedness and written without the indentation and comments of the sources. Entries get a
// fixed time, so the same sources give the same file.

#include "report/docx/DocxError.h"
#include "report/docx/Package.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>

namespace {

struct ByteArrayWriter : pugi::xml_writer
{
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

QByteArray compactXml(const QByteArray& source, const QString& name)
{
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(source.constData(), static_cast<size_t>(source.size()),
                             pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single);
    if (!result)
        throw arenda::docx::DocxError(QStringLiteral("%1: %2 (позиция %3)")
                                          .arg(name, QString::fromUtf8(result.description()))
                                          .arg(result.offset));
    if (document.first_child().type() != pugi::node_declaration) {
        pugi::xml_node declaration = document.prepend_child(pugi::node_declaration);
        declaration.append_attribute("version").set_value("1.0");
        declaration.append_attribute("encoding").set_value("UTF-8");
        declaration.append_attribute("standalone").set_value("yes");
    }
    ByteArrayWriter writer;
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.bytes;
}

void print(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        print(QStringLiteral("Вызов: packdocx ПАПКА_ЧАСТЕЙ ФАЙЛ [ПАПКА_СВОИХ_ЧАСТЕЙ]"));
        return 2;
    }
    const QDir sourceDir(QFile::decodeName(argv[1]));
    const QString output = QFile::decodeName(argv[2]);
    try {
        // Each part's name and the file it is read from.
        QMap<QString, QString> files;
        QStringList folders = {sourceDir.path()};
        if (argc == 4)
            folders << QFile::decodeName(argv[3]);
        for (const QString& folder : folders) {
            const QDir parts(folder);
            QDirIterator it(parts.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                files.insert(parts.relativeFilePath(path), path);
            }
        }
        QStringList names = files.keys();
        const QString contentTypes = QStringLiteral("[Content_Types].xml");
        if (!names.contains(contentTypes))
            throw arenda::docx::DocxError(
                QStringLiteral("В папке %1 нет %2").arg(sourceDir.path(), contentTypes));
        // The content types part comes first, as word processors write it.
        std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
            if ((a == contentTypes) != (b == contentTypes))
                return a == contentTypes;
            return a < b;
        });

        arenda::docx::Package package;
        package.setTimestamp(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        for (const QString& name : names) {
            QFile file(files.value(name));
            if (!file.open(QIODevice::ReadOnly))
                throw arenda::docx::DocxError(
                    QStringLiteral("Не удалось прочитать %1: %2").arg(file.fileName(), file.errorString()));
            QByteArray data = file.readAll();
            if (name.endsWith(u".xml") || name.endsWith(u".rels"))
                data = compactXml(data, name);
            package.setPart(name, data);
        }
        QDir().mkpath(QFileInfo(output).absolutePath());
        package.write(output);
    } catch (const arenda::docx::DocxError& error) {
        print(error.message());
        return 1;
    }
    return 0;
}
