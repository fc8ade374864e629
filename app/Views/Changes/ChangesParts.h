#pragma once

// Small pieces the Changes views are made of: one-line labels that elide with
// their whole text as tooltip, tinted capsules, the web link button, the
// empty state and the GitHub availability notice.

#include "app/Changes/ChangesModel.h"
#include "app/Views/Transcript/TranscriptParts.h"

#include <QLabel>
#include <QUrl>
#include <functional>

namespace mirovanti {

// Colours of the Changes views, from the palette of a widget.
QColor changesSecondary(const QWidget& widget, qreal opacity = 1);
QColor changesPrimary(const QWidget& widget, qreal opacity = 1);
QColor changesTint(const QWidget& widget, TintColor tint);

// Keeps a label's text in a colour worked out from the application's palette,
// also after the light or dark scheme changes.
void setChangesInk(QWidget* widget, std::function<QColor(const QPalette&)> ink);
QColor changesSecondaryInk(const QPalette& palette, qreal opacity = 1);

// One line of text that elides (at `mode`) when short of room, with the whole
// text as its tooltip then; its colour follows a role of the palette.
class ChangesLine : public QLabel {
public:
    ChangesLine(const QString& text, const QFont& font, Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    // A tooltip shown always, in place of the elided text's own.
    void setFixedToolTip(const QString& text);
    const QString& fullText() const { return m_text; }
    // A fixed colour, or the secondary colour at an opacity.
    void setColor(QColor color);
    void setSecondary(qreal opacity);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    QString m_text;
    QString m_fixedTip;
    Qt::TextElideMode m_mode;
};

// A text on a capsule of its colour (12 % unless told otherwise); the colour
// is worked out from the palette at each paint, so it follows the scheme.
class ChangesCapsule : public QWidget {
public:
    using Color = std::function<QColor(const QWidget&)>;
    ChangesCapsule(const QString& text, Color color, const QFont& font, qreal fillOpacity = 0.12, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {sizeHint().height() * 2, sizeHint().height()}; }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Color m_color;
    qreal m_fill;
};

// The "arrow.up.right" button that opens a web address; it takes no room for
// an address that is not http or https.
class ChangesExternalLink : public PlainButton {
public:
    ChangesExternalLink(const QString& url, const QString& label, QWidget* parent = nullptr);
    static std::optional<QUrl> webAddress(const QString& text);
    QSize sizeHint() const override { return {20, 20}; }
    // Where clicks go: the desktop's default handler unless a test says otherwise.
    static std::function<void(const QUrl&)>& opener();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QUrl> m_url;
};

// A centred message with an optional detail below it.
class ChangesEmpty : public QWidget {
public:
    ChangesEmpty(const QString& message, const std::optional<QString>& detail, QWidget* parent = nullptr);

    bool says(const QString& message, const std::optional<QString>& detail) const
    {
        return message == m_message && detail == m_detail;
    }

private:
    QString m_message;
    std::optional<QString> m_detail;
};

// Why GitHub cannot be used here, with the way to the project's settings.
class ChangesAvailability : public QWidget {
public:
    ChangesAvailability(const GitHubAvailability& availability, std::function<void()> settings, QWidget* parent = nullptr);
};

// Takes a widget out at once and deletes it on the event loop (it may hold
// the button whose click is being handled).
void retireChangesWidget(QWidget* widget);

// A small spinning progress indicator.
QWidget* changesProgress(qreal diameter, QWidget* parent = nullptr);

} // namespace mirovanti
