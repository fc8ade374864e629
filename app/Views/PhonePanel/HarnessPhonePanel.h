#pragma once

#include "app/Models/Project.h"
#include "app/Widgets/PanelBinding.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QMenu;

namespace mirovanti {

class PhoneFrameView;
class PhoneScreen;
class PhoneStage;
class SideCardFrame;
class SymbolButton;

// The project's web app in a drawn phone beside the conversation, with the
// controls of its development server: the status dot, the device picker,
// reload, a menu for the status bar, the log, the address and the server,
// and the log strip. Opened, it starts an idle Expo server once, then every
// 2 seconds keeps the phone's page on the server's address and samples the
// page's colours; folded it does nothing.
class HarnessPhonePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int passInterval = 2000;
    static constexpr int logLines = 120;
    static constexpr const char* help = "The app in a phone — the Expo web build, at device size";

    // `openBrowser` opens the project's browser column with a new selected tab at an address.
    HarnessPhonePanel(const Project& project, PanelBinding isExpanded, PanelBinding isWide, PhoneStage& stage,
                      std::function<QWidget*()> makeCard, std::function<void(const QString&)> openBrowser,
                      QWidget* parent = nullptr);

    // The dot's colour and tooltip for the server's state.
    static QColor statusColour(const PhoneStage& stage, const QPalette& palette);
    static QString statusHelp(const PhoneStage& stage);

    // One pass of the opened panel: follow the running server's address, sample the page.
    void pass();
    const QTimer& passTimer() const { return m_passes; }

    // The menus as they would open now.
    QMenu* makeDeviceMenu();
    QMenu* makeMoreMenu();

    // None while the panel shows its card.
    QWidget* card() const { return m_card; }
    QWidget* dot() const { return m_dot; }
    QAbstractButton* devicePicker() const { return m_devicePicker; }
    SymbolButton* reloadButton() const { return m_reload; }
    SymbolButton* moreButton() const { return m_more; }
    SymbolButton* wideButton() const { return m_wide; }
    SymbolButton* foldButton() const { return m_fold; }
    QWidget* well() const { return m_well; }
    PhoneFrameView* frame() const { return m_frame; }
    PhoneScreen* screen() const { return m_screen; }
    // None while the log is hidden.
    QListWidget* logStrip() const { return m_log; }
    QWidget* spinner() const { return m_spinner; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void refresh();
    void refreshLog();
    void placeFrame();
    void setShowsLog(bool shows);

    Project m_project;
    PanelBinding m_isExpanded;
    PanelBinding m_isWide;
    QPointer<PhoneStage> m_stage;
    std::function<QWidget*()> m_makeCard;
    std::function<void(const QString&)> m_openBrowser;
    bool m_showsLog = false;
    QString m_typedAddress;
    QTimer m_passes;
    int m_loggedCount = -1;

    QWidget* m_card = nullptr;
    SideCardFrame* m_side = nullptr;
    QAbstractButton* m_devicePicker = nullptr;
    QLabel* m_deviceName = nullptr;
    QWidget* m_dot = nullptr;
    QWidget* m_spinner = nullptr;
    SymbolButton* m_reload = nullptr;
    SymbolButton* m_more = nullptr;
    SymbolButton* m_wide = nullptr;
    SymbolButton* m_fold = nullptr;
    QWidget* m_well = nullptr;
    PhoneFrameView* m_frame = nullptr;
    PhoneScreen* m_screen = nullptr;
    QWidget* m_logDivider = nullptr;
    QListWidget* m_log = nullptr;
};

} // namespace mirovanti
