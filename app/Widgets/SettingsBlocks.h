#pragma once

// The blocks every settings pane is made of, so all panes share one look: a
// scrolling form of sections; a card, a rounded box with an optional title; a
// row, one labelled control inside a card; and a group, a card between a
// header and a footer whose switches and labelled values stand at the
// trailing edge. The blocks only lay out: values and actions belong to the
// controls a pane puts in them.

#include <QFrame>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace mirovanti {

class SwitchButton;

// A line of the primary colour at an opacity (a separator).
class SettingsLine : public QWidget {
public:
    SettingsLine(Qt::Orientation orientation, qreal opacity, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_opacity;
};

// Vertical scrolling, never sideways; sections stacked 20 apart.
class SettingsForm : public QScrollArea {
public:
    explicit SettingsForm(QWidget* parent = nullptr);
    void addSection(QWidget* section);

private:
    QVBoxLayout* m_sections;
};

// The rounded box of a card.
class SettingsCardBox : public QWidget {
public:
    explicit SettingsCardBox(QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};

class SettingsCard : public QWidget {
public:
    explicit SettingsCard(const QString& title = {}, QWidget* parent = nullptr);
    void addWidget(QWidget* content);
    SettingsCardBox* box() const { return m_box; }

private:
    SettingsCardBox* m_box;
};

// A title, an optional detail under it that wraps, and the control at the
// trailing edge; a separator below unless it is the card's last row.
class SettingsRow : public QWidget {
public:
    SettingsRow(const QString& title, const QString& detail, bool last, QWidget* control, QWidget* parent = nullptr);
};

class SettingsGroup : public QWidget {
public:
    // An empty header or footer is left out.
    explicit SettingsGroup(const QString& header = {}, const QString& footer = {}, QWidget* parent = nullptr);

    void addWidget(QWidget* content);
    // A switch with its label at the leading edge; answers the switch.
    SwitchButton* addToggle(const QString& label);
    // A label with its value at the trailing edge; answers the row.
    QWidget* addLabeled(const QString& label, QWidget* value);

    // The group's arrangements, for content that builds its own rows.
    static QWidget* toggleRow(const QString& label, SwitchButton* toggle);
    static QWidget* labeledRow(const QString& label, QWidget* value);

private:
    QVBoxLayout* m_content;
};

// Small text under controls, wrapping, in the secondary colour.
QLabel* settingsCaption(const QString& text, QWidget* parent = nullptr);
// A tooltip that shows the text as it is, even where it looks like markup.
QString plainTooltip(const QString& text);
// A label in the given design size and weight, optionally in the secondary colour, as plain text.
QLabel* settingsLabel(const QString& text, qreal size, QFont::Weight weight, bool secondary, QWidget* parent = nullptr);

} // namespace mirovanti
