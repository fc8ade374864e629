#pragma once

#include "app/Views/Sheets/RenameSheet.h"
#include "core/Models/TintColor.h"

#include <QFrame>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QPushButton;

namespace mirovanti {

class BrowserProfiles;
class GlobalBrowser;

// One swatch per tint, the selected one checked.
class ProfileSwatches : public QWidget {
public:
    ProfileSwatches(TintColor selected, std::function<void(TintColor)> onPick, QWidget* parent = nullptr);
    QAbstractButton* swatch(TintColor tint) const;
    TintColor selected() const { return m_selected; }
    void select(TintColor tint);

private:
    std::function<void(TintColor)> m_onPick;
    TintColor m_selected;
};

// A profile's name and tint, asked for before it is made.
class NewProfileSheet : public QDialog {
public:
    NewProfileSheet(const QString& name, TintColor tint, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    ProfileSwatches* swatches() const { return m_swatches; }
    QPushButton* createButton() const { return m_create; }

private:
    QLineEdit* m_field;
    ProfileSwatches* m_swatches;
    QPushButton* m_create;
};

// The browsing profiles of the app-wide browser, from its profile chip:
// the menu over the chip, and the sheets and the confirmation it leads to.
class ProfileMenu : public QObject {
    Q_OBJECT
public:
    ProfileMenu(BrowserProfiles& profiles, GlobalBrowser& browser, QWidget* anchor);
    ~ProfileMenu() override;

    // Opens the menu under the anchor, or closes it.
    void toggle();
    // The tab count of a profile's row: "1 tab", "4 tabs".
    static QString tabCount(int count);

    QFrame* menu() const { return m_menu; }
    NewProfileSheet* newProfileSheet() const { return m_newSheet; }
    RenameSheet* renameSheet() const { return m_renameSheet; }
    QMessageBox* deleteConfirmation() const { return m_confirmation; }

private:
    void showMenu();
    void closeMenu();
    void showNewProfile();
    void showRename();
    void confirmDelete();

    BrowserProfiles& m_profiles;
    GlobalBrowser& m_browser;
    QWidget* m_anchor;
    QPointer<QFrame> m_menu;
    QPointer<NewProfileSheet> m_newSheet;
    QPointer<RenameSheet> m_renameSheet;
    QPointer<QMessageBox> m_confirmation;
    // Shared by the new-profile and rename sheets, kept between them.
    QString m_name;
    TintColor m_newTint = TintColor::green;
};

} // namespace mirovanti
