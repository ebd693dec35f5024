#include "report/docx/Package.h"

#include "report/docx/DocxError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace arenda::docx {

namespace {

// A package whose parts unpack to more than this, together, is taken for a damaged or hostile
// archive: the whole package is held in memory and copied into every document made from it.
constexpr zip_uint64_t MaxUnpackedSize = zip_uint64_t(256) * 1024 * 1024;

struct ArchiveCloser
{
    // Discarding frees the handle without writing changes, which suits both a read-only archive
    // and one abandoned half built. After a successful zip_close the pointer has to be released,
    // or the handle would be freed twice.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

struct SourceFreer
{
    // Drops one reference; the source itself goes away only with its last reference.
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFreer>;

// zip_open reports a bare number, so a temporary error object is built to get its text. The text
// is copied into a QString before zip_error_fini, which may free it.
QString errorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString errorText(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

// Removes one leading slash at most: "/word/document.xml" becomes "word/document.xml".
QString normalName(const QString& name)
{
    return name.startsWith(u'/') ? name.mid(1) : name;
}

// An entry name that could point outside the package when unpacked: absolute, or with a ".."
// segment (also between backslashes).
bool escapesPackage(const QString& name)
{
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return true;
    // Only a whole ".." segment counts: "word\..\x" is refused, while "word/a..b" passes.
    const QStringList segments = QString(name).replace(u'\\', u'/').split(u'/');
    return segments.contains(QStringLiteral(".."));
}

QString tooLargeMessage(const QString& path, const QString& kind)
{
    return QStringLiteral("Файл %1 распаковывается больше чем в %2 МБ: он повреждён или не является %3")
        .arg(path)
        .arg(MaxUnpackedSize / (1024 * 1024))
        .arg(kind);
}

// The form of a name used for lookup in m_index; m_parts keeps the spelling given.
QString key(const QString& name)
{
    return normalName(name).toLower();
}

// Pictures are compressed already; deflating them again only costs time.
bool storedUncompressed(const QString& name)
{
    const QString lower = name.toLower();
    return lower.endsWith(u".png") || lower.endsWith(u".jpg") || lower.endsWith(u".jpeg") ||
           lower.endsWith(u".gif");
}

} // namespace

Package Package::read(const QString& path, const QString& kind)
{
    if (!QFileInfo(path).isFile())
        throw DocxError(QStringLiteral("Файл не найден: %1").arg(path));

    int code = 0;
    ArchivePtr archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            throw DocxError(QStringLiteral("Файл не является %1 (не zip-архив): %2").arg(kind, path));
        throw DocxError(QStringLiteral("Не удалось открыть файл %1: %2").arg(path, errorText(code)));
    }

    Package package;
    package.m_path = path;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // Names and declared sizes first: a package refused for them costs no unpacking.
    std::vector<QString> names(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
    zip_uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            throw DocxError(QStringLiteral("Не удалось прочитать файл %1: %2")
                                .arg(path, errorText(zip_get_error(archive.get()))));
        const QString rawName = QString::fromUtf8(stat.name);
        if (escapesPackage(rawName))
            throw DocxError(QStringLiteral("Файл %1 повреждён или небезопасен: недопустимое имя части «%2»")
                                .arg(path, rawName));
        if (stat.valid & ZIP_STAT_SIZE) {
            declared += std::min(stat.size, MaxUnpackedSize + 1);
            if (declared > MaxUnpackedSize)
                throw DocxError(tooLargeMessage(path, kind));
        }
        names[static_cast<size_t>(i)] = rawName;
    }

    zip_uint64_t unpacked = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const QString name = normalName(names[static_cast<size_t>(i)]);
        if (name.isEmpty() || name.endsWith(u'/'))
            continue; // a folder entry

        EntryPtr entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry)
            throw DocxError(QStringLiteral("Не удалось прочитать часть %1 файла %2: %3")
                                .arg(name, path, errorText(zip_get_error(archive.get()))));
        QByteArray data;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            data.reserve(static_cast<qsizetype>(stat.size));
        char buffer[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
            if (got < 0)
                throw DocxError(QStringLiteral("Не удалось прочитать часть %1 файла %2: %3")
                                    .arg(name, path, QString::fromUtf8(zip_file_strerror(entry.get()))));
            if (got == 0)
                break;
            // The sizes an archive declares may lie: what comes out is counted too.
            unpacked += static_cast<zip_uint64_t>(got);
            if (unpacked > MaxUnpackedSize)
                throw DocxError(tooLargeMessage(path, kind));
            data.append(buffer, static_cast<qsizetype>(got));
        }
        package.setPart(name, data);
    }
    return package;
}

qsizetype Package::indexOf(const QString& name) const
{
    // The default -1 tells a missing part from the one at position 0.
    return m_index.value(key(name), -1);
}

bool Package::contains(const QString& name) const
{
    return indexOf(name) >= 0;
}

QByteArray Package::part(const QString& name) const
{
    const qsizetype index = indexOf(name);
    // A missing part and a part with no bytes look the same here; contains() tells them apart.
    return index >= 0 ? m_parts[static_cast<size_t>(index)].second : QByteArray();
}

void Package::setPart(const QString& name, const QByteArray& data)
{
    // Replacing keeps the part's position and its first spelling. If an archive holds "word/a.xml"
    // and later "Word/A.xml", one part remains, named "word/a.xml", with the bytes of the second.
    const qsizetype index = indexOf(name);
    if (index >= 0) {
        m_parts[static_cast<size_t>(index)].second = data;
        return;
    }
    // The size before the append is the new part's position: with three parts present, the fourth
    // is indexed as 3. The order of these two statements therefore matters.
    m_index.insert(key(name), static_cast<qsizetype>(m_parts.size()));
    m_parts.emplace_back(normalName(name), data);
}

QStringList Package::partNames() const
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(m_parts.size()));
    for (const auto& part : m_parts)
        names.append(part.first);
    return names;
}

QByteArray Package::toZip() const
{
    zip_error_t error;
    zip_error_init(&error);
    // Builds the exception and finishes the error object, so it may be called once and only on the
    // way out. Callers pass the text already copied, because it may come from that same object.
    auto fail = [&](const QString& what) -> DocxError {
        const QString text = QStringLiteral("Не удалось собрать документ: %1").arg(what);
        zip_error_fini(&error);
        return DocxError(text);
    };

    // With no data given, this is an empty buffer that libzip writes the archive into.
    SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        throw fail(errorText(&error));
    zip_t* raw = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!raw)
        throw fail(errorText(&error));
    // The archive now owns one reference to the buffer; keep ours to read the result.
    zip_source_keep(buffer.get());
    // Declared after the buffer, so on a throw the archive is discarded before our own reference
    // to its buffer is dropped.
    ArchivePtr archive(raw);

    for (const auto& [name, data] : m_parts) {
        // The last argument 0 means libzip neither copies nor frees the bytes. They are read from
        // m_parts during zip_close, so the parts must stay unchanged until then.
        zip_source_t* source =
            zip_source_buffer(archive.get(), data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        if (!source)
            throw fail(errorText(zip_get_error(archive.get())));
        const zip_int64_t index = zip_file_add(archive.get(), name.toUtf8().constData(), source,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // The archive takes over the source only when the add succeeds; after a failure it still
        // belongs to this method and must be freed here.
        if (index < 0) {
            zip_source_free(source);
            throw fail(errorText(zip_get_error(archive.get())));
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        zip_set_file_compression(archive.get(), entry,
                                 storedUncompressed(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        if (m_timestamp.isValid())
            zip_file_set_mtime(archive.get(), entry, static_cast<time_t>(m_timestamp.toSecsSinceEpoch()), 0);
    }
    // Compression happens here; until now the entries were only registered. On failure the handle
    // stays open and its pointer discards it, which is why release() comes only after success.
    if (zip_close(archive.get()) != 0)
        throw fail(errorText(zip_get_error(archive.get())));
    (void)archive.release(); // zip_close freed it

    // Reads the finished archive back through the reference kept above.
    if (zip_source_open(buffer.get()) != 0)
        throw fail(errorText(zip_source_error(buffer.get())));
    QByteArray bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer.get(), &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        bytes.reserve(static_cast<qsizetype>(stat.size));
    char chunk[65536];
    for (;;) {
        const zip_int64_t got = zip_source_read(buffer.get(), chunk, sizeof chunk);
        if (got < 0) {
            zip_source_close(buffer.get());
            throw fail(errorText(zip_source_error(buffer.get())));
        }
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<qsizetype>(got));
    }
    zip_source_close(buffer.get());
    zip_error_fini(&error);
    return bytes;
}

void Package::write(const QString& path) const
{
    writeBytes(toZip(), path);
}

void Package::writeBytes(const QByteArray& bytes, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DocxError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw DocxError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}

} // namespace arenda::docx
