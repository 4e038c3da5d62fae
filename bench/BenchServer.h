#pragma once
// The PostgreSQL server the benchmarks use: KM_TEST_PG_URL (psql://user:password@host:port/db),
// as test.sh and scripts/db/servers.sh write it.
#include "kmSqlConnection.h"

#include <QUrl>
#include <memory>

namespace benchserver {

struct TServer {
    QString Host, User, Password, Database;
    int Port = 0;
    bool Valid = false;
};

inline TServer ServerFromEnv()
{
    TServer S;
    const QUrl U(qEnvironmentVariable("KM_TEST_PG_URL"));
    if (U.scheme() != QLatin1String("psql"))
        return S;
    S.Host = U.host();
    S.Port = U.port(5432);
    S.User = U.userName();
    S.Password = U.password();
    S.Database = U.path().mid(1);
    S.Valid = true;
    return S;
}

inline std::unique_ptr<TKMConnection> Connect(const TServer& S)
{
    auto C = std::make_unique<TKMConnection>();
    C->SetDBDrv(ddPGSQL);
    C->SetServer(S.Host);
    C->SetPort(S.Port);
    C->SetDatabase(S.Database);
    C->SetUserName(S.User);
    C->SetPassword(S.Password);
    C->Open();
    return C;
}

} // namespace benchserver
