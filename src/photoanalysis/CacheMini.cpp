#include "photoanalysis/CacheMini.h"

#include "core/SegundoPlano.h"
#include "platform/Imagenes.h"

#include <QPointer>
#include <QtConcurrent>

CacheMini::CacheMini(qint64 maxBytes, QObject *padre)
    : QObject(padre), cache(maxBytes), pool(std::make_shared<QThreadPool>())
{
    pool->setMaxThreadCount(qMax(2, QThread::idealThreadCount() / 2));
}

CacheMini::~CacheMini()
{
    pool->clear();
    pool->waitForDone();
}

CacheMini &CacheMini::compartido()
{
    static CacheMini *c = new CacheMini;
    return *c;
}

int CacheMini::pixelesPara(qreal lado)
{
    return qMax(240, int(std::ceil(2 * lado)));
}

QImage CacheMini::crear(const QString &ruta, int pixeles)
{
    // Half the pixels are what a cell shows on an ordinary screen: an
    // embedded HEIC thumbnail that large spares the full decode.
    return Imagenes::miniatura(ruta, pixeles, pixeles / 2);
}

std::optional<QImage> CacheMini::mini(const QString &ruta, qreal lado)
{
    if (const QImage *i = cache.object(ruta))
        return *i;
    if (enCurso.contains(ruta) || fallidas.contains(ruta))
        return std::nullopt;
    enCurso.insert(ruta);
    ++creadas;
    const int pixeles = pixelesPara(lado);
    QPointer<CacheMini> yo(this);
    // Asked while the grid paints: started from elsewhere, so that painting
    // never waits on the lock of a pool whose threads run lowered.
    SegundoPlano::lanzar(pool, [yo, ruta, pixeles] {
        QImage img;
        {
            // The pool runs only these decodes: many at once while a grid
            // fills, which the window must not wait behind.
            const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio);
            img = crear(ruta, pixeles);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [yo, ruta, img] {
                if (yo)
                    yo->terminada(ruta, img);
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

void CacheMini::terminada(const QString &ruta, const QImage &imagen)
{
    enCurso.remove(ruta);
    if (imagen.isNull()) {
        fallidas.insert(ruta);
        return;
    }
    cache.insert(ruta, new QImage(imagen), qMax<qint64>(1, imagen.sizeInBytes()));
    Q_EMIT lista(ruta);
    Q_EMIT cambiado();
}
