// The module behind kmHttpGet.h: one GET through Qt's network access manager, which the program
// loads only when it fetches a page.
#include "kmHttpGet.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <type_traits>
#include <utility>

namespace {

class THttpGet : public QObject {
public:
    THttpGet(QObject* Parent, const TkmHttpGetRequest& R, TkmHttpGetDone Done)
        : QObject(Parent), FDone(std::move(Done)), FManager(new QNetworkAccessManager(this))
    {
        QNetworkRequest Request{QUrl(R.Url)};
        Request.setRawHeader("Accept-Charset", "utf-8");
        Request.setHeader(QNetworkRequest::UserAgentHeader, R.UserAgent);
        // Always the page as it is now, never a cached copy.
        Request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        Request.setTransferTimeout(R.TimeoutMs);
        FReply = FManager->get(Request);
        const qint64 Max = R.MaxSize;
        connect(FReply, &QNetworkReply::downloadProgress, this, [this, Max](qint64 Received, qint64) {
            if (Max > 0 && Received > Max && FReply)
                FReply->abort();
        });
        connect(FReply, &QNetworkReply::finished, this, &THttpGet::Finished);
    }
    ~THttpGet() override
    {
        // Deleted before the page came in: the transfer stops, and nobody is told.
        if (FReply) {
            disconnect(FReply, nullptr, this, nullptr);
            FReply->abort();
        }
    }

private:
    void Finished()
    {
        QNetworkReply* Reply = std::exchange(FReply, nullptr);
        const bool Success = Reply->error() == QNetworkReply::NoError;
        const QString Url = Reply->request().url().toString();
        const QByteArray Content = Success ? Reply->readAll() : QByteArray();
        // The reply belongs to the manager, which belongs to this object.
        deleteLater();
        const TkmHttpGetDone Done = std::exchange(FDone, nullptr);
        if (Done)
            Done(this, Success, Url, Content);
    }

    TkmHttpGetDone FDone;
    QNetworkAccessManager* FManager;
    QNetworkReply* FReply = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT QObject* kmStartHttpGet(QObject* Parent, const TkmHttpGetRequest* Request,
                                                 const TkmHttpGetDone* Done)
{
    return new THttpGet(Parent, *Request, *Done);
}

static_assert(std::is_same_v<decltype(&kmStartHttpGet), TkmStartHttpGet>, "the entry point has the type kmHttpGet.h declares");
