#pragma once

#include "app/Views/Settings/SettingsPane.h"

#include <QAbstractButton>
#include <QWidget>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace mirovanti {

// One pane in the sidebar: its symbol and title, the selected one filled with
// the accent. Checked means selected; pressing it never unchecks it.
class SettingsPaneRow : public QAbstractButton {
public:
    explicit SettingsPaneRow(SettingsPane pane, QWidget* parent = nullptr);

    SettingsPane pane() const { return m_pane; }
    void setShowsUpdateMark(bool shows);
    bool showsUpdateMark() const { return m_updateMark; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}
    bool event(QEvent* event) override;

private:
    SettingsPane m_pane;
    bool m_updateMark = false;
};

// The left column of the settings: brand and version, the search field, the
// panes in their groups and a footer. It holds no state of its own: the
// settings window hands it the search text, the panes and the selection, and
// hears what the person typed and pressed.
class SettingsSidebar : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSidebar(const QString& version, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    void setPanes(const std::vector<SettingsPane>& panes, SettingsPane selection, bool updateAvailable);

    QLineEdit* searchField() const { return m_search; }
    QAbstractButton* clearButton() const { return m_clear; }
    std::vector<SettingsPaneRow*> rows() const;
    // The group headings listed now, top to bottom.
    QStringList headings() const;

Q_SIGNALS:
    void queryEdited(const QString& query);
    void paneSelected(SettingsPane pane);

private:
    QLineEdit* m_search;
    QAbstractButton* m_clear;
    QWidget* m_list;
    QVBoxLayout* m_groups;
};

} // namespace mirovanti
