#pragma once

// Small pieces the sign-in sheets share: the account's tinted initial, a
// one-line text shortened at its start, a status line with a symbol or a
// spinner, and the rounded field of a pasted code or key.

#include "core/Models/TintColor.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

class QHBoxLayout;

namespace mirovanti {

class ActivityMarkView;

// A round badge in the account's tint with the first visible character of its name.
class SignInBadge : public QWidget {
public:
    SignInBadge(const QString& name, TintColor tint, QWidget* parent = nullptr);
    // The name's first character after spaces and tabs, upper-cased; empty for a blank name.
    static QString initialOf(const QString& name);
    const QString& initial() const { return m_initial; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initial;
    TintColor m_tint;
};

// One line that drops its start with "…" when it does not fit; the whole text is its tooltip.
class SignInElidedLabel : public QLabel {
public:
    explicit SignInElidedLabel(const QString& text, QWidget* parent = nullptr);
    const QString& fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_fullText;
};

// A small spinner in the secondary colour, following light and dark.
class SignInSpinner : public QWidget {
public:
    explicit SignInSpinner(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void colour();
    ActivityMarkView* m_mark;
};

// A small secondary label after a chevron that points right while closed
// and down while open; a click opens or closes it.
class SignInDisclosure : public QAbstractButton {
public:
    explicit SignInDisclosure(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measure();
    QSize m_size;
};

// A single-line field without a frame of its own on a faint rounded
// background, outlined in the tint while it holds text.
class SignInField : public QWidget {
public:
    SignInField(const QString& placeholder, TintColor tint, bool secret, QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    bool isOutlined() const { return !m_edit->text().isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The field's own background stays clear; the box behind it is painted here.
    void clearBase();
    QLineEdit* m_edit;
    TintColor m_tint;
};

} // namespace mirovanti
