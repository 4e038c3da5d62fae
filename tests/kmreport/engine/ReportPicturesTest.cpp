// Picture objects: the picture kept in templates, picture records whose bitmap other readers
// open, drawing (cut, centred, stretched, transparent), damaged records, pictures from files
// (missing, too large, next to the template, metafiles), file icons from the icon theme, icon
// files and a program's provider, pictures from data set fields, and auto-sized bounds.
#include "ReportRecordTestSupport.h"

#include "KMReport_Draw.h"
#include "KMReport_Files.h"
#include "KMReport_Pictures.h"
#include "KMReport_Routines.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtEndian>

namespace {

constexpr QRgb Grey = 0xFF808080;

// A picture of W x H: red left half, blue right half, a green pixel at the top left.
QImage Picture(int W, int H)
{
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(qRgb(255, 0, 0));
    for (int Y = 0; Y < H; ++Y)
        for (int X = W / 2; X < W; ++X)
            Image.setPixel(X, Y, qRgb(0, 0, 255));
    Image.setPixel(0, 0, qRgb(0, 255, 0));
    return Image;
}

QByteArray Encoded(const QImage& Image, const char* Format)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Image.save(&Buffer, Format));
    return Buffer.data();
}

void WriteFile(const QString& Path, const QByteArray& Data)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Data);
}

struct TFileLimit {
    explicit TFileLimit(qint64 Bytes) { SetReportObjectFileLimit(Bytes); }
    ~TFileLimit() { SetReportObjectFileLimit(0); }
};

struct TIconProvider {
    explicit TIconProvider(TKMFileIconProvider P) { SetFileIconProvider(std::move(P)); }
    ~TIconProvider() { SetFileIconProvider(nullptr); }
};

class ReportPicturesTest : public ReportRecordTest {
protected:
    // A plain picture object that reads the next record (as pages draw every picture).
    std::unique_ptr<TKMImage> Read(QRect& Rect)
    {
        bool Visible = false;
        auto Obj = ReadAs<TKMImage>(Rect, Visible);
        EXPECT_TRUE(Visible);
        return Obj;
    }
    // The picture that Obj writes into its record.
    QImage Recorded(TKMImage* Obj)
    {
        Write(Obj, QRect(0, 0, 50, 50));
        QRect Rect;
        auto Copy = Read(Rect);
        return Copy->Bitmap()->Image();
    }
    static QImage Drawn(TKMImage* Obj, QRect Rect, int W, int H)
    {
        return DrawnContent(Obj, Rect, W, H, Grey);
    }

    kmtest::ScratchDir Scratch;
};

} // namespace

TEST_F(ReportPicturesTest, PictureRecordCarriesABitmapFile)
{
    auto* Image = new TKMImage(Report.Bands(biData));
    EXPECT_EQ(Image->Name(), QStringLiteral("Image1"));
    Image->AssignPicture(Picture(120, 80));
    EXPECT_EQ(Image->Source(), QStringLiteral("(120 x 80)"));
    Image->SetCenter(true);
    Image->SetTransparent(true);
    Image->SetAutoSize(true);
    Write(Image, QRect(10, 20, 120, 80));

    // The record ends with the bitmap file; Pillow opens it at the picture's size.
    const QByteArray Data = Stream->data();
    const qsizetype Bmp = Data.size() - Image->Bitmap()->SaveToBmp().size();
    ASSERT_GT(Bmp, 12);
    EXPECT_EQ(Data.mid(Bmp, 2), "BM");
    EXPECT_EQ(qFromLittleEndian<quint32>(Data.constData() + Bmp + 2), quint32(Data.size() - Bmp));
    EXPECT_EQ(Data.mid(Bmp - 8, 8), QByteArray("\x01\x00\x00\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(Data.mid(Bmp - 12, 4), QByteArray("\x01\x01\x00\x01", 4));  // transparent, centred, auto size
    const QString File = Scratch.file(QStringLiteral("record.bmp"));
    WriteFile(File, Data.mid(Bmp));
    EXPECT_EQ(kmtest::DescribeImageWithPillow(File, {{0, 0}, {10, 40}, {100, 40}}),
              "BMP 120 80 (0, 255, 0) (255, 0, 0) (0, 0, 255)");

    // Read back by a plain picture object.
    Report.SetModified(false);
    QRect Rect;
    auto Copy = Read(Rect);
    EXPECT_EQ(Rect, QRect(10, 20, 120, 80));
    EXPECT_EQ(Copy->Bitmap()->Image(), Picture(120, 80));
    EXPECT_TRUE(Copy->Transparent());
    EXPECT_TRUE(Copy->Center());
    EXPECT_TRUE(Copy->AutoSize());
    EXPECT_FALSE(Copy->Stretch());
    EXPECT_EQ(Stream->pos(), Data.size());
    EXPECT_FALSE(Report.Modified());

    // Pages draw the record: the transparent picture (its bottom-left colour, red, left out)
    // centred in the rectangle.
    QImage Page(150, 110, QImage::Format_RGB32);
    Page.fill(Grey);
    {
        QPainter P(&Page);
        Stream->seek(0);
        bool Visible = false;
        ReadAs<TKMImage>(Rect, Visible, osDrawing, &P);
    }
    EXPECT_EQ(Page.pixel(10 + 100, 20 + 40), qRgb(0, 0, 255));
    EXPECT_EQ(Page.pixel(10 + 10, 20 + 40), Grey);
    EXPECT_EQ(Page.pixel(10, 20), qRgb(0, 255, 0));

    // Written at 96 pixels per inch and read at 120: the rectangle grows by 1.25.
    Report.PageOptions()->SetLoadedScreenPixelsPerInch(96, 96);
    {
        const TScreenGuard Screen(120, 120);
        Stream->seek(0);
        Read(Rect);
    }
    EXPECT_EQ(Rect, QRect(12, 25, 150, 100));  // halves round to even

    // An empty picture writes the flag 0 and reads back empty.
    Image->AssignPicture(QImage());
    EXPECT_TRUE(Image->Source().isEmpty());
    Write(Image, QRect(0, 0, 5, 5));
    EXPECT_EQ(Stream->data().right(4), QByteArray(4, '\0'));
    EXPECT_TRUE(Read(Rect)->Bitmap()->Empty());
}

TEST_F(ReportPicturesTest, PicturesInTemplates)
{
    auto* Image = new TKMImage(Report.Bands(biData));
    Image->AssignPicture(Picture(6, 4));
    Image->SetImageType(itPNG);
    Image->SetStretchQuality(2);
    const QString Text = ComponentToDfmText(Image);
    EXPECT_TRUE(Text.contains(QStringLiteral("Bitmap.Data = {"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("ImageType = itPNG")));
    EXPECT_FALSE(Text.contains(QStringLiteral("SourceType")));
    TKMImage Copy(&Report);
    DfmTextToComponent(Text, &Copy);
    EXPECT_EQ(Copy.Bitmap()->Image(), Picture(6, 4));
    EXPECT_EQ(Copy.Source(), QStringLiteral("(6 x 4)"));
    EXPECT_EQ(Copy.StretchQuality(), 2);

    // The variants never keep a picture; file images and icons not their source kind, icons
    // not their transparency.
    auto* Field = new TKMDBImage(Report.Bands(biData));
    auto* File = new TKMFileImage(Report.Bands(biData));
    auto* Icon = new TKMFileIcon(Report.Bands(biData));
    for (TKMImage* Obj : {static_cast<TKMImage*>(Field), static_cast<TKMImage*>(File), static_cast<TKMImage*>(Icon)}) {
        Obj->Bitmap()->SetImage(Picture(2, 2));
        Obj->SetTransparent(true);
    }
    Icon->SetIconIndex(2);
    const QString FieldText = ComponentToDfmText(Field);
    const QString FileText = ComponentToDfmText(File);
    const QString IconText = ComponentToDfmText(Icon);
    EXPECT_TRUE(FieldText.contains(QStringLiteral("SourceType = 1"))) << FieldText.toStdString();
    EXPECT_FALSE(FieldText.contains(QStringLiteral("Bitmap")));
    EXPECT_FALSE(FileText.contains(QStringLiteral("SourceType")));
    EXPECT_TRUE(FileText.contains(QStringLiteral("Transparent = True")));
    EXPECT_FALSE(IconText.contains(QStringLiteral("Transparent")));
    EXPECT_TRUE(IconText.contains(QStringLiteral("IconIndex = 2")));
    EXPECT_EQ(File->SourceType(), 2);
    EXPECT_EQ(Icon->SourceType(), 3);

    // Stretch and AutoSize exclude each other; undoing one change restores that property only.
    Report.LoadBuilder();
    Image->SetAutoSize(true);
    Image->SetStretch(true);
    EXPECT_FALSE(Image->AutoSize());
    Report.Undo();
    EXPECT_FALSE(Image->Stretch());
    EXPECT_FALSE(Image->AutoSize());
    const auto Steps = Report.UndoRedoManager()->UndoList().size();
    Image->SetStretchQuality(5);
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Steps);
    Image->SetImageType(itGIF);
    Report.Undo();
    EXPECT_EQ(Image->ImageType(), itPNG);
    Report.UnloadBuilder();
}

TEST_F(ReportPicturesTest, DrawingCutsCentresAndStretches)
{
    auto* Image = new TKMImage(Report.Bands(biData));
    Image->AssignPicture(Picture(40, 20));

    // Bigger than the object: the top left part, also when centred.
    QImage Out = Drawn(Image, QRect(5, 5, 10, 10), 30, 30);
    EXPECT_EQ(Out.pixel(5, 5), qRgb(0, 255, 0));
    EXPECT_EQ(Out.pixel(14, 14), qRgb(255, 0, 0));
    EXPECT_EQ(Out.pixel(15, 14), Grey);
    Image->SetCenter(true);
    EXPECT_EQ(Drawn(Image, QRect(5, 5, 10, 10), 30, 30), Out);

    // Smaller and centred: in the middle of the object.
    Out = Drawn(Image, QRect(0, 0, 60, 40), 60, 40);
    EXPECT_EQ(Out.pixel(10, 10), qRgb(0, 255, 0));
    EXPECT_EQ(Out.pixel(9, 10), Grey);

    // Stretched onto the object.
    Image->SetStretch(true);
    Out = Drawn(Image, QRect(0, 0, 80, 10), 80, 10);
    EXPECT_EQ(Out.pixel(38, 5), qRgb(255, 0, 0));
    EXPECT_EQ(Out.pixel(42, 5), qRgb(0, 0, 255));
    EXPECT_EQ(Out.pixel(79, 9), qRgb(0, 0, 255));

    // Transparent: the colour of the bottom-left pixel is left out.
    Image->SetStretch(false);
    Image->SetCenter(false);
    Image->SetTransparent(true);
    Out = Drawn(Image, QRect(0, 0, 40, 20), 40, 20);
    EXPECT_EQ(Out.pixel(5, 5), Grey);
    EXPECT_EQ(Out.pixel(30, 5), qRgb(0, 0, 255));
    EXPECT_EQ(Out.pixel(0, 0), qRgb(0, 255, 0));
}

TEST_F(ReportPicturesTest, DamagedPictureRecordsRaise)
{
    auto* Image = new TKMImage(Report.Bands(biData));
    Image->AssignPicture(Picture(9, 7));
    Write(Image, QRect(0, 0, 9, 7));
    const QByteArray Full = Stream->data();
    const qsizetype Bmp = Full.size() - Image->Bitmap()->SaveToBmp().size();
    for (int Size = 0; Size < Full.size(); ++Size) {
        Stream->buffer() = Full.left(Size);
        Stream->seek(0);
        QRect Rect;
        bool Visible = false;
        EXPECT_THROW(ReadAs<TKMImage>(Rect, Visible), EReadError) << "cut at " << Size;
    }
    // A bitmap whose size field runs past the stream, or whose pixels are damaged.
    for (const auto& Damage : std::vector<std::function<void(QByteArray&)>>{
             [&](QByteArray& D) { qToLittleEndian<quint32>(0x7FFFFFFF, D.data() + Bmp + 2); },
             [&](QByteArray& D) { D[Bmp] = 'X'; },
             [&](QByteArray& D) { D.replace(Bmp + 14, 16, QByteArray(16, '\xFF')); }}) {
        QByteArray D = Full;
        Damage(D);
        Stream->buffer() = D;
        Stream->seek(0);
        QRect Rect;
        bool Visible = false;
        EXPECT_THROW(ReadAs<TKMImage>(Rect, Visible, osDrawing), EReadError);
    }
    // A picture format other than a bitmap reads nothing further.
    QByteArray Other = Full.left(Bmp);
    qToLittleEndian<qint32>(3, Other.data() + Bmp - 4);
    Stream->buffer() = Other;
    Stream->seek(0);
    QRect Rect;
    EXPECT_TRUE(Read(Rect)->Bitmap()->Empty());
    EXPECT_EQ(Stream->pos(), Other.size());
}

TEST_F(ReportPicturesTest, FileImages)
{
    auto* File = new TKMFileImage(Report.Bands(biData));
    const QImage Expected = Picture(12, 6);
    WriteFile(Scratch.file(QStringLiteral("p.png")), Encoded(Expected, "PNG"));
    WriteFile(Scratch.file(QStringLiteral("p.bmp")), Encoded(Expected, "BMP"));

    // By signature, and by the image type chosen.
    File->SetSource(QStringLiteral("  ") + Scratch.file(QStringLiteral("p.png")) + QStringLiteral(" "));
    EXPECT_EQ(Recorded(File), Expected);
    EXPECT_TRUE(File->Bitmap()->Empty()) << "the loaded picture is released after the output";
    File->SetImageType(itJPEG);
    EXPECT_TRUE(Recorded(File).isNull());
    File->SetImageType(itAutoDetect);
    File->SetSource(QStringLiteral("=") + QStringLiteral("'") + Scratch.file(QStringLiteral("p.bmp")) +
                    QStringLiteral("'"));
    EXPECT_EQ(Recorded(File), Expected);
    EXPECT_TRUE(Report.LastLoadingErrros().isEmpty());

    // A bare name found next to the template.
    Report.SetTemplateFileName(Scratch.file(QStringLiteral("report.dtt")));
    File->SetSource(QStringLiteral("p.png"));
    EXPECT_EQ(Recorded(File), Expected);

    // Missing and too large files: no picture and one warning each.
    File->SetSource(Scratch.file(QStringLiteral("missing.png")));
    EXPECT_TRUE(Recorded(File).isNull());
    EXPECT_TRUE(Recorded(File).isNull());
    ASSERT_EQ(Report.LastLoadingErrros().size(), 1);
    EXPECT_TRUE(Report.LastLoadingErrros().at(0).startsWith(File->Name() + QStringLiteral(":")));
    EXPECT_TRUE(Report.LastLoadingErrros().at(0).contains(QStringLiteral("File not found")));
    {
        const TFileLimit Limit(20);
        File->SetSource(Scratch.file(QStringLiteral("p.png")));
        EXPECT_TRUE(Recorded(File).isNull());
    }
    ASSERT_EQ(Report.LastLoadingErrros().size(), 2);
    EXPECT_TRUE(Report.LastLoadingErrros().at(1).contains(QStringLiteral("larger than 20 bytes")));
    // A file that is no picture gives none, without a warning.
    WriteFile(Scratch.file(QStringLiteral("text.png")), QByteArray("\xFF\xFE no picture here"));
    File->SetSource(Scratch.file(QStringLiteral("text.png")));
    EXPECT_TRUE(Recorded(File).isNull());
    EXPECT_EQ(Report.LastLoadingErrros().size(), 2);

    // A metafile keeps its bytes and shows an empty frame of its size.
    QByteArray Wmf(40, '\0');
    qToLittleEndian<quint32>(0x9AC6CDD7u, Wmf.data());
    qToLittleEndian<qint16>(1440, Wmf.data() + 10);
    qToLittleEndian<qint16>(720, Wmf.data() + 12);
    qToLittleEndian<quint16>(1440, Wmf.data() + 14);
    WriteFile(Scratch.file(QStringLiteral("m.wmf")), Wmf);
    File->SetSource(Scratch.file(QStringLiteral("m.wmf")));
    const QImage Frame = Recorded(File);
    EXPECT_EQ(Frame.size(), QSize(DeviceMetrics().ScreenPixelsPerInchX, DeviceMetrics().ScreenPixelsPerInchY / 2));

    // In design a file image shows nothing.
    File->SetSource(Scratch.file(QStringLiteral("p.png")));
    File->SetObjectState(osDesign);
    File->LoadPicture();
    EXPECT_TRUE(File->Bitmap()->Empty());
}

TEST_F(ReportPicturesTest, AutoSizedPicturesGrowToTheirPicture)
{
    auto* File = new TKMFileImage(Report.Bands(biData));
    WriteFile(Scratch.file(QStringLiteral("p.png")), Encoded(Picture(30, 20), "PNG"));
    File->SetSource(Scratch.file(QStringLiteral("p.png")));
    File->SetLeftPix(5);
    File->SetTopPix(7);
    File->SetWidthPix(10);
    File->SetHeightPix(10);
    File->SetPenWidth(2);
    File->SetLeftBorderVisible(true);
    File->SetBottomBorderVisible(true);
    File->SetObjectState(osDesign);
    EXPECT_EQ(File->AdjustBounds(nullptr, false), QRect(5, 7, 10, 10)) << "without AutoSize nothing changes";
    EXPECT_EQ(File->StretchedBottom(nullptr), -1);
    File->SetAutoSize(true);
    EXPECT_EQ(File->AdjustBounds(nullptr, false), QRect(5, 7, 32, 22));
    EXPECT_EQ(File->ObjectState(), osDesign);
    EXPECT_TRUE(File->Bitmap()->Empty());
    EXPECT_EQ(File->StretchedBottom(nullptr), 7 + 22);
    File->AdjustBounds(nullptr, true);
    EXPECT_EQ(File->ClientRect(), QRect(5, 7, 32, 22));
}

TEST_F(ReportPicturesTest, FileIcons)
{
    // An icon theme of our own with one folder icon and one generic file icon.
    const QString ThemeDir = Scratch.file(QStringLiteral("icons/kmtest"));
    for (const char* Size : {"16x16", "32x32"})
        QDir().mkpath(ThemeDir + QLatin1Char('/') + QLatin1String(Size) + QStringLiteral("/places"));
    WriteFile(ThemeDir + QStringLiteral("/index.theme"),
              "[Icon Theme]\nName=kmtest\nDirectories=16x16/places,32x32/places\n\n"
              "[16x16/places]\nSize=16\nContext=Places\nType=Fixed\n\n"
              "[32x32/places]\nSize=32\nContext=Places\nType=Fixed\n");
    for (int Size : {16, 32}) {
        QImage Icon(Size, Size, QImage::Format_ARGB32);
        Icon.fill(qRgb(200, 100, 0));
        ASSERT_TRUE(Icon.save(ThemeDir + QStringLiteral("/%1x%1/places/folder.png").arg(Size)));
        ASSERT_TRUE(Icon.save(ThemeDir + QStringLiteral("/%1x%1/places/inode-directory.png").arg(Size)));
    }
    const QStringList OldPaths = QIcon::themeSearchPaths();
    const QString OldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({Scratch.file(QStringLiteral("icons"))});
    QIcon::setThemeName(QStringLiteral("kmtest"));

    auto* Icon = new TKMFileIcon(Report.Bands(biData));
    Icon->SetSource(Scratch.path());
    Icon->SetIconIndex(-2);
    QImage Shown = Recorded(Icon);
    EXPECT_EQ(Shown.size(), QSize(16, 16));
    EXPECT_EQ(Shown.pixel(8, 8), qRgb(200, 100, 0));
    Icon->SetIconIndex(-1);
    EXPECT_EQ(Recorded(Icon).size(), QSize(32, 32));
    QIcon::setThemeName(OldTheme);
    QIcon::setThemeSearchPaths(OldPaths);

    // Icon files give the icon of the index.
    QImage First(16, 16, QImage::Format_ARGB32);
    First.fill(qRgb(1, 2, 3));
    const QByteArray Ico = Encoded(First, "ICO");
    WriteFile(Scratch.file(QStringLiteral("a.ico")), Ico);
    Icon->SetSource(Scratch.file(QStringLiteral("a.ico")));
    Icon->SetIconIndex(0);
    Shown = Recorded(Icon);
    EXPECT_EQ(Shown.pixel(3, 3), qRgb(1, 2, 3));
    Icon->SetIconIndex(5);
    EXPECT_TRUE(Recorded(Icon).isNull());

    // A provider of the program takes over; a missing file gives no icon and a warning.
    QStringList Asked;
    const TIconProvider Provider([&](const QString& Name, qint32 Index) {
        Asked << QStringLiteral("%1 %2").arg(QFileInfo(Name).fileName()).arg(Index);
        QImage I(4, 4, QImage::Format_RGB32);
        I.fill(Qt::black);
        return I;
    });
    EXPECT_EQ(Recorded(Icon).size(), QSize(4, 4));
    EXPECT_EQ(Asked, QStringList{QStringLiteral("a.ico 5")});
    Icon->SetSource(Scratch.file(QStringLiteral("none.ico")));
    EXPECT_TRUE(Recorded(Icon).isNull());
    ASSERT_EQ(Report.LastLoadingErrros().size(), 1);
    EXPECT_TRUE(Report.LastLoadingErrros().at(0).contains(QStringLiteral("none.ico")));
}

TEST_F(ReportPicturesTest, PicturesFromDataSetFields)
{
    SetProtectionKeyFolder(Scratch.path());
    const QString File = Scratch.file(QStringLiteral("pictures.sqlite"));
    const QImage Expected = Picture(8, 6);
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pictures_fixture"));
        Db.setDatabaseName(File);
        ASSERT_TRUE(Db.open());
        QSqlQuery Q(Db);
        ASSERT_TRUE(Q.exec(QStringLiteral("create table pics (id integer primary key, pic blob)")));
        ASSERT_TRUE(Q.prepare(QStringLiteral("insert into pics values (?, ?)")));
        const QByteArray Header("\x01\x00\x00\x01\x00\x01\x00\x00", 8);
        const QList<QVariant> Values{Encoded(Expected, "PNG"), Header + Encoded(Expected, "BMP"), QVariant(),
                                     QByteArray("garbage bytes")};
        for (int K = 0; K < Values.size(); ++K) {
            Q.addBindValue(K + 1);
            Q.addBindValue(Values.at(K).isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : Values.at(K));
            ASSERT_TRUE(Q.exec());
        }
        Q.finish();
        Db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pictures_fixture"));

    TkmReportDataOptions* D = Report.DataOptions();
    TConnectionAttrs Attrs;
    Attrs.Initialize(dbtFireDAC, ddSQLite, dntFile);
    Attrs.SetParamValue(cprDatabase, File);
    D->SetConnectionAttrs(&Attrs);
    D->SetDatasetText(QStringLiteral("select id, pic from pics order by id"));
    QString Error;
    ASSERT_TRUE(D->OpenDataset(Error)) << Error.toStdString();
    TDataSet* DS = D->Dataset();

    auto* Field = new TKMDBImage(Report.Bands(biData));
    Field->SetSource(QStringLiteral("pic"));
    DS->First();
    EXPECT_EQ(Recorded(Field), Expected);       // PNG
    DS->Next();
    EXPECT_EQ(Recorded(Field), Expected);       // bitmap behind the database picture header
    Field->SetImageType(itBitmap);
    EXPECT_EQ(Recorded(Field), Expected);
    Field->SetImageType(itAutoDetect);
    DS->Next();
    EXPECT_TRUE(Recorded(Field).isNull());      // null
    DS->Next();
    EXPECT_TRUE(Recorded(Field).isNull());      // no picture
    // A field the data set does not have raises its error.
    Field->SetSource(QStringLiteral("nosuchfield"));
    EXPECT_FALSE(RaisedMessage([&] { Recorded(Field); }).isEmpty());
    D->SetDataset(nullptr);
    SetProtectionKeyFolder(QString());
}
