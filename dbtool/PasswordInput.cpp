#include "dbtool/PasswordInput.h"

#include "dataset/DatabaseError.h"
#include "dbtool/CommandLine.h"
#include "dbtool/Interruption.h"
#include "dbtool/ToolError.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace arenda {

namespace {

QString checked(const QString& password)
{
    if (password.isEmpty())
        throw ToolError(newPasswordProblem(password, password));
    return password;
}

// Closes the terminal and gives its settings back whatever happens.
class TerminalGuard
{
public:
    explicit TerminalGuard(int fd) : m_fd(fd) {}
    ~TerminalGuard()
    {
        if (m_saved)
            tcsetattr(m_fd, TCSAFLUSH, &m_settings);
        ::close(m_fd);
    }
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    void save(const termios& settings)
    {
        m_settings = settings;
        m_saved = true;
    }

private:
    int m_fd;
    termios m_settings = {};
    bool m_saved = false;
};

void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            Interruption::check();
            continue;
        }
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

PasswordInput::PasswordInput(PasswordPrompt prompt) : m_prompt(std::move(prompt)) {}

QString PasswordInput::ask(const QString& prompt) const
{
    return m_prompt ? m_prompt(prompt) : askTerminal(prompt);
}

QString PasswordInput::fromSources(const CommandLine& line, const QString& fileOption, const char* variable)
{
    if (line.has(fileOption))
        return readFile(line.value(fileOption));
    // main() has taken the variables out of the environment already.
    return environmentSecret(variable);
}

QString PasswordInput::existing(const CommandLine& line, const QString& prompt) const
{
    return existing(line, QStringLiteral("--password-file"), PasswordVariable, prompt);
}

QString PasswordInput::existing(const CommandLine& line, const QString& fileOption, const char* variable,
                                const QString& prompt) const
{
    const QString given = fromSources(line, fileOption, variable);
    if (line.has(fileOption) || !given.isEmpty())
        return checked(given);
    return checked(ask(prompt));
}

QString PasswordInput::chosen(const CommandLine& line, const QString& fileOption, const char* variable,
                              const QString& prompt) const
{
    const QString given = fromSources(line, fileOption, variable);
    if (line.has(fileOption) || !given.isEmpty())
        return checked(given);
    const QString first = checked(ask(prompt));
    const QString second = ask(QStringLiteral("Повторите пароль: "));
    const QString problem = newPasswordProblem(first, second);
    if (!problem.isEmpty())
        throw ToolError(problem);
    return first;
}

QString PasswordInput::readFile(const QString& fileName)
{
    try {
        return readPasswordFile(fileName, &Interruption::check);
    } catch (const DatabaseError& error) {
        throw ToolError(error.message());
    }
}

QString PasswordInput::askTerminal(const QString& prompt)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw ToolError(QStringLiteral("Нет терминала для ввода пароля: задайте его в переменной окружения "
                                       "ARENDA_DB_PASSWORD или в файле (--password-file)."));
    TerminalGuard guard(fd);
    termios settings = {};
    if (tcgetattr(fd, &settings) != 0)
        throw ToolError(QStringLiteral("Нет терминала для ввода пароля: задайте его в переменной окружения "
                                       "ARENDA_DB_PASSWORD или в файле (--password-file)."));
    guard.save(settings);
    termios quiet = settings;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= tcflag_t(ECHONL | ICANON);
    writeAll(fd, prompt.toUtf8());
    if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0)
        throw ToolError(QStringLiteral("Не удалось отключить отображение пароля на терминале."));

    QByteArray typed;
    for (;;) {
        // A signal ends the wait, also one that came just before it began.
        if (Interruption::requested()) {
            writeAll(fd, QByteArray("\n"));
            Interruption::check();
        }
        pollfd ready = {fd, POLLIN, 0};
        const int events = ::poll(&ready, 1, 100);
        if (events < 0 && errno != EINTR)
            break;
        if (events <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        typed.append(c);
    }
    if (typed.endsWith('\r'))
        typed.chop(1);
    const QString password = QString::fromUtf8(typed);
    typed.fill('\0');
    return password;
}

} // namespace arenda
