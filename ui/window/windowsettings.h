#pragma once

#include "core/split/partnames.h"

#include <QSettings>
#include <QSize>
#include <QString>

#include <optional>

// What the window keeps between uses, in the user's configuration folder under the
// application's name ($XDG_CONFIG_HOME/Lintrel/Lintrel.conf): its size and whether it was
// maximised, the open dialog's folder, the output folder and the naming. Nothing else is
// written. A value that no longer applies, a folder since removed or a value of no meaning,
// reads as none: the window then starts as it would the first time.
class WindowSettings
{
public:
    WindowSettings();

    // Never smaller than `least`, nor larger than `room`; none when none was kept.
    std::optional<QSize> size(QSize least, QSize room) const;
    bool isMaximized() const;
    void setSize(QSize size, bool maximized);

    // Each an existing folder, else empty.
    QString openFolder() const;
    void setOpenFolder(const QString &folder);
    QString outputFolder() const;
    void setOutputFolder(const QString &folder);

    std::optional<NamingScheme> namingScheme() const;
    void setNamingScheme(NamingScheme scheme);

private:
    QString folder(const QString &key) const;

    QSettings m_settings;
};
