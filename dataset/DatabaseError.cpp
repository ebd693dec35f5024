#include "dataset/DatabaseError.h"

namespace arenda {

// The base class takes its text at construction, so the message is composed first and passed to
// the one-argument constructor; the parts are filled in afterwards.
DatabaseError::DatabaseError(Reason reason, const QString& subject, const QString& engineText, int resultCode)
    : DatabaseError(compose(reason, subject, engineText))
{
    m_reason = reason;
    m_subject = subject;
    m_engineText = engineText;
    m_resultCode = resultCode;
}

// Puts the first character into the lowest six bits. "23505" gives 2 + (3 << 6) + (5 << 12) + (0
// << 18) + (5 << 24) = 83906754. Capital letters fit as well: 'P' - '0' is 32. A null state gives
// 0, and a short one leaves its remaining places 0.
int DatabaseError::packSqlState(const char* state)
{
    int packed = 0;
    for (int i = 0; i < 5 && state && state[i]; ++i)
        packed |= ((state[i] - '0') & 0x3f) << (6 * i);
    return packed;
}

// Reads the characters back from the lowest six bits up and always gives five of them: 0 becomes
// "00000", and 83906754 becomes "23505" again.
QString DatabaseError::sqlState(int packed)
{
    QString state;
    for (int i = 0; i < 5; ++i)
        state += QChar(char16_t(((packed >> (6 * i)) & 0x3f) + '0'));
    return state;
}

DatabaseError DatabaseError::withSubject(const QString& subject) const
{
    // For Other the message itself is the sentence, and describe() would return the bare subject
    // in its place, so the error is copied unchanged.
    if (m_reason == Reason::Other)
        return *this;
    return DatabaseError(m_reason, subject, m_engineText, m_resultCode);
}

QString DatabaseError::describe(Reason reason, const QString& subject)
{
    switch (reason) {
    case Reason::Other:
        return subject;
    case Reason::Engine:
        return QStringLiteral("Не удалось выполнить запрос к базе данных.");
    case Reason::NotADatabase:
        return QStringLiteral("Неверный пароль или файл не является базой данных «Аренда»: %1").arg(subject);
    case Reason::FileMissing:
        return QStringLiteral("Файл базы данных не найден: %1").arg(subject);
    case Reason::CannotOpen:
    case Reason::NoPermission:
        return QStringLiteral("Не удалось открыть файл базы данных: %1").arg(subject);
    case Reason::Busy:
        return QStringLiteral("База данных занята другой программой. Повторите попытку позже.");
    case Reason::DiskFull:
        return QStringLiteral("Недостаточно места на диске: изменения не записаны.");
    case Reason::ReadOnly:
        return QStringLiteral("База данных открыта только для чтения: изменения сохранить нельзя.");
    case Reason::ReferenceInUse:
        return QStringLiteral("Запись используется в других данных (договоры, позиции или инструменты) и не "
                              "может быть удалена.");
    case Reason::ReferenceMissing:
        return QStringLiteral("Запись ссылается на данные, которых нет в базе (клиент, договор, инструмент, "
                              "тип или производитель).");
    case Reason::Required:
        return subject.isEmpty() ? QStringLiteral("Не заполнено обязательное поле.")
                                 : QStringLiteral("Не заполнено поле «%1».").arg(subject);
    case Reason::Invalid:
        return QStringLiteral("Значение не прошло проверку базы данных.");
    case Reason::Duplicate:
        return QStringLiteral("Такая запись уже есть в базе данных.");
    case Reason::Refused:
        return QStringLiteral("База данных отклонила изменение.");
    case Reason::Io:
        return QStringLiteral("Ошибка чтения или записи файла базы данных.");
    case Reason::Corrupt:
        return QStringLiteral("Файл базы данных повреждён.");
    case Reason::Changed:
        return QStringLiteral("Запись изменена или удалена другим пользователем. Данные перечитаны.");
    case Reason::Interrupted:
        return QStringLiteral("Операция прервана.");
    case Reason::OutOfMemory:
        return QStringLiteral("Не хватает памяти.");
    case Reason::Unreachable:
        return QStringLiteral("Не удалось подключиться к серверу базы данных: %1.").arg(subject);
    case Reason::ConnectionLost:
        return QStringLiteral("Соединение с сервером базы данных потеряно. Изменения не сохранены; при "
                              "следующем действии программа подключится снова.");
    case Reason::ServerSilent:
        return QStringLiteral("Сервер базы данных не ответил за %1 с. Изменения не сохранены; при следующем "
                              "действии программа подключится снова.")
            .arg(subject);
    case Reason::LoginRefused:
        return QStringLiteral("Сервер базы данных не принял имя пользователя или пароль: %1").arg(subject);
    case Reason::NoSuchDatabase:
        return QStringLiteral("На сервере нет базы данных «%1».").arg(subject);
    }
    return subject;
}

QString DatabaseError::clause(Reason reason)
{
    switch (reason) {
    case Reason::Other:
    case Reason::Engine:
        return QString();
    case Reason::NotADatabase:
        return QStringLiteral("неверный пароль или файл не является базой данных «Аренда»");
    case Reason::FileMissing:
        return QStringLiteral("файл не найден");
    case Reason::CannotOpen:
        return QStringLiteral("файл не удаётся открыть: его нет, нет прав на него или на его папку");
    case Reason::NoPermission:
        return QStringLiteral("нет прав доступа к файлу базы данных");
    case Reason::Busy:
        return QStringLiteral("база данных занята другой программой");
    case Reason::DiskFull:
        return QStringLiteral("на диске не хватает места");
    case Reason::ReadOnly:
        return QStringLiteral("файл базы данных или его папка доступны только для чтения");
    case Reason::ReferenceInUse:
        return QStringLiteral("запись используется в других данных");
    case Reason::ReferenceMissing:
        return QStringLiteral("запись ссылается на данные, которых нет в базе");
    case Reason::Required:
        return QStringLiteral("не заполнено обязательное поле");
    case Reason::Invalid:
        return QStringLiteral("значение не прошло проверку базы данных");
    case Reason::Duplicate:
        return QStringLiteral("такая запись уже есть в базе данных");
    case Reason::Refused:
        return QStringLiteral("база данных отклонила изменение");
    case Reason::Io:
        return QStringLiteral("ошибка чтения или записи на диске");
    case Reason::Corrupt:
        return QStringLiteral("файл базы данных повреждён");
    case Reason::Changed:
        return QStringLiteral("запись изменена или удалена другим пользователем");
    case Reason::Interrupted:
        return QStringLiteral("прервано");
    case Reason::OutOfMemory:
        return QStringLiteral("не хватает памяти");
    case Reason::Unreachable:
        return QStringLiteral("сервер базы данных недоступен");
    case Reason::ConnectionLost:
        return QStringLiteral("соединение с сервером базы данных потеряно");
    case Reason::ServerSilent:
        return QStringLiteral("сервер базы данных не ответил вовремя");
    case Reason::LoginRefused:
        return QStringLiteral("сервер не принял имя пользователя или пароль");
    case Reason::NoSuchDatabase:
        return QStringLiteral("на сервере нет такой базы данных");
    }
    return QString();
}

QString DatabaseError::endingMessage() const
{
    switch (m_reason) {
    case Reason::ConnectionLost:
        return withEngineText(m_reason, QStringLiteral("Соединение с сервером базы данных потеряно."),
                              m_engineText);
    case Reason::ServerSilent:
        return withEngineText(
            m_reason, QStringLiteral("Сервер базы данных не ответил за %1 с.").arg(m_subject), m_engineText);
    default:
        return m_message;
    }
}

QString DatabaseError::compose(Reason reason, const QString& subject, const QString& engineText)
{
    return withEngineText(reason, describe(reason, subject), engineText);
}

QString DatabaseError::withEngineText(Reason reason, const QString& sentence, const QString& engineText)
{
    // The engine's words follow for support, except where the sentence says all there is.
    if (engineText.isEmpty() || reason == Reason::NotADatabase || reason == Reason::FileMissing ||
        reason == Reason::LoginRefused || reason == Reason::NoSuchDatabase || reason == Reason::Changed)
        return sentence;
    return sentence + QStringLiteral(" (") + engineText + QLatin1Char(')');
}

} // namespace arenda
