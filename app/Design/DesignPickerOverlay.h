#pragma once

#include "app/Design/DesignPicker.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QGraphicsOpacityEffect;
class QHostAddress;
class QLabel;
class QNetworkAccessManager;
class QPropertyAnimation;
class QScrollArea;

namespace mirovanti {

// Where a card's picture may come from: files only inside these folders
// (the presented design, whose shots lie in it), the web only over http and
// https, and for a design on a server never from loopback or private addresses.
struct DesignPickPictures {
    QStringList folders;
    bool publicWebOnly = false;
};

// One option of a pick question: its picture, label and note; a click chooses it.
class DesignPickCard : public QAbstractButton {
public:
    static constexpr int cardWidth = 220;
    static constexpr int thumbnailHeight = 148;
    // Bigger files or pictures show the fallback.
    static constexpr qint64 pictureByteLimit = 24LL * 1024 * 1024;
    static constexpr int picturePixelLimit = 8192;

    DesignPickCard(DesignPickOption option, DesignPickPictures pictures, QNetworkAccessManager& network,
                   QWidget* parent = nullptr);

    const DesignPickOption& option() const { return m_option; }
    bool isHovering() const { return m_hovering; }
    bool isLoading() const { return m_loading; }
    // The decoded picture; null while loading and for the fallback.
    const QImage& picture() const { return m_picture; }
    QSize sizeHint() const override;

    // Whether a file picture lies inside one of the folders, links resolved.
    static bool isInside(const QString& file, const QStringList& folders);
    // The folder holding it and the file, both with links resolved.
    static std::optional<std::pair<QString, QString>> holdingFolder(const QString& file, const QStringList& folders);
    // Loopback, private, link-local, shared and unspecified addresses.
    static bool isPrivateAddress(const QHostAddress& address);
    // Decodes within the limits, scaled to fill the thumbnail; null when it cannot.
    static QImage decode(const QByteArray& bytes, qreal devicePixelRatio);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void fetch(const QUrl& address);
    void decodeLater(QByteArray bytes);
    void settle(const QImage& picture);
    int textHeight() const;

    DesignPickOption m_option;
    DesignPickPictures m_pictures;
    QNetworkAccessManager& m_network;
    bool m_hovering = false;
    bool m_loading = false;
    QPointer<QWidget> m_spinner; // while a web picture loads
    QImage m_picture;
};

// A pending pick question over the studio: the dimmed backdrop and a panel
// with the title, the waiting line, a dismiss button and one card per
// option. A card answers with its option; the backdrop, the dismiss button
// and Escape cancel. Without a request it is hidden and takes nothing.
class DesignPickerOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidthLimit = 1040;

    // Covers its parent; `pictures` is asked each time a request shows.
    DesignPickerOverlay(DesignPicker& picker, std::function<DesignPickPictures()> pictures, QWidget* parent);

    QWidget* panel() const { return m_panel; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* waitingLabel() const { return m_waiting; }
    QAbstractButton* dismissButton() const { return m_dismiss; }
    QScrollArea* cardScroller() const { return m_scroller; }
    const std::vector<DesignPickCard*>& cards() const { return m_cards; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void placePanel();

    QPointer<DesignPicker> m_picker;
    std::function<DesignPickPictures()> m_pictures;
    std::optional<QUuid> m_shownID;
    QNetworkAccessManager* m_network;
    QWidget* m_panel;
    QLabel* m_title;
    QLabel* m_waiting;
    QAbstractButton* m_dismiss;
    QScrollArea* m_scroller;
    QWidget* m_row;
    std::vector<DesignPickCard*> m_cards;
    QGraphicsOpacityEffect* m_fade;
    QPropertyAnimation* m_fading;
};

} // namespace mirovanti
