// Renders brain.svg and cuts it into the six region pictures and regions.json.
// Usage: make-regions <brain.svg> <output folder>
// The outline's path data uses absolute M, L, C and Z only.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>
#include <QXmlStreamReader>
#include <cstdio>
#include <vector>

namespace {

// One named region of the brain: kind is the polygon's id without its "-cell" ending and later
// names both the picture and the JSON entry. The polygon and both points are in picture
// coordinates.
struct Cell {
    QString kind;
    QPolygonF polygon;
    QPointF anchor;
    QPointF label;
};

// Collects the decimal numbers in order and takes whatever stands between them as a separator, so
// "10,20 -3.5" gives 10, 20 and -3.5. A number needs a digit before its point and must have no
// exponent, since "1e3" would read as 1 and 3.
QList<double> numbers(const QString& text)
{
    QList<double> values;
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(\\.[0-9]+)?"));
    for (auto it = number.globalMatch(text); it.hasNext();)
        values << it.next().captured().toDouble();
    return values;
}

// Splits the data into a command letter and the text up to the next such letter, then draws from
// the numbers in that text. Every coordinate is taken as absolute.
QPainterPath pathFromData(const QString& data)
{
    QPainterPath path;
    static const QRegularExpression command(QStringLiteral("([MLCZ])([^MLCZ]*)"));
    for (auto it = command.globalMatch(data); it.hasNext();) {
        const auto match = it.next();
        const QList<double> v = numbers(match.captured(2));
        switch (match.captured(1).at(0).toLatin1()) {
        // M must bring at least two numbers, because the list is indexed without a size check;
        // further pairs after it are not drawn.
        case 'M': path.moveTo(v[0], v[1]); break;
        case 'L':
            // One letter may carry several points: "L 1 2 3 4" draws two lines, and a number left
            // without its partner is dropped.
            for (qsizetype i = 0; i + 1 < v.size(); i += 2)
                path.lineTo(v[i], v[i + 1]);
            break;
        case 'C':
            // Each curve takes six numbers, two control points and then the end point.
            for (qsizetype i = 0; i + 5 < v.size(); i += 6)
                path.cubicTo(v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]);
            break;
        case 'Z': path.closeSubpath(); break;
        }
    }
    return path;
}

// A missing attribute arrives as empty text and gives (0, 0).
QPointF pointOf(const QString& text)
{
    const QList<double> v = numbers(text);
    return v.size() >= 2 ? QPointF(v[0], v[1]) : QPointF();
}

// Rounds to a tenth and writes no trailing zeros: 12.34 becomes "12.3" and 12.0 becomes "12".
// Eight significant digits keep coordinates of this picture's size out of exponent form.
QString number(double value)
{
    return QString::number(std::round(value * 10) / 10, 'g', 8);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is built, so this must come first;
    // it lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-regions <brain.svg> <output folder>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);

    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QPainterPath outline;
    std::vector<Cell> cells;
    QXmlStreamReader xml(&file);
    // readNextStartElement also returns false at an end tag, so atEnd decides whether the document
    // is over. Without it the loop would stop at the first closing tag. An XML error also ends the
    // loop.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        const auto attributes = xml.attributes();
        const QString id = attributes.value(QStringLiteral("id")).toString();
        if (xml.name() == QStringLiteral("path") && id == QStringLiteral("brain-outline"))
            outline = pathFromData(attributes.value(QStringLiteral("d")).toString());
        if (xml.name() == QStringLiteral("polygon") && id.endsWith(QStringLiteral("-cell"))) {
            Cell cell {id.chopped(5), {}, pointOf(attributes.value(QStringLiteral("data-anchor")).toString()),
                       pointOf(attributes.value(QStringLiteral("data-label")).toString())};
            const QList<double> v = numbers(attributes.value(QStringLiteral("points")).toString());
            for (qsizetype i = 0; i + 1 < v.size(); i += 2)
                cell.polygon << QPointF(v[i], v[i + 1]);
            cells.push_back(cell);
        }
    }
    // Nothing has been written yet at this point, so an incomplete drawing leaves the output
    // folder untouched.
    if (outline.isEmpty() || cells.size() != 6) {
        std::fprintf(stderr, "brain.svg needs the outline and six cells\n");
        return 1;
    }

    QSvgRenderer renderer(source);
    // The outline and cells are used below as pixel positions in this picture, so the drawing's
    // own coordinates must span the same 1448 by 1086.
    QImage picture(1448, 1086, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, 1448, 1086));
    }

    QString json;
    QTextStream out(&json);
    out << "{\n  \"regions\": [\n";
    for (size_t index = 0; index < cells.size(); ++index) {
        const Cell& cell = cells[index];
        QPainterPath cellPath;
        cellPath.addPolygon(cell.polygon);
        cellPath.closeSubpath();
        // The cell may reach past the brain; cutting it with the outline gives the region its
        // curved outer edge.
        const QPainterPath region = outline.intersected(cellPath).simplified();
        // Whole pixels plus one pixel of margin for the smoothed edge, kept inside the picture. A
        // region from x 10.4 to 20.2 is aligned to 10 to 21, then widened to 9 to 22.
        const QRect bounds = region.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1) & picture.rect();

        QImage texture(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        texture.fill(Qt::transparent);
        {
            QPainter painter(&texture);
            painter.setRenderHint(QPainter::Antialiasing);
            // From here on the painter takes picture coordinates, and the region's top left corner
            // lands at the texture's origin.
            painter.translate(-bounds.topLeft());
            painter.fillPath(region, Qt::black);
            // The black fill serves as a mask: SourceIn keeps the picture where the fill is opaque
            // and fades it with the fill's smoothed edge.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.drawImage(0, 0, picture);
        }
        const QString name = folder + QLatin1Char('/') + cell.kind + QStringLiteral("@2x.png");
        if (!texture.save(name)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }

        // The cut can leave several pieces. The hit polygon is the one with the largest bounding
        // box, while the texture shows them all.
        QPolygonF largest;
        for (const QPolygonF& polygon : region.toSubpathPolygons())
            if (polygon.boundingRect().width() * polygon.boundingRect().height()
                > largest.boundingRect().width() * largest.boundingRect().height())
                largest = polygon;
        // A closed subpath repeats its first point at the end; the JSON lists each corner once.
        if (largest.size() > 1 && largest.first() == largest.last())
            largest.removeLast();
        QStringList vertices;
        for (const QPointF& point : largest)
            vertices << QStringLiteral("[%1, %2]").arg(number(point.x()), number(point.y()));

        out << "    {\"id\": \"" << cell.kind << "\", "
            << "\"labelPosition\": {\"x\": " << number(cell.label.x()) << ", \"y\": " << number(cell.label.y()) << "}, "
            << "\"calloutAnchor\": {\"x\": " << number(cell.anchor.x()) << ", \"y\": " << number(cell.anchor.y()) << "}, "
            << "\"visibleBounds\": {\"x\": " << bounds.x() << ", \"y\": " << bounds.y() << ", \"width\": " << bounds.width()
            << ", \"height\": " << bounds.height() << "},\n     \"hitPolygon\": [" << vertices.join(QStringLiteral(", "))
            << "]}" << (index + 1 < cells.size() ? ",\n" : "\n");
    }
    out << "  ]\n}\n";
    out.flush();
    QFile geometry(folder + QStringLiteral("/regions.json"));
    // Comparing the byte count makes a short write fail like a file that cannot be opened.
    if (!geometry.open(QIODevice::WriteOnly | QIODevice::Truncate) || geometry.write(json.toUtf8()) != json.toUtf8().size()) {
        std::fprintf(stderr, "cannot write regions.json\n");
        return 1;
    }
    return 0;
}
