/*
 * Tries a library's names in order on first use and resolves entry points through the handle it
 * gets. The mutex guards the names and the error text; the handle is atomic, so checking it needs
 * no lock.
 */
#include "kmSharedLib.h"

#include <dlfcn.h>

TkmSharedLib::TkmSharedLib(std::initializer_list<const char*> Names)
{
    for (const char* N : Names)
        FOwnNames.append(QByteArray(N));
    FNames = FOwnNames;
}

bool TkmSharedLib::Load()
{
    if (IsLoaded())
        return true;
    const std::lock_guard<std::mutex> Lock(FLock);
    // Another thread may have finished loading while this one waited for the lock.
    if (IsLoaded())
        return true;
    QStringList Reasons;
    for (const QByteArray& Name : FNames) {
        // Local: the library's symbols never take the place of another library's.
        if (void* H = ::dlopen(Name.constData(), RTLD_NOW | RTLD_LOCAL)) {
            FError.clear();
            FHandle.store(H, std::memory_order_release);
            return true;
        }
        const char* Why = ::dlerror();
        // dlerror can return null; the name tried then stands in as the reason.
        Reasons << (Why ? QString::fromLocal8Bit(Why) : QString::fromLocal8Bit(Name));
    }
    FError = Reasons.join(QStringLiteral("; "));
    return false;
}

void* TkmSharedLib::Symbol(const char* Name)
{
    if (!Load())
        return nullptr;
    return ::dlsym(Handle(), Name);
}

QString TkmSharedLib::Names() const
{
    const std::lock_guard<std::mutex> Lock(FLock);
    QStringList L;
    for (const QByteArray& N : FNames)
        L << QString::fromLocal8Bit(N);
    return L.join(QStringLiteral(", "));
}

QString TkmSharedLib::Error() const
{
    const std::lock_guard<std::mutex> Lock(FLock);
    return FError;
}

void TkmSharedLib::SetNamesForTest(const QList<QByteArray>& Names)
{
    const std::lock_guard<std::mutex> Lock(FLock);
    FNames = Names.isEmpty() ? FOwnNames : Names;
    FError.clear();
    // The next Load goes through FNames again, but entry points already kept in a Slot are not
    // looked up anew.
    FHandle.store(nullptr, std::memory_order_release);
}
