// The registered-database list as stored (binary and text), and connection texts.
#include "kmFuzzSupport.h"

#include "kmADOUtils.h"
#include "kmConnStrUtils.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::InitGui();
    kmfuzz::EnterEmptyFolder();
    // A clear password in the input is protected on reading: with a key of the scratch folder,
    // never the user's.
    static const bool KeyFolder = (SetProtectionKeyFolder(QDir::currentPath()), true);
    (void)KeyFolder;
    QByteArray Bytes = kmfuzz::Bytes(Data, Size);
    try {
        TDBConnectionInfoList List;
        QBuffer Buffer(&Bytes);
        Buffer.open(QIODevice::ReadOnly);
        List.LoadFromStream(Buffer);
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        List.SaveToStream(Out, true);
    } catch (const std::exception&) {
    }
    const QString Text = kmfuzz::Text(Data, Size);
    try {
        TConnectionAttrs Attrs;
        Attrs.SetAsString(Text);
        (void)Attrs.AsString();
        (void)GetConnectionStringValue(Text, QStringLiteral("Password"));
        (void)kmConnStr::WithoutPassword(Text);
        (void)GetConnectionStringDriver(Text);
        (void)ADOTextDBDrv(Text);
    } catch (const std::exception&) {
    }
    return 0;
}
