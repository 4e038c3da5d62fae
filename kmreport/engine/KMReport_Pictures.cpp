/*
 * Loads, measures, records and draws the pictures of a report. DrawForeGround is the centre: by
 * ObjectState it either takes the picture and its flags from a page record, or calls the virtual
 * LoadPicture and, in osWriting, puts them into a record. The variants differ in where LoadPicture
 * gets the picture; LoadPictureData decodes raw bytes for database and file images, while icons
 * arrive as finished images. AdjustBounds loads the same way to learn the size of an auto-sized
 * picture. Changes to properties such as Stretch go straight into the field or through a command,
 * as TakesDirectPath decides.
 */
#include "KMReport_Pictures.h"

#include "KMReport.h"
#include "KMReport_Draw.h"
#include "KMReport_Files.h"
#include "KMReport_Routines.h"
#include "KMReport_Setters.h"
#include "kmDBDataSet.h"
#include "kmFileUtils.h"
#include "kmGraphicUtils.h"
#include "kmReportCommands.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>

using namespace kmReportSetters;

namespace {

// One provider serves the whole program. While it is empty, TKMFileIcon::LoadPicture uses
// DefaultFileIcon.
TKMFileIconProvider GFileIconProvider;

// Releases a picture that its object loaded itself when the output or measurement ends, also
// when it fails.
class TPictureRelease {
public:
    // The image is borrowed and must outlive this guard.
    explicit TPictureRelease(TKMImage* Image) : FImage(Image) {}
    ~TPictureRelease()
    {
        // An embedded picture (SourceType 0) is held in the bitmap itself, so clearing it here
        // would lose it; the variants can load theirs again from Source.
        if (FImage->SourceType() > 0)
            FImage->Bitmap()->Clear();
    }
    // A copy would clear the bitmap at its own end, while the first guard's scope may still be
    // using the picture.
    TPictureRelease(const TPictureRelease&) = delete;
    TPictureRelease& operator=(const TPictureRelease&) = delete;

private:
    TKMImage* FImage;
};

const char* ImageFormat(TGraphicFileKind Kind)
{
    // These are the format names Qt's image readers know. A metafile has none, and LoadPictureData
    // deals with it before asking here.
    switch (Kind) {
    case gfkIcon: return "ICO";
    case gfkBitmap: return "BMP";
    case gfkPng: return "PNG";
    case gfkJpeg: return "JPEG";
    case gfkGif: return "GIF";
    case gfkMetafile: return nullptr;
    }
    return nullptr;
}

// A bitmap, possibly behind the 8-byte header of database pictures.
QByteArray WithoutBlobHeader(const QByteArray& Data)
{
    // All three tests must hold before eight bytes are cut off: more than 10 bytes, the four
    // leading bytes, and the bitmap signature "BM" at offset 8. A plain bitmap has "BM" at offset
    // 0 and is returned whole. The explicit length 4 is needed because the literal contains zero
    // bytes, where a conversion from a plain C string would stop.
    if (Data.size() > 10 && Data.startsWith(QByteArray("\x01\x00\x00\x01", 4)) && Data.mid(8, 2) == "BM")
        return Data.mid(8);
    return Data;
}

// The icon of a file or folder without a provider of the program: icon files give their icon
// of the index; otherwise the icon of the MIME type from the icon theme.
QImage DefaultFileIcon(const QFileInfo& Info, qint32 IconIndex, QString& Warning)
{
    // An index of 0 or more picks an image inside an icon file, so a folder, an unreadable file or
    // other content gives a null image. The content decides, not the file's extension.
    if (IconIndex >= 0) {
        if (!Info.isFile())
            return QImage();
        QByteArray Data;
        if (!ReadReportObjectFile(Info.filePath(), Data, Warning))
            return QImage();
        QBuffer Buffer(&Data);
        Buffer.open(QIODevice::ReadOnly);
        qint32 HeaderSize = 0;
        if (GetGraphicClassOfStream(Buffer, HeaderSize) != gfkIcon || HeaderSize != 0)
            return QImage();
        QImageReader Reader(&Buffer, "ICO");
        // The reader starts at image 0, so only a higher index needs a jump. An index past the
        // last image fails the jump and gives a null image.
        if (IconIndex > 0 && !Reader.jumpToImage(IconIndex))
            return QImage();
        return Reader.read();
    }
    // Pixmaps exist only in a GUI application.
    if (!qGuiApp)
        return QImage();
    const QMimeDatabase Db;
    const QMimeType Type = Info.isDir() ? Db.mimeTypeForName(QStringLiteral("inode/directory")) : Db.mimeTypeForFile(Info);
    QStringList Names{Type.iconName(), Type.genericIconName()};
    // The names run from the most specific to the most general, and the first one the theme has
    // wins.
    Names << (Info.isDir() ? QStringLiteral("folder") : QStringLiteral("application-octet-stream"));
    const int Size = IconIndex < -1 ? 16 : 32;
    for (const QString& Name : Names) {
        const QIcon Icon = QIcon::fromTheme(Name);
        if (!Icon.isNull())
            return Icon.pixmap(Size, Size).toImage();
    }
    return QImage();
}

} // namespace

void SetFileIconProvider(TKMFileIconProvider Provider)
{
    // Passing an empty provider brings the built-in lookup back.
    GFileIconProvider = std::move(Provider);
}

// --- TKMImage ----------------------------------------------------------------------------------

TKMImage::TKMImage(QObject* AOwner) : TKMImage(AOwner, &staticMetaObject, 0) {}

// The variants pass their own meta object, since a virtual metaObject() called during base
// construction would not yet answer for the derived class.
TKMImage::TKMImage(QObject* AOwner, const QMetaObject* Class, qint32 ASourceType)
    : TKMPrintable(AOwner, false, Class), FBitmap(std::make_unique<TBitmap>())
{
    SetImageDefaults();
    // This must follow SetImageDefaults, which sets the source type to 0.
    FSourceType = ASourceType;
}

TKMImage::~TKMImage() = default;

void TKMImage::SetImageDefaults()
{
    // The fields are written directly here, without undo steps or a modified mark.
    if (FBitmap)
        FBitmap->Clear();
    FSourceType = 0;
    FStretch = false;
    FAutoSize = false;
    FStretchQuality = 0;
    FCenter = false;
    FSource.clear();
    FTransparent = false;
    FImageType = itAutoDetect;
}

void TKMImage::SetToDefaults()
{
    TKMPrintable::SetToDefaults();
    SetImageDefaults();
}

void TKMImage::Assign(const TKMPersistent* Source)
{
    TKMPrintable::Assign(Source);
    if (const auto* S = qobject_cast<const TKMImage*>(Source)) {
        // SourceType stays the target's own because it decides whether the bitmap is released: a
        // plain image assigned from a file image must keep 0 to hold on to its picture.
        FBitmap->Assign(S->FBitmap.get());
        FSource = S->FSource;
        FStretch = S->FStretch;
        FCenter = S->FCenter;
        FTransparent = S->FTransparent;
        FImageType = S->FImageType;
        FStretchQuality = S->FStretchQuality;
        FAutoSize = S->FAutoSize;
    }
}

void TKMImage::LoadPicture()
{
    // The picture is kept in the template; TBitmap holds every picture as opaque 32-bit
    // pixels, so there is nothing to convert.
}

void TKMImage::AssignPicture(const QImage& Bmp)
{
    if (Bmp.isNull() || Bmp.width() <= 0 || Bmp.height() <= 0) {
        FSource.clear();
        FBitmap->Clear();
    } else {
        FBitmap->SetImage(Bmp);
        FSource = QStringLiteral("(%1 x %2)").arg(Bmp.width()).arg(Bmp.height());
    }
    MarkModified(FOwnReport);
}

QRect TKMImage::AdjustBounds(const QImage* Bmp, bool NeedApply)
{
    Q_UNUSED(Bmp);
    QRect Result = ClientRect();
    if (!FAutoSize)
        return Result;
    {
        // The guard lives only in this inner block. Result holds plain numbers by the end of it,
        // so the loaded picture can go before the size is applied.
        const TPictureRelease Release(this);
        const TKMObjectState Saved = ObjectState();
        // The variants load nothing in osDesign, so the object takes on osWriting while it loads.
        // The saved state has to come back after a failure too, or later calls would treat the
        // object as being written.
        SetObjectState(osWriting);
        try {
            LoadPicture();
        } catch (...) {
            SetObjectState(Saved);
            throw;
        }
        SetObjectState(Saved);
        if (!FBitmap->Empty()) {
            // Frame bits 1 and 2 add to the width, 4 and 8 to the height. A 120 x 80 picture with
            // pen width 2 and Frame 7 gives 120 + 2 + 2 = 124 by 80 + 2 = 82. An empty picture
            // leaves the client rectangle's size.
            const quint16 F = Frame();
            const int PW = PenWidth();
            Result.setWidth(FBitmap->Width() + ((F & 1) ? PW : 0) + ((F & 2) ? PW : 0));
            Result.setHeight(FBitmap->Height() + ((F & 4) ? PW : 0) + ((F & 8) ? PW : 0));
        }
    }
    if (NeedApply) {
        SetWidthPix(Result.width());
        SetHeightPix(Result.height());
    }
    return Result;
}

qint32 TKMImage::StretchedBottom(QPainter* Canvas)
{
    Q_UNUSED(Canvas);
    if (!FAutoSize)
        return -1;
    // NeedApply is false, so asking does not resize the object. With a top of 50 and a height of
    // 82 the result is 132.
    return TopPix() + AdjustBounds(nullptr, false).height();
}

void TKMImage::DrawForeGround(QPainter* Canvas, QRect& OutRect)
{
    const TPictureRelease Release(this);
    const TKMObjectState State = ObjectState();
    bool IsTransparent, IsCentered, IsStretched, IsAutoSized;
    if (State == osReading || State == osDrawing) {
        // The values must be read in exactly the order and sizes that the osWriting branch below
        // writes, as one byte too many or too few would shift everything after it.
        TkmRecordReader Stream = RecordReader(FOwnReport);
        IsTransparent = ReadStreamByte(Stream) != 0;
        IsCentered = ReadStreamByte(Stream) != 0;
        IsStretched = ReadStreamByte(Stream) != 0;
        // Reading this byte from an older record would take the first byte of the Int32 that
        // follows.
        IsAutoSized = PageStreamMajorVersion(FOwnReport) >= 3 ? ReadStreamByte(Stream) != 0 : false;
        if (ReadStreamInt32(Stream) > 0) {
            // Any second number other than 0 leaves the bitmap empty, so a picture from an earlier
            // record is not drawn in its place.
            if (ReadStreamInt32(Stream) == 0)
                FBitmap->LoadFromStream(Stream.Device());
            else
                FBitmap->Clear();
        } else {
            FBitmap->Clear();
        }
        // In osDrawing the flags stay local, so drawing a record leaves these four properties as
        // they were.
        if (State == osReading) {
            FTransparent = IsTransparent;
            FCenter = IsCentered;
            FStretch = IsStretched;
            FAutoSize = IsAutoSized;
        }
    } else {
        IsTransparent = FTransparent;
        IsCentered = FCenter;
        IsStretched = FStretch;
        IsAutoSized = FAutoSize;
        // Loading comes before the first write, so an exception from it leaves nothing of this
        // part in the record. In osDesign the variants return with an empty bitmap, and nothing is
        // drawn below.
        LoadPicture();
        if (State == osWriting) {
            TkmRecordWriter Stream(RecordStream(FOwnReport, true));
            WriteStreamByte(Stream, IsTransparent ? 1 : 0);
            WriteStreamByte(Stream, IsCentered ? 1 : 0);
            WriteStreamByte(Stream, IsStretched ? 1 : 0);
            WriteStreamByte(Stream, IsAutoSized ? 1 : 0);
            if (FBitmap->Empty()) {
                WriteStreamInt32(Stream, 0);
            } else {
                WriteStreamInt32(Stream, 1);
                WriteStreamInt32(Stream, 0);
                FBitmap->SaveToStream(Stream.Device());
            }
        }
    }
    // Reading and writing end here even when a canvas is given.
    if (!Canvas || FBitmap->Empty() || !(State == osDesign || State == osDrawing || State == osLiteDrawing))
        return;
    FBitmap->SetTransparent(IsTransparent);
    const QImage Picture = FBitmap->DrawingImage();
    const int L = OutRect.left(), T = OutRect.top(), W = OutRect.width(), H = OutRect.height();
    // AutoSize wins when both flags are set, as the flags of a record are read independently of
    // each other.
    if (IsStretched && !IsAutoSized) {
        Canvas->drawImage(QRect(L, T, W, H), Picture);
        return;
    }
    // The picture is cut, not shrunk: 300 x 50 in an area of 200 x 100 gives a part of 200 x 50.
    // Centred, it is drawn at L + 100 - 100 = L and T + 50 - 25 = T + 25.
    const int CW = std::min(W, Picture.width()), CH = std::min(H, Picture.height());
    if (CW <= 0 || CH <= 0)
        return;
    const QImage Part = Picture.copy(0, 0, CW, CH);
    if (IsCentered)
        Canvas->drawImage(L + W / 2 - CW / 2, T + H / 2 - CH / 2, Part);
    else
        Canvas->drawImage(L, T, Part);
}

void TKMImage::LoadPictureData(const QByteArray& Data)
{
    // Clearing first means that each early return or failed decoding below leaves no picture
    // instead of the previous one.
    FBitmap->Clear();
    QBuffer Buffer;
    Buffer.setData(Data);
    Buffer.open(QIODevice::ReadOnly);
    qint32 HeaderSize = 0;
    std::optional<TGraphicFileKind> Kind;
    // Only itAutoDetect can change HeaderSize. With a chosen type it stays 0, and the content is
    // decoded from its first byte.
    switch (FImageType) {
    case itAutoDetect: Kind = GetGraphicClassOfStream(Buffer, HeaderSize); break;
    case itBitmap: Kind = gfkBitmap; break;
    case itPNG: Kind = gfkPng; break;
    case itJPEG: Kind = gfkJpeg; break;
    case itGIF: Kind = gfkGif; break;
    case itIcon: Kind = gfkIcon; break;
    case itMetafile: Kind = gfkMetafile; break;
    }
    if (!Kind || Data.size() <= 1)
        return;
    const QByteArray Content = Data.mid(HeaderSize);
    // A metafile is stored undecoded, with a size worked out from the screen's pixels per inch.
    if (*Kind == gfkMetafile) {
        FBitmap->SetMetafile(Content, TBitmap::MetafileSize(Content, DeviceMetrics().ScreenPixelsPerInchX, DeviceMetrics().ScreenPixelsPerInchY));
        return;
    }
    QImage Picture;
    if (Picture.loadFromData(Content, ImageFormat(*Kind)))
        FBitmap->SetImage(Picture);
}

QString TKMImage::ResolveFileName()
{
    // Trimming comes before the test, so " =X" is an expression too. Without a report nothing can
    // evaluate it, and the text is used as a file name with its "=".
    QString Name = FSource.trimmed();
    if (Name.startsWith(QLatin1Char('=')) && FOwnReport)
        Name = FOwnReport->ExpressionValue(Name.mid(1), this);
    return FOwnReport ? FOwnReport->TemplatePath(Name) : ToSlashes(Name);
}

void TKMImage::AddLoadingWarning(const QString& Warning)
{
    // An empty text is ignored, so callers can pass on whatever a lookup left in their warning.
    if (!FOwnReport || Warning.isEmpty())
        return;
    const QString Message = AddObjectNameToMessage(Warning, this, FOwnReport);
    QStringList& Errors = FOwnReport->LastLoadingErrros();
    // The same object loads its picture again at each measurement and output, which would
    // otherwise repeat the message.
    if (!Errors.contains(Message))
        Errors.append(Message);
}

void TKMImage::SetStretch(bool Value)
{
    if (Value == FStretch)
        return;
    if (TakesDirectPath(FOwnReport)) {
        FStretch = Value;
        if (Value)
            FAutoSize = false;
    } else {
        // Inverting gives exactly Value, because an equal value has already returned above.
        RunCommand(FOwnReport, std::make_shared<TInvertBooleanPropertyCommand>(FOwnReport, this, QStringLiteral("Stretch")),
                   this);
    }
    MarkModified(FOwnReport);
}

void TKMImage::SetAutoSize(bool Value)
{
    if (Value == FAutoSize)
        return;
    if (TakesDirectPath(FOwnReport)) {
        FAutoSize = Value;
        if (Value)
            FStretch = false;
    } else {
        // As in SetStretch, the value is known to differ here, so inverting sets it.
        RunCommand(FOwnReport,
                   std::make_shared<TInvertBooleanPropertyCommand>(FOwnReport, this, QStringLiteral("AutoSize")), this);
    }
    MarkModified(FOwnReport);
}

void TKMImage::SetStretchQuality(qint32 Value)
{
    if (Value == FStretchQuality)
        return;
    FStretchQuality = Value;
    MarkModified(FOwnReport);
}

void TKMImage::SetCenter(bool Value)
{
    SetBoolean(FOwnReport, this, FCenter, Value, QStringLiteral("Center"));
}

void TKMImage::SetSource(const QString& Value)
{
    SetString(FOwnReport, this, FSource, Value, QStringLiteral("Source"));
}

void TKMImage::SetTransparent(bool Value)
{
    SetBoolean(FOwnReport, this, FTransparent, Value, QStringLiteral("Transparent"));
}

void TKMImage::SetImageType(TKMImageType Value)
{
    if (Value == FImageType)
        return;
    // An enumeration cannot be set by inverting, so the command carries the new value.
    if (TakesDirectPath(FOwnReport))
        FImageType = Value;
    else
        RunCommand(FOwnReport, std::make_shared<TChangeImageTypePropertyCommand>(FOwnReport, this, Value), this);
    MarkModified(FOwnReport);
}

// --- TKMDBImage --------------------------------------------------------------------------------

TKMDBImage::TKMDBImage(QObject* AOwner) : TKMImage(AOwner, &staticMetaObject, 1) {}

void TKMDBImage::SetToDefaults()
{
    TKMImage::SetToDefaults();
    // The base has just set the source type to 0. Left so, TPictureRelease would keep the loaded
    // picture in memory after each output.
    SetSourceType(1);
}

void TKMDBImage::LoadPicture()
{
    Bitmap()->Clear();
    if (ObjectState() == osDesign || !FOwnReport)
        return;
    TDataSet* Data = FOwnReport->DataOptions()->Dataset();
    if (!Data)
        return;
    // This lookup lies outside the try, so the error for an unknown field reaches the caller,
    // while a std::exception from reading or decoding the bitmap below only gives an empty
    // picture.
    TField& Field = Data->FieldByName(Source());
    if (Field.IsNull())
        return;
    // A graphic field is taken as a bitmap whatever ImageType says. Other fields go through
    // LoadPictureData, which follows ImageType.
    if (Field.DataType() == ftGraphic || ImageType() == itBitmap) {
        try {
            if (!Bitmap()->LoadFromBmp(WithoutBlobHeader(Field.AsBytes())))
                Bitmap()->Clear();
        } catch (const std::exception&) {
            Bitmap()->Clear();
        }
    } else {
        LoadPictureData(Field.AsBytes());
    }
    TKMImage::LoadPicture();
}

// --- TKMFileImage ------------------------------------------------------------------------------

TKMFileImage::TKMFileImage(QObject* AOwner) : TKMImage(AOwner, &staticMetaObject, 2) {}

void TKMFileImage::SetToDefaults()
{
    TKMImage::SetToDefaults();
    // Set again after the base's reset to 0, so that the loaded picture is still released.
    SetSourceType(2);
}

void TKMFileImage::LoadPicture()
{
    Bitmap()->Clear();
    if (ObjectState() == osDesign)
        return;
    const QString FileName = ResolveFileName();
    QByteArray Data;
    QString Warning;
    // The bitmap is already empty here, so a failed read does not leave the picture of an earlier
    // file.
    if (!ReadReportObjectFile(FileName, Data, Warning)) {
        // A blank name is reported by the report's warnings before a preview.
        if (!Source().trimmed().isEmpty())
            AddLoadingWarning(Warning);
        return;
    }
    LoadPictureData(Data);
    TKMImage::LoadPicture();
}

// --- TKMFileIcon -------------------------------------------------------------------------------

TKMFileIcon::TKMFileIcon(QObject* AOwner) : TKMImage(AOwner, &staticMetaObject, 3) {}

void TKMFileIcon::SetToDefaults()
{
    TKMImage::SetToDefaults();
    // This too must come after the base call, which sets the source type to 0.
    SetSourceType(3);
    FIconIndex = -1;
}

void TKMFileIcon::SetIconIndex(qint32 Value)
{
    SetInteger(FOwnReport, this, FIconIndex, Value, QStringLiteral("IconIndex"));
}

void TKMFileIcon::LoadPicture()
{
    Bitmap()->Clear();
    if (ObjectState() == osDesign)
        return;
    const QFileInfo Info(ResolveFileName());
    // Folders pass this test as well, since they can have an icon.
    if (!Info.exists()) {
        if (!Source().trimmed().isEmpty())
            AddLoadingWarning(QStringLiteral("File not found: %1").arg(Info.filePath()));
        return;
    }
    QString Warning;
    // An installed provider replaces the built-in lookup altogether, even when it returns a null
    // image. Warning then stays empty and adds nothing.
    const QImage Icon = GFileIconProvider ? GFileIconProvider(Info.filePath(), FIconIndex)
                                          : DefaultFileIcon(Info, FIconIndex, Warning);
    AddLoadingWarning(Warning);
    // A null icon leaves the bitmap as cleared above.
    if (!Icon.isNull())
        Bitmap()->SetImage(Icon);
    TKMImage::LoadPicture();
}
