#include "core/Red.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QPointer>

namespace {

bool esLocal(const QString &host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress direccion(host);
    return !direccion.isNull() && direccion.isLoopback();
}

} // namespace

QNetworkAccessManager &Red::gestor()
{
    static QPointer<QNetworkAccessManager> g;
    if (!g)
        g = new QNetworkAccessManager(QCoreApplication::instance());
    return *g;
}

bool Red::direccionSegura(const QUrl &direccion)
{
    if (!direccion.isValid() || direccion.host().isEmpty() || !direccion.userInfo().isEmpty())
        return false;
    const QString esquema = direccion.scheme().toLower();
    return esquema == QLatin1String("https") || (esquema == QLatin1String("http") && esLocal(direccion.host()));
}
