#include "tasks/Tarea.h"

#include "backupdata/Lectores.h"
#include "core/Formato.h"
#include "core/Llavero.h"
#include "core/SegundoPlano.h"
#include "platform/Entorno.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <memory>

// The extraction of a backup into "Mis datos": the engine unpacks the backup
// into a private work folder, then the readers turn its databases into files.

namespace {

const QString kTitulo = QStringLiteral("Sacando tus datos de la copia");

// The engine's work folder, inside a fresh 0700 folder of its own, so that no
// two runs share it and no other user can read what the engine unpacks.
// Whoever still needs it holds a reference; the last one out deletes it,
// whatever the run's end, and never on the GUI thread.
class CarpetaDeTrabajo
{
public:
    CarpetaDeTrabajo()
        : padre(Entorno::temporalPrivado() + QStringLiteral("/extraccion-XXXXXX"))
    {
        padre.setAutoRemove(false);
    }

    ~CarpetaDeTrabajo() { borrar(); }

    bool valida() const { return padre.isValid(); }
    QString ruta() const { return padre.path() + QStringLiteral("/zurano-extraccion"); }

    void borrar()
    {
        if (!padre.isValid() || borrada.exchange(true))
            return;
        const QString ruta = padre.path();
        auto *app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread() && !QCoreApplication::closingDown())
            (void)QtConcurrent::run([ruta] { QDir(ruta).removeRecursively(); });
        else
            QDir(ruta).removeRecursively();
    }

private:
    QTemporaryDir padre;
    std::atomic<bool> borrada = false;
};

bool udidDeCarpeta(const QString &udid)
{
    return !udid.isEmpty() && !udid.contains(QLatin1Char('/')) && udid != QLatin1String(".")
           && udid != QLatin1String("..");
}

struct Lectura
{
    QStringList resumenes;
    bool cifrada = false;
};

} // namespace

void Tarea::sacarMisDatos(const QString &udid, const QString &carpetaCopias, const QString &destino)
{
    if (rechazarSiOcupada())
        return;

    const QString copia = carpetaCopias + QLatin1Char('/') + udid;
    const bool completa = udidDeCarpeta(udid) && QFileInfo::exists(copia + QStringLiteral("/Manifest.db"));
    if (!completa) {
        Arranque arranque;
        arranque.titulo = kTitulo;
        arranque.detalle = QStringLiteral("Buscando la última copia…");
        arranque.carpetaResultado = destino;
        arranque.conInicio = true;
        if (!empezarCorrida(arranque))
            return;
        if (udidDeCarpeta(udid) && QFileInfo(copia).isDir()) {
            apunta(QStringLiteral("Hay una copia a medias, sin terminar. Vuelve a hacerla entera con el iPhone "
                                  "desbloqueado."));
            ponerDetalle(QStringLiteral("La copia está incompleta"));
        } else {
            apunta(QStringLiteral("Todavía no hay ninguna copia de seguridad de este iPhone. Pulsa «Copia de "
                                  "seguridad» primero: tus mensajes y WhatsApp salen de ahí."));
            ponerDetalle(QStringLiteral("Primero hay que hacer la copia"));
        }
        cerrar(false);
        return;
    }

    auto trabajo = std::make_shared<CarpetaDeTrabajo>();
    if (!trabajo->valida()) {
        Arranque arranque;
        arranque.titulo = kTitulo;
        arranque.carpetaResultado = destino;
        if (!empezarCorrida(arranque))
            return;
        apunta(QStringLiteral("No puedo preparar la carpeta temporal para abrir la copia."));
        ponerDetalle(QStringLiteral("No se pudo abrir la copia"));
        cerrar(false);
        return;
    }

    auto alAvisar = [this, trabajo](const Motor::Aviso &aviso) {
        if (aviso.tipo == QLatin1String("total")) {
            const qint64 n = aviso.entero(QStringLiteral("n")).value_or(0);
            ponerDeTotal(n);
            apunta(QString::number(n) + QStringLiteral(" archivos que sacar de la copia."));
        } else if (aviso.tipo == QLatin1String("progreso")) {
            ponerHechos(aviso.entero(QStringLiteral("hechos")).value_or(0));
            ponerDetalle(QString::number(aviso.entero(QStringLiteral("copiados")).value_or(0))
                         + QStringLiteral(" archivos sacados"));
        } else if (aviso.tipo == QLatin1String("error")) {
            apunta(aviso.texto(QStringLiteral("motivo")).value_or(QString()));
        }
    };

    auto alTerminar = [this, trabajo, udid, destino](int estado) {
        // A stopped or crashed engine ends with a status other than 0.
        if (estado != 0 || !QFileInfo(trabajo->ruta()).isDir()) {
            ponerDetalle(QStringLiteral("No se pudo abrir la copia"));
            cerrar(false);
            return;
        }
        ponerDetalle(QStringLiteral("Leyendo mensajes, WhatsApp, contactos…"));
        ponerDeTotal(0);

        const Corrida corrida = corridaEnCurso();
        // A cancel during the reading stops it between two readers.
        auto seguir = std::make_shared<std::atomic<bool>>(true);
        auto vigia = std::make_shared<QMetaObject::Connection>();
        *vigia = connect(this, &Tarea::corridaCerrada, this, [seguir, corrida](quint64 cerrada, bool) {
            if (cerrada == corrida)
                *seguir = false;
        });

        SegundoPlano::correr(
            this,
            [trabajo, udid, destino, seguir] {
                Lectura lectura;
                const QString desde = trabajo->ruta();
                for (const Extraccion::Lector lector : Extraccion::lectores()) {
                    if (!*seguir)
                        break;
                    if (const auto resumen = lector(desde, destino))
                        lectura.resumenes << *resumen;
                }
                if (*seguir) {
                    if (const auto pagina = Extraccion::chatsEnPagina(destino))
                        lectura.resumenes << *pagina;
                }
                trabajo->borrar();
                lectura.cifrada = Llavero::hayClave(udid);
                return lectura;
            },
            [this, corrida, vigia](const Lectura &lectura) {
                disconnect(*vigia);
                // Cancelled meanwhile, and maybe another run going: not ours to close.
                if (!esActual(corrida))
                    return;
                if (lectura.resumenes.isEmpty()) {
                    apunta(QStringLiteral("La copia no traía nada de esto dentro."));
                    ponerDetalle(QStringLiteral("No encontré datos que sacar"));
                    cerrar(false);
                    return;
                }
                for (const QString &resumen : lectura.resumenes)
                    apunta(resumen);
                if (!lectura.cifrada) {
                    apunta(QString());
                    apunta(QStringLiteral("Lo que NO sale porque la copia no está cifrada: el historial de llamadas, "
                                          "Safari, los datos de Salud y las contraseñas del Llavero. iOS solo los "
                                          "incluye si la copia va cifrada."));
                }
                ponerDetalle(Formato::cuenta(lectura.resumenes.size(), QStringLiteral("tipo de datos guardado"),
                                             QStringLiteral("tipos de datos guardados")));
                cerrar(true);
            });
    };

    const QStringList args = {QStringLiteral("extraer"), udid, copia, trabajo->ruta()};
    // The run starts with the folder it fills, so its end offers that folder.
    lanzarMotor(args, kTitulo, false, std::move(alAvisar), std::move(alTerminar), {}, destino);
}
