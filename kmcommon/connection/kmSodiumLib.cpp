#include "kmSodiumLib.h"

#include "kmSharedLibLoad.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>

TkmSharedLib& SodiumLib()
{
    static TkmSharedLib Lib({"libsodium.so.23"});
    return Lib;
}

bool LoadSodiumLib(QString& Why)
{
    return LoadSharedLib(SodiumLib(), QStringLiteral("Sodium"), Why);
}

// Every caller loads the library first (kmCrypt.cpp's InitSodium), so the values for a missing
// library are never used; they fail closed all the same: nothing is taken for equal, verified or
// sealed, memory to be wiped is wiped, and no key is made without random bytes.
#define KM_SODIUM(Ret, Name, Params, Args, Missing) KM_SHARED_LIB_FORWARD(SodiumLib, Ret, Name, Params, Args, Missing)

// sodium.h marks its functions warn_unused_result and nonnull; the pointer kept for each entry
// point drops those marks (the forwarding definitions keep them), which is all this warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

KM_SODIUM(int, sodium_init, (void), (), -1)
KM_SODIUM(void, sodium_memzero, (void* const Pnt, const size_t Len), (Pnt, Len), explicit_bzero(Pnt, Len))
KM_SODIUM(int, sodium_memcmp, (const void* const A, const void* const B, size_t Len), (A, B, Len), -1)
KM_SODIUM(void, randombytes_buf, (void* const Buf, const size_t Size), (Buf, Size), std::abort())
KM_SODIUM(int, crypto_generichash,
          (unsigned char* Out, size_t OutLen, const unsigned char* In, unsigned long long InLen, const unsigned char* Key,
           size_t KeyLen),
          (Out, OutLen, In, InLen, Key, KeyLen), -1)
KM_SODIUM(int, crypto_secretbox_easy,
          (unsigned char* C, const unsigned char* M, unsigned long long MLen, const unsigned char* N, const unsigned char* K),
          (C, M, MLen, N, K), -1)
KM_SODIUM(int, crypto_secretbox_open_easy,
          (unsigned char* M, const unsigned char* C, unsigned long long CLen, const unsigned char* N, const unsigned char* K),
          (M, C, CLen, N, K), -1)
KM_SODIUM(int, crypto_pwhash_str,
          (char Out[crypto_pwhash_STRBYTES], const char* const Passwd, unsigned long long PasswdLen,
           unsigned long long OpsLimit, size_t MemLimit),
          (Out, Passwd, PasswdLen, OpsLimit, MemLimit), -1)
KM_SODIUM(int, crypto_pwhash_str_verify,
          (const char Str[crypto_pwhash_STRBYTES], const char* const Passwd, unsigned long long PasswdLen),
          (Str, Passwd, PasswdLen), -1)
KM_SODIUM(int, crypto_pwhash_str_needs_rehash,
          (const char Str[crypto_pwhash_STRBYTES], unsigned long long OpsLimit, size_t MemLimit), (Str, OpsLimit, MemLimit),
          -1)

#pragma GCC diagnostic pop
