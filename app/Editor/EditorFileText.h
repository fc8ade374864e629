#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mirovanti {

// The one road between a file's bytes and the text the editor shows, so a
// file loaded and saved unchanged keeps its bytes.
//
// Bytes to text: UTF-8 (a byte-order mark kept as U+FEFF), else Latin-1; CR LF
// pairs become LF. Text to bytes: LF back to CR LF when the file had one,
// Latin-1 unless a character needs UTF-8.
struct EditorFileText {
    enum class Encoding { utf8, latin1 };

    QString text; // with LF line ends
    Encoding encoding = Encoding::utf8;
    bool usesCRLF = false;

    static EditorFileText decode(const QByteArray& bytes);
    // The bytes of `text` for this file; none when no encoding holds it.
    std::optional<QByteArray> encode(const QString& text) const;
};

} // namespace mirovanti
