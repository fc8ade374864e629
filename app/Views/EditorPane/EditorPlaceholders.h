#pragma once

// What the editor area shows in place of text, and the note above text that
// changed on disk. Each click ends in the one action its host gave.

#include "core/Models/TintColor.h"

#include <QWidget>
#include <functional>

class QAbstractButton;
class QHBoxLayout;

namespace mirovanti {

// No file is shown: a button that opens quick open.
class NoFileOpenView : public QWidget {
    Q_OBJECT
public:
    NoFileOpenView(TintColor tint, std::function<void()> onBrowse, QWidget* parent = nullptr);
    QAbstractButton* openButton() const { return m_open; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* m_open;
};

// The shown file could not be read: its name, why, and (for a file on this
// machine, given `onReveal`) a button that shows it in the file manager.
class UnreadableFileView : public QWidget {
    Q_OBJECT
public:
    UnreadableFileView(const QString& name, const QString& message, std::function<void()> onReveal,
                       QWidget* parent = nullptr);
    QStringList shownTexts() const;
    QAbstractButton* revealButton() const { return m_reveal; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_texts;
    QAbstractButton* m_reveal = nullptr;
};

// The row above the text while the file changed on disk under edits.
class ConflictBanner : public QWidget {
    Q_OBJECT
public:
    ConflictBanner(std::function<void()> onReload, std::function<void()> onKeep, QWidget* parent = nullptr);
    QAbstractButton* reloadButton() const { return m_reload; }
    QAbstractButton* keepButton() const { return m_keep; }
    // One row when the sentence's first words fit beside the buttons, else the buttons below it.
    bool isStacked() const { return m_stacked; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool stacked);

    QAbstractButton* m_reload;
    QAbstractButton* m_keep;
    QHBoxLayout* m_top;
    QHBoxLayout* m_bottom;
    int m_oneRowWidth = 0;
    bool m_stacked = false;
};

} // namespace mirovanti
