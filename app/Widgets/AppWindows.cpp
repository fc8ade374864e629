/*
 * Keeps the declared scenes in one list and the windows opened from them in another, matched by
 * identifier. A scene has to be declared before open can build its window, and its root view is
 * made only then. While that window exists, open brings it forward instead of building a second
 * one.
 */
#include "app/Widgets/AppWindows.h"

#include <QMainWindow>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

AppWindows& AppWindows::shared()
{
    static AppWindows windows;
    return windows;
}

void AppWindows::declare(Scene scene)
{
    // Declared again, a scene replaces the old one, and the old one's window
    // goes: it shows what its application made, which may be gone.
    std::erase_if(m_windows, [&](const auto& entry) {
        if (entry.first != scene.identifier)
            return false;
        // Deletes at once, taking the root view and the shortcuts along. The pointer is null if
        // the window was already destroyed, and deleting null does nothing.
        delete entry.second.data();
        return true;
    });
    const auto same = std::find_if(m_scenes.begin(), m_scenes.end(),
                                   [&](const Scene& declared) { return declared.identifier == scene.identifier; });
    // Replaced in place, so scenes() keeps the order of first declaration.
    if (same != m_scenes.end())
        *same = std::move(scene);
    else
        m_scenes.push_back(std::move(scene));
}

QWidget* AppWindows::window(const QString& identifier) const
{
    for (const auto& [id, window] : m_windows)
        if (id == identifier)
            return window;
    return nullptr;
}

QWidget* AppWindows::open(const QString& identifier)
{
    if (QWidget* existing = window(identifier)) {
        activate(*existing);
        return existing;
    }
    const auto scene = std::find_if(
        m_scenes.begin(), m_scenes.end(), [&](const Scene& candidate) { return candidate.identifier == identifier; });
    if (scene == m_scenes.end())
        return nullptr;
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(identifier);
    window->setWindowTitle(scene->title);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the root to the layout makes it a child of the window, so it is destroyed with the
    // window.
    layout->addWidget(scene->makeRoot());
    window->resize(scene->defaultSize);
    // Closed from the keyboard as any window of the desktop: Ctrl+W, and Escape as the panel it is.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}) {
        // Closing only hides the window, since WA_DeleteOnClose is not set here. The entry in
        // m_windows stays valid, and the next open shows the same widgets with their state.
        auto* shortcut = new QShortcut(keys, window);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
    m_windows.emplace_back(identifier, window);
    activate(*window);
    return window;
}

std::vector<QWidget*> AppWindows::visibleWindows() const
{
    std::vector<QWidget*> out;
    if (m_main && m_main->isVisible())
        out.push_back(m_main);
    for (const auto& [id, window] : m_windows)
        if (window && window->isVisible())
            out.push_back(window);
    return out;
}

void AppWindows::activate(QWidget& window)
{
    // show() alone would leave a minimized window minimized.
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

} // namespace mirovanti
