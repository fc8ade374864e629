#pragma once

#include <QObject>

namespace mirovanti {

// The live terminals of the program.
class TerminalRegistry : public QObject {
    Q_OBJECT
public:
    static TerminalRegistry& shared();

    // Every live terminal re-reads its font, theme, background and renderer.
    void applyAppearanceToAll();

Q_SIGNALS:
    void appearanceChanged();

private:
    TerminalRegistry() = default;
};

} // namespace mirovanti
