#include "SheetWorkbook.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

#include "SheetZip.h"
#include "Strings.h"

namespace velquin {
namespace {

bool Fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

TZipEntry* FindEntry(std::vector<TZipEntry>& entries, const QString& name) {
    for (TZipEntry& e : entries)
        if (e.Name == name) return &e;
    return nullptr;
}

/// Attribute value by its qualified name (namespace processing is off).
QString Attr(const QXmlStreamReader& xml, const char* name) {
    return xml.attributes().value(QLatin1String(name)).toString();
}

/// Zip entry name of the active sheet: workbook view's active tab, its sheet's relation, the
/// relation's target.
QString ActiveSheetEntry(std::vector<TZipEntry>& entries) {
    const TZipEntry* book = FindEntry(entries, QStringLiteral("xl/workbook.xml"));
    const TZipEntry* rels = FindEntry(entries, QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!book || !rels) return {};
    int activeTab = 0;
    std::vector<QString> sheetRels;
    QXmlStreamReader xml(book->Data);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const QString name = xml.qualifiedName().toString();
        if (name.endsWith(QLatin1String("workbookView"))) {
            bool ok = false;
            const int tab = Attr(xml, "activeTab").toInt(&ok);
            if (ok && tab >= 0) activeTab = tab;
        } else if (name == QLatin1String("sheet") || name.endsWith(QLatin1String(":sheet"))) {
            sheetRels.push_back(Attr(xml, "r:id"));
        }
    }
    if (sheetRels.empty()) return {};
    const QString relId = sheetRels[size_t(std::min<int>(activeTab, int(sheetRels.size()) - 1))];
    QXmlStreamReader relXml(rels->Data);
    relXml.setNamespaceProcessing(false);
    while (!relXml.atEnd()) {
        relXml.readNext();
        if (relXml.isStartElement() && Attr(relXml, "Id") == relId) {
            QString target = Attr(relXml, "Target");
            if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return {};
}

constexpr const char* kWorksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

/// The content type [Content_Types].xml gives the part `name`: its own entry, else that of
/// its extension.
QString DeclaredType(const TZipEntry& types, const QString& name) {
    const QString part = u'/' + name;
    const QString extension = name.mid(name.lastIndexOf(u'.') + 1);
    QString byExtension;
    QXmlStreamReader xml(types.Data);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const QString local = xml.name().toString().section(u':', -1);
        if (local == QLatin1String("Override") &&
            Attr(xml, "PartName").compare(part, Qt::CaseInsensitive) == 0)
            return Attr(xml, "ContentType");
        if (local == QLatin1String("Default") &&
            Attr(xml, "Extension").compare(extension, Qt::CaseInsensitive) == 0)
            byExtension = Attr(xml, "ContentType");
    }
    return byExtension;
}

/// The part is a worksheet: declared as one and its root element one (a chart or dialog
/// sheet has no cells of ours).
bool IsWorksheet(const TZipEntry& types, const TZipEntry& sheet) {
    if (DeclaredType(types, sheet.Name) != QLatin1String(kWorksheetType)) return false;
    QXmlStreamReader xml(sheet.Data);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            return xml.qualifiedName().toString().section(u':', -1) == QLatin1String("worksheet");
    }
    return false;
}

/// Column number of a reference such as "AB12"; 0 when it holds no letters.
int ColumnOfRef(const QString& ref) {
    int col = 0;
    for (const QChar ch : ref) {
        if (ch < QLatin1Char('A') || ch > QLatin1Char('Z')) break;
        col = col * 26 + (ch.unicode() - 'A' + 1);
    }
    return col;
}

/// Text as XML character data. Characters XML 1.0 cannot hold (control characters of a name
/// read from a device) are left out: one of them would make the whole file unreadable.
QString XmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) continue;
        if (u == 0xFFFE || u == 0xFFFF) continue;
        switch (u) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += QLatin1String("&quot;");
                break;
            default:
                out += ch;
        }
    }
    return out;
}

/// Where the tag just read starts. The reader's offset is that of the tag's end; the last "<"
/// before it opens the tag, since no attribute value holds one unescaped.
qsizetype TagStart(const QString& text, const QXmlStreamReader& xml) {
    return text.lastIndexOf(QLatin1Char('<'), xml.characterOffset() - 1);
}

struct TRowXml {
    QString Attributes;            ///< the row's own attributes except r and spans, as written
    std::map<int, QString> Cells;  ///< column → the cell's XML
};

QString ValueCell(int row, int col, const QString& style, const TSheetValue& value) {
    QString xml = QStringLiteral("<c r=\"%1\"").arg(SheetCellRef(row, col));
    if (!style.isEmpty()) xml += QStringLiteral(" s=\"%1\"").arg(XmlText(style));
    // A number is a number cell, so that the practice's own sums and counts see it.
    bool number = false;
    if (value.IsNumber) value.Text.toDouble(&number);
    if (number) return xml + QStringLiteral("><v>") + value.Text + QStringLiteral("</v></c>");
    xml += QStringLiteral(" t=\"inlineStr\"><is><t xml:space=\"preserve\">") + XmlText(value.Text) +
           QStringLiteral("</t></is></c>");
    return xml;
}

/// Name without its namespace prefix (namespace processing is off).
QStringView LocalName(const QXmlStreamReader& xml) {
    const QStringView name = xml.qualifiedName();
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

/// A part read as text, with the ranges to cut out or replace applied from the back.
struct TEdit {
    qsizetype From, To;
    QString With;
};
QString ApplyEdits(QString text, const std::vector<TEdit>& edits) {
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        text.replace(it->From, it->To - it->From, it->With);
    return text;
}

/// The sheet without the results its formula cells were saved with. A result kept in the
/// file is shown as it stands until something makes the program work it out again: a
/// count of the template's empty rows would still read 0 beside 80 exported sessions.
bool DropCachedResults(QByteArray& sheetBytes, QString* error) {
    const QString text = QString::fromUtf8(sheetBytes);
    QXmlStreamReader xml(text);
    xml.setNamespaceProcessing(false);
    std::vector<TEdit> edits;
    bool inCell = false, formula = false;
    qsizetype valueStart = -1, valueEnd = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.hasError()) break;
        if (!xml.isStartElement() && !xml.isEndElement()) continue;
        const QStringView name = LocalName(xml);
        if (xml.isStartElement() && name == u"c") {
            inCell = true;
            formula = false;
            valueStart = valueEnd = -1;
        } else if (inCell && xml.isStartElement() && name == u"f") {
            formula = true;
        } else if (inCell && xml.isStartElement() && name == u"v") {
            valueStart = TagStart(text, xml);
        } else if (inCell && xml.isEndElement() && name == u"v") {
            valueEnd = xml.characterOffset();
        } else if (inCell && xml.isEndElement() && name == u"c") {
            inCell = false;
            if (formula && valueStart >= 0 && valueEnd > valueStart)
                edits.push_back({valueStart, valueEnd, {}});
        }
    }
    if (xml.hasError()) return Fail(error, StrF(S::SheetSheetDamaged, {xml.errorString()}));
    if (!edits.empty()) sheetBytes = ApplyEdits(text, edits).toUtf8();
    return true;
}

/// The workbook part marked to be worked out in full when it is opened (calcPr
/// fullCalcOnLoad): results of formulas on other sheets that refer to the filled one are
/// stale as well.
bool MarkFullCalcOnLoad(QByteArray& bookBytes, QString* error) {
    const QString text = QString::fromUtf8(bookBytes);
    QXmlStreamReader xml(text);
    xml.setNamespaceProcessing(false);
    QString prefix;  // of the workbook's elements, for a calcPr of our own
    qsizetype insertAt = -1;
    int depth = 0;
    std::vector<TEdit> edits;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.hasError()) break;
        if (xml.isStartElement()) {
            ++depth;
            if (depth == 1) {
                const QStringView q = xml.qualifiedName();
                prefix = q.left(q.size() - LocalName(xml).size()).toString();
            }
            if (depth == 2 && LocalName(xml) == u"calcPr") {
                const qsizetype start = TagStart(text, xml);
                const qsizetype end = xml.characterOffset();
                const bool empty = text.mid(end - 2, 2) == QLatin1String("/>");
                QString tag = u'<' + xml.qualifiedName().toString();
                for (const QXmlStreamAttribute& a : xml.attributes()) {
                    if (a.qualifiedName() == u"fullCalcOnLoad") continue;
                    tag += QStringLiteral(" %1=\"%2\"")
                               .arg(a.qualifiedName().toString(), XmlText(a.value().toString()));
                }
                tag += QLatin1String(" fullCalcOnLoad=\"1\"");
                tag += empty ? QLatin1String("/>") : QLatin1String(">");
                edits.push_back({start, end, tag});
                insertAt = -2;  // there is one: nothing to insert
            }
        } else if (xml.isEndElement()) {
            // calcPr follows these in a workbook part.
            const QStringView name = LocalName(xml);
            if (depth == 2 && insertAt != -2 &&
                (name == u"sheets" || name == u"functionGroups" || name == u"externalReferences" ||
                 name == u"definedNames"))
                insertAt = xml.characterOffset();
            --depth;
        }
    }
    if (xml.hasError()) return Fail(error, StrF(S::SheetWorkbookDamaged, {xml.errorString()}));
    if (insertAt >= 0)
        edits.push_back(
            {insertAt, insertAt, u'<' + prefix + QStringLiteral("calcPr fullCalcOnLoad=\"1\"/>")});
    bookBytes = ApplyEdits(text, edits).toUtf8();
    return true;
}

bool FillSheet(const QByteArray& sheetBytes, const TSheetCells& cells, QByteArray& out,
               QString* error) {
    const QString text = QString::fromUtf8(sheetBytes);
    QXmlStreamReader xml(text);
    xml.setNamespaceProcessing(false);
    qsizetype dataStart = -1, dataEnd = -1;  // inner part of sheetData
    std::map<int, TRowXml> rows;
    std::map<std::pair<int, int>, QString> styles;
    int currentRow = 0, lastCol = 0;
    qsizetype cellStart = -1;
    int cellCol = 0;
    bool inData = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.hasError()) break;
        const QString name = xml.qualifiedName().toString();
        if (xml.isStartElement() && name == QLatin1String("sheetData")) {
            inData = true;
            dataStart = xml.characterOffset();
        } else if (xml.isEndElement() && name == QLatin1String("sheetData")) {
            inData = false;
            // An empty <sheetData/> ends where it starts.
            dataEnd = xml.characterOffset() == dataStart ? dataStart : TagStart(text, xml);
        } else if (inData && xml.isStartElement() && name == QLatin1String("row")) {
            bool ok = false;
            const int r = Attr(xml, "r").toInt(&ok);
            currentRow = ok && r > 0 ? r : currentRow + 1;
            lastCol = 0;
            TRowXml& row = rows[currentRow];
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                const QString an = a.qualifiedName().toString();
                if (an == QLatin1String("r") || an == QLatin1String("spans")) continue;
                row.Attributes +=
                    QStringLiteral(" %1=\"%2\"").arg(an, XmlText(a.value().toString()));
            }
        } else if (inData && xml.isStartElement() && name == QLatin1String("c")) {
            cellStart = TagStart(text, xml);
            const int c = ColumnOfRef(Attr(xml, "r"));
            cellCol = c > 0 ? c : lastCol + 1;
            lastCol = cellCol;
            styles[{currentRow, cellCol}] = Attr(xml, "s");
        } else if (inData && xml.isEndElement() && name == QLatin1String("c")) {
            QString raw = text.mid(cellStart, xml.characterOffset() - cellStart);
            // A cell without its reference gets one, since cells are written back by position.
            if (!raw.contains(QLatin1String(" r=\"")))
                raw.insert(2, QStringLiteral(" r=\"%1\"").arg(SheetCellRef(currentRow, cellCol)));
            rows[currentRow].Cells[cellCol] = raw;
        }
    }
    if (xml.hasError()) return Fail(error, StrF(S::SheetSheetDamaged, {xml.errorString()}));
    if (dataStart < 0 || dataEnd < 0) return Fail(error, Str(S::SheetNoCells));

    int maxRow = 1, maxCol = 1;
    for (const auto& [pos, value] : cells) {
        if (pos.first < 1 || pos.second < 1) continue;
        const auto style = styles.find(pos);
        rows[pos.first].Cells[pos.second] = ValueCell(
            pos.first, pos.second, style == styles.end() ? QString() : style->second, value);
    }
    QString data;
    for (const auto& [r, row] : rows) {
        if (row.Cells.empty() && row.Attributes.isEmpty()) continue;
        maxRow = std::max(maxRow, r);
        data += QStringLiteral("<row r=\"%1\"%2>").arg(r).arg(row.Attributes);
        for (const auto& [c, cellXml] : row.Cells) {
            maxCol = std::max(maxCol, c);
            data += cellXml;
        }
        data += QLatin1String("</row>");
    }
    QString head = text.left(dataStart);
    QString tail = text.mid(dataEnd);
    if (dataEnd == dataStart) {
        // <sheetData/>: open it and close it around the rows.
        const qsizetype slash = head.lastIndexOf(QLatin1String("/>"));
        head = head.left(slash) + QLatin1Char('>');
        tail = QStringLiteral("</sheetData>") + tail;
    }
    static const QRegularExpression dimension(QStringLiteral("<dimension ref=\"[^\"]*\""));
    head.replace(dimension,
                 QStringLiteral("<dimension ref=\"A1:%1\"").arg(SheetCellRef(maxRow, maxCol)));
    out = (head + data + tail).toUtf8();
    return true;
}

}  // namespace

QString SheetCellRef(int row, int column) {
    QString letters;
    for (int c = column; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

bool FillWorkbook(const QByteArray& templateBytes, const TSheetCells& cells, QByteArray& out,
                  QString* error) {
    std::vector<TZipEntry> entries;
    if (!ReadZip(templateBytes, entries, error)) return false;
    // Without the list of its parts no spreadsheet program opens the file.
    const TZipEntry* types = FindEntry(entries, QStringLiteral("[Content_Types].xml"));
    if (!types)
        return Fail(error, StrF(S::SheetPartMissing, {QStringLiteral("[Content_Types].xml")}));
    const QString sheetName = ActiveSheetEntry(entries);
    TZipEntry* sheet = sheetName.isEmpty() ? nullptr : FindEntry(entries, sheetName);
    if (!sheet || !IsWorksheet(*types, *sheet)) return Fail(error, Str(S::SheetNoWorksheet));
    QByteArray filled;
    if (!FillSheet(sheet->Data, cells, filled, error)) return false;
    sheet->Data = filled;
    for (TZipEntry& e : entries) {
        if (e.Name == QLatin1String("xl/workbook.xml")) {
            if (!MarkFullCalcOnLoad(e.Data, error)) return false;
        } else if (DeclaredType(*types, e.Name) == QLatin1String(kWorksheetType)) {
            if (!DropCachedResults(e.Data, error)) return false;
        }
    }
    out = WriteZip(entries);
    return true;
}

}  // namespace velquin
