#pragma once

// The small views of a workspace's terminal area: an empty pane slot and the
// area of a project without sessions.

#include "app/Models/SessionSpec.h"
#include "core/Models/TintColor.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QAbstractButton;

namespace mirovanti {

class SymbolView;

// Offers a Claude Code or a shell session; a click beside the buttons calls onClick.
class EmptyPane : public QWidget {
    Q_OBJECT
public:
    EmptyPane(TintColor tint, std::function<void(const SessionSpec::Kind&)> onCreate, QWidget* parent = nullptr);

    std::function<void()> onClick;
    QAbstractButton* claudeButton() const { return m_claude; }
    QAbstractButton* shellButton() const { return m_shell; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshColours();

    SymbolView* m_symbol;
    QAbstractButton* m_claude;
    QAbstractButton* m_shell;
};

// "No sessions open", with a Claude Code session and a shell to start.
class NoSessionsView : public QWidget {
    Q_OBJECT
public:
    NoSessionsView(TintColor tint, std::function<void(const SessionSpec::Kind&)> onCreate, QWidget* parent = nullptr);

    QAbstractButton* claudeButton() const { return m_claude; }
    QAbstractButton* shellButton() const { return m_shell; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColours();

    SymbolView* m_symbol;
    QAbstractButton* m_claude;
    QAbstractButton* m_shell;
};

} // namespace mirovanti
