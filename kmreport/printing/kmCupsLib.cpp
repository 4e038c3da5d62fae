/*
 * Defines the libcups functions that the printing code calls, each as a forwarder that goes
 * through one shared library object. Callers keep the ordinary CUPS names and signatures. A print
 * job calls RequireCupsLib first, so a library that cannot be loaded stops it with an exception.
 * Reading a printer's abilities has no such check and relies on the fallback result given with
 * each function.
 */
#include "kmCupsLib.h"

#include "kmException.h"
#include "kmSharedLibLoad.h"

#include <cups/cups.h>
#include <cups/ppd.h>

TkmSharedLib& CupsLib()
{
    // Built on the first call and shared by RequireCupsLib and the forwarders, so they all work on
    // the same loaded library.
    static TkmSharedLib Lib({"libcups.so.2"});
    return Lib;
}

void RequireCupsLib(const QString& Queue)
{
    // The queue leads, as in the printing system's own failures (kmPrinterJob.cpp).
    QString Why;
    // Why carries the loader's reason out to the message; for a queue named Office the text starts
    // with "Office: ".
    if (!LoadSharedLib(CupsLib(), QStringLiteral("CUPS"), Why))
        throw Exception(Queue + QStringLiteral(": ") + Why);
}

// Params and Args stand in parentheses so that their commas do not split them into several macro
// arguments. Missing is the fallback result and must read as failure to the callers:
// HTTP_STATUS_ERROR from cupsGetPPD3 makes ReadPpd return false, a null cupsGetNamedDest leaves
// MaxCopies at 1, and cupsAddOption hands back NumOptions, so a count of 3 stays 3. For functions
// without a result, void() is an expression of type void.
#define KM_CUPS(Ret, Name, Params, Args, Missing) KM_SHARED_LIB_FORWARD(CupsLib, Ret, Name, Params, Args, Missing)

// Jobs.
KM_CUPS(int, cupsAddOption, (const char* Name, const char* Value, int NumOptions, cups_option_t** Options),
        (Name, Value, NumOptions, Options), NumOptions)
KM_CUPS(void, cupsFreeOptions, (int NumOptions, cups_option_t* Options), (NumOptions, Options), void())
KM_CUPS(int, cupsCreateJob, (http_t* Http, const char* Name, const char* Title, int NumOptions, cups_option_t* Options),
        (Http, Name, Title, NumOptions, Options), 0)
KM_CUPS(ipp_status_t, cupsCancelJob2, (http_t* Http, const char* Name, int JobId, int Purge),
        (Http, Name, JobId, Purge), IPP_STATUS_ERROR_INTERNAL)
KM_CUPS(http_status_t, cupsStartDocument,
        (http_t* Http, const char* Name, int JobId, const char* DocName, const char* Format, int LastDocument),
        (Http, Name, JobId, DocName, Format, LastDocument), HTTP_STATUS_ERROR)
KM_CUPS(http_status_t, cupsWriteRequestData, (http_t* Http, const char* Buffer, size_t Length),
        (Http, Buffer, Length), HTTP_STATUS_ERROR)
KM_CUPS(ipp_status_t, cupsFinishDocument, (http_t* Http, const char* Name), (Http, Name), IPP_STATUS_ERROR_INTERNAL)
KM_CUPS(ipp_status_t, cupsLastError, (void), (), IPP_STATUS_ERROR_INTERNAL)
KM_CUPS(const char*, cupsLastErrorString, (void), (), nullptr)

// A queue's abilities.
KM_CUPS(cups_dest_t*, cupsGetNamedDest, (http_t* Http, const char* Name, const char* Instance),
        (Http, Name, Instance), nullptr)
KM_CUPS(void, cupsFreeDests, (int NumDests, cups_dest_t* Dests), (NumDests, Dests), void())
KM_CUPS(cups_dinfo_t*, cupsCopyDestInfo, (http_t* Http, cups_dest_t* Dest), (Http, Dest), nullptr)
KM_CUPS(void, cupsFreeDestInfo, (cups_dinfo_t* Info), (Info), void())
KM_CUPS(ipp_attribute_t*, cupsFindDestSupported, (http_t* Http, cups_dest_t* Dest, cups_dinfo_t* Info, const char* Option),
        (Http, Dest, Info, Option), nullptr)
KM_CUPS(ipp_tag_t, ippGetValueTag, (ipp_attribute_t* Attr), (Attr), IPP_TAG_ZERO)
KM_CUPS(int, ippGetInteger, (ipp_attribute_t* Attr, int Element), (Attr, Element), 0)
KM_CUPS(int, ippGetRange, (ipp_attribute_t* Attr, int Element, int* Upper), (Attr, Element, Upper), 0)
KM_CUPS(int, ippContainsString, (ipp_attribute_t* Attr, const char* Value), (Attr, Value), 0)

// The PPD interface is marked deprecated; the printer's abilities read it (see kmPrinter.cpp).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
KM_CUPS(http_status_t, cupsGetPPD3, (http_t* Http, const char* Name, time_t* ModTime, char* Buffer, size_t BufSize),
        (Http, Name, ModTime, Buffer, BufSize), HTTP_STATUS_ERROR)
KM_CUPS(ppd_file_t*, ppdOpenFile, (const char* FileName), (FileName), nullptr)
KM_CUPS(void, ppdClose, (ppd_file_t* Ppd), (Ppd), void())
KM_CUPS(ppd_option_t*, ppdFindOption, (ppd_file_t* Ppd, const char* Keyword), (Ppd, Keyword), nullptr)
KM_CUPS(ppd_attr_t*, ppdFindAttr, (ppd_file_t* Ppd, const char* Name, const char* Spec), (Ppd, Name, Spec), nullptr)
KM_CUPS(ppd_size_t*, ppdPageSize, (ppd_file_t* Ppd, const char* Name), (Ppd, Name), nullptr)
#pragma GCC diagnostic pop
