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
    if (encoding == Encoding::latin1
        && std::all_of(output.begin(), output.end(), [](QChar c) { return c.unicode() <= 0xff; }))
        return output.toLatin1();
    QStringEncoder utf8(QStringConverter::Utf8);
    QByteArray bytes = utf8.encode(output);
    if (utf8.hasError())
        return std::nullopt;
    return bytes;
}

EditorTextMarks EditorTextMarks::choose(const QString& text)
{
    // Visible symbols first; private-use characters when the file holds those.
    static const QChar returns[] = {QChar(0x21B5), QChar(0x240D), QChar(0xE00D), QChar(0xF00D)};
    static const QChar paragraphs[] = {QChar(0x00B6), QChar(0x204B), QChar(0xE029), QChar(0xF029)};
    EditorTextMarks marks;
    for (QChar candidate : returns)
        if (!text.contains(candidate)) {
            marks.carriageReturn = candidate;
            break;
        }
    for (QChar candidate : paragraphs)
        if (!text.contains(candidate)) {
            marks.paragraphSeparator = candidate;
            break;
        }
    return marks;
}

QString EditorTextMarks::toView(QString text) const
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\r'))
            c = carriageReturn;
        else if (c == QChar::ParagraphSeparator)
            c = paragraphSeparator;
    }
    return text;
}

QString EditorTextMarks::fromView(QString raw) const
{
    for (QChar& c : raw) {
        if (c == QChar::ParagraphSeparator)
            c = QLatin1Char('\n');
        else if (c == carriageReturn)
            c = QLatin1Char('\r');
        else if (c == paragraphSeparator)
            c = QChar::ParagraphSeparator;
    }
    return raw;
}

} // namespace mirovanti
