/*
 * Reads and writes a handful of values through one QSettings member. Setters store what they are
 * given unchecked; the getters do the checking, so a stale or hand-edited entry is caught on each
 * read. The two folder getters share one helper, and the naming scheme passes through a name table
 * in both directions.
 */
#include "ui/window/windowsettings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <array>
#include <utility>

namespace {

// These strings are the stored format: renaming one makes values already saved under it read as
// absent.
const QString SizeKey = QStringLiteral("window/size");
const QString MaximizedKey = QStringLiteral("window/maximized");
const QString OpenFolderKey = QStringLiteral("openDialog/folder");
const QString OutputFolderKey = QStringLiteral("split/outputFolder");
const QString NamingKey = QStringLiteral("split/naming");

// Kept by name, not by number: a scheme added or moved later reads the same.
const std::array<std::pair<NamingScheme, QLatin1String>, 3> SchemeNames = {{
    {NamingScheme::OriginalNamePartIndex, QLatin1String("originalNamePartIndex")},
    {NamingScheme::PartIndex, QLatin1String("partIndex")},
    {NamingScheme::Index, QLatin1String("index")},
}};

} // namespace

// The organisation named as the application: Qt would otherwise keep the file under an
// "Unknown Organization" folder.
WindowSettings::WindowSettings()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::applicationName(),
                 QCoreApplication::applicationName())
{
}

std::optional<QSize> WindowSettings::size(QSize least, QSize room) const
{
    // A missing entry converts to an invalid QSize, caught below along with zero sides.
    const QSize kept = m_settings.value(SizeKey).toSize();
    if (!kept.isValid() || kept.isEmpty())
        return std::nullopt;
    // A size kept on a larger screen is cut to this one, never below the least.
    return kept.boundedTo(room).expandedTo(least);
}

bool WindowSettings::isMaximized() const
{
    return m_settings.value(MaximizedKey).toBool();
}

void WindowSettings::setSize(QSize size, bool maximized)
{
    m_settings.setValue(SizeKey, size);
    m_settings.setValue(MaximizedKey, maximized);
}

// A relative path is refused because it would depend on the working directory. A rejected entry
// stays stored, so a folder that reappears is returned again.
QString WindowSettings::folder(const QString &key) const
{
    const QString kept = m_settings.value(key).toString();
    return !kept.isEmpty() && QFileInfo(kept).isAbsolute() && QFileInfo(kept).isDir() ? kept : QString();
}

QString WindowSettings::openFolder() const
{
    return folder(OpenFolderKey);
}

void WindowSettings::setOpenFolder(const QString &folder)
{
    m_settings.setValue(OpenFolderKey, folder);
}

QString WindowSettings::outputFolder() const
{
    return folder(OutputFolderKey);
}

void WindowSettings::setOutputFolder(const QString &folder)
{
    m_settings.setValue(OutputFolderKey, folder);
}

std::optional<NamingScheme> WindowSettings::namingScheme() const
{
    // A missing entry gives an empty string, which matches no name in the table.
    const QString kept = m_settings.value(NamingKey).toString();
    for (const auto &[scheme, name] : SchemeNames) {
        if (kept == name)
            return scheme;
    }
    return std::nullopt;
}

void WindowSettings::setNamingScheme(NamingScheme scheme)
{
    // A scheme without a row in the table writes nothing, leaving the earlier value in place.
    for (const auto &[known, name] : SchemeNames) {
        if (known == scheme)
            m_settings.setValue(NamingKey, QString(name));
    }
}
