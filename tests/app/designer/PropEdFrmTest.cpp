// The long text and picture editor, and the expression builder's Open and Save, with real files:
// pictures loaded and saved in every format and read back by Pillow, texts with and without a
// byte-order mark, files that are no pictures, and writes that fail.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "ExprFrm.h"
#include "KMButton.h"
#include "PropEdFrm.h"
#include "Prompt.h"
#include "kmLang.h"
#include "kmSynEdit.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>


using apptest::WhenShown;

namespace {

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
    }
    void TearDown() override { SetProgramFolder(QString()); }
    // The next file dialog confirms Name; Proposed receives the name it offered.
    static void Choose(const QString& Name, QString* Proposed = nullptr)
    {
        WhenShown<QFileDialog>([Name, Proposed](QFileDialog* D) {
            if (Proposed) {
                auto* Edit = D->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                *Proposed = Edit ? Edit->text() : QString();
            }
            D->selectFile(Name);
            static_cast<QDialog*>(D)->accept();
        });
    }
    static void WriteFile(const QString& Name, const QByteArray& Bytes)
    {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }
    // A path that cannot be written: its folder is a plain file.
    QString Unwritable(const char* Name)
    {
        WriteFile(FDir.file(QStringLiteral("plainfile")), "x");
        return FDir.file(QStringLiteral("plainfile/") + QLatin1String(Name));
    }
    apptest::TConfigDir FConfig;
    kmtest::ScratchDir FDir;
};

QImage TestPicture()
{
    QImage Img(40, 30, QImage::Format_RGB32);
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < Img.width(); ++X)
            Img.setPixel(X, Y, qRgb(X * 6, Y * 8, X < 20 ? 255 : 0));
    return Img;
}

} // namespace

TEST_F(FileDialogs, PicturesLoadAndSaveInEveryFormat)
{
    const QString Png = FDir.file(QStringLiteral("in.png"));
    ASSERT_TRUE(TestPicture().save(Png));
    TPropEdFrm F;
    F.SetPictureMode(QStringLiteral("Picture"), TBitmap());
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    EXPECT_TRUE(F.PictureMode());
    EXPECT_FALSE(F.Memo1->isVisibleTo(&F));
    // Saving an empty picture does nothing (no dialog shows).
    KM_PRESS(&F, "SaveBtn");

    Choose(Png);
    KM_PRESS(&F, "LoadBtn");
    ASSERT_FALSE(F.Picture().Empty());
    EXPECT_EQ(F.Picture().Image().convertToFormat(QImage::Format_RGB32), TestPicture());

    // The proposed name: Picture, then Picture1 once Picture.bmp exists.
    QString Proposed;
    Choose(FDir.file(QStringLiteral("Picture.bmp")), &Proposed);
    KM_PRESS(&F, "SaveBtn");
    EXPECT_EQ(Proposed, QStringLiteral("Picture"));
    Choose(FDir.file(QStringLiteral("out.png")), &Proposed);
    KM_PRESS(&F, "SaveBtn");
    EXPECT_EQ(Proposed, QStringLiteral("Picture1"));
    Choose(FDir.file(QStringLiteral("out.jpg")));
    KM_PRESS(&F, "SaveBtn");

    const QList<QPoint> Points{{0, 0}, {39, 29}, {10, 20}};
    EXPECT_EQ(kmtest::DescribeImageWithPillow(FDir.file(QStringLiteral("Picture.bmp")), Points),
              "BMP 40 30 (0, 0, 255) (234, 232, 0) (60, 160, 255)");
    EXPECT_EQ(kmtest::DescribeImageWithPillow(FDir.file(QStringLiteral("out.png")), Points),
              "PNG 40 30 (0, 0, 255) (234, 232, 0) (60, 160, 255)");
    const kmtest::ProcessResult J = kmtest::RunPython(
        QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                       "print(im.format if hasattr(im,'format') else '', im.size)\n"
                       "ref = [(x * 6, y * 8, 255 if x < 20 else 0) for y in range(30) for x in range(40)]\n"
                       "d = sum(abs(a - b) for p, q in zip(im.getdata(), ref) for a, b in zip(p, q)) / (3 * len(ref))\n"
                       "print(Image.open(sys.argv[1]).format, d < 6, d)\n"),
        {FDir.file(QStringLiteral("out.jpg"))});
    EXPECT_EQ(J.exitCode, 0) << J.err.toStdString();
    EXPECT_TRUE(J.out.contains("JPEG True")) << J.out.toStdString();

    // A file that holds no picture is refused with the error box; the picture stays.
    const QString Bad = FDir.file(QStringLiteral("bad.png"));
    WriteFile(Bad, "this is no picture");
    TPromptScript Script;
    Choose(Bad);
    KM_PRESS(&F, "LoadBtn");
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
    EXPECT_TRUE(Script.Shown()[0].Message.contains(GetLangStr(22)));
    EXPECT_EQ(F.Picture().Width(), 40);

    // A picture that cannot be written: the error box, the picture stays.
    Choose(Unwritable("picture.png"));
    KM_PRESS(&F, "SaveBtn");
    ASSERT_EQ(Script.Shown().size(), 2);
    EXPECT_TRUE(Script.Shown()[1].Message.startsWith(GetLangStr(40671)));
    EXPECT_EQ(F.Picture().Width(), 40);

    // Stretch off shows the picture at its own size; Clear empties it.
    F.show();
    F.resize(500, 400);
    QCoreApplication::processEvents();
    F.StretchCheck->setChecked(false);
    EXPECT_EQ(F.Image1->size(), QSize(40, 30));
    F.StretchCheck->setChecked(true);
    EXPECT_GT(F.Image1->width(), 40);
    KM_PRESS(&F, "ClearBtn");
    EXPECT_TRUE(F.Picture().Empty());
}

TEST_F(FileDialogs, TextsKeepTheirMarkAndAreWrittenAsUtf8)
{
    TPropEdFrm F;
    F.SetTextMode(QStringLiteral("Description"), QStringLiteral("old"));
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    EXPECT_FALSE(F.PictureMode());
    EXPECT_FALSE(F.StretchCheck->isVisibleTo(&F));
    struct TCase {
        const char* Name;
        QByteArray In;
        QString Shown;
        QByteArray Out;
    };
    const TCase Cases[] = {
        {"mark.txt", QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e\r\nx"), QStringLiteral(u"Grüße\nx"),
         QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e\r\nx")},
        {"plain.txt", QByteArray("Gr\xC3\xBC\xC3\x9F" "e"), QStringLiteral(u"Grüße"), QByteArray("Gr\xC3\xBC\xC3\x9F" "e")},
        // Bytes that are no UTF-8 read in the system code page; written back as UTF-8.
        {"latin1.txt", QByteArray("caf\xE9"), QStringLiteral(u"café"), QByteArray("caf\xC3\xA9")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString In = FDir.file(QLatin1String(C.Name));
        WriteFile(In, C.In);
        Choose(In);
        KM_PRESS(&F, "LoadBtn");
        EXPECT_EQ(F.Text(), C.Shown);
        const QString Out = FDir.file(QStringLiteral("out-") + QLatin1String(C.Name));
        Choose(Out);
        KM_PRESS(&F, "SaveBtn");
        EXPECT_EQ(apptest::FileBytes(Out).toHex().toStdString(), C.Out.toHex().toStdString());
    }
    // Ctrl+A selects the whole memo text; Clear empties it.
    F.show();
    F.Memo1->setFocus();
    QTest::keyClick(F.Memo1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(F.Memo1->textCursor().selectedText(), QStringLiteral("café"));
    EXPECT_EQ(F.Text(), QStringLiteral("café"));
    TPromptScript Script;
    Choose(Unwritable("text.txt"));
    KM_PRESS(&F, "SaveBtn");
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(F.Text(), QStringLiteral("café"));
    KM_PRESS(&F, "ClearBtn");
    EXPECT_TRUE(F.Text().isEmpty());
}

TEST_F(FileDialogs, ExpressionBuilderOpensAndSavesTextFiles)
{
    TExprFrm F;
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    F.Edit1->SetText(QStringLiteral("abs(-1)\r\n+ upper('ä')"));
    const QString Out = FDir.file(QStringLiteral("expr.txt"));
    Choose(Out);
    KM_PRESS(&F, "SaveBtn");
    const QByteArray Bytes = apptest::FileBytes(Out);
    EXPECT_EQ(Bytes.left(3), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(Bytes.mid(3), QStringLiteral("abs(-1)\r\n+ upper('ä')").toUtf8());
    // The open dialog now starts in the saved file's folder.
    QString Folder;
    WhenShown<QFileDialog>([&Folder](QFileDialog* D) {
        Folder = D->directory().absolutePath();
        D->reject();
    });
    KM_PRESS(&F, "OpenBtn");
    EXPECT_EQ(Folder, QDir(FDir.path()).absolutePath());

    // A Latin-1 file without a mark reads in the system code page.
    const QString In = FDir.file(QStringLiteral("latin1.txt"));
    WriteFile(In, QByteArray("upper('\xE9t\xE9')"));
    Choose(In);
    KM_PRESS(&F, "OpenBtn");
    EXPECT_EQ(F.Edit1->Text(), QStringLiteral(u"upper('été')"));
    // Undo brings the old text back.
    F.Edit1->undo();
    EXPECT_EQ(F.Edit1->Text(), QStringLiteral("abs(-1)\r\n+ upper('ä')"));

    // A failed write shows the error box and keeps the text.
    TPromptScript Script;
    Choose(Unwritable("expr.txt"));
    KM_PRESS(&F, "SaveBtn");
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
    EXPECT_EQ(F.Edit1->Text(), QStringLiteral("abs(-1)\r\n+ upper('ä')"));
}
