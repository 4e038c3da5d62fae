// Field and table mapping files as users exchange them (line form, tag form and XML): what
// reads is written (in the XML form, the collections' own) and read again, and the second
// reading gives the same mappings (the same names, as the writer trims them) and writes the
// same text again. Errors on the first reading are expected; an error on
// the second, or a difference, is a finding, as are crashes, hangs, leaks and undefined
// behaviour.
#include "kmFuzzSupport.h"

#include "kmExportUtils.h"

namespace {

template <class TMappings> QByteArray Written(TMappings& M)
{
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    M.SaveToStream(Out);
    return Out.data();
}

template <class TMappings> bool Read(TMappings& M, const QByteArray& Bytes)
{
    QBuffer In;
    In.setData(Bytes);
    In.open(QIODevice::ReadOnly);
    try {
        M.LoadFromStream(In);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool SameNames(const TFieldMapping* A, const TFieldMapping* B)
{
    return A->SrcFieldName().trimmed() == B->SrcFieldName() && A->TrgFieldName().trimmed() == B->TrgFieldName();
}

bool SameNames(const TTableMapping* A, const TTableMapping* B)
{
    return A->SrcTableName().trimmed() == B->SrcTableName() && A->TrgTableName().trimmed() == B->TrgTableName();
}

template <class TMappings> void RoundTrip(const QByteArray& Bytes)
{
    TMappings First, Second;
    if (!Read(First, Bytes))
        return;
    const QByteArray Text = Written(First);
    if (!Read(Second, Text))
        std::abort();  // written, but cannot be read again
    if (Second.Count() != First.Count() || Written(Second) != Text)
        std::abort();
    for (int I = 0; I < First.Count(); ++I)
        if (!SameNames(First.GetItem(I), Second.GetItem(I)))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::EnterEmptyFolder();
    const QByteArray Bytes = kmfuzz::Bytes(Data, Size);
    RoundTrip<TFieldMappings>(Bytes);
    RoundTrip<TTableMappings>(Bytes);
    return 0;
}
