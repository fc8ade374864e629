#include "app/Editor/EditorDocument.h"

#include "core/Foundation/StoredFile.h"

#include <QFile>

namespace mirovanti {

EditorDocument::EditorDocument(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
{
    reloadFromDisk();
}

void EditorDocument::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

bool EditorDocument::save()
{
    try {
        writeFileAtomically(m_path, m_text.toUtf8());
        m_savedText = m_text;
        m_saveError.reset();
    } catch (const std::exception& error) {
        m_saveError = QString::fromUtf8(error.what());
    }
    Q_EMIT changed();
    return !m_saveError;
}

void EditorDocument::reloadFromDisk()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadError = file.errorString();
        m_text.clear();
        m_savedText.clear();
    } else {
        m_loadError.reset();
        m_text = m_savedText = QString::fromUtf8(file.readAll());
    }
    Q_EMIT changed();
}

} // namespace mirovanti
