#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace arenda {

// A window's sizes kept between runs in a group of its own in the program's configuration file
// (the main window's is [MainWindow]), beside DBPath and the other settings, which stay as they
// are: the window's geometry as the window saves it, and per grid the width of each column by
// the column's field.
class WindowLayout
{
public:
    explicit WindowLayout(const QString& group);
    ~WindowLayout();
    WindowLayout(const WindowLayout&) = delete;
    WindowLayout& operator=(const WindowLayout&) = delete;

    // Empty when none was kept.
    QByteArray geometry() const;
    void setGeometry(const QByteArray& geometry);
    // The width kept for the column of the grid that shows the field; nothing when none, or no
    // positive number, was kept.
    std::optional<int> columnWidth(const QString& grid, const QString& field) const;
    void setColumnWidth(const QString& grid, const QString& field, int width);
    // Writes what was set into the file.
    void save();

private:
    std::unique_ptr<QSettings> m_config;
    QString m_group;
};

} // namespace arenda
