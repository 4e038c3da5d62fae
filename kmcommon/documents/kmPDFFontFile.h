#pragma once
// Font files for the PDF writer: a font family found through fontconfig, read as an sfnt
// (TrueType or OpenType) for its character map, advance widths and metrics, and for TrueType
// outlines cut down to the glyphs a document used, for embedding as a FontFile2 stream.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

class TkmPdfFontFile {
public:
    // The installed face that fontconfig picks for a family and style, read once per process.
    // With NeedOutlines only faces with TrueType outlines are taken (those can be embedded);
    // otherwise any sfnt face serves for measuring. Null when no such face is installed.
    static std::shared_ptr<const TkmPdfFontFile> Find(const QString& Family, bool Bold,
                                                      bool Italic, bool NeedOutlines);
    // A face of font file data (FaceIndex picks a face of a collection); null when the data is
    // no usable sfnt.
    static std::shared_ptr<const TkmPdfFontFile> FromData(const QByteArray& Data, int FaceIndex = 0);

    QString FileName() const { return FFileName; }
    QString PostScriptName() const { return FPostScriptName; }
    bool HasOutlines() const { return FGlyfOffset >= 0 && FLocaOffset >= 0; }

    // The glyph of a Unicode code point, 0 (.notdef) when the font has none.
    quint16 GlyphIndex(char32_t CodePoint) const;
    // Advance width of a glyph in font units.
    qint32 AdvanceWidth(quint16 Glyph) const;
    // Advance width in thousandths of the font size (the unit of PDF width arrays).
    qint32 PdfWidth(quint16 Glyph) const;
    // Width of a text in points at a font size.
    double TextWidth(const QString& Text, double FontSize) const;

    // Metrics in thousandths of the font size.
    qint32 UnitsPerEm() const { return FUnitsPerEm; }
    qint32 Ascent() const { return Scale(FAscent); }
    qint32 Descent() const { return Scale(FDescent); }
    qint32 LineGap() const { return Scale(FLineGap); }
    qint32 CapHeight() const { return Scale(FCapHeight); }
    qint32 AvgWidth() const { return Scale(FAvgWidth); }
    qint32 MaxWidth() const { return Scale(FMaxAdvance); }
    qint32 BBox(int I) const { return Scale(FBBox[I]); }
    double ItalicAngle() const { return FItalicAngle; }
    bool FixedPitch() const { return FFixedPitch; }
    int NumGlyphs() const { return FNumGlyphs; }

    // A TrueType font holding the outlines of Glyphs (and of the glyphs their composites use)
    // and glyph 0; every other glyph is left empty, so glyph numbers stay as they are. Empty
    // when the face has no TrueType outlines.
    QByteArray Subset(const QList<quint16>& Glyphs) const;

private:
    struct TTable {
        quint32 Offset = 0;
        quint32 Length = 0;
    };
    bool Parse(int FaceIndex);
    void ParseCMap(quint32 Offset, quint32 Length);
    bool GlyphRange(quint16 Glyph, quint32& Start, quint32& End) const;
    qint32 Scale(qint32 FontUnits) const;

    QByteArray FData;
    QString FFileName;
    QString FPostScriptName;
    std::unordered_map<quint32, TTable> FTables;   // by tag
    std::vector<quint16> FBmp;                     // glyph of each BMP code point
    std::unordered_map<char32_t, quint16> FAstral; // glyphs above the BMP
    std::vector<quint16> FAdvances;                // per glyph
    qint32 FUnitsPerEm = 1000;
    qint32 FAscent = 0, FDescent = 0, FLineGap = 0, FCapHeight = 0, FAvgWidth = 0,
           FMaxAdvance = 0;
    qint32 FBBox[4] = {0, 0, 0, 0};
    double FItalicAngle = 0;
    bool FFixedPitch = false;
    int FNumGlyphs = 0;
    int FLocaFormat = 0;
    qint64 FGlyfOffset = -1;
    qint64 FLocaOffset = -1;
};
