#pragma once
// What the fuzz targets share: one offscreen GUI application (the report engine draws with
// fonts), a scratch working folder, and the bytes of an input as a buffer.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace kmfuzz {

inline void InitGui()
{
    static int Argc = 1;
    static char Name[] = "kmfuzz";
    static char* Argv[] = {Name, nullptr};
    static QGuiApplication* App = nullptr;
    if (App)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    App = new QGuiApplication(Argc, Argv);
    // Freed at exit before Qt's own statics (registered after them, so run first), so that the
    // font database lets go of what fontconfig holds and the leak check sees only real leaks.
    std::atexit([] {
        delete App;
        App = nullptr;
    });
}

// An empty folder of its own as the working folder, so that what an input names relative to it
// finds nothing of the machine's.
inline void EnterEmptyFolder()
{
    static QTemporaryDir* Dir = [] {
        auto* D = new QTemporaryDir();
        QDir::setCurrent(D->path());
        return D;
    }();
    (void)Dir;
}

inline QByteArray Bytes(const uint8_t* Data, size_t Size)
{
    return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size));
}

// The input as UTF-8 text (invalid sequences become replacement characters) or, when it has
// an even length and starts with 0xFF 0xFE, as UTF-16.
inline QString Text(const uint8_t* Data, size_t Size)
{
    if (Size >= 2 && Size % 2 == 0 && Data[0] == 0xFF && Data[1] == 0xFE)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(Data + 2), qsizetype(Size / 2 - 1));
    return QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
}

// A finding the fuzzer stops at: a broken invariant that is no crash by itself.
[[noreturn]] inline void Fail(const char* What)
{
    fprintf(stderr, "kmfuzz: %s\n", What);
    std::abort();
}

} // namespace kmfuzz
