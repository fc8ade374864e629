#pragma once

// Pictures of views for a person to look at: every widget test can save what
// it drew under <build>/pictures, light and dark.

#include "app/Style/AppPalette.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QWidget>

namespace mirovanti::test {

// Lays the widget out at its current size, renders it and saves
// <build>/pictures/<name>.png; answers the file's path, empty when saving failed.
inline QString saveWidgetPicture(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(MIROVANTI_BINARY_DIR "/pictures");
    QDir().mkpath(folder);
    widget.ensurePolished();
    if (QLayout* layout = widget.layout())
        layout->activate();
    QApplication::processEvents();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget.grab().save(path) ? path : QString();
}

// Saves <name>-light.png and <name>-dark.png, switching the application's scheme
// around each picture and restoring light afterwards.
inline void saveWidgetPictures(QWidget& widget, const QString& name)
{
    for (const auto& [scheme, suffix] : {std::pair {ColorScheme::light, "-light"}, {ColorScheme::dark, "-dark"}}) {
        applyColorScheme(scheme);
        // Palette changes arrive as posted events; views that take their
        // colours from them may follow on the turn after.
        QApplication::processEvents();
        saveWidgetPicture(widget, name + QLatin1String(suffix));
    }
    applyColorScheme(ColorScheme::light);
}

} // namespace mirovanti::test
