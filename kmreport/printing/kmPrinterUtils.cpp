/*
 * Answers questions about printers and changes their settings through the one object that
 * Printer() returns. List routines select a printer by index and copy names, ids and sizes out of
 * its capabilities; the lookups by name or current id search those copies. Setters pass a small
 * change to ChangeDeviceMode, which fetches the device mode, applies the change, stores it and
 * selects the printer again. The selected printer is shared state, so listing another printer also
 * redirects later calls that work on the current one.
 */
#include "kmPrinterUtils.h"
#include "kmLang.h"

#include "kmException.h"

#include <QLocale>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

// A name up to its first zero character, at most Width characters.
QString FixedWidth(const QString& Name, qsizetype Width)
{
    // indexOf gives -1 without a zero, and the full length is used instead. A 70-character name
    // with Width 64 keeps 64; with a zero at position 5 it keeps 5.
    const qsizetype Zero = Name.indexOf(QChar(0));
    return Name.left(std::min(Zero < 0 ? Name.size() : Zero, Width));
}

// Fills List with the choices of the current printer that Choices picks.
template <typename TItem>
void FillChoices(TPrinterChoices& List, qint32 PrinterIndex, qsizetype Width,
                 QList<TItem> TPrinterCapabilities::*Choices)
{
    // Selecting comes first: if the index is refused with an exception, List still has its old
    // entries. Choices is a member pointer, so one body serves both Bins and Papers.
    Printer().SetPrinterIndex(PrinterIndex);
    List.clear();
    const QString Device = Printer().PrinterName();
    if (Device.isEmpty())
        return;
    for (const TItem& Item : Printer().Capabilities(Device).*Choices)
        List.append({FixedWidth(Item.Name, Width), Item.Id});
}

// The current device mode, or null without one.
std::shared_ptr<TPrinterDeviceMode> CurrentDeviceMode()
{
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    Printer().GetPrinter(Device, Mode);
    return Mode;
}

// The common frame of the setters: fetch the device mode (selecting the current printer again
// when it has none), let Change write it, hand it back, and select the printer again so that
// the next output uses it. Store hands it back at once, for a change that checks its effect.
using TDeviceModeChange = std::function<void(TPrinterDeviceMode& Mode, const std::function<void()>& Store)>;

void ChangeDeviceMode(const TDeviceModeChange& Change)
{
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    Printer().GetPrinter(Device, Mode);
    if (!Mode) {
        // Selecting the current index again gives the printer object a chance to load a mode; only
        // a second miss raises.
        Printer().SetPrinterIndex(Printer().PrinterIndex());
        Printer().GetPrinter(Device, Mode);
        if (!Mode)
            throw Exception(GetLangStrDef(61069, QStringLiteral("Could not initialize printer settings.")));
    }
    // Captures Device and Mode by reference and is valid only during this call, so a Change must
    // not keep it.
    const auto Store = [&] { Printer().SetPrinter(Device, Mode); };
    Change(*Mode, Store);
    // Runs even when Change has already stored or returned early, so a setter need not call Store
    // itself.
    Store();
    Printer().SetPrinterIndex(Printer().PrinterIndex());
}

// Sizes are 16-bit fields of the device mode; larger values are cut to the largest.
qint16 Short(int Value) { return qint16(std::clamp(Value, 0, 32767)); }

} // namespace

void SetPaperName(TPaperName& Name, const QString& Value)
{
    // Zeroing first removes the rest of a longer earlier name and ends a shorter one: "A4" fills
    // two places and leaves 62 zeros.
    Name.fill(0);
    const qsizetype Count = std::min<qsizetype>(Value.size(), PaperNameLength);
    for (qsizetype I = 0; I < Count; ++I)
        Name[size_t(I)] = Value[I].unicode();
}

QString PaperNameToString(const TPaperName& Name)
{
    // Without a zero, find returns the end and all 64 characters are taken, so no terminator is
    // needed.
    const auto End = std::find(Name.begin(), Name.end(), u'\0');
    return QString(reinterpret_cast<const QChar*>(Name.data()), End - Name.begin());
}

void GetPrinterBinList(TPrinterChoices& List, qint32 PrinterIndex)
{
    FillChoices(List, PrinterIndex, std::numeric_limits<qsizetype>::max(), &TPrinterCapabilities::Bins);
}

void GetPrinterPaperList(TPrinterChoices& List, qint32 PrinterIndex)
{
    FillChoices(List, PrinterIndex, PaperNameLength, &TPrinterCapabilities::Papers);
}

void GetPrinterPaperSizes(TPaperSizes& Sizes, qint32 PrinterIndex)
{
    Printer().SetPrinterIndex(PrinterIndex);
    Sizes.clear();
    const QString Device = Printer().PrinterName();
    if (Device.isEmpty())
        return;
    for (const TPrinterPaper& Paper : Printer().Capabilities(Device).Papers)
        Sizes.append(QPoint(Paper.Size.width(), Paper.Size.height()));
}

void GetPrinterPaperInfos(TPaperInfos& PaperInfos, qint32 PrinterIndex)
{
    TPrinterChoices Papers;
    TPaperSizes Sizes;
    // The two lists are joined by position. That holds because both walk the same Papers list in
    // order and skip nothing; a filter added to one would pair names with wrong sizes.
    GetPrinterPaperList(Papers, PrinterIndex);
    GetPrinterPaperSizes(Sizes, PrinterIndex);
    Q_ASSERT(Papers.size() == Sizes.size());
    PaperInfos.clear();
    // Q_ASSERT is compiled out of release builds, so the shorter length also keeps the index in
    // range there.
    for (qsizetype I = 0; I < std::min(Papers.size(), Sizes.size()); ++I) {
        TPaperInfo Info;
        SetPaperName(Info.papername, Papers[I].Name);
        Info.paperID = Papers[I].Id;
        Info.papersize = Sizes[I];
        PaperInfos.append(Info);
    }
}

qint32 GetCurrentBinId()
{
    const auto Mode = CurrentDeviceMode();
    return Mode ? Mode->dmDefaultSource : 0;
}

qint32 GetCurrentPaperId()
{
    const auto Mode = CurrentDeviceMode();
    if (!Mode)
        return 0;
    // This is more than a read: it marks the paper size as set in the mode that GetPrinter handed
    // out.
    Mode->dmFields |= DM_PAPERSIZE;
    return Mode->dmPaperSize;
}

QString GetCurrentBinName()
{
    TPrinterChoices Bins;
    // Passing the current index keeps the selection on the same printer, so the id read next
    // belongs to this list.
    GetPrinterBinList(Bins, Printer().PrinterIndex());
    const qint32 Id = GetCurrentBinId();
    for (const TPrinterChoice& Bin : Bins)
        if (Bin.Id == Id)
            return Bin.Name;
    return {};
}

QString GetCurrentPaperName()
{
    TPaperInfos Infos;
    GetPrinterPaperInfos(Infos, Printer().PrinterIndex());
    const qint32 Id = GetCurrentPaperId();
    for (const TPaperInfo& Info : Infos)
        if (Info.paperID == Id)
            return PaperNameToString(Info.papername);
    return {};
}

qint32 GetPrinterDuplexMode()
{
    const auto Mode = CurrentDeviceMode();
    if (!Mode)
        return dpmNone;
    // dmDuplex is read without looking at DM_DUPLEX; a value outside the three known ones counts
    // as dpmNone.
    switch (Mode->dmDuplex) {
    case DMDUP_SIMPLEX: return dpmSimplex;
    case DMDUP_HORIZONTAL: return dpmHorz;
    case DMDUP_VERTICAL: return dpmVert;
    default: return dpmNone;
    }
}

void SetPrinterBin(qint32 BinId)
{
    ChangeDeviceMode([&](TPrinterDeviceMode& Mode, const std::function<void()>&) {
        Mode.dmDefaultSource = qint16(BinId);
        // The flag is what makes the value count: JobOptions sends an InputSlot only when it is
        // set.
        Mode.dmFields |= DM_DEFAULTSOURCE;
    });
}

void SetPrinterCollate(bool Collate)
{
    ChangeDeviceMode([&](TPrinterDeviceMode& Mode, const std::function<void()>&) {
        Mode.dmCollate = Collate ? 1 : 0;
        Mode.dmFields |= DM_COLLATE;
    });
}

void SetPrinterDuplexMode(qint32 Mode)
{
    ChangeDeviceMode([&](TPrinterDeviceMode& DevMode, const std::function<void()>&) {
        // The flag is set for dpmNone too, so JobOptions then sends the duplex value the mode
        // already had.
        DevMode.dmFields |= DM_DUPLEX;
        switch (Mode) {
        case dpmSimplex: DevMode.dmDuplex = DMDUP_SIMPLEX; break;
        case dpmHorz: DevMode.dmDuplex = DMDUP_HORIZONTAL; break;
        case dpmVert: DevMode.dmDuplex = DMDUP_VERTICAL; break;
        default: break;
        }
    });
}

void SetPrinterPaperSize(qint32 PaperId)
{
    // Both values must be taken before the change, as they are compared with the page after it.
    const QSize Before = Printer().PageSizePixels();
    const qint32 OldId = GetCurrentPaperId();
    ChangeDeviceMode([&](TPrinterDeviceMode& Mode, const std::function<void()>& Store) {
        // A width and length left from an earlier paper would override the new id.
        Mode.dmPaperSize = qint16(PaperId);
        Mode.dmFields = (Mode.dmFields | DM_PAPERSIZE) & ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
        Store();
        // With the same id an unchanged page is expected. This return leaves only the lambda;
        // ChangeDeviceMode still stores and selects again.
        if (PaperId == OldId || Printer().PageSizePixels() != Before)
            return;
        // The page did not change with the id alone: give the paper's size explicitly.
        TPaperInfos Infos;
        GetPrinterPaperInfos(Infos, Printer().PrinterIndex());
        for (const TPaperInfo& Info : Infos) {
            if (Info.paperID != PaperId)
                continue;
            // Id 0 lets the explicit size speak for itself. A paper of 210 by 297 mm gives width
            // 2100 and length 2970, in tenths of a millimetre.
            Mode.dmPaperSize = 0;
            Mode.dmPaperWidth = Short(Info.papersize.x());
            Mode.dmPaperLength = Short(Info.papersize.y());
            Mode.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
            Store();
            // The explicit size made no difference either, as when both papers give the same page
            // in pixels, so the id is put back to keep the paper known by name.
            if (Printer().PageSizePixels() == Before) {
                Mode.dmPaperSize = qint16(PaperId);
                Store();
            }
            break;
        }
    });
}

bool FindPrinterBin(const QString& BinName, quint16& BinId)
{
    TPrinterChoices Bins;
    GetPrinterBinList(Bins, Printer().PrinterIndex());
    const QLocale Locale;
    const QString Wanted = Locale.toUpper(BinName);
    for (const TPrinterChoice& Bin : Bins) {
        // Bins match when the upper-case names collate as equal in the user's locale, while
        // FindPrinterPaper wants the upper-case texts identical. The first match wins.
        if (QString::localeAwareCompare(Locale.toUpper(Bin.Name), Wanted) == 0) {
            BinId = Bin.Id;
            return true;
        }
    }
    return false;
}

bool FindPrinterPaper(const QString& PaperName, quint16& PaperId)
{
    TPaperInfos Infos;
    GetPrinterPaperInfos(Infos, Printer().PrinterIndex());
    const QLocale Locale;
    const QString Wanted = Locale.toUpper(PaperName);
    for (const TPaperInfo& Info : Infos) {
        if (Locale.toUpper(PaperNameToString(Info.papername)) == Wanted) {
            PaperId = Info.paperID;
            return true;
        }
    }
    return false;
}

void ResetPrinterDeviceMode()
{
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    Printer().GetPrinter(Device, Mode);
    // A null mode in place of a changed one asks for the printer's defaults. Without a device
    // there is nothing to reset.
    if (!Device.isEmpty())
        Printer().SetPrinter(Device, nullptr);
}

bool PrinterSupportsDuplex()
{
    try {
        if (Printer().Printers().isEmpty())
            return false;
        QString Device;
        std::shared_ptr<TPrinterDeviceMode> Mode;
        Printer().GetPrinter(Device, Mode);
        return Mode && Printer().Capabilities(Device).Duplex;
    } catch (...) {
        // Selecting a device or reading its capabilities may raise; here that simply counts as no
        // duplex.
        return false;
    }
}

namespace {
// The current printer's abilities; none without a printer or when they cannot be read.
const TPrinterCapabilities* CurrentCapabilities()
{
    try {
        if (Printer().Printers().isEmpty())
            return nullptr;
        QString Device;
        std::shared_ptr<TPrinterDeviceMode> Mode;
        Printer().GetPrinter(Device, Mode);
        // Points into the printer object's own data, so callers read it at once and neither keep
        // nor free it.
        return Mode ? &Printer().Capabilities(Device) : nullptr;
    } catch (...) {
        return nullptr;
    }
}
} // namespace

qint32 PrinterMaxCopies()
{
    const TPrinterCapabilities* Caps = CurrentCapabilities();
    // A MaxCopies of 0 is reported as 1, so callers can use the result as an upper limit.
    return Caps ? std::max(1, Caps->MaxCopies) : 1;
}

bool PrinterSupportsCollate()
{
    const TPrinterCapabilities* Caps = CurrentCapabilities();
    // Collation has no meaning for a single copy, so a queue limited to 1 answers false whatever
    // Collate says.
    return Caps && Caps->MaxCopies > 1 && Caps->Collate;
}
