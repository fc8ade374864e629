#pragma once

// The small controls the MCP pages of a project's settings are built from,
// beside the settings blocks (form, card, row) every settings pane shares.

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

class QLayout;
class QLineEdit;

namespace mirovanti {

// A capsule with a text and an optional symbol after it: tinted for the
// action that matters, plain otherwise.
class ProjectSettingsPillButton : public QAbstractButton {
public:
    ProjectSettingsPillButton(const QString& text, const QString& symbol = {}, std::optional<QColor> tint = {},
                              QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    std::optional<QColor> m_tint;
};

// A borderless symbol; its label is for the tooltip and assistive technology.
class ProjectSettingsIconButton : public QAbstractButton {
public:
    ProjectSettingsIconButton(const QString& symbol, const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

// A name with a symbol on a capsule of its tint; not clickable.
class ProjectSettingsChip : public QWidget {
public:
    ProjectSettingsChip(const QString& text, const QString& symbol, QColor tint, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QString m_symbol;
    QColor m_tint;
};

// A symbol on a rounded tile of its tint.
class ProjectSettingsTile : public QWidget {
public:
    ProjectSettingsTile(const QString& symbol, QColor tint, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_tint;
};

// A one-line text field with its placeholder, which is also its accessible name.
QLineEdit* projectSettingsField(const QString& placeholder);
// Takes every item out of the layout; their widgets go once the event loop
// runs (one of them may be the button whose click is being handled).
void clearProjectSettingsLayout(QLayout* layout);

// A row asking before something is removed: the question, "Keep" and "Remove".
QWidget* projectSettingsConfirmRow(const QString& message, std::function<void()> keep, std::function<void()> remove);

} // namespace mirovanti
