/*
 * Reads a written workbook back by three independent routes: its raw ZIP members through libzip,
 * its cells and layout as JSON from a Python process running openpyxl, and a csv or pdf converted
 * by soffice. The functions share no state and open the file anew on each call. They make no test
 * assertions: a failure comes back as an empty value, or from the openpyxl reader as an object
 * with an "error" key, so the caller has to check.
 */
#pragma once
// What the XLSX tests share: the members of a written package, and what openpyxl and
// LibreOffice read from it.
#include "kmTestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <zip.h>

namespace xlsxtest {

// The member of a ZIP file; empty when it is missing.
inline QByteArray Member(const QString& File, const QString& Name, bool* Found = nullptr)
{
    // Cleared before anything can fail, so the early return leaves it false. An existing member of
    // zero bytes returns the same empty array as a missing one; Found tells them apart.
    if (Found)
        *Found = false;
    int Err = 0;
    zip_t* Z = zip_open(QFile::encodeName(File).constData(), ZIP_RDONLY, &Err);
    if (!Z)
        return {};
    QByteArray Data;
    zip_stat_t St;
    if (zip_stat(Z, Name.toUtf8().constData(), 0, &St) == 0) {
        zip_file_t* F = zip_fopen(Z, Name.toUtf8().constData(), 0);
        if (F) {
            Data.resize(qsizetype(St.size));
            const zip_int64_t N = zip_fread(F, Data.data(), St.size);
            // zip_fread returns a negative count on error, which becomes an empty array; a short
            // read trims the buffer to the bytes that arrived.
            Data.resize(N < 0 ? 0 : qsizetype(N));
            zip_fclose(F);
            if (Found)
                *Found = true;
        }
    }
    zip_close(Z);
    return Data;
}

// Names come in archive index order. A file that can't be opened gives an empty list, as an
// archive without entries does.
inline QStringList Members(const QString& File)
{
    QStringList Names;
    int Err = 0;
    zip_t* Z = zip_open(QFile::encodeName(File).constData(), ZIP_RDONLY, &Err);
    if (!Z)
        return Names;
    const zip_int64_t N = zip_get_num_entries(Z, 0);
    for (zip_int64_t I = 0; I < N; ++I)
        Names << QString::fromUtf8(zip_get_name(Z, zip_uint64_t(I), 0));
    // libzip owns the name strings until the close; fromUtf8 has copied them by then.
    zip_close(Z);
    return Names;
}

inline bool HaveOpenpyxl()
{
    return kmtest::RunPython(QStringLiteral("import openpyxl")).exitCode == 0;
}

// What openpyxl reads: per sheet its name, the cells with value, Python type name and number
// format, the merged ranges, the images with their anchor cell and size; as JSON.
inline QJsonObject ReadWithOpenpyxl(const QString& File)
{
    // The path arrives as sys.argv[1], so it needs no quoting inside the script. Formulas are read
    // as their text, not their results, because data_only isn't set. Dates turn into ISO strings
    // while "t" keeps the original type name. Image anchors count from zero, unlike the cell keys:
    // a picture at B3 has col 1 and row 2.
    static const char* Script = R"PY(
import json, sys, warnings
warnings.simplefilter("ignore")
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": []}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            v = c.value
            if hasattr(v, "isoformat"):
                v = v.isoformat()
            cells[c.coordinate] = {"v": v, "t": type(c.value).__name__, "fmt": c.number_format,
                                   "bold": bool(c.font.b), "italic": bool(c.font.i),
                                   "color": (c.font.color.rgb if c.font.color is not None and isinstance(c.font.color.rgb, str) else None),
                                   "fill": (c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None),
                                   "halign": c.alignment.horizontal, "valign": c.alignment.vertical,
                                   "rot": c.alignment.textRotation, "wrap": bool(c.alignment.wrap_text),
                                   "bl": c.border.left.style, "br": c.border.right.style,
                                   "bt": c.border.top.style, "bb": c.border.bottom.style,
                                   "link": (c.hyperlink.target if c.hyperlink is not None else None)}
    images = []
    for im in ws._images:
        a = im.anchor
        images.append({"col": a._from.col, "row": a._from.row, "w": im.width, "h": im.height,
                       "fmt": getattr(im, "format", "")})
    heights = {str(k): v.height for k, v in ws.row_dimensions.items() if v.height is not None}
    widths = {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth}
    out["sheets"].append({"name": ws.title, "cells": cells,
                          "merged": sorted(str(r) for r in ws.merged_cells.ranges),
                          "images": images, "heights": heights, "widths": widths})
print(json.dumps(out))
)PY";
    const kmtest::ProcessResult R = kmtest::RunPython(QString::fromUtf8(Script), {File});
    if (R.exitCode != 0)
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(R.err)}};
    // Output that isn't valid JSON gives an empty object, with neither "sheets" nor "error".
    return QJsonDocument::fromJson(R.out).object();
}

// LibreOffice converts the file (headless, its own profile folder); the converted file's path,
// empty on failure. Filter is "csv" or "pdf"; for csv, SheetNo (1-based) chooses the sheet.
inline QString ConvertWithLibreOffice(const QString& File, const QString& OutDir, const QString& Filter,
                                      int SheetNo = 1)
{
    // Filter stays untouched because it's also the extension of the expected output; Target alone
    // takes the csv options, whose last field is the sheet number.
    QString Target = Filter;
    if (Filter == QLatin1String("csv"))
        Target = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,%1")
                     .arg(SheetNo);
    QDir().mkpath(OutDir);
    const QString Profile = QStringLiteral("-env:UserInstallation=file://") + OutDir + QStringLiteral("/profile");
    const kmtest::ProcessResult R =
        kmtest::RunProcess(QStringLiteral("soffice"),
                           {Profile, QStringLiteral("--headless"), QStringLiteral("--norestore"),
                            QStringLiteral("--convert-to"), Target, QStringLiteral("--outdir"), OutDir, File},
                           {}, 240000);
    QString Base = QFileInfo(File).completeBaseName();
    QString Out = QDir(OutDir).filePath(Base + QLatin1Char('.') + Filter);
    if (Filter == QLatin1String("csv") && !QFile::exists(Out)) {
        // With a sheet number LibreOffice names the file after the sheet.
        const QStringList Found = QDir(OutDir).entryList({Base + QStringLiteral("*.csv")});
        // entryList sorts by name and the first match is taken, so OutDir should hold the csv of
        // just one sheet of this workbook.
        if (!Found.isEmpty())
            Out = QDir(OutDir).filePath(Found.first());
    }
    // Both checks are needed, as soffice can exit with 0 without having written a file.
    return R.exitCode == 0 && QFile::exists(Out) ? Out : QString();
}

} // namespace xlsxtest
