// Templates that are hostile or broken: unpacking bombs, entry names that point outside the
// package, and XML that declares entities. Real zip packages written with libzip.

#include "report/docx/Document.h"
#include "report/docx/Package.h"
#include "tests/support/DocxFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include <cstring>

using arenda::docx::Document;
using arenda::docx::DocxError;
using arenda::docx::Package;

namespace {

// A zip source of `size` zero bytes made as they are read, so that a large part needs no memory.
struct Zeros
{
    zip_uint64_t size;
    zip_uint64_t done = 0;
};

zip_int64_t zerosCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* zeros = static_cast<Zeros*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        zeros->done = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min(length, zeros->size - zeros->done);
        std::memset(data, 0, n);
        zeros->done += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = zeros->size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        delete zeros;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// Writes a zip archive: the parts of a small valid template (written by the document engine
// itself), then `extra` entries with the names exactly as given, and `zeroParts` parts of
// `zeroSize` zero bytes each.
void writeArchive(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& extra,
                  int zeroParts = 0, zip_uint64_t zeroSize = 0)
{
    const QString base = path + QStringLiteral(".base");
    docxfixture::Options options;
    options.isTemplate = true;
    docxfixture::writePackage(base, "<w:p><w:r><w:t>Клиент: [ClntNm]</w:t></w:r></w:p>", options);
    const Package package = Package::read(base);
    QFile::remove(base);

    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(archive);
    std::vector<QByteArray> keep; // libzip reads the buffers when the archive is closed
    const auto add = [&](const QByteArray& name, const QByteArray& data) {
        keep.push_back(data);
        zip_source_t* source =
            zip_source_buffer(archive, keep.back().constData(), zip_uint64_t(data.size()), 0);
        QVERIFY(source);
        QVERIFY(zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) >= 0);
    };
    keep.reserve(size_t(package.partNames().size() + extra.size()));
    for (const QString& name : package.partNames())
        add(name.toUtf8(), package.part(name));
    for (const auto& [name, data] : extra)
        add(name, data);
    for (int i = 0; i < zeroParts; ++i) {
        zip_source_t* source = zip_source_function(archive, zerosCallback, new Zeros{zeroSize});
        QVERIFY(source);
        const QByteArray name = "word/media/filler" + QByteArray::number(i) + ".bin";
        QVERIFY(zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) >= 0);
    }
    QVERIFY2(zip_close(archive) == 0, zip_strerror(archive));
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void wholePackageSizeIsCapped_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("megabytes"); // each
        QTest::addColumn<bool>("refused");
        // Each part is far below any sensible limit of one part; together they are too much.
        QTest::newRow("five parts of 60 MB") << 5 << 60 << true;
        QTest::newRow("two parts of 1 MB") << 2 << 1 << false;
    }

    void wholePackageSizeIsCapped()
    {
        QFETCH(int, parts);
        QFETCH(int, megabytes);
        QFETCH(bool, refused);
        const QString input = m_dir->filePath(QStringLiteral("agr.dotx"));
        writeArchive(input, {}, parts, zip_uint64_t(megabytes) * 1024 * 1024);
        QVERIFY(QFileInfo(input).size() < 2 * 1024 * 1024);
        const QString output = m_dir->filePath(QStringLiteral("договор.docx"));
        try {
            const Document document = Document::fromTemplate(input);
            document.save(output);
            QVERIFY2(!refused, "a package over the cap was read");
        } catch (const DocxError& error) {
            QVERIFY2(refused, qPrintable(error.message()));
            QCOMPARE(
                error.message(),
                QStringLiteral("Файл %1 распаковывается больше чем в 256 МБ: он повреждён или не является "
                               "документом Word")
                    .arg(input));
            QVERIFY(!QFileInfo::exists(output));
        }
    }

    void entryNamesLeavingThePackageAreRefused_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("parent folder") << QByteArray("../evil.txt") << true;
        QTest::newRow("parent folder inside") << QByteArray("word/../../evil.txt") << true;
        QTest::newRow("absolute") << QByteArray("/tmp/evil.txt") << true;
        QTest::newRow("absolute main part") << QByteArray("/word/extra.xml") << true;
        QTest::newRow("backslashes") << QByteArray("word\\..\\..\\evil.txt") << true;
        QTest::newRow("dots inside a name") << QByteArray("word/media/image..png") << false;
    }

    void entryNamesLeavingThePackageAreRefused()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, refused);
        const QString folder = m_dir->filePath(QStringLiteral("a/b"));
        QVERIFY(QDir().mkpath(folder));
        const QString input = QDir(folder).filePath(QStringLiteral("agr.dotx"));
        writeArchive(input, {{name, "вредное содержимое"}});
        const QString output = QDir(folder).filePath(QStringLiteral("договор.docx"));
        try {
            const Document document = Document::fromTemplate(input);
            document.save(output);
            QVERIFY2(!refused, "a name leaving the package was accepted");
            // Copied as it is into the document.
            QCOMPARE(Package::read(output).part(QString::fromUtf8(name)), QByteArray("вредное содержимое"));
        } catch (const DocxError& error) {
            QVERIFY2(refused, qPrintable(error.message()));
            QCOMPARE(error.message(),
                     QStringLiteral("Файл %1 повреждён или небезопасен: недопустимое имя части «%2»")
                         .arg(input, QString::fromUtf8(name)));
            QVERIFY(!QFileInfo::exists(output));
        }
        // Nothing is ever written outside the document's folder.
        QCOMPARE(
            QDir(m_dir->filePath(QStringLiteral("a"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("b")});
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("a")});
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil.txt")));
    }

    void declaredEntitiesAreNotExpanded()
    {
        const QString secretFile = m_dir->filePath(QStringLiteral("secret.txt"));
        {
            QFile file(secretFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("ТАЙНОЕ-СОДЕРЖИМОЕ");
        }
        QByteArray laughs = "<!ENTITY lol0 \"lol\">";
        for (int i = 1; i <= 9; ++i)
            laughs += "<!ENTITY lol" + QByteArray::number(i) + " \"" +
                      QByteArray("&lol").append(QByteArray::number(i - 1)).append(';').repeated(10) + "\">";
        const QByteArray documentXml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>"
            "<!DOCTYPE w:document [<!ENTITY xxe SYSTEM \"file://" +
            QFile::encodeName(secretFile) + "\">" + laughs + "]><w:document" +
            QByteArray(docxfixture::DocumentNamespaces) +
            "><w:body><w:p><w:r><w:t>Клиент: [ClntNm] &xxe; &lol9;</w:t></w:r></w:p></w:body></w:document>";
        const QString input = m_dir->filePath(QStringLiteral("agr.dotx"));
        docxfixture::Options options;
        options.isTemplate = true;
        options.extraParts.insert(QStringLiteral("word/document.xml"), documentXml);
        docxfixture::writePackage(input, QByteArray(), options);

        Document document = Document::fromTemplate(input);
        QCOMPARE(document.replaceAll(QStringLiteral("[ClntNm]"), QStringLiteral("Иванов")), 1);
        const QString output = m_dir->filePath(QStringLiteral("договор.docx"));
        document.save(output);
        const QByteArray written = Package::read(output).part(QStringLiteral("word/document.xml"));
        QVERIFY(!written.contains("ТАЙНОЕ-СОДЕРЖИМОЕ"));
        QVERIFY(!written.contains("lollol"));
        QVERIFY2(written.size() < 4096, written.constData());
        const QString text = Document::open(output).bodyText();
        QVERIFY(text.startsWith(QStringLiteral("Клиент: Иванов")));
        QVERIFY(!text.contains(QStringLiteral("ТАЙНОЕ")));
        QVERIFY(!text.contains(QStringLiteral("lollol")));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
