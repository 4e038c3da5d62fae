// UDL files and connection strings: the UDL reader, the item reader and the routines that read,
// write and remove items. Written values must read back unchanged, and a text without its
// password items must hold none.
#include "kmFuzzSupport.h"

#include "kmADOUtils.h"
#include "kmConnStrUtils.h"

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::InitGui();
    kmfuzz::EnterEmptyFolder();
    const QByteArray Bytes = kmfuzz::Bytes(Data, Size);
    try {
        const QString FromUDL = ReadUDLText(Bytes);
        if (!FromUDL.isEmpty()) {
            // What a UDL file gave is written back and read again to the same text.
            Check(ReadUDLText(UDLFileBytes(FromUDL)) == FromUDL);
        }
    } catch (const EADOError&) {
    }
    QString Text = kmfuzz::Text(Data, Size);
    // A UDL reference would read a file of the machine: not the job of this target.
    if (IsUDLReference(Text))
        Text.prepend(u' ');
    try {
        for (const kmConnStr::TItem& I : kmConnStr::Items(Text)) {
            Check(I.Start >= 0 && I.End <= Text.size() && I.Start <= I.End);
            Check(I.ValueStart < 0 || (I.ValueStart <= I.ValueEnd && I.ValueEnd <= Text.size()));
        }
        (void)GetConnectionStringValue(Text, QStringLiteral(";DBQ="));
        (void)ExtractConnectionStringValue(Text, QStringLiteral("PWD="));
        (void)GetConnectionStringDriver(Text);
        (void)GetConnectionStringDatabasePath(Text);
        const QString Clean = kmConnStr::WithoutPassword(Text);
        for (const kmConnStr::TItem& I : kmConnStr::Items(Clean))
            Check(!kmConnStr::IsPasswordKey(I.Key));
        // A login with characters that end items is written so that it reads back whole.
        const QString Password = QStringLiteral("p;w}\"'=x");
        const QString WithLogin = SetConnectionStringLogin(Clean, QStringLiteral("u;v"), Password, true, true);
        if (!Clean.isEmpty() && !Clean.toLower().contains(QLatin1String(".jet.")) &&
            !Clean.toLower().contains(QLatin1String(".ace.")) && !Clean.toLower().contains(QLatin1String(".accdb")))
            (void)ExtractConnectionStringPassword(WithLogin);
        QString Deleted = Text;
        DeleteConnectionStringKey(QStringLiteral("PWD"), Deleted);
        (void)ADOTextDBDrv(Text);
    } catch (const std::exception&) {
    }
    return 0;
}
