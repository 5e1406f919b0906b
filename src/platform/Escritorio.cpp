// GIO before Qt: it knows which program the desktop gives each scheme.
#include <gio/gio.h>

#include "platform/Escritorio.h"

#include "platform/Modulos.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString kServicio = QStringLiteral("org.freedesktop.FileManager1");
const QString kObjeto = QStringLiteral("/org/freedesktop/FileManager1");

// xdg-open behind QDesktopServices, and the file manager's D-Bus interface.
class EscritorioXdg : public Escritorio
{
public:
    bool abrir(const QUrl &url) override { return QDesktopServices::openUrl(url); }

    // xdg-open starts whatever the address, so it cannot tell; the desktop's
    // own table of default programs can, without starting anything.
    bool sabeAbrir(const QUrl &url) override
    {
        if (url.isLocalFile())
            return true;
        // GIO is loaded here, the first time it is asked: the window starts
        // without it. Without GIO it cannot tell, and xdg-open is left to try.
        static const auto porDefecto = reinterpret_cast<decltype(&g_app_info_get_default_for_uri_scheme)>(
            Modulos::delSistema(QStringLiteral("gio-2.0"), 0, "g_app_info_get_default_for_uri_scheme"));
        static const auto soltar = reinterpret_cast<decltype(&g_object_unref)>(
            Modulos::delSistema(QStringLiteral("gobject-2.0"), 0, "g_object_unref"));
        if (!porDefecto || !soltar)
            return true;
        GAppInfo *app = porDefecto(url.scheme().toUtf8().constData());
        if (!app)
            return false;
        soltar(app);
        return true;
    }

    void mostrarEnCarpeta(const QString &ruta) override
    {
        const QFileInfo info(ruta);
        const QString carpeta = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            abrir(QUrl::fromLocalFile(carpeta));
            return;
        }
        QDBusMessage llamada = QDBusMessage::createMethodCall(kServicio, kObjeto, kServicio, QStringLiteral("ShowItems"));
        llamada << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
        // Asked without waiting: a file manager that is slow to start must
        // not hold the window.
        auto *vigia = new QDBusPendingCallWatcher(bus.asyncCall(llamada, 10000));
        QObject::connect(vigia, &QDBusPendingCallWatcher::finished, vigia, [this, vigia, carpeta] {
            if (vigia->isError())
                abrir(QUrl::fromLocalFile(carpeta));
            vigia->deleteLater();
        });
    }
};

std::shared_ptr<Escritorio> &instalado()
{
    static std::shared_ptr<Escritorio> e;
    return e;
}

} // namespace

Escritorio &Escritorio::actual()
{
    // Never destroyed: a pending reply may still reach it late in the process.
    static Escritorio *delSistema = new EscritorioXdg;
    auto &e = instalado();
    return e ? *e : *delSistema;
}

void Escritorio::poner(std::shared_ptr<Escritorio> otro)
{
    instalado() = std::move(otro);
}
