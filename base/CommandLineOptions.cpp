#include "base/CommandLineOptions.h"

#include <QCommandLineParser>

namespace arenda {

namespace {

QString bareName(const QString& option)
{
    qsizetype dashes = 0;
    while (dashes < option.size() && option.at(dashes) == QLatin1Char('-'))
        ++dashes;
    return option.mid(dashes);
}

// The option part of an argument ("--db=x" → "--db"); empty for what is not an option.
QString optionPart(const QString& argument)
{
    if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
        return QString();
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    return equals < 0 ? argument : argument.left(equals);
}

// The arguments before "--", which are the only ones that can be options.
QStringList optionArguments(const QStringList& arguments)
{
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    return end < 0 ? arguments : arguments.mid(0, end);
}

bool isPasswordOption(const QString& name)
{
    return name == QLatin1String("--password") || name == QLatin1String("--new-password") ||
           name == QLatin1String("-p");
}

} // namespace

CommandLineOptions::CommandLineOptions(const QStringList& arguments, const QStringList& valueOptions,
                                       const QStringList& flags)
{
    const QStringList options = optionArguments(arguments);
    for (const QString& argument : options) {
        if (isPasswordOption(optionPart(argument)))
            throw CommandLineError(
                QStringLiteral("Пароль не принимается в командной строке: задайте его в переменной "
                               "окружения ARENDA_DB_PASSWORD или в файле (--password-file)."));
    }

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const QString& option : valueOptions)
        parser.addOption(QCommandLineOption(bareName(option), QString(), QStringLiteral("value")));
    for (const QString& flag : flags)
        parser.addOption(QCommandLineOption(bareName(flag)));
    // The parser skips the first argument as the program's name.
    const bool parsed = parser.parse(QStringList{QString()} + arguments);

    // The parser's own messages are English; each fault is told in the program's words, in the
    // order of the arguments.
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString unknown = parser.unknownOptionNames().constFirst();
        QString spelled = QStringLiteral("--") + unknown;
        for (const QString& argument : options) {
            if (bareName(optionPart(argument)) == unknown) {
                spelled = optionPart(argument);
                break;
            }
        }
        throw CommandLineError(QStringLiteral("Неизвестный параметр: %1").arg(spelled));
    }
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QString name = optionPart(options.at(i));
        if (name.isEmpty())
            continue;
        const bool withValue = options.at(i).size() > name.size();
        if (flags.contains(name) && withValue)
            throw CommandLineError(QStringLiteral("Параметр %1 не принимает значения.").arg(name));
        if (valueOptions.contains(name) && !withValue && i + 1 >= arguments.size())
            throw CommandLineError(QStringLiteral("Не задано значение параметра %1.").arg(name));
    }
    if (!parsed)
        throw CommandLineError(parser.errorText());

    for (const QString& option : valueOptions) {
        const QStringList values = parser.values(bareName(option));
        if (values.isEmpty())
            continue;
        if (values.size() > 1)
            throw CommandLineError(QStringLiteral("Параметр %1 задан дважды.").arg(option));
        if (values.constFirst().isEmpty())
            throw CommandLineError(QStringLiteral("Не задано значение параметра %1.").arg(option));
        m_given << option;
        m_valueNames << option;
        m_values << values.constFirst();
    }
    for (const QString& flag : flags) {
        if (parser.isSet(bareName(flag)))
            m_given << flag;
    }
    m_positional = parser.positionalArguments();
}

bool CommandLineOptions::has(const QString& option) const
{
    return m_given.contains(option);
}

QString CommandLineOptions::value(const QString& option) const
{
    const qsizetype index = m_valueNames.indexOf(option);
    return index < 0 ? QString() : m_values.at(index);
}

} // namespace arenda
