/*
 * Reads icon files in the global thread pool and caches them by folder and identifier. A call to
 * icono answers from the cache, or queues a read and returns a null image; the result is posted
 * back through the application object, stored, and announced with leido. The pool task itself
 * works on copies and leaves the cache alone. Raising the generation in olvidar makes the reads
 * under way void.
 */
#include "insight/IconosDeApps.h"

#include "core/RutaSegura.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

namespace {

QString clave(const QString &carpeta, const QString &identificador)
{
    // The newline keeps the two parts apart: "a" with "bc" and "ab" with "c" get different keys.
    return carpeta + QLatin1Char('\n') + identificador;
}

QImage leer(const QString &ruta)
{
    // A pipe named like an icon would hold a pool thread until written to:
    // the reader opens the file held here, checked as it was opened.
    const RutaSegura::Abierto abierto(ruta, RutaSegura::Enlace::rechazar);
    if (!abierto.abierto())
        return {};
    QImageReader lector(abierto.ruta());
    lector.setAutoTransform(true);
    const QSize tamano = lector.size();
    // Only an image over the limit is scaled, and to a square whatever its shape: 120 by 80
    // becomes 60 by 60, while 40 by 40 stays as it is.
    if (tamano.isValid() && (tamano.width() > IconosDeApps::lado || tamano.height() > IconosDeApps::lado))
        lector.setScaledSize(QSize(IconosDeApps::lado, IconosDeApps::lado));
    return lector.read();
}

} // namespace

IconosDeApps::IconosDeApps(QObject *padre) : QObject(padre) {}

std::optional<QString> IconosDeApps::fichero(const QString &carpeta, const QString &identificador)
{
    static const QRegularExpression forma(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]+")));
    // The pattern lets dots through, so these two directory names have to be refused on their own.
    if (identificador == QLatin1String(".") || identificador == QLatin1String("..")
        || !forma.match(identificador).hasMatch())
        return std::nullopt;
    return carpeta + QLatin1Char('/') + identificador + QStringLiteral(".png");
}

QImage IconosDeApps::icono(const QString &carpeta, const QString &identificador)
{
    const QString k = clave(carpeta, identificador);
    const auto hallado = leidos.constFind(k);
    if (hallado != leidos.constEnd())
        return *hallado;
    const auto ruta = fichero(carpeta, identificador);
    if (!ruta) {
        leidos.insert(k, QImage());
        return {};
    }
    // A list asks again at each repaint; the read already queued for this key will answer them
    // all.
    if (pedidos.contains(k))
        return {};
    pedidos.insert(k);
    QPointer<IconosDeApps> yo(this);
    const quint64 esta = generacion;
    QThreadPool::globalInstance()->start([yo, esta, k, identificador, ruta = *ruta] {
        QImage imagen = leer(ruta);
        // Posted to the application object because this one may be gone by now; yo is looked at
        // only when the call runs there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [yo, esta, k, identificador, imagen = std::move(imagen)] {
                // What was read before `olvidar` may be an older file.
                if (!yo || esta != yo->generacion)
                    return;
                yo->pedidos.remove(k);
                // A failed read is kept as a null image too, so the file is not tried again until
                // olvidar.
                yo->leidos.insert(k, imagen);
                Q_EMIT yo->leido(identificador);
            },
            Qt::QueuedConnection);
    });
    return {};
}

void IconosDeApps::olvidar()
{
    ++generacion;
    leidos.clear();
    // Lets an icon be asked for again while its old read is still running; the old result is
    // dropped by its generation.
    pedidos.clear();
}
