#include "kmHttpGet.h"

#include "kmSharedLib.h"

#include <QCoreApplication>
#include <QFile>

TkmSharedLib& HttpGetModule()
{
    // The program's own folder first (the build folder, a copy run where it was unpacked), then
    // the folder the installation puts it in; nothing from the environment decides it.
    static const QByteArray Beside =
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/" KM_HTTP_GET_MODULE));
    static TkmSharedLib Module{Beside.constData(), KM_HTTP_GET_MODULE_INSTALLED};
    return Module;
}

QObject* StartHttpGet(QObject* Parent, const TkmHttpGetRequest& Request, const TkmHttpGetDone& Done)
{
    TkmStartHttpGet Start = nullptr;
    if (!HttpGetModule().Bind(Start, "kmStartHttpGet"))
        return nullptr;
    return Start(Parent, &Request, &Done);
}
