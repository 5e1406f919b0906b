#include "platform/Portapapeles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kPlazoPorDefecto = 60 * 1000;
int plazo = kPlazoPorDefecto;

} // namespace

void Portapapeles::copiarSecreto(const QString &texto)
{
    QClipboard *portapapeles = QGuiApplication::clipboard();
    portapapeles->clear();
    auto *datos = new QMimeData;
    datos->setText(texto);
    // KDE's Klipper, and the managers that follow it, leave such an entry out
    // of their history.
    datos->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    portapapeles->setMimeData(datos);
    // The clipboard deletes its data when anything else is copied: then the
    // pointer is gone and whatever the person copied since stays.
    QPointer<QMimeData> nuestros(datos);
    QTimer::singleShot(plazo, QGuiApplication::instance(), [nuestros] {
        QClipboard *p = QGuiApplication::clipboard();
        if (nuestros && p->mimeData() == nuestros.data())
            p->clear();
    });
}

int Portapapeles::plazoMs()
{
    return plazo;
}

void Portapapeles::ponerPlazoMs(int milisegundos)
{
    plazo = milisegundos > 0 ? milisegundos : kPlazoPorDefecto;
}
