#pragma once

// The small controls the pages of a project's settings are built from,
// beside the settings blocks (form, card) every settings pane shares.

#include "app/Widgets/ProjectSettingsPillButton.h"

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QLineEdit;

namespace mirovanti {

// A borderless symbol, turned clockwise by `rotation` degrees about its
// centre; its label is for the tooltip and assistive technology.
class ProjectSettingsIconButton : public QAbstractButton {
public:
    ProjectSettingsIconButton(const QString& symbol, const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }
    qreal rotation() const { return m_rotation; }
    void setRotation(qreal degrees);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_rotation = 0;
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
    void setTint(QColor tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_tint;
};

// A coloured dot that carries a status, and a line of secondary text.
class ProjectSettingsStatusText : public QWidget {
public:
    ProjectSettingsStatusText(const QString& text, QColor color, QWidget* parent = nullptr);
    QString text() const;
    QColor color() const { return m_color; }
    void setColor(QColor color);

private:
    QColor m_color;
    QWidget* m_dot;
    QLabel* m_text;
};

// One setting in a card: its title, an optional detail of at most two lines
// under it, the control at the trailing edge, and a hairline below unless
// it is the card's last row. `monoTitle` and `monoDetail` each set only
// their own text in the monospaced face, a size smaller.
class ProjectSettingsRow : public QWidget {
public:
    struct Options {
        bool monoTitle = false;
        bool monoDetail = false;
        bool last = false;
    };

    ProjectSettingsRow(const QString& title, const QString& detail, QWidget* control, Options options,
                       QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    // Null without a detail.
    QLabel* detailLabel() const { return m_detail; }
    // Null for the last row.
    QWidget* hairline() const { return m_hairline; }

private:
    QLabel* m_title;
    QLabel* m_detail = nullptr;
    QWidget* m_hairline = nullptr;
};

// A label showing data (a name, a status, a host, help from the catalog):
// always plain text, whatever characters it holds.
QLabel* projectSettingsPlainLabel(const QString& text, qreal size, QFont::Weight weight, bool secondary);

// A one-line text field with its placeholder, which is also its accessible name.
QLineEdit* projectSettingsField(const QString& placeholder);
// Takes every item out of the layout; their widgets go once the event loop
// runs (one of them may be the button whose click is being handled).
void clearProjectSettingsLayout(QLayout* layout);

// A row asking before something is removed: the question, "Keep" and "Remove".
QWidget* projectSettingsConfirmRow(const QString& message, std::function<void()> keep, std::function<void()> remove);

} // namespace mirovanti
