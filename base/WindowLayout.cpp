#include "base/WindowLayout.h"

#include "base/Settings.h"

#include <QSettings>

namespace arenda {

namespace {

QString columnKey(const QString& group, const QString& grid, const QString& field)
{
    return group + QLatin1Char('/') + grid + QLatin1Char('/') + field;
}

} // namespace

WindowLayout::WindowLayout(const QString& group)
    : m_config(std::make_unique<QSettings>(configurationFile(), QSettings::IniFormat)), m_group(group)
{}

WindowLayout::~WindowLayout() = default;

QByteArray WindowLayout::geometry() const
{
    return m_config->value(m_group + QStringLiteral("/geometry")).toByteArray();
}

void WindowLayout::setGeometry(const QByteArray& geometry)
{
    m_config->setValue(m_group + QStringLiteral("/geometry"), geometry);
}

std::optional<int> WindowLayout::columnWidth(const QString& grid, const QString& field) const
{
    bool ok = false;
    const int width = m_config->value(columnKey(m_group, grid, field)).toInt(&ok);
    if (!ok || width <= 0)
        return std::nullopt;
    return width;
}

void WindowLayout::setColumnWidth(const QString& grid, const QString& field, int width)
{
    m_config->setValue(columnKey(m_group, grid, field), width);
}

void WindowLayout::save()
{
    m_config->sync();
}

} // namespace arenda
