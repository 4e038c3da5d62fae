/*
 * Reads sfnt font data into memory and answers questions about it: which glyph a character has,
 * how wide it is, and what a font cut down to some glyphs looks like. A face request is first
 * answered from a process-wide cache behind one mutex; on a miss fontconfig ranks the installed
 * faces and the first that parses and suits is kept. Parsing records table offsets into the
 * retained file bytes, and later glyph and subset reads go back to those bytes. After parsing, a
 * face is handed out only as const.
 */
#include "kmPDFFontFile.h"

#include <QFile>
#include <QHash>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace {

// The first letter lands in the top byte, as TReader::U32 reads a tag from a file, so Tag("head")
// is 0x68656164. The array parameter makes a literal of other than four characters fail to
// compile.
constexpr quint32 Tag(const char (&T)[5])
{
    return (quint32(quint8(T[0])) << 24) | (quint32(quint8(T[1])) << 16) |
           (quint32(quint8(T[2])) << 8) | quint32(quint8(T[3]));
}

// Big-endian reads that give 0 past the end of the data, so that a damaged file cannot lead
// the reader outside its buffer.
struct TReader {
    const uchar* D;
    qint64 N;
    quint8 U8(qint64 P) const { return P >= 0 && P < N ? D[P] : 0; }
    quint16 U16(qint64 P) const { return quint16((U8(P) << 8) | U8(P + 1)); }
    qint16 S16(qint64 P) const { return qint16(U16(P)); }
    quint32 U32(qint64 P) const { return (quint32(U16(P)) << 16) | U16(P + 2); }
    bool Has(qint64 P, qint64 Len) const { return P >= 0 && Len >= 0 && P + Len <= N; }
};

void PutU16(QByteArray& B, quint16 V)
{
    B.append(char(V >> 8));
    B.append(char(V & 0xFF));
}

void PutU32(QByteArray& B, quint32 V)
{
    PutU16(B, quint16(V >> 16));
    PutU16(B, quint16(V & 0xFFFF));
}

void SetU32(QByteArray& B, qsizetype P, quint32 V)
{
    B[P] = char(V >> 24);
    B[P + 1] = char((V >> 16) & 0xFF);
    B[P + 2] = char((V >> 8) & 0xFF);
    B[P + 3] = char(V & 0xFF);
}

// Adds the data as big-endian words modulo 2^32; U32 reads zeros past the end, so a short last
// word counts as padded: bytes 00 00 00 01 02 give 1 + 0x02000000 = 0x02000001.
quint32 CheckSum(const QByteArray& B)
{
    quint32 Sum = 0;
    const TReader R{reinterpret_cast<const uchar*>(B.constData()), B.size()};
    for (qsizetype P = 0; P < B.size(); P += 4)
        Sum += R.U32(P);
    return Sum;
}

// Faces read so far, by file and face index, and fontconfig's answers by request.
struct TFontCache {
    // Guards both maps and FcReady; Find holds it for its whole run, so two threads asking for one
    // font cannot both load it.
    std::mutex Lock;
    std::map<std::pair<QString, int>, std::shared_ptr<const TkmPdfFontFile>> Files;
    QHash<QString, std::shared_ptr<const TkmPdfFontFile>> Requests;
    bool FcReady = false;
};

TFontCache& Cache()
{
    static TFontCache C;
    return C;
}

// The caller must hold C.Lock. A file that cannot be opened or parsed is stored as null, so it is
// not read again for a later request.
std::shared_ptr<const TkmPdfFontFile> LoadFile(TFontCache& C, const QString& File, int Index)
{
    const auto Key = std::make_pair(File, Index);
    auto It = C.Files.find(Key);
    if (It != C.Files.end())
        return It->second;
    std::shared_ptr<const TkmPdfFontFile> Font;
    QFile F(File);
    if (F.open(QIODevice::ReadOnly))
        Font = TkmPdfFontFile::FromData(F.readAll(), Index);
    C.Files.emplace(Key, Font);
    return Font;
}

} // namespace

std::shared_ptr<const TkmPdfFontFile> TkmPdfFontFile::Find(const QString& Family, bool Bold,
                                                           bool Italic, bool NeedOutlines)
{
    TFontCache& C = Cache();
    std::lock_guard<std::mutex> Guard(C.Lock);
    const QString Key = QStringLiteral("%1|%2|%3|%4").arg(Family).arg(int(Bold)).arg(int(Italic)).arg(int(NeedOutlines));
    auto It = C.Requests.constFind(Key);
    if (It != C.Requests.constEnd())
        return It.value();

    std::shared_ptr<const TkmPdfFontFile> Result;
    if (!C.FcReady)
        C.FcReady = FcInit();
    if (C.FcReady) {
        FcPattern* Pattern = FcPatternCreate();
        const QByteArray Name = Family.toUtf8();
        FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Name.constData()));
        FcPatternAddInteger(Pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(Pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
        FcDefaultSubstitute(Pattern);
        // The FcFalse below keeps the list untrimmed, so a face that adds no new characters is
        // still there to fall back on when an earlier one fails to parse or lacks outlines.
        FcResult Res = FcResultNoMatch;
        // The faces in order of preference; the first one that serves is taken.
        if (FcFontSet* Set = FcFontSort(nullptr, Pattern, FcFalse, nullptr, &Res)) {
            for (int I = 0; I < Set->nfont && !Result; ++I) {
                FcPattern* Match = FcFontRenderPrepare(nullptr, Pattern, Set->fonts[I]);
                if (!Match)
                    continue;
                FcChar8* File = nullptr;
                int Index = 0;
                if (FcPatternGetString(Match, FC_FILE, 0, &File) == FcResultMatch) {
                    FcPatternGetInteger(Match, FC_INDEX, 0, &Index);
                    // File points into Match, so the path has to be copied into a QString before
                    // FcPatternDestroy frees the pattern.
                    auto Font = LoadFile(C, QString::fromUtf8(reinterpret_cast<const char*>(File)), Index);
                    if (Font && (!NeedOutlines || Font->HasOutlines()))
                        Result = Font;
                }
                FcPatternDestroy(Match);
            }
            FcFontSetDestroy(Set);
        }
        FcPatternDestroy(Pattern);
    }
    // A null result is stored as well, so a family without a usable face costs the search only
    // once.
    C.Requests.insert(Key, Result);
    return Result;
}

std::shared_ptr<const TkmPdfFontFile> TkmPdfFontFile::FromData(const QByteArray& Data, int FaceIndex)
{
    auto Font = std::shared_ptr<TkmPdfFontFile>(new TkmPdfFontFile);
    Font->FData = Data;
    if (!Font->Parse(FaceIndex))
        return nullptr;
    return Font;
}

// Needs head, hhea, hmtx, maxp and cmap; OS/2, post, name, glyf and loca only refine defaults or
// make embedding possible.
bool TkmPdfFontFile::Parse(int FaceIndex)
{
    const TReader R{reinterpret_cast<const uchar*>(FData.constData()), FData.size()};
    qint64 Dir = 0;
    // A collection lists its face directories from byte 12: face 2 has its offset at byte 20. For
    // a single-face file FaceIndex is ignored.
    if (R.U32(0) == Tag("ttcf")) {
        if (FaceIndex < 0 || quint32(FaceIndex) >= R.U32(8))
            return false;
        Dir = R.U32(12 + 4 * qint64(FaceIndex));
    }
    const quint32 Version = R.U32(Dir);
    if (Version != 0x00010000 && Version != Tag("OTTO") && Version != Tag("true"))
        return false;
    const int NumTables = R.U16(Dir + 4);
    if (!R.Has(Dir + 12, qint64(NumTables) * 16))
        return false;
    for (int I = 0; I < NumTables; ++I) {
        const qint64 E = Dir + 12 + qint64(I) * 16;
        TTable T{R.U32(E + 8), R.U32(E + 12)};
        // A table that reaches past the end of the data is left out and thus counts as missing;
        // the tables kept lie wholly inside FData.
        if (R.Has(T.Offset, T.Length))
            FTables[R.U32(E)] = T;
    }
    auto Table = [this](quint32 T) -> const TTable* {
        auto It = FTables.find(T);
        return It == FTables.end() ? nullptr : &It->second;
    };
    const TTable* Head = Table(Tag("head"));
    const TTable* Hhea = Table(Tag("hhea"));
    const TTable* Hmtx = Table(Tag("hmtx"));
    const TTable* Maxp = Table(Tag("maxp"));
    const TTable* CMap = Table(Tag("cmap"));
    if (!Head || !Hhea || !Hmtx || !Maxp || !CMap || Head->Length < 54 || Hhea->Length < 36)
        return false;

    FUnitsPerEm = R.U16(Head->Offset + 18);
    // Scale and TextWidth divide by this value, so zero must not get through.
    if (FUnitsPerEm < 16)
        return false;
    for (int I = 0; I < 4; ++I)
        FBBox[I] = R.S16(Head->Offset + 36 + 2 * I);
    FLocaFormat = R.S16(Head->Offset + 50);
    FNumGlyphs = R.U16(Maxp->Offset + 4);
    FAscent = R.S16(Hhea->Offset + 4);
    FDescent = R.S16(Hhea->Offset + 6);
    FLineGap = R.S16(Hhea->Offset + 8);
    FMaxAdvance = R.U16(Hhea->Offset + 10);
    FCapHeight = FAscent;
    const int NumHMetrics = R.U16(Hhea->Offset + 34);
    if (NumHMetrics < 1 || qint64(NumHMetrics) * 4 > Hmtx->Length)
        return false;

    FAdvances.resize(std::max(FNumGlyphs, NumHMetrics));
    // Glyphs from NumHMetrics on share the last advance: with 3 entries, glyph 5 reads entry 2 at
    // byte 8.
    for (int G = 0; G < int(FAdvances.size()); ++G)
        FAdvances[G] = R.U16(Hmtx->Offset + 4 * qint64(std::min(G, NumHMetrics - 1)));
    FAvgWidth = FAdvances.empty() ? 0 : FAdvances[0];

    if (const TTable* Os2 = Table(Tag("OS/2")); Os2 && Os2->Length >= 78) {
        FAvgWidth = R.S16(Os2->Offset + 2);
        if (R.U16(Os2->Offset) >= 2 && Os2->Length >= 90)
            FCapHeight = R.S16(Os2->Offset + 88);
    }
    if (const TTable* Post = Table(Tag("post")); Post && Post->Length >= 16) {
        // A signed 16.16 number: 0xFFF40000 gives -12 degrees.
        FItalicAngle = qint32(R.U32(Post->Offset + 4)) / 65536.0;
        FFixedPitch = R.U32(Post->Offset + 12) != 0;
    }
    if (const TTable* Name = Table(Tag("name")); Name && Name->Length >= 6) {
        // The PostScript name (name id 6), from a Windows Unicode or a Macintosh Roman record.
        const int Count = R.U16(Name->Offset + 2);
        const qint64 Strings = Name->Offset + R.U16(Name->Offset + 4);
        for (int I = 0; I < Count && FPostScriptName.isEmpty(); ++I) {
            const qint64 Rec = Name->Offset + 6 + qint64(I) * 12;
            const int Platform = R.U16(Rec), NameId = R.U16(Rec + 6);
            const int Len = R.U16(Rec + 8);
            const qint64 Off = Strings + R.U16(Rec + 10);
            if (NameId != 6 || !R.Has(Off, Len))
                continue;
            QString S;
            if (Platform == 3 || Platform == 0) {
                for (int K = 0; K + 1 < Len; K += 2)
                    S.append(QChar(R.U16(Off + K)));
            } else if (Platform == 1) {
                S = QString::fromLatin1(FData.constData() + Off, Len);
            }
            // Only the characters a PostScript name may hold.
            for (QChar Ch : S)
                if (Ch.unicode() > 32 && Ch.unicode() < 127 && !QStringLiteral("[](){}<>/%").contains(Ch))
                    FPostScriptName.append(Ch);
        }
    }

    if (const TTable* Glyf = Table(Tag("glyf"))) {
        if (const TTable* Loca = Table(Tag("loca"))) {
            // loca has one entry more than there are glyphs, as the next entry marks where a glyph
            // ends: 100 glyphs need 202 bytes in the short format and 404 in the long one. If it
            // is too short, both offsets stay -1 and the face serves for measuring only.
            const qint64 Need = qint64(FNumGlyphs + 1) * (FLocaFormat ? 4 : 2);
            if (Loca->Length >= Need) {
                FGlyfOffset = Glyf->Offset;
                FLocaOffset = Loca->Offset;
            }
        }
    }
    ParseCMap(CMap->Offset, CMap->Length);
    return true;
}

void TkmPdfFontFile::ParseCMap(quint32 Offset, quint32 Length)
{
    // Reads stop at the end of the cmap table, not of the file, so a subtable offset beyond it
    // reads as format 0 and is skipped.
    const TReader R{reinterpret_cast<const uchar*>(FData.constData()),
                    std::min<qint64>(FData.size(), qint64(Offset) + Length)};
    FBmp.assign(65536, 0);
    // Preference: full Unicode (3,10 or 0,4+), then BMP Unicode (3,1 or 0,x), then symbol (3,0).
    qint64 Best = -1;
    int BestRank = 0;
    bool Symbol = false;
    const int Count = R.U16(Offset + 2);
    for (int I = 0; I < Count; ++I) {
        const qint64 Rec = Offset + 4 + qint64(I) * 8;
        const int Platform = R.U16(Rec), Encoding = R.U16(Rec + 2);
        const qint64 Sub = Offset + R.U32(Rec + 4);
        const int Fmt = R.U16(Sub);
        if (Fmt != 4 && Fmt != 12)
            continue;
        int Rank = 0;
        if ((Platform == 3 && Encoding == 10) || (Platform == 0 && Encoding >= 4))
            Rank = 3;
        else if ((Platform == 3 && Encoding == 1) || Platform == 0)
            Rank = 2;
        else if (Platform == 3 && Encoding == 0)
            Rank = 1;
        if (Rank > BestRank) {
            BestRank = Rank;
            Best = Sub;
            Symbol = Rank == 1;
        }
    }
    if (Best < 0)
        return;
    auto Set = [this](char32_t C, quint16 G) {
        if (C < 0x10000)
            FBmp[C] = G;
        else if (C <= 0x10FFFF)
            FAstral[C] = G;
    };
    if (R.U16(Best) == 4) {
        const int SegX2 = R.U16(Best + 6);
        // SegX2 is twice the segment count, so it is also the byte size of each array; the extra 2
        // skips a pad word after the end codes. With two segments the arrays start at 14, 20, 24
        // and 28 from Best.
        const qint64 Ends = Best + 14, Starts = Ends + SegX2 + 2, Deltas = Starts + SegX2,
                     RangeOffs = Deltas + SegX2;
        for (int S = 0; S < SegX2 / 2; ++S) {
            const quint32 End = R.U16(Ends + 2 * S), Start = R.U16(Starts + 2 * S);
            const quint16 Delta = R.U16(Deltas + 2 * S);
            const quint16 RangeOff = R.U16(RangeOffs + 2 * S);
            // C is 32 bits wide so that it can pass an End of 0xFFFF; that code itself is not
            // mapped.
            for (quint32 C = Start; C <= End && C != 0xFFFF; ++C) {
                quint16 G = 0;
                if (RangeOff == 0) {
                    // The sum wraps at 65536, which lets a delta act as negative: 0x41 + 0xFFE3
                    // gives glyph 0x24.
                    G = quint16(C + Delta);
                } else {
                    // The offset counts from the position of its own entry in RangeOffs; a 0 found
                    // there means no glyph and must not have the delta added.
                    const qint64 P = RangeOffs + 2 * S + RangeOff + 2 * qint64(C - Start);
                    G = R.U16(P);
                    if (G)
                        G = quint16(G + Delta);
                }
                Set(C, G);
            }
        }
    } else {
        const quint32 Groups = R.U32(Best + 12);
        for (quint32 I = 0; I < Groups && R.Has(Best + 16 + qint64(I) * 12, 12); ++I) {
            const qint64 P = Best + 16 + qint64(I) * 12;
            const quint32 Start = R.U32(P), End = std::min<quint32>(R.U32(P + 4), 0x10FFFF);
            const quint32 G0 = R.U32(P + 8);
            for (quint32 C = Start; C <= End; ++C)
                Set(C, quint16(G0 + (C - Start)));
        }
    }
    // A symbol font maps its characters into the private area at U+F000; plain codes reach
    // them too.
    if (Symbol)
        for (char32_t C = 0x20; C < 0x100; ++C)
            if (!FBmp[C] && FBmp[0xF000 + C])
                FBmp[C] = FBmp[0xF000 + C];
    // Glyph numbers in FBmp end up below FNumGlyphs; entries in FAstral are held to the same limit
    // on lookup, in GlyphIndex.
    for (quint16& G : FBmp)
        if (G >= FNumGlyphs)
            G = 0;
}

quint16 TkmPdfFontFile::GlyphIndex(char32_t CodePoint) const
{
    if (CodePoint < 0x10000)
        return FBmp.empty() ? 0 : FBmp[CodePoint];
    auto It = FAstral.find(CodePoint);
    return It == FAstral.end() || It->second >= FNumGlyphs ? 0 : It->second;
}

qint32 TkmPdfFontFile::AdvanceWidth(quint16 Glyph) const
{
    return Glyph < FAdvances.size() ? FAdvances[Glyph] : (FAdvances.empty() ? 0 : FAdvances[0]);
}

qint32 TkmPdfFontFile::Scale(qint32 FontUnits) const
{
    // With 2048 units per em an advance of 1229 becomes 600.1, rounded to 600.
    return qint32(std::lround(FontUnits * 1000.0 / FUnitsPerEm));
}

qint32 TkmPdfFontFile::PdfWidth(quint16 Glyph) const
{
    return Scale(AdvanceWidth(Glyph));
}

// Adds whole font units and divides once at the end, so no rounding builds up over a long text as
// it would with PdfWidth. Kerning is not counted.
double TkmPdfFontFile::TextWidth(const QString& Text, double FontSize) const
{
    qint64 Units = 0;
    const qsizetype N = Text.size();
    for (qsizetype I = 0; I < N; ++I) {
        char32_t C = Text.at(I).unicode();
        if (QChar::isHighSurrogate(C) && I + 1 < N && Text.at(I + 1).isLowSurrogate()) {
            C = QChar::surrogateToUcs4(Text.at(I), Text.at(I + 1));
            ++I;
        }
        Units += AdvanceWidth(GlyphIndex(C));
    }
    return Units * FontSize / FUnitsPerEm;
}

// Start and End are relative to the glyf table and equal for a glyph without an outline. False
// means there are no outlines, the glyph number is too high, or the entries run backwards or past
// the table.
bool TkmPdfFontFile::GlyphRange(quint16 Glyph, quint32& Start, quint32& End) const
{
    if (!HasOutlines() || Glyph >= FNumGlyphs)
        return false;
    const TReader R{reinterpret_cast<const uchar*>(FData.constData()), FData.size()};
    if (FLocaFormat) {
        Start = R.U32(FLocaOffset + 4 * qint64(Glyph));
        End = R.U32(FLocaOffset + 4 * qint64(Glyph) + 4);
    } else {
        // The short format stores half the offset: 150 stands for byte 300.
        Start = quint32(R.U16(FLocaOffset + 2 * qint64(Glyph))) * 2;
        End = quint32(R.U16(FLocaOffset + 2 * qint64(Glyph) + 2)) * 2;
    }
    const TTable& Glyf = FTables.at(Tag("glyf"));
    return Start <= End && End <= Glyf.Length;
}

QByteArray TkmPdfFontFile::Subset(const QList<quint16>& Glyphs) const
{
    if (!HasOutlines())
        return {};
    const TReader R{reinterpret_cast<const uchar*>(FData.constData()), FData.size()};

    // The glyphs to keep: .notdef, the ones asked for and every component of a composite.
    std::set<quint16> Keep{0};
    std::vector<quint16> Todo(Glyphs.begin(), Glyphs.end());
    // Each glyph is marked as kept before its components are queued, so composites that refer to
    // each other cannot loop forever. Less than 10 bytes is no full glyph header.
    while (!Todo.empty()) {
        const quint16 G = Todo.back();
        Todo.pop_back();
        quint32 S = 0, E = 0;
        if (G >= FNumGlyphs || !Keep.insert(G).second || !GlyphRange(G, S, E) || E - S < 10)
            continue;
        const qint64 P0 = FGlyfOffset + S;
        if (R.S16(P0) >= 0)
            continue;   // a simple glyph
        qint64 P = P0 + 10;
        for (;;) {
            if (P + 4 > P0 + (E - S))
                break;
            const quint16 Flags = R.U16(P);
            Todo.push_back(R.U16(P + 2));
            // A component record is 4 bytes, its two arguments and an optional scale: flags 0x29
            // mean word arguments, one scale value and another record to come, 4 + 4 + 2 = 10
            // bytes.
            P += 4 + ((Flags & 0x1) ? 4 : 2);
            if (Flags & 0x8)
                P += 2;
            else if (Flags & 0x40)
                P += 4;
            else if (Flags & 0x80)
                P += 8;
            if (!(Flags & 0x20))
                break;
        }
    }
    for (quint16 G : Glyphs)
        Keep.insert(G < FNumGlyphs ? G : 0);

    QByteArray Glyf, Loca;
    for (int G = 0; G < FNumGlyphs; ++G) {
        // Each glyph gets an entry, kept or not; a dropped one has the same offset as the next and
        // so is empty. If glyph 0 holds 10 bytes and glyph 1 is dropped, the entries start 0, 12,
        // 12.
        PutU32(Loca, quint32(Glyf.size()));
        quint32 S = 0, E = 0;
        if (Keep.count(quint16(G)) && GlyphRange(quint16(G), S, E)) {
            Glyf.append(FData.constData() + FGlyfOffset + S, E - S);
            while (Glyf.size() % 4)
                Glyf.append('\0');
        }
    }
    PutU32(Loca, quint32(Glyf.size()));

    // The tables of the new font; the rest (names, character maps, kerning, hints by table)
    // are not needed by a PDF viewer for a CID-keyed font.
    std::map<quint32, QByteArray> Out;
    for (const char* T : {"head", "hhea", "maxp", "hmtx", "cvt ", "fpgm", "prep"}) {
        const quint32 Key = (quint32(quint8(T[0])) << 24) | (quint32(quint8(T[1])) << 16) |
                            (quint32(quint8(T[2])) << 8) | quint32(quint8(T[3]));
        auto It = FTables.find(Key);
        if (It != FTables.end())
            Out[Key] = FData.mid(It->second.Offset, It->second.Length);
    }
    Out[Tag("glyf")] = Glyf;
    Out[Tag("loca")] = Loca;
    QByteArray& Head = Out[Tag("head")];
    // The field must be 0 while the checksums of head and of the whole font are taken.
    SetU32(Head, 8, 0);            // checksum adjustment, set below
    Head[50] = 0;                  // long loca offsets
    Head[51] = 1;

    const int N = int(Out.size());
    int Power = 1, Log = 0;
    // The directory header wants the largest power of two not above N: 9 tables give Power 8 and
    // Log 3, so the fields are 128, 3 and 16.
    while (Power * 2 <= N) {
        Power *= 2;
        ++Log;
    }
    QByteArray Font;
    PutU32(Font, 0x00010000);
    PutU16(Font, quint16(N));
    PutU16(Font, quint16(Power * 16));
    PutU16(Font, quint16(Log));
    PutU16(Font, quint16(N * 16 - Power * 16));
    quint32 Offset = 12 + 16 * N;
    // The map yields the tags in ascending order, as an sfnt directory needs. The second loop must
    // walk the same map with the same padding, or the offsets written here no longer match the
    // data.
    for (auto& [Key, Data] : Out) {
        PutU32(Font, Key);
        PutU32(Font, CheckSum(Data));
        PutU32(Font, Offset);
        PutU32(Font, quint32(Data.size()));
        Offset += (quint32(Data.size()) + 3) & ~3u;
    }
    qsizetype HeadPos = 0;
    for (auto& [Key, Data] : Out) {
        if (Key == Tag("head"))
            HeadPos = Font.size();
        Font.append(Data);
        while (Font.size() % 4)
            Font.append('\0');
    }
    // With this value in place the words of the whole font add up to 0xB1B0AFBA; it can be
    // computed only after the last table is appended.
    SetU32(Font, HeadPos + 8, 0xB1B0AFBAu - CheckSum(Font));
    return Font;
}
