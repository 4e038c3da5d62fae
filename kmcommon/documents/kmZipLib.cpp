/*
 * Reaches libzip through a library object loaded at run time and turns its error codes into
 * messages for the user. The packing code first calls LoadZipLib and then uses the usual zip_
 * names, which the macro lines at the end define as forwarders through ZipLib(). When a call
 * fails, ZipArchiveErrorText takes the codes out of the archive and ZipErrorText words them.
 */
#include "kmZipLib.h"

#include "kmLang.h"
#include "kmRtlFormat.h"
#include "kmSharedLibLoad.h"

TkmSharedLib& ZipLib()
{
    // A function-local static is built on the first call, and all forwarders and LoadZipLib share
    // this one object. Either library version will do.
    static TkmSharedLib Lib({"libzip.so.4", "libzip.so.5"});
    return Lib;
}

bool LoadZipLib(QString& Why)
{
    return LoadSharedLib(ZipLib(), QStringLiteral("XLSX"), Why);
}

QString ZipErrorText(int ZipError, int SystemError)
{
    QString Text;
    switch (ZipError) {
    case ZIP_ER_RENAME: Text = GetLangStrDef(60812, QStringLiteral("The temporary file cannot be renamed")); break;
    case ZIP_ER_CLOSE: Text = GetLangStrDef(60813, QStringLiteral("The archive cannot be closed")); break;
    case ZIP_ER_SEEK:
    case ZIP_ER_READ:
    case ZIP_ER_TELL:
    case ZIP_ER_EOF: Text = GetLangStrDef(60814, QStringLiteral("Read error")); break;
    case ZIP_ER_WRITE: Text = GetLangStrDef(60815, QStringLiteral("Write error")); break;
    case ZIP_ER_NOENT: Text = GetLangStrDef(60816, QStringLiteral("No such file")); break;
    case ZIP_ER_EXISTS: Text = GetLangStrDef(60817, QStringLiteral("The file already exists")); break;
    case ZIP_ER_OPEN: Text = GetLangStrDef(60818, QStringLiteral("The file cannot be opened")); break;
    case ZIP_ER_TMPOPEN: Text = GetLangStrDef(60819, QStringLiteral("A temporary file cannot be created")); break;
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: Text = GetLangStrDef(60820, QStringLiteral("Compression error")); break;
    case ZIP_ER_MEMORY: Text = GetLangStrDef(60821, QStringLiteral("Not enough memory")); break;
    case ZIP_ER_REMOVE: Text = GetLangStrDef(60822, QStringLiteral("The file cannot be removed")); break;
    // Codes without a text of their own keep their number in the message, so that they can still
    // be told apart.
    default: Text = Format(GetLangStrDef(60811, QStringLiteral("ZIP archive error %d")), {ZipError}); break;
    }
    // With the default texts, ZIP_ER_OPEN and errno 13 give "The file cannot be opened: " and the
    // system's words for a denied permission.
    if (SystemError != 0)
        Text += QStringLiteral(": ") + qt_error_string(SystemError);
    return Text;
}

QString ZipArchiveErrorText(zip_t* Archive)
{
    const zip_error_t* E = Archive ? zip_get_error(Archive) : nullptr;
    if (!E)
        return ZipErrorText(ZIP_ER_INTERNAL);
    // The system code is an errno only for ZIP_ET_SYS. For other types it can be a zlib code,
    // which qt_error_string would explain wrongly, so 0 is passed.
    return ZipErrorText(zip_error_code_zip(E), zip_error_system_type(E) == ZIP_ET_SYS ? zip_error_code_system(E) : 0);
}

// Missing is the result that stands for failure in place of a real call. It has the type of Ret,
// hence void() for functions that return nothing.
#define KM_ZIP(Ret, Name, Params, Args, Missing) KM_SHARED_LIB_FORWARD(ZipLib, Ret, Name, Params, Args, Missing)

// The comma expression first fills *Error, if the caller gave a pointer, and then yields nullptr;
// its parentheses keep it one macro argument.
KM_ZIP(zip_t*, zip_open, (const char* Path, int Flags, int* Error), (Path, Flags, Error), (Error ? (*Error = ZIP_ER_INTERNAL) : 0, nullptr))
KM_ZIP(int, zip_close, (zip_t * Archive), (Archive), -1)
KM_ZIP(void, zip_discard, (zip_t * Archive), (Archive), void())
KM_ZIP(zip_error_t*, zip_get_error, (zip_t * Archive), (Archive), nullptr)
KM_ZIP(int, zip_error_code_zip, (const zip_error_t* Error), (Error), ZIP_ER_INTERNAL)
KM_ZIP(int, zip_error_code_system, (const zip_error_t* Error), (Error), 0)
KM_ZIP(int, zip_error_system_type, (const zip_error_t* Error), (Error), ZIP_ET_NONE)
KM_ZIP(zip_int64_t, zip_file_add, (zip_t * Archive, const char* Name, zip_source_t* Source, zip_flags_t Flags),
       (Archive, Name, Source, Flags), -1)
KM_ZIP(int, zip_set_file_compression, (zip_t * Archive, zip_uint64_t Index, zip_int32_t Method, zip_uint32_t Level),
       (Archive, Index, Method, Level), -1)
KM_ZIP(zip_source_t*, zip_source_file, (zip_t * Archive, const char* Name, zip_uint64_t Start, zip_int64_t Length),
       (Archive, Name, Start, Length), nullptr)
KM_ZIP(zip_source_t*, zip_source_function, (zip_t * Archive, zip_source_callback Callback, void* State),
       (Archive, Callback, State), nullptr)
KM_ZIP(void, zip_source_free, (zip_source_t * Source), (Source), void())
KM_ZIP(void, zip_stat_init, (zip_stat_t * Stat), (Stat), void())
