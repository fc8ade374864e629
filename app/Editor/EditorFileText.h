#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <optional>

namespace mirovanti {

// The one road between a file's bytes and the text the editor shows, so a
// file loaded and saved unchanged keeps its bytes.
//
// Bytes to text: UTF-8 (a byte-order mark kept as U+FEFF), else Latin-1; CR LF
// pairs become LF. Text to bytes: LF back to CR LF when the file had one,
// Latin-1 unless a character needs UTF-8.
//
// The text view's document turns a lone CR and U+2029 into block breaks, so
// they are shown as stand-in marks, picked per file among characters the file
// does not hold; the view's raw text comes back with its block breaks as LF.
struct EditorFileText {
    enum class Encoding { utf8, latin1 };

    QString text; // with LF line ends
    Encoding encoding = Encoding::utf8;
    bool usesCRLF = false;

    static EditorFileText decode(const QByteArray& bytes);
    // The bytes of `text` for this file; none when no encoding holds it.
    std::optional<QByteArray> encode(const QString& text) const;
};

struct EditorTextMarks {
    QChar carriageReturn = QChar(0x21B5);     // ↵
    QChar paragraphSeparator = QChar(0x00B6); // ¶

    // Marks the text does not hold already.
    static EditorTextMarks choose(const QString& text);
    bool isMark(QChar c) const { return c == carriageReturn || c == paragraphSeparator; }
    // The text as the view's document should hold it.
    QString toView(QString text) const;
    // The document's raw text (QTextDocument::toRawText) as the file's text.
    QString fromView(QString raw) const;
};

} // namespace mirovanti
