#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace mirovanti {

// One open file of the editor: its text as edited and whether that differs
// from what was last read or written. Main thread.
class EditorDocument : public QObject {
    Q_OBJECT
public:
    explicit EditorDocument(const QString& path, QObject* parent = nullptr);

    const QString& path() const { return m_path; }
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    bool isDirty() const { return m_text != m_savedText; }
    // Why the file could not be read; the document then holds nothing.
    const std::optional<QString>& loadError() const { return m_loadError; }
    // Why the last save failed; cleared by the next successful one.
    const std::optional<QString>& saveError() const { return m_saveError; }
    // Writes the text in place of the file (atomically); false with saveError set.
    bool save();
    // Replaces the text with the file's current contents.
    void reloadFromDisk();
    // The view that shows the document, once it has been shown; it offers a
    // `toggleComment` slot.
    QPointer<QObject> textView;

Q_SIGNALS:
    void changed();

private:
    QString m_path;
    QString m_text;
    QString m_savedText;
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;
};

} // namespace mirovanti
