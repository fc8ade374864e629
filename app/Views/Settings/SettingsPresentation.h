#pragma once

#include "app/Widgets/SettingsModal.h"
#include "app/Views/Settings/SettingsPane.h"

#include <QObject>
#include <QPointer>
#include <QKeySequence>
#include <QUuid>

class QAction;
class QWidget;

namespace mirovanti {


// The one way any part of the program opens the app settings, and what the
// settings overlay of the main window shows.
class SettingsPresentation : public QObject {
    Q_OBJECT
public:
    static SettingsPresentation& shared();

    // Opens the settings on the pane, or builds them anew on it when they are
    // open: an empty search, the pane selected, its state fresh. Brings the
    // main window to the front and closes an open project settings panel first.
    void show(SettingsPane pane);

    QWidget* window() const { return m_window; }
    void setWindow(QWidget* window) { m_window = window; }
    SettingsPane pane() const { return m_pane; }
    bool isPresented() const { return m_isPresented; }
    // False closes the settings.
    void setPresented(bool presented);
    // A new identity makes the panel drop its content and build it anew.
    QUuid presentationID() const { return m_presentationID; }

Q_SIGNALS:
    void changed();

private:
    SettingsPresentation() = default;

    QPointer<QWidget> m_window;
    SettingsPane m_pane = SettingsPane::appearance;
    bool m_isPresented = false;
    QUuid m_presentationID = QUuid::createUuid();
};

// Lays the settings panel over the main window while the presentation says so,
// and tells the presentation which window that is.
class SettingsOverlay : public QObject {
public:
    SettingsOverlay(SettingsPresentation& presenter, QWidget* mainWindow);

    // The surface shown now, if any.
    SettingsModalSurface* surface() const { return m_surface; }

private:
    void update();

    SettingsPresentation& m_presenter;
    QPointer<QWidget> m_host;
    QPointer<SettingsModalSurface> m_surface;
    // The view that had the keyboard before the settings opened.
    QPointer<QWidget> m_focusBefore;
    QUuid m_shownID;
};

// The "Settings…" command: Ctrl+comma opens the Appearance pane.
struct SettingsCommands {
    static QAction* settingsAction(QObject* parent);
    // The command's shortcut, Ctrl+comma (Command-comma on macOS).
    static QKeySequence shortcut();
};

} // namespace mirovanti
