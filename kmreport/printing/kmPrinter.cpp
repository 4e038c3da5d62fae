#include "kmPrinter.h"
#include "kmRtlFormat.h"
#include "kmLang.h"

#include "kmException.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>

namespace {

// Leading digits of a resolution choice such as "300dpi" or "600x1200dpi"; 0 when none.
qint32 LeadingNumber(const char* Text)
{
    qint32 Value = 0;
    for (const char* P = Text; P && *P >= '0' && *P <= '9' && Value < 100000; ++P)
        Value = Value * 10 + (*P - '0');
    return Value;
}

// A paper of a queue from its keyword and its size in points. A sheet that is a standard paper
// (within the few points that a PPD's whole numbers leave) takes the standard's exact size and
// its Windows id; any other keeps the queue's size. The name alone decides nothing: queues use
// names such as "SuperB" for sheets of other sizes than Qt's papers of that name.
void AddPaper(TPrinterCapabilities& Caps, const QString& Key, const QSizeF& Points, bool IsDefault)
{
    const QPageSize::PageSizeId Standard = QPageSize::id(Points, QPageSize::Point, QPageSize::FuzzyMatch);
    const QPageSize PageSize = Standard != QPageSize::Custom
                                   ? QPageSize(Standard)
                                   : QPageSize(Points, QPageSize::Point, Key, QPageSize::ExactMatch);
    const QSizeF MM = Standard != QPageSize::Custom ? PageSize.size(QPageSize::Millimeter) : Points * 25.4 / 72.0;
    const int Windows = PageSize.windowsId();
    bool Taken = false;
    for (const TPrinterPaper& P : Caps.Papers)
        Taken = Taken || P.Id == Windows;
    const quint16 Id = Windows > 0 && Windows < DMPAPER_USER && !Taken ? quint16(Windows)
                                                                        : quint16(DMPAPER_USER + 1 + Caps.Papers.size());
    Caps.Papers.append({Key, Id, QSize(qRound(MM.width() * 10), qRound(MM.height() * 10)), PageSize});
    if (IsDefault || Caps.Papers.size() == 1) {
        Caps.Defaults.dmPaperSize = qint16(Id);
        Caps.Defaults.dmFields |= DM_PAPERSIZE;
    }
}

// The PPD interface of libcups is marked deprecated, but only the PPD carries the PageSize and
// InputSlot keywords that the queue takes in a job and that `lpoptions -l` shows; its IPP
// replacement renames them ("Tray2" becomes "tray-2").
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Reads the papers, bins and resolution of a queue from its PPD; false when the queue has no
// PPD or CUPS cannot be reached.
bool ReadPpd(const QString& Name, TPrinterCapabilities& Caps)
{
    // The PPD goes to a file of our own: libcups writes it there, or links the server's file
    // there when the server is this machine, so removing the name never touches the server's.
    QTemporaryFile File(QDir::tempPath() + QStringLiteral("/kmppd-XXXXXX.ppd"));
    if (!File.open())
        return false;
    File.close();
    const QByteArray Own = QFile::encodeName(File.fileName());
    char Path[4096];
    qstrncpy(Path, Own.constData(), sizeof Path);
    time_t ModTime = 0;
    if (cupsGetPPD3(CUPS_HTTP_DEFAULT, Name.toUtf8().constData(), &ModTime, Path, sizeof Path) != HTTP_STATUS_OK
        || Own != Path)
        return false;   // no PPD, or not the file we own: never read or remove anything else
    ppd_file_t* Ppd = ppdOpenFile(Path);
    if (!Ppd)
        return false;
    if (ppd_option_t* Sizes = ppdFindOption(Ppd, "PageSize")) {
        for (int I = 0; I < Sizes->num_choices; ++I) {
            const char* Key = Sizes->choices[I].choice;
            const ppd_size_t* Size = qstrcmp(Key, "Custom") == 0 ? nullptr : ppdPageSize(Ppd, Key);
            if (Size && Size->width > 0 && Size->length > 0)
                AddPaper(Caps, QString::fromUtf8(Key), QSizeF(Size->width, Size->length),
                         qstrcmp(Key, Sizes->defchoice) == 0);
        }
    }
    if (ppd_option_t* Slots = ppdFindOption(Ppd, "InputSlot")) {
        for (int I = 0; I < Slots->num_choices; ++I) {
            const TPrinterBin Bin{QString::fromUtf8(Slots->choices[I].choice), quint16(DMBIN_USER + 1 + I)};
            Caps.Bins.append(Bin);
            if (I == 0 || qstrcmp(Slots->choices[I].choice, Slots->defchoice) == 0)
                Caps.Defaults.dmDefaultSource = qint16(Bin.Id);
        }
        if (!Caps.Bins.isEmpty())
            Caps.Defaults.dmFields |= DM_DEFAULTSOURCE;
    }
    qint32 Dpi = 0;
    if (ppd_option_t* Res = ppdFindOption(Ppd, "Resolution"))
        Dpi = LeadingNumber(Res->defchoice);
    if (Dpi <= 0)
        if (ppd_attr_t* Attr = ppdFindAttr(Ppd, "DefaultResolution", nullptr))
            Dpi = LeadingNumber(Attr->value);
    if (Dpi > 0)
        Caps.Resolution = Dpi;
    ppdClose(Ppd);
    return true;
}

#pragma GCC diagnostic pop

// The copies and the collation a queue takes for its jobs: the upper end of "copies-supported"
// and whether "multiple-document-handling-supported" names collated copies. A queue CUPS cannot
// describe makes one uncollated copy.
void ReadJobAbilities(const QString& Name, TPrinterCapabilities& Caps)
{
    cups_dest_t* Dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, Name.toUtf8().constData(), nullptr);
    if (!Dest)
        return;
    if (cups_dinfo_t* Info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, Dest)) {
        if (ipp_attribute_t* A = cupsFindDestSupported(CUPS_HTTP_DEFAULT, Dest, Info, CUPS_COPIES)) {
            int Upper = 1;
            if (ippGetValueTag(A) == IPP_TAG_RANGE)
                ippGetRange(A, 0, &Upper);
            else if (ippGetValueTag(A) == IPP_TAG_INTEGER)
                Upper = ippGetInteger(A, 0);
            Caps.MaxCopies = std::clamp(Upper, 1, 9999);
        }
        if (ipp_attribute_t* A = cupsFindDestSupported(CUPS_HTTP_DEFAULT, Dest, Info, "multiple-document-handling"))
            Caps.Collate = ippContainsString(A, "separate-documents-collated-copies") != 0;
        cupsFreeDestInfo(Info);
    }
    cupsFreeDests(1, Dest);
}

TPrinterCapabilities ReadCapabilities(const QString& Name)
{
    TPrinterCapabilities Caps;
    Caps.Defaults.dmFields = DM_ORIENTATION | DM_COPIES | DM_COLLATE;
    const QPrinterInfo Info = QPrinterInfo::printerInfo(Name);
    if (Info.isNull())
        return Caps;
    if (!ReadPpd(Name, Caps)) {
        // A queue without a PPD: the papers as Qt sees them.
        const QString DefaultKey = Info.defaultPageSize().key();
        for (const QPageSize& S : Info.supportedPageSizes())
            AddPaper(Caps, S.key(), S.size(QPageSize::Point), S.key() == DefaultKey);
    }
    ReadJobAbilities(Name, Caps);
    const QList<QPrinter::DuplexMode> Duplex = Info.supportedDuplexModes();
    Caps.Duplex = Duplex.contains(QPrinter::DuplexLongSide) || Duplex.contains(QPrinter::DuplexShortSide);
    if (Caps.Duplex) {
        Caps.Defaults.dmFields |= DM_DUPLEX;
        switch (Info.defaultDuplexMode()) {
        case QPrinter::DuplexLongSide: Caps.Defaults.dmDuplex = DMDUP_VERTICAL; break;
        case QPrinter::DuplexShortSide: Caps.Defaults.dmDuplex = DMDUP_HORIZONTAL; break;
        default: Caps.Defaults.dmDuplex = DMDUP_SIMPLEX; break;
        }
    }
    return Caps;
}

} // namespace

TPrinter& Printer()
{
    static TPrinter Instance;
    return Instance;
}

void TPrinter::LoadPrinters()
{
    if (FLoaded)
        return;
    FLoaded = true;
    FPrinters = QPrinterInfo::availablePrinterNames();
    FDefaultPrinter = QPrinterInfo::defaultPrinterName();
}

void TPrinter::ReloadPrinterNames()
{
    LoadPrinters();
    const QString Current = FPrinterIndex >= 0 && FPrinterIndex < FPrinters.size() ? FPrinters[FPrinterIndex] : QString();
    FPrinters = QPrinterInfo::availablePrinterNames();
    FDefaultPrinter = QPrinterInfo::defaultPrinterName();
    FPrinterIndex = Current.isEmpty() ? -1 : qint32(FPrinters.indexOf(Current));
    if (FPrinterIndex < 0)
        FDeviceMode.reset();
}

const QStringList& TPrinter::Printers()
{
    LoadPrinters();
    return FPrinters;
}

void TPrinter::Refresh()
{
    FLoaded = false;
    FPrinters.clear();
    FDefaultPrinter.clear();
    FPrinterIndex = -1;
    FDeviceMode.reset();
    FCapabilities.clear();
}

qint32 TPrinter::PrinterIndex()
{
    LoadPrinters();
    if (FPrinterIndex < 0 && !FPrinters.isEmpty())
        SetPrinterIndex(-1);
    return FPrinterIndex;
}

void TPrinter::SetPrinterIndex(qint32 Value)
{
    LoadPrinters();
    if (FPrinters.isEmpty())
        return;
    if (Value == -1)
        Value = std::max<qint32>(0, qint32(FPrinters.indexOf(FDefaultPrinter)));
    if (Value < 0 || Value >= FPrinters.size())
        throw Exception(Format(GetLangStrDef(61067, QStringLiteral("There is no printer number %d")), {Value}));
    if (Value != FPrinterIndex || !FDeviceMode) {
        FPrinterIndex = Value;
        FDeviceMode = std::make_shared<TPrinterDeviceMode>(Capabilities(FPrinters[Value]).Defaults);
    }
}

QString TPrinter::PrinterName()
{
    const qint32 Index = PrinterIndex();
    return Index >= 0 ? FPrinters[Index] : QString();
}

void TPrinter::GetPrinter(QString& ADevice, std::shared_ptr<TPrinterDeviceMode>& ADeviceMode)
{
    ADevice = PrinterName();
    ADeviceMode = ADevice.isEmpty() ? nullptr : FDeviceMode;
}

void TPrinter::SetPrinter(const QString& ADevice, const std::shared_ptr<TPrinterDeviceMode>& ADeviceMode)
{
    LoadPrinters();
    const qsizetype Index = FPrinters.indexOf(ADevice);
    if (Index < 0)
        throw Exception(Format(GetLangStrDef(61068, QStringLiteral("The printer \"%s\" is not installed")), {ADevice}));
    FPrinterIndex = qint32(Index);
    if (!ADeviceMode)
        FDeviceMode = std::make_shared<TPrinterDeviceMode>(Capabilities(ADevice).Defaults);
    else if (ADeviceMode != FDeviceMode)
        FDeviceMode = std::make_shared<TPrinterDeviceMode>(*ADeviceMode);
}

const TPrinterCapabilities& TPrinter::Capabilities(const QString& ADevice)
{
    auto It = FCapabilities.find(ADevice);
    if (It == FCapabilities.end()) {
        LoadPrinters();
        It = FCapabilities.emplace(ADevice, FPrinters.contains(ADevice) ? ReadCapabilities(ADevice)
                                                                        : TPrinterCapabilities())
                 .first;
    }
    return It->second;
}

const TPrinterPaper* TPrinter::FindPaper(const TPrinterCapabilities& Caps, qint32 Id) const
{
    for (const TPrinterPaper& P : Caps.Papers)
        if (P.Id == Id)
            return &P;
    return nullptr;
}

TPrinter::TCurrentPaper TPrinter::CurrentPaper()
{
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    GetPrinter(Device, Mode);
    if (!Mode)
        return {};
    const TPrinterCapabilities& Caps = Capabilities(Device);
    const TPrinterPaper* ById = (Mode->dmFields & DM_PAPERSIZE) && Mode->dmPaperSize != 0
                                    ? FindPaper(Caps, Mode->dmPaperSize)
                                    : nullptr;
    // A width and length in the device mode override the size of the paper id.
    const quint32 Both = DM_PAPERWIDTH | DM_PAPERLENGTH;
    if ((Mode->dmFields & Both) == Both && Mode->dmPaperWidth > 0 && Mode->dmPaperLength > 0) {
        const QSize Size(Mode->dmPaperWidth, Mode->dmPaperLength);
        if (ById && ById->Size == Size)
            return {QSizeF(Size) / 10.0, ById->PageSize};
        return {QSizeF(Size) / 10.0, QPageSize(QSizeF(Size) / 10.0, QPageSize::Millimeter)};
    }
    if (!ById)
        ById = FindPaper(Caps, Caps.Defaults.dmPaperSize);
    if (!ById)
        return {};
    return {QSizeF(ById->Size) / 10.0, ById->PageSize};
}

qint32 TPrinter::Resolution()
{
    const QString Device = PrinterName();
    return Device.isEmpty() ? 0 : Capabilities(Device).Resolution;
}

QSize TPrinter::PageSizePixels()
{
    const TCurrentPaper Paper = CurrentPaper();
    if (Paper.MM.isEmpty())
        return {};
    const qint32 Dpi = Resolution();
    QSize Pixels(qRound(Paper.MM.width() / 25.4 * Dpi), qRound(Paper.MM.height() / 25.4 * Dpi));
    if (FDeviceMode && (FDeviceMode->dmFields & DM_ORIENTATION) && FDeviceMode->dmOrientation == DMORIENT_LANDSCAPE)
        Pixels.transpose();
    return Pixels;
}

void TPrinter::ApplyTo(QPrinter& APrinter)
{
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    GetPrinter(Device, Mode);
    if (!Mode)
        return;
    if (APrinter.outputFormat() == QPrinter::NativeFormat)
        APrinter.setPrinterName(Device);
    const TCurrentPaper Paper = CurrentPaper();
    if (Paper.PageSize.isValid())
        APrinter.setPageSize(Paper.PageSize);
    if (Mode->dmFields & DM_ORIENTATION)
        APrinter.setPageOrientation(Mode->dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                               : QPageLayout::Portrait);
    if ((Mode->dmFields & DM_COPIES) && Mode->dmCopies > 0)
        APrinter.setCopyCount(Mode->dmCopies);
    if (Mode->dmFields & DM_COLLATE)
        APrinter.setCollateCopies(Mode->dmCollate == 1);
    if (Mode->dmFields & DM_DUPLEX) {
        switch (Mode->dmDuplex) {
        case DMDUP_VERTICAL: APrinter.setDuplex(QPrinter::DuplexLongSide); break;
        case DMDUP_HORIZONTAL: APrinter.setDuplex(QPrinter::DuplexShortSide); break;
        default: APrinter.setDuplex(QPrinter::DuplexNone); break;
        }
    }
}
