// The long text and picture editor.
#include "PropEdFrm.h"

#include "DesignerFiles.h"
#include "KMButton.h"
#include "kmDialog.h"
#include "kmException.h"
#include "kmFileUtils.h"
#include "kmFormUtils.h"
#include "kmAppUtils.h"
#include "kmGraphicUtils.h"
#include "kmLang.h"
#include "kmRtlCodecs.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace {
// The gap in pixels between the buttons and the dialog's right edge; resizeEvent subtracts it when
// it places the button column.
constexpr int M = 8;
}

// Builds the controls of both modes at once and leaves them all visible, so a caller has to call
// SetTextMode or SetPictureMode before showing the dialog. No layout manager is used: resizeEvent
// gives the controls their places. Load and Clear change only what the dialog holds, and the
// caller reads Text() or Picture() after OK.
TPropEdFrm::TPropEdFrm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("PropEdFrm"));
    // F1: the page of the property edited (text or picture, set with the mode).
    setProperty("HelpTopic", QStringLiteral("property-text"));
    setWindowFlags((windowFlags() | Qt::WindowSystemMenuHint) & ~Qt::WindowMinMaxButtonsHint &
                   ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(412, 296);
    resize(416, 296);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setScaledContents(true);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Routes the memo's key presses through eventFilter, which handles Ctrl+A.
    Memo1->installEventFilter(this);
    StretchCheck = new QCheckBox(this);
    StretchCheck->setObjectName(QStringLiteral("StretchCheck"));
    // Set before toggled is connected below, so this first change does not run StretchCheckClick.
    StretchCheck->setChecked(true);
    auto MakeBtn = [this](const char* Name) {
        auto* B = new TKMButton(this);
        B->setObjectName(QLatin1String(Name));
        B->setFixedSize(97, 26);
        // With auto-default off, a button does not become the default by taking the focus, so
        // Enter stays with OKBtn, made the default below.
        B->setAutoDefault(false);
        return B;
    };
    LoadBtn = MakeBtn("LoadBtn");
    SaveBtn = MakeBtn("SaveBtn");
    ClearBtn = MakeBtn("ClearBtn");
    OKBtn = MakeBtn("OKBtn");
    CancelBtn = MakeBtn("CancelBtn");
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);

    CancelBtn->setText(GetLangStr(1));
    ClearBtn->setText(GetLangStrDef(12, QStringLiteral("&Clear")));
    LoadBtn->setText(GetLangStrDef(40630, QStringLiteral("&Load...")));
    SaveBtn->setText(GetLangStrDef(15, QStringLiteral("&Save...")));
    StretchCheck->setText(GetLangStrDef(40631, QStringLiteral("Stretch")));

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(LoadBtn, &QPushButton::clicked, this, [this] { LoadBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    connect(StretchCheck, &QCheckBox::toggled, this, [this] { StretchCheckClick(); });
    SkinFormControls(this);
}

TPropEdFrm::~TPropEdFrm() = default;

// Places every control from the current size. At 416 x 296 with buttons 97 wide, Left is 416 - 8 -
// 97 = 311 and Right is 298, so the frame and the memo both start at 8, 8 and measure 290 x 279.
void TPropEdFrm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    const int W = width(), H = height();
    const int Left = W - M - LoadBtn->width();
    // The tops pair with Btns by index: Load, Save and Clear stand together, then a gap, then OK
    // and Cancel. A button added to one array needs its entry in the other and a new loop bound.
    int Tops[] = {8, 38, 68, 128, 158};
    TKMButton* Btns[] = {LoadBtn, SaveBtn, ClearBtn, OKBtn, CancelBtn};
    for (int I = 0; I < 5; ++I)
        Btns[I]->move(Left, Tops[I]);
    const int Right = Left - 13;  // the frame ends left of the buttons, as at design size
    Bevel1->setGeometry(8, 8, Right - 8, H - 17);
    // The memo takes the same rectangle as the frame, because the two are never shown together
    // once a mode is set.
    Memo1->setGeometry(8, 8, Right - 8, H - 17);
    StretchCheck->adjustSize();
    StretchCheck->move(Left, H - 26);
    // The picture's rectangle is derived from Bevel1's geometry, so this has to follow the
    // setGeometry call above.
    ShowPicture();
}

void TPropEdFrm::SetTextMode(const QString& Caption, const QString& Text, const QString& FontName)
{
    FPictureMode = false;
    setProperty("HelpTopic", QStringLiteral("property-text"));
    Bevel1->hide();
    Image1->hide();
    StretchCheck->hide();
    Memo1->show();
    setWindowTitle(Caption);
    // An empty FontName keeps the memo's present font; otherwise only the family changes, and size
    // and style stay.
    if (!FontName.isEmpty()) {
        QFont F = Memo1->font();
        F.setFamily(FontName);
        Memo1->setFont(F);
    }
    Memo1->setPlainText(Text);
}

// Shows the picture controls in place of the memo and keeps the image in FPicture, which Load and
// Clear then replace without touching the caller's Picture.
void TPropEdFrm::SetPictureMode(const QString& Caption, const TBitmap& Picture)
{
    FPictureMode = true;
    setProperty("HelpTopic", QStringLiteral("property-picture"));
    Memo1->hide();
    Bevel1->show();
    Image1->show();
    StretchCheck->show();
    setWindowTitle(Caption);
    FPicture.SetImage(Picture.Image());
    ShowPicture();
}

bool TPropEdFrm::PictureMode() const { return FPictureMode; }

QString TPropEdFrm::Text() const { return Memo1->toPlainText(); }

// Brings Image1 in line with FPicture, the frame and the Stretch switch. It runs after each change
// of one of these: a resize, a new or cleared picture, a click on Stretch.
void TPropEdFrm::ShowPicture()
{
    // Four pixels are left free on each side, so that the label does not cover the frame's border.
    // A frame of 290 x 279 at 8, 8 leaves 282 x 271 at 12, 12.
    const QRect Frame = Bevel1->geometry().adjusted(4, 4, -4, -4);
    if (FPicture.Empty()) {
        Image1->setPixmap(QPixmap());
        Image1->setGeometry(Frame);
        return;
    }
    Image1->setPixmap(QPixmap::fromImage(FPicture.Image()));
    if (StretchCheck->isChecked())
        Image1->setGeometry(Frame);
    else
        Image1->setGeometry(QRect(Frame.topLeft(), FPicture.Image().size()).intersected(Frame));
    Image1->setScaledContents(StretchCheck->isChecked());
}

void TPropEdFrm::StretchCheckClick() { ShowPicture(); }

void TPropEdFrm::ClearBtnClick()
{
    if (FPictureMode) {
        FPicture.SetImage(QImage());
        ShowPicture();
    } else {
        Memo1->clear();
    }
}

bool TPropEdFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Memo1 && Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        // The modifiers must be exactly Ctrl, so Ctrl+Shift+A goes on to the memo. Returning true
        // ends the handling of the key here.
        if (K->key() == Qt::Key_A && K->modifiers() == Qt::ControlModifier) {
            Memo1->selectAll();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TPropEdFrm::LoadBtnClick()
{
    const QString FileName =
        FPictureMode ? ChooseFileToOpen(GetLangStrDef(214, QStringLiteral("Open picture")),
                                        GetLangStrDef(216, QStringLiteral("Pictures|*.bmp;*.png;*.jpg;*.jpeg;*.gif;*.ico")))
                     : ChooseTextFileToOpen();
    // An empty name means that no file was chosen, and the present content stays.
    if (FileName.isEmpty())
        return;
    try {
        if (FPictureMode) {
            // A file that holds no picture of its kind raises; the old picture stays.
            TBitmap Loaded;
            LoadGraphicFile(Loaded, FileName, GraphicFileKindFromExt(QFileInfo(FileName).suffix().prepend(QLatin1Char('.'))));
            if (Loaded.Empty())
                throw Exception(GetLangStrDef(40667, QStringLiteral("The file holds no picture.")));
            FPicture.SetImage(Loaded.Image());
            ShowPicture();
        } else {
            QFile F(FileName);
            bool Mark = false;
            // The first three bytes are compared with the UTF-8 mark; a file shorter than that
            // cannot match.
            if (F.open(QIODevice::ReadOnly))
                Mark = F.read(3) == QByteArray("\xEF\xBB\xBF", 3);
            Memo1->setPlainText(ReadTextFromFile(FileName));
            // Stored only once the text has been read, so a read that raises leaves both the memo
            // and the flag as they were. SaveBtnClick uses it to write the mark again.
            FLoadedWithMark = Mark;
        }
    } catch (const Exception& E) {
        ShowFileError(68, E.Message());
    }
}

void TPropEdFrm::SaveBtnClick()
{
    QString FileName;
    if (FPictureMode) {
        if (FPicture.Empty())
            return;
        TKMSaveDialog* Dlg = DesignerSaveDialog();
        Dlg->SetTitle(GetLangStrDef(215, QStringLiteral("Save picture")));
        Dlg->SetFilter(GetLangStrDef(220, QStringLiteral("BMP pictures|*.bmp")) + QLatin1Char('|') +
                       GetLangStrDef(221, QStringLiteral("JPEG pictures|*.jpg;*.jpeg")) + QLatin1Char('|') +
                       GetLangStrDef(239, QStringLiteral("Enhanced metafiles|*.emf")));
        Dlg->SetDefaultExt(QStringLiteral("bmp"));
        Dlg->SetFileName(UniqueFileName(Dlg->InitialDir(), QStringLiteral("Picture"), QStringLiteral(".bmp"), false, false));
        FileName = RunFileDialog(Dlg);
    } else {
        FileName = ChooseTextFileToSave();
    }
    if (FileName.isEmpty())
        return;
    try {
        if (FPictureMode) {
            // Lower case lets "Photo.BMP" match ".bmp". A name without a suffix yields just "."
            // and takes the GraphicFileKindFromExt branch.
            const QString Ext = QLatin1Char('.') + QFileInfo(FileName).suffix().toLower();
            SaveGraphicFile(FPicture.Image(), FileName, Ext == QLatin1String(".bmp") ? gfkBitmap : GraphicFileKindFromExt(Ext));
        } else {
            // UTF-8, with the byte-order mark when the loaded file had one; lines end in CR LF.
            QString S = Memo1->toPlainText();
            // toPlainText separates lines with a single LF, so each becomes one CR LF: "a", LF,
            // "b" grows from three characters to four.
            S.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            const QByteArray Bytes = WriteTextToBytes(S, TEncoding::UTF8(), FLoadedWithMark);
            QFile F(FileName);
            if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw Exception(F.errorString());
            // QFile buffers its writes, so a full disk may show up only at the flush; both results
            // are checked before the save counts as done.
            if (F.write(Bytes) != Bytes.size() || !F.flush())
                throw Exception(F.errorString());
        }
    } catch (const Exception& E) {
        ShowFileError(40671, E.Message());
    }
}
