#include "base/Secrets.h"

#include "dataset/DatabaseError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace arenda {

namespace {

QString systemReason(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("файл не найден");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на чтение");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

[[noreturn]] void refuse(const QString& path, const QString& reason)
{
    throw DatabaseError(QStringLiteral("Не удалось прочитать файл пароля «%1»: %2")
                            .arg(QDir::toNativeSeparators(path), reason));
}

[[noreturn]] void refuseTooLarge(const QString& path)
{
    throw DatabaseError(
        QStringLiteral("Файл пароля «%1» больше %2 байт: в нём должна быть одна строка с паролем.")
            .arg(QDir::toNativeSeparators(path))
            .arg(MaxPasswordFileSize));
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Overwrites the bytes before they are freed.
class WipedBytes
{
public:
    explicit WipedBytes(qsizetype size) : m_bytes(size, '\0') {}
    ~WipedBytes() { m_bytes.fill('\0'); }
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    QByteArray& bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

QHash<QByteArray, QString>& stash()
{
    static QHash<QByteArray, QString> values;
    return values;
}

} // namespace

QString readPasswordFile(const QString& path, const std::function<void()>& whileWaiting)
{
    const QByteArray name = QFile::encodeName(path);
    // Not blocking: a pipe without a writer is waited for below, where the wait can be given up.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        refuse(path, systemReason(errno));
    const FileDescriptor file(fd);
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        refuse(path, systemReason(errno));
    if (S_ISDIR(status.st_mode))
        refuse(path, systemReason(EISDIR));
    if (S_ISREG(status.st_mode) && status.st_size > MaxPasswordFileSize)
        refuseTooLarge(path);

    // One byte more than the limit tells a stream that goes on.
    WipedBytes buffer(MaxPasswordFileSize + 1);
    qsizetype size = 0;
    while (size < buffer.bytes().size()) {
        pollfd ready = {fd, POLLIN, 0};
        const int events = ::poll(&ready, 1, 100);
        if (events <= 0) {
            if (events < 0 && errno != EINTR)
                refuse(path, systemReason(errno));
            if (whileWaiting)
                whileWaiting();
            continue;
        }
        const ssize_t got = ::read(fd, buffer.bytes().data() + size, size_t(buffer.bytes().size() - size));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno != EINTR && errno != EAGAIN)
                refuse(path, systemReason(errno));
            if (whileWaiting)
                whileWaiting();
            continue;
        }
        size += got;
    }
    if (size > MaxPasswordFileSize)
        refuseTooLarge(path);

    const char* begin = buffer.bytes().constData();
    const char* end = begin + size;
    if (size >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
        begin += 3;
    const char* lineEnd = begin;
    while (lineEnd != end && *lineEnd != '\n' && *lineEnd != '\r')
        ++lineEnd;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString password = decoder.decode(QByteArrayView(begin, lineEnd - begin));
    if (decoder.hasError())
        throw DatabaseError(QStringLiteral("Файл пароля «%1» не в кодировке UTF-8: сохраните его в UTF-8.")
                                .arg(QDir::toNativeSeparators(path)));
    return password;
}

QString newPasswordProblem(const QString& password, const QString& repeated)
{
    if (password.isEmpty())
        return QStringLiteral("Пароль не может быть пустым.");
    if (password != repeated)
        return QStringLiteral("Пароли не совпадают.");
    return QString();
}

QString takeEnvironmentVariable(const char* name, bool* wasSet)
{
    bool set = false;
    QString value;
    if (char* raw = std::getenv(name)) {
        set = true;
        value = QString::fromLocal8Bit(raw);
        // The start-up environment is kept in the process's memory (and in /proc/PID/environ);
        // removing the variable alone would leave the text there.
        std::memset(raw, 0, std::strlen(raw));
        qunsetenv(name);
    }
    const auto stashed = stash().constFind(QByteArray(name));
    if (stashed != stash().constEnd()) {
        if (!set)
            value = *stashed;
        set = true;
        stash().remove(QByteArray(name));
    }
    if (wasSet)
        *wasSet = set;
    return value;
}

void stashEnvironmentVariable(const char* name)
{
    bool set = false;
    const QString value = takeEnvironmentVariable(name, &set);
    if (set)
        stash().insert(QByteArray(name), value);
}

QString environmentSecret(const char* name, bool* wasSet)
{
    const auto stashed = stash().constFind(QByteArray(name));
    const bool inStash = stashed != stash().constEnd();
    if (wasSet)
        *wasSet = inStash || qEnvironmentVariableIsSet(name);
    return inStash ? *stashed : qEnvironmentVariable(name);
}

QProcessEnvironment childProcessEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {PasswordVariable, NewPasswordVariable})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

bool makeProcessNonDumpable()
{
    const rlimit noCore = {0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &noCore) == 0;
    const bool hidden = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && hidden;
}

} // namespace arenda
