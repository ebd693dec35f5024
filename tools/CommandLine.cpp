#include "CommandLine.h"

#include "ToolError.h"

namespace arenda {

namespace {

bool isPasswordOption(const QString& name)
{
    return name == QLatin1String("--password") || name == QLatin1String("--new-password") ||
           name == QLatin1String("-p");
}

} // namespace

CommandLine::CommandLine(const QStringList& arguments, const QStringList& valueOptions,
                         const QStringList& flags)
{
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (optionsEnded || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'))) {
            m_positional << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        if (isPasswordOption(name))
            throw ToolError(
                QStringLiteral("Пароль не принимается в командной строке: задайте его в переменной "
                               "окружения ARENDA_DB_PASSWORD или в файле (--password-file)."),
                ToolError::Usage);
        if (flags.contains(name)) {
            if (equals >= 0)
                throw ToolError(QStringLiteral("Параметр %1 не принимает значения.").arg(name),
                                ToolError::Usage);
            m_flags.insert(name);
            continue;
        }
        if (!valueOptions.contains(name))
            throw ToolError(QStringLiteral("Неизвестный параметр: %1").arg(name), ToolError::Usage);
        if (m_values.contains(name))
            throw ToolError(QStringLiteral("Параметр %1 задан дважды.").arg(name), ToolError::Usage);
        QString value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else {
            if (i + 1 >= arguments.size())
                throw ToolError(QStringLiteral("Не задано значение параметра %1.").arg(name),
                                ToolError::Usage);
            value = arguments.at(++i);
        }
        if (value.isEmpty())
            throw ToolError(QStringLiteral("Не задано значение параметра %1.").arg(name), ToolError::Usage);
        m_values.insert(name, value);
    }
}

QString CommandLine::path() const
{
    if (m_positional.isEmpty())
        throw ToolError(QStringLiteral("Не указан файл базы данных."), ToolError::Usage);
    if (m_positional.size() > 1)
        throw ToolError(QStringLiteral("Лишний аргумент: %1").arg(m_positional.at(1)), ToolError::Usage);
    return m_positional.first();
}

} // namespace arenda
