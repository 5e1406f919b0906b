#include "platform/Escritorio.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

const QString kServicio = QStringLiteral("org.freedesktop.FileManager1");
const QString kObjeto = QStringLiteral("/org/freedesktop/FileManager1");

QString carpetaQueMuestra(const QString &ruta)
{
    const QFileInfo info(ruta);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

class EscritorioReal : public Escritorio
{
public:
    void abrir(const QUrl &url) override { QDesktopServices::openUrl(url); }

    void mostrarEnCarpeta(const QString &ruta) override
    {
        const QString carpeta = carpetaQueMuestra(ruta);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            abrir(QUrl::fromLocalFile(carpeta));
            return;
        }
        QDBusMessage llamada = QDBusMessage::createMethodCall(kServicio, kObjeto, kServicio, QStringLiteral("ShowItems"));
        // File managers take URIs, with spaces and the like percent-encoded.
        const QString uri = QUrl::fromLocalFile(QFileInfo(ruta).absoluteFilePath()).toString(QUrl::FullyEncoded);
        llamada << QStringList{uri} << QString();
        // Asked without waiting: a file manager that has to start first must
        // not freeze the window. No file manager on the bus opens the folder.
        auto *espera = new QDBusPendingCallWatcher(bus.asyncCall(llamada));
        QObject::connect(espera, &QDBusPendingCallWatcher::finished, espera,
                         [this, carpeta](QDBusPendingCallWatcher *w) {
                             if (w->isError())
                                 abrir(QUrl::fromLocalFile(carpeta));
                             w->deleteLater();
                         });
    }
};

EscritorioReal &real()
{
    static EscritorioReal e;
    return e;
}

Escritorio *&puesto()
{
    static Escritorio *e = nullptr;
    return e;
}

} // namespace

Escritorio::~Escritorio() = default;

Escritorio &Escritorio::actual()
{
    Escritorio *e = puesto();
    return e ? *e : real();
}

void Escritorio::ponerActual(Escritorio *otro)
{
    puesto() = otro;
}
