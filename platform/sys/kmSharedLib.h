#pragma once
// A shared library that the program loads when it is first used, by its soname, instead of
// linking it: the database clients and the printing system's library pull in dozens of libraries
// of their own (TLS, Kerberos, LDAP, service discovery) that the program's start would otherwise
// map and relocate, whether a connection or a print job is ever made.
//
// A library is used in one of two ways:
//   - through entry points resolved by name (Symbol, Bind), kept in a table of typed pointers;
//   - through forwarding definitions (KM_SHARED_LIB_FORWARD): functions with the library's own C
//     names and signatures, so that the code that calls them reads as if the library were linked.
//     Each resolves its entry point on its first call and keeps it; when the library cannot be
//     loaded it returns the value given for that case, never calls through a null pointer.
// The code that starts a connection or a job calls Load() first and reports Error() to the user,
// so a missing library is a message, never a crash.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <initializer_list>
#include <mutex>

class TkmSharedLib {
public:
    // Names: the sonames tried in this order (the first that loads is used).
    TkmSharedLib(std::initializer_list<const char*> Names);
    TkmSharedLib(const TkmSharedLib&) = delete;
    TkmSharedLib& operator=(const TkmSharedLib&) = delete;

    // Loads the library on the first call; true when it is loaded. A failed load is tried again
    // on the next call (the library may have been installed meanwhile). Thread-safe.
    bool Load();
    bool IsLoaded() const { return FHandle.load(std::memory_order_acquire) != nullptr; }
    // The loader's handle; null while the library is not loaded.
    void* Handle() const { return FHandle.load(std::memory_order_acquire); }
    // The address of the entry point Name, loading the library first; null when the library
    // cannot be loaded or has no such entry point.
    void* Symbol(const char* Name);
    // Sets Slot to the entry point Name, typed as Slot; false when it is missing.
    template <class T>
    bool Bind(T& Slot, const char* Name)
    {
        Slot = reinterpret_cast<T>(Symbol(Name));
        return Slot != nullptr;
    }
    // The sonames tried, separated by ", " (for messages).
    QString Names() const;
    // Why the latest load failed, as the loader said it; empty after a successful load.
    QString Error() const;

    // For tests: the library is looked for under Names from now on, as if it had not been loaded
    // (an empty list gives it back its own names). A library loaded before stays mapped, so that
    // entry points already resolved stay valid.
    void SetNamesForTest(const QList<QByteArray>& Names);

private:
    QList<QByteArray> FOwnNames;
    QList<QByteArray> FNames;
    std::atomic<void*> FHandle{nullptr};
    mutable std::mutex FLock;
    QString FError;
};

// The entry point Name of Lib, kept in Slot once it is found (see KM_SHARED_LIB_FORWARD).
template <class F>
F SharedLibEntry(TkmSharedLib& Lib, std::atomic<F>& Slot, const char* Name)
{
    F Fn = Slot.load(std::memory_order_acquire);
    if (!Fn) {
        Fn = reinterpret_cast<F>(Lib.Symbol(Name));
        if (Fn)
            Slot.store(Fn, std::memory_order_release);
    }
    return Fn;
}

// Defines the C function Name of the library that LibFn() (a function giving the TkmSharedLib)
// loads, with the return type Ret and the parameters Params as the library's header declares
// them (the compiler checks the definition against that declaration); Args passes Params on,
// and Missing is what the function returns when the library cannot be loaded (void() for a
// function that returns nothing).
#define KM_SHARED_LIB_FORWARD(LibFn, Ret, Name, Params, Args, Missing)                        \
    extern "C" Ret Name Params                                                                 \
    {                                                                                          \
        static std::atomic<decltype(&::Name)> Slot{nullptr};                                   \
        if (const auto Fn = SharedLibEntry(LibFn(), Slot, #Name))                              \
            return Fn Args;                                                                    \
        return Missing;                                                                        \
    }
