#include "kmZipLib.h"

#include "kmSharedLibLoad.h"

#include <zip.h>

TkmSharedLib& ZipLib()
{
    static TkmSharedLib Lib({"libzip.so.4", "libzip.so.5"});
    return Lib;
}

bool LoadZipLib(QString& Why)
{
    return LoadSharedLib(ZipLib(), QStringLiteral("XLSX"), Why);
}

#define KM_ZIP(Ret, Name, Params, Args, Missing) KM_SHARED_LIB_FORWARD(ZipLib, Ret, Name, Params, Args, Missing)

KM_ZIP(zip_t*, zip_open, (const char* Path, int Flags, int* Error), (Path, Flags, Error), (Error ? (*Error = ZIP_ER_INTERNAL) : 0, nullptr))
KM_ZIP(int, zip_close, (zip_t * Archive), (Archive), -1)
KM_ZIP(void, zip_discard, (zip_t * Archive), (Archive), void())
KM_ZIP(const char*, zip_strerror, (zip_t * Archive), (Archive), "libzip is not loaded")
KM_ZIP(void, zip_error_init_with_code, (zip_error_t * Error, int Code), (Error, Code), void())
KM_ZIP(const char*, zip_error_strerror, (zip_error_t * Error), (Error), "libzip is not loaded")
KM_ZIP(void, zip_error_fini, (zip_error_t * Error), (Error), void())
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
