/*
 * Binds the giflib functions to a library opened at run time, each under its own name; LoadGifLib
 * comes first and gives the reason when it fails.
 */
#include "kmGifLib.h"

#include "kmSharedLibLoad.h"

#include <gif_lib.h>

// The local static is made on the first call and returned by later ones, so the loader and the
// forwarding functions share one library object.
TkmSharedLib& GifLib()
{
    static TkmSharedLib Lib({"libgif.so.7"});
    return Lib;
}

bool LoadGifLib(QString& Why)
{
    return LoadSharedLib(GifLib(), QStringLiteral("GIF"), Why);
}

#define KM_GIF(Ret, Name, Params, Args, Missing) KM_SHARED_LIB_FORWARD(GifLib, Ret, Name, Params, Args, Missing)

// The last argument is a comma expression: it stores a giflib error code unless Error is null,
// then yields the null handle of a failed open.
KM_GIF(GifFileType*, EGifOpen, (void* UserData, OutputFunc Write, int* Error), (UserData, Write, Error),
       (Error ? (*Error = E_GIF_ERR_OPEN_FAILED) : 0, nullptr))
KM_GIF(int, EGifCloseFile, (GifFileType * Gif, int* Error), (Gif, Error),
       (Error ? (*Error = E_GIF_ERR_CLOSE_FAILED) : 0, GIF_ERROR))
KM_GIF(int, EGifPutScreenDesc,
       (GifFileType * Gif, const int Width, const int Height, const int ColorRes, const int BackGround,
        const ColorMapObject* Map),
       (Gif, Width, Height, ColorRes, BackGround, Map), GIF_ERROR)
KM_GIF(int, EGifPutImageDesc,
       (GifFileType * Gif, const int Left, const int Top, const int Width, const int Height, const bool Interlace,
        const ColorMapObject* Map),
       (Gif, Left, Top, Width, Height, Interlace, Map), GIF_ERROR)
KM_GIF(int, EGifPutLine, (GifFileType * Gif, GifPixelType* Line, int Length), (Gif, Line, Length), GIF_ERROR)
KM_GIF(const char*, GifErrorString, (int Code), (Code), nullptr)
KM_GIF(ColorMapObject*, GifMakeMapObject, (int ColorCount, const GifColorType* Colors), (ColorCount, Colors), nullptr)
KM_GIF(void, GifFreeMapObject, (ColorMapObject * Map), (Map), void())
