#pragma once

#include "app/Models/BrowserProfiles.h"

#include <QWidget>

class QLabel;

namespace mirovanti {

class SymbolView;

// A browsing profile as a compact capsule: its initial on a disc of its
// tint, its name and a chevron. The button around it acts.
class BrowserProfileChip : public QWidget {
    Q_OBJECT
public:
    explicit BrowserProfileChip(const BrowserProfile& profile, QWidget* parent = nullptr);

    void setProfile(const BrowserProfile& profile);
    const BrowserProfile& profile() const { return m_profile; }
    // The first character of the name after spaces and tabs, upper-cased.
    static QString initial(const QString& name);
    QLabel* nameLabel() const { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply();

    BrowserProfile m_profile;
    QWidget* m_badge;
    QLabel* m_initial;
    QLabel* m_name;
    SymbolView* m_chevron;
};

} // namespace mirovanti
