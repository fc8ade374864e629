/*
 * Converts a file's bytes to editor text and back; decode() records the encoding and line ends
 * that encode() needs to restore the file's form.
 */
#include "app/Editor/EditorFileText.h"

#include <QStringDecoder>

namespace mirovanti {

EditorFileText EditorFileText::decode(const QByteArray& bytes)
{
    EditorFileText file;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
        file.encoding = Encoding::latin1;
    }
    file.usesCRLF = text.contains(QLatin1String("\r\n"));
    if (file.usesCRLF)
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    file.text = text;
    return file;
}

std::optional<QByteArray> EditorFileText::encode(const QString& text) const
{
    QString output = text;
    if (usesCRLF)
        output.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // A typed € (U+20AC) is above 0xff, so the whole file goes out as UTF-8; é (U+00E9) alone
    // stays one Latin-1 byte.
    if (encoding == Encoding::latin1
        && std::all_of(output.begin(), output.end(), [](QChar c) { return c.unicode() <= 0xff; }))
        return output.toLatin1();
    QStringEncoder utf8(QStringConverter::Utf8);
    QByteArray bytes = utf8.encode(output);
    // An unpaired surrogate has no UTF-8 form and ends up here.
    if (utf8.hasError())
        return std::nullopt;
    return bytes;
}

} // namespace mirovanti
