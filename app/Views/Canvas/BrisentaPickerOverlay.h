#pragma once

#include "app/Widgets/HoverButton.h"
#include "core/Brisenta/BrisentaPicker.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QNetworkAccessManager;
class QVariantAnimation;
class QScrollArea;

namespace mirovanti {

class CanvasButton;
class Spinner;

// One option of a pick: its picture (or the fallback symbol), its label and
// note. A click chooses it for the pick it was drawn for. Pictures come only
// from http and https addresses, at most 10 MiB within 15 s, without
// cookies; any other address shows the fallback and is never read.
class BrisentaPickCard : public HoverButton {
    Q_OBJECT
public:
    static constexpr qint64 maxImageBytes = 10 * 1024 * 1024;

    BrisentaPickCard(const BrisentaPickOption& option, QNetworkAccessManager& network, QWidget* parent = nullptr);

    const BrisentaPickOption& option() const { return m_option; }
    // The address a picture is fetched from; none for any other.
    static std::optional<QUrl> imageAddress(const std::optional<QString>& imageURL);
    bool showsFallback() const { return m_fallback; }
    bool isLoading() const { return m_loading; }
    bool hasImage() const { return !m_image.isNull(); }

Q_SIGNALS:
    void imageSettled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load(QNetworkAccessManager& network, const QUrl& address);
    void settle(const QImage& image);

    BrisentaPickOption m_option;
    QWidget* m_thumbnail = nullptr;
    QWidget* m_edge = nullptr;
    Spinner* m_spinner = nullptr;
    QImage m_image;
    bool m_loading = false;
    bool m_fallback = true;
};

// The agent's pending pick over the canvas screen: a dimmed backdrop with a
// panel of the question and one card per option. A card chooses; the close
// button, a click on the backdrop and Escape dismiss. With no pick pending
// it is hidden and takes no clicks. It covers its parent, and comes and goes
// with a short fade (none under reduced motion). Main thread.
class BrisentaPickerOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BrisentaPickerOverlay(BrisentaPicker& picker, QWidget* parent = nullptr);

    QWidget* panel() const { return m_panel; }
    QLabel* title() const { return m_title; }
    CanvasButton* closeButton() const { return m_close; }
    QList<BrisentaPickCard*> cards() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRequest();
    void layoutPanel();
    void dismiss();
    void applyColours();
    // Fades the layer (or, for a newer pick, its panel) in, or the layer out and away.
    void fade(bool in, QWidget* target = nullptr);

    BrisentaPicker& m_picker;
    QNetworkAccessManager* m_network = nullptr;
    std::optional<QUuid> m_shown;
    QWidget* m_panel = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    CanvasButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    bool m_pressedBackdrop = false;
    QVariantAnimation* m_fade = nullptr;
    QPointer<QWidget> m_faded;
    bool m_fading = false; // in, else out
};

} // namespace mirovanti
