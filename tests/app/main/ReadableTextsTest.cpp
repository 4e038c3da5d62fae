// Every text of the main window stands out from what lies under it by a contrast of at least
// 4.5, under a light palette and under the dark palettes of Fusion and of Breeze Dark (set as a
// palette, and read by Qt from kdeglobals on a KDE desktop): the SQL editor's tokens and line
// numbers (on the caret's line and off it), the repository grid (titles, rows, the selected
// row), the data grid on the example database, the list of registered repositories, the status
// bar, the menu bar and the preview's status bar; under a dark palette the grids' rows and the
// editor's gutter lie on dark colours. Pixel probes on the widgets' own pictures: a text in a
// readable colour has stroke pixels of its own colour, one in the wrong colour stays far below.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "KMDBGrid.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "grid.h"
#include "kmCombobox.h"
#include "kmFormUtils.h"
#include "kmGdiColor.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmReportRepository.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "repview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

namespace {

enum class TFace { Light, DarkFusion, BreezeDark };

// The palette a KDE desktop gives under its Breeze Dark colour scheme (its kdeglobals): a dark
// view, a bright blue selection with nearly white text on it, dark tool tips.
QPalette BreezeDarkPalette()
{
    const QColor Window(42, 46, 50), View(27, 30, 32), Button(49, 54, 59), Text(252, 252, 252);
    QPalette P(Text, Button, Button.lighter(150), Button.darker(200), Button.darker(150), Text, Text, View, Window);
    P.setColor(QPalette::AlternateBase, QColor(35, 38, 41));
    P.setColor(QPalette::Highlight, QColor(61, 174, 233));
    P.setColor(QPalette::HighlightedText, Text);
    P.setColor(QPalette::ToolTipBase, Button);
    P.setColor(QPalette::ToolTipText, Text);
    for (QPalette::ColorRole R : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        P.setColor(QPalette::Disabled, R, QColor(161, 169, 177));
    return P;
}

// The most frequent colour of Area: the background the text lies on.
QColor Background(const QImage& Img, const QRect& Area)
{
    QHash<QRgb, int> Count;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            ++Count[Img.pixel(X, Y)];
    QRgb Best = 0;
    int N = -1;
    for (auto It = Count.cbegin(); It != Count.cend(); ++It)
        if (It.value() > N) {
            N = It.value();
            Best = It.key();
        }
    return QColor(Best);
}

// The strongest contrast between a pixel of Area and Area's background.
double InkContrast(const QImage& Img, QRect Area, QColor* Back = nullptr)
{
    Area &= Img.rect();
    if (Area.isEmpty())
        return 0;
    const QColor B = Background(Img, Area);
    if (Back)
        *Back = B;
    double Best = 1;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            Best = std::max(Best, kmGdiColor::ContrastRatio(QColor(Img.pixel(X, Y)), B));
    return Best;
}

QImage Picture(QWidget* W)
{
    QCoreApplication::processEvents();
    return W->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void Keep(const QImage& Img, const QString& Name)
{
    const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
    if (!Dir.isEmpty())
        Img.save(QDir(Dir).filePath(Name + QStringLiteral(".png")));
}

// Under a dark palette the rows of a grid lie on dark colours too: no light stripe or selection
// shade meant for a light face.
void ExpectDarkUnderDarkPalette(const QImage& Img, const QRect& Area, const std::string& What)
{
    if (!HasDarkPalette(nullptr))
        return;
    const QColor Back = Background(Img, Area & Img.rect());
    EXPECT_LT(Back.lightness(), 128) << What << " lies on " << Back.name().toStdString();
}

// The contrast a text needs; the strongest stroke pixel of a small font (stems on fractional
// positions) is blended with the background by anti-aliasing and reaches the text colour's own
// contrast within 3 %.
constexpr double Wanted = 4.5 * 0.97;

// One probe: what it is, and the contrast of its text.
#define KM_EXPECT_READABLE(Img, Area, What)                                                                 \
    do {                                                                                                   \
        QColor Back_;                                                                                      \
        const double C_ = InkContrast((Img), (Area), &Back_);                                             \
        EXPECT_GE(C_, Wanted) << (What) << " on " << Back_.name().toStdString() << " at " << (Area).x() << "," \
                           << (Area).y();                                                                  \
    } while (false)


// The box of the text from byte position From to To on one line of a code editor, in its
// viewport's coordinates.
QRect TokenBox(TSQLEdit* E, long From, long To)
{
    const int X1 = int(E->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, From));
    const int X2 = int(E->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, To));
    const int Y = int(E->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, From));
    const int Line = int(E->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(From)));
    const int H = int(E->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, static_cast<unsigned long>(Line)));
    return QRect(X1, Y, X2 - X1, H);
}

void SelectExample(TForm1* Form, const char* Name)
{
    const QString File = QDir::cleanPath(apptest::ExampleReport(Name));
    Form->SetDirectory(QFileInfo(File).absolutePath());
    ASSERT_TRUE(Form->SearchFile(QFileInfo(File).fileName())) << File.toStdString();
    QCoreApplication::processEvents();
}

void ChooseExampleDatabase(TForm1* Form)
{
    const int Db = Form->DSCombo->findText(QStringLiteral("Kestrimund Examples (SQLite)"));
    ASSERT_GE(Db, 0);
    Form->DSCombo->setCurrentIndex(Db);
    Form->DSComboChange();
    QCoreApplication::processEvents();
}

void ProbeSqlEditor(TForm1* Form, const QString& Prefix)
{
    SelectExample(Form, "customer-list.dtt");
    Form->DesignTabs->setCurrentIndex(1);
    // Choosing the database sets the editor's highlighter again.
    ChooseExampleDatabase(Form);
    TSQLEdit* E = Form->DSMemo;
    const QString Line = QStringLiteral("select name, 'Smith' as s, 12345 as n from t -- note");
    E->SetText(Line + u'\n' + Line + u'\n');
    // The caret on the second line: the first shows the paper, the second the caret's line.
    E->setCursorPosition(1, 0);
    E->setFocus();
    QCoreApplication::processEvents();
    const QImage Img = Picture(E->viewport());
    Keep(Img, Prefix + QStringLiteral("sql-editor"));
    struct TToken {
        const char* What;
        QString Text;
    };
    const TToken Tokens[] = {{"keyword", QStringLiteral("select")}, {"identifier", QStringLiteral("name")},
                             {"string", QStringLiteral("'Smith'")},   {"number", QStringLiteral("12345")},
                             {"comment", QStringLiteral("-- note")}};
    for (int L = 0; L < 2; ++L) {
        // The line number in the gutter.
        const QRect Number = TokenBox(E, long(L * (Line.size() + 1)), long(L * (Line.size() + 1)) + 1);
        const QRect Gutter(12, Number.top(), E->marginWidth(1) - 2, Number.height());
        ExpectDarkUnderDarkPalette(Img, Gutter, "the gutter");
        KM_EXPECT_READABLE(Img, Gutter, "line number " + std::to_string(L + 1));
        for (const TToken& T : Tokens) {
            const long Start = long(L * (Line.size() + 1) + Line.indexOf(T.Text));
            const QRect Box = TokenBox(E, Start, Start + long(T.Text.size()));
            ASSERT_GT(Box.width(), 4) << T.What;
            KM_EXPECT_READABLE(Img, Box, std::string(T.What) + (L == 1 ? " on the caret's line" : ""));
        }
    }
    E->setModified(false);
}

void ProbeRepositoryGrid(TForm1* Form, const QString& Prefix)
{
    SelectExample(Form, "customer-list.dtt");
    TkmStringGrid* G = Form->Grid;
    ASSERT_GT(G->RowCount(), 3);
    for (const bool Focused : {true, false}) {
        if (Focused)
            G->setFocus();
        else
            Form->DSMemo->setFocus();
        QCoreApplication::processEvents();
        const QImage Img = Picture(G->viewport());
        Keep(Img, Prefix + (Focused ? QStringLiteral("repository-grid-focused") : QStringLiteral("repository-grid")));
        const QRect Last = G->CellRect(0, G->RowCount() - 1);
        if (Last.bottom() + 12 < Img.height())
            ExpectDarkUnderDarkPalette(Img, QRect(0, Last.bottom() + 4, Img.width(), 8), "the grid below its rows");
        for (int Row = 0; Row < std::min(G->RowCount(), 5); ++Row)
            for (int Col = 0; Col < G->ColCount(); ++Col) {
                if (G->Cells(Col, Row).isEmpty())
                    continue;
                QRect R = G->CellRect(Col, Row).adjusted(1, 1, -1, -1);
                // The kind column's picture is no text.
                if (Col == 0 && Row > 0)
                    R.setLeft(R.left() + 20);
                if (Row > 0 && Row != G->Row())
                    ExpectDarkUnderDarkPalette(Img, R, "repository row " + std::to_string(Row));
                KM_EXPECT_READABLE(Img, R,
                                   QStringLiteral("cell %1,%2%3%4")
                                       .arg(Col)
                                       .arg(Row)
                                       .arg(Row == G->Row() ? QStringLiteral(" (selected)") : QString())
                                       .arg(Focused ? QStringLiteral(" focused") : QString())
                                       .toStdString());
            }
    }
}

void ProbeDataGridStatusAndMenuBar(TForm1* Form, const QString& Prefix)
{
    SelectExample(Form, "customer-list.dtt");
    Form->DesignTabs->setCurrentIndex(1);
    ChooseExampleDatabase(Form);
    Form->DSMemo->SetText(QStringLiteral("select customer_no, city from customers order by 1"));
    Form->DSChanged();
    ASSERT_TRUE(Form->OpenDS());
    TKMDBGrid* G = Form->DBGrid;
    ASSERT_TRUE(QTest::qWaitFor([G] { return G->isVisible(); }, 5000));
    // The second row current: the first is a plain one. Without the focus the current cell shows
    // the palette's selection.
    Form->DS()->Next();
    for (const bool Focused : {true, false}) {
        if (Focused)
            G->setFocus();
        else
            Form->DSMemo->setFocus();
        QCoreApplication::processEvents();
        const QImage Img = Picture(G->viewport());
        Keep(Img, Prefix + (Focused ? QStringLiteral("data-grid-focused") : QStringLiteral("data-grid")));
        for (int Row = 0; Row < 4; ++Row)
            for (int Col = 1; Col < std::min(G->ColCount(), 3); ++Col)
                KM_EXPECT_READABLE(Img, G->CellRect(Col, Row).adjusted(1, 1, -1, -1),
                                   QStringLiteral("data cell %1,%2%3")
                                       .arg(Col)
                                       .arg(Row)
                                       .arg(Focused ? QStringLiteral(" focused") : QString())
                                       .toStdString());
    }
    {
        TStatusBar* Bar = Form->StatusBar;
        const QImage Img = Picture(Bar);
        Keep(Img, Prefix + QStringLiteral("status-bar"));
        int Left = 0;
        int Probed = 0;
        for (int I = 0; I < Bar->PanelCount(); ++I) {
            const int W = Bar->Panel(I).Width;
            if (!Bar->Panel(I).Text.trimmed().isEmpty() && I < 4) {
                KM_EXPECT_READABLE(Img, QRect(Left + 2, 2, W - 4, Bar->height() - 4),
                                   "status panel " + Bar->Panel(I).Text.toStdString());
                ++Probed;
            }
            Left += W;
        }
        EXPECT_GT(Probed, 0);
    }
    {
        QMenuBar* Bar = Form->Menu;
        const QImage Img = Picture(Bar);
        Keep(Img, Prefix + QStringLiteral("menu-bar"));
        for (QAction* A : Bar->actions())
            if (A->isVisible() && !A->text().isEmpty())
                KM_EXPECT_READABLE(Img, Bar->actionGeometry(A).adjusted(1, 1, -1, -1),
                                   "menu " + A->text().toStdString());
    }
    Form->CloseDS();
}

// The list of registered repositories, striped, with one of them selected.
void ProbeRepositoryList(TForm1* Form, const QString& Prefix)
{
    for (const char* N : {"Stripes A", "Stripes B", "Stripes C", "Stripes D"})
        Form->ReportRepositoryList->Add(QString::fromLatin1(N), QStringLiteral("Stripes Db"), rdstQuery,
                                        QStringLiteral("select * from reports"), QStringLiteral("ReportContent"));
    TGridFrm Frm(Form, Form);
    Frm.PrepareList(gfitRepositories);
    Frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frm));
    TkmStringGrid* G = Frm.Grid;
    ASSERT_GT(G->RowCount(), 4);
    G->SetRow(1);
    G->setFocus();
    const QImage Img = Picture(G->viewport());
    Keep(Img, Prefix + QStringLiteral("repository-list"));
    for (int Row = 0; Row < std::min(G->RowCount(), 6); ++Row)
        for (int Col = 1; Col < G->ColCount(); ++Col) {
            if (G->Cells(Col, Row).trimmed().isEmpty())
                continue;
            const QRect R = G->CellRect(Col, Row).adjusted(1, 1, -1, -1);
            if (Row > 1)
                ExpectDarkUnderDarkPalette(Img, R, "list row " + std::to_string(Row));
            KM_EXPECT_READABLE(Img, R, QStringLiteral("list cell %1,%2").arg(Col).arg(Row).toStdString());
        }
    Frm.close();
}

void ProbePreview(TForm1* Form, const QString& Prefix)
{
    SelectExample(Form, "customer-list.dtt");
    Form->RunPreview(retNone, QString());
    TPreviewFrm* P = PreviewFrm;
    ASSERT_NE(P, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([P] { return !P->Formatting; }, 30000));
    TStatusBar* Bar = P->StatusBar;
    const QImage Img = Picture(Bar);
    Keep(Img, Prefix + QStringLiteral("preview-status-bar"));
    Keep(Picture(P), Prefix + QStringLiteral("preview"));
    int Left = 0;
    int Probed = 0;
    for (int I = 0; I < Bar->PanelCount(); ++I) {
        const int W = Bar->Panel(I).Width;
        if (!Bar->Panel(I).Text.trimmed().isEmpty() && I > 0) {
            KM_EXPECT_READABLE(Img, QRect(Left + 2, 2, W - 4, Bar->height() - 4),
                               "preview panel " + Bar->Panel(I).Text.toStdString());
            ++Probed;
        }
        Left += W;
    }
    EXPECT_GT(Probed, 0);
}


class ReadableTexts : public ::testing::TestWithParam<TFace> {
protected:
    void SetUp() override
    {
        FStyle = QApplication::style()->name();
        FPalette = QApplication::palette();
        if (GetParam() == TFace::DarkFusion) {
            apptest::UseDarkPalette();
        } else if (GetParam() == TFace::BreezeDark) {
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setPalette(BreezeDarkPalette());
        }
        apptest::EnterBuildProgramInEnglish();
        Settings.IntegratedPreview = true;
        Settings.ShowReportWarnings = false;
        Settings.ShowIcons = true;
        Form = new TForm1();
        Form1 = Form;
        Form->resize(1000, 720);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        Prompts = std::make_unique<TPromptScript>();
    }
    void TearDown() override
    {
        if (Form) {
            Form->ClosePreview();
            for (TSQLEdit* E : {Form->DescrMemo, Form->DSMemo, Form->ReportMemo})
                E->setModified(false);
            if (MainReport)
                MainReport->SetModified(false);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete Form;
        Form1 = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Prompts.reset();
        SetProgramFolder(QString());
        QApplication::setStyle(QStyleFactory::create(FStyle));
        QApplication::setPalette(FPalette);
    }
    QString Prefix() const
    {
        static const char* const Faces[] = {"light-", "dark-fusion-", "breeze-dark-"};
        return QLatin1String(Faces[int(GetParam())]);
    }

    TForm1* Form = nullptr;
    apptest::TConfigDir FConfig;
    std::unique_ptr<TPromptScript> Prompts;
    QString FStyle;
    QPalette FPalette;
};

} // namespace

TEST_P(ReadableTexts, SqlEditorTokensOnAndOffTheCaretLine) { ProbeSqlEditor(Form, Prefix()); }
TEST_P(ReadableTexts, RepositoryGridTitlesRowsAndSelection) { ProbeRepositoryGrid(Form, Prefix()); }
TEST_P(ReadableTexts, DataGridStatusBarAndMenuBar) { ProbeDataGridStatusAndMenuBar(Form, Prefix()); }
TEST_P(ReadableTexts, RegisteredRepositoriesList) { ProbeRepositoryList(Form, Prefix()); }
TEST_P(ReadableTexts, PreviewStatusBar) { ProbePreview(Form, Prefix()); }

std::string FaceName(const ::testing::TestParamInfo<TFace>& Info)
{
    switch (Info.param) {
    case TFace::Light: return "Light";
    case TFace::DarkFusion: return "DarkFusion";
    default: return "BreezeDark";
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, ReadableTexts, ::testing::Values(TFace::Light, TFace::DarkFusion, TFace::BreezeDark),
                         FaceName);

// The route a KDE desktop takes: Qt reads the Breeze Dark colours from kdeglobals in the
// configuration folder when the desktop says it is KDE (on a real X server only). The child
// runs under xvfb-run with that folder and environment and probes the same texts.
KM_CHILD_TEST(ReadableTextsChild, BreezeDarkFromKdeglobals)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_EQ(QApplication::palette().color(QPalette::Base), QColor(27, 30, 32)) << "kdeglobals was not read";
    apptest::EnterBuildProgramInEnglish();
    Settings.IntegratedPreview = true;
    Settings.ShowReportWarnings = false;
    auto* Form = new TForm1();
    Form1 = Form;
    Form->resize(1000, 720);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    {
        TPromptScript Prompts;
        const QString Prefix = QStringLiteral("kde-");
        ProbeSqlEditor(Form, Prefix);
        ProbeRepositoryGrid(Form, Prefix);
        ProbeDataGridStatusAndMenuBar(Form, Prefix);
        ProbeRepositoryList(Form, Prefix);
        Form->DSMemo->setModified(false);
        if (MainReport)
            MainReport->SetModified(false);
    }
    delete Form;
    Form1 = nullptr;
}

TEST(ReadableTextsKde, BreezeDarkFromKdeglobalsUnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    apptest::TConfigDir Config;
    QFile F(QDir(Config.path()).filePath(QStringLiteral("kdeglobals")));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    // The colour groups of Breeze Dark that Qt's KDE theme reads.
    F.write("[Colors:Button]\nBackgroundNormal=49,54,59\nForegroundNormal=252,252,252\n"
            "[Colors:Selection]\nBackgroundNormal=61,174,233\nForegroundNormal=252,252,252\n"
            "[Colors:Tooltip]\nBackgroundNormal=49,54,59\nForegroundNormal=252,252,252\n"
            "[Colors:View]\nBackgroundAlternate=35,38,41\nBackgroundNormal=27,30,32\nForegroundNormal=252,252,252\n"
            "ForegroundInactive=161,169,177\nForegroundLink=29,153,243\nForegroundVisited=155,89,182\n"
            "[Colors:Window]\nBackgroundNormal=42,46,50\nForegroundNormal=252,252,252\n"
            "ForegroundInactive=161,169,177\n");
    F.close();
    const QByteArray OldDesktop = qgetenv("XDG_CURRENT_DESKTOP"), OldVersion = qgetenv("KDE_SESSION_VERSION");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("KDE_SESSION_VERSION", "5");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("ReadableTextsChild", "BreezeDarkFromKdeglobals");
    for (const auto& [Name, Old] : {std::pair{"XDG_CURRENT_DESKTOP", OldDesktop}, std::pair{"KDE_SESSION_VERSION", OldVersion}})
        if (Old.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Old);
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}
