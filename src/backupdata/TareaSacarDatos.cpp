#include "tasks/Tarea.h"

#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"
#include "core/Formato.h"
#include "core/Llavero.h"
#include "core/Motor.h"
#include "core/SegundoPlano.h"
#include "platform/TrabajoEnDisco.h"
#include "ui/RegistroDeChats.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

#include <atomic>
#include <memory>

// The extraction of a backup into "Mis datos": the engine unpacks the backup
// into a private work folder on disk, then the readers turn its databases
// into files.

namespace {

const QString kTitulo = QStringLiteral("Sacando tus datos de la copia");

// Readings of extractions still going, a cancelled one included until it has
// really stopped: a new extraction would write into the same folders.
std::atomic<int> lecturasVivas = 0;

bool udidDeCarpeta(const QString &udid)
{
    return !udid.isEmpty() && !udid.contains(QLatin1Char('/')) && udid != QLatin1String(".")
           && udid != QLatin1String("..");
}

// "Mis datos" holds phone numbers and addresses in its very file names: its
// folders are the person's alone, and so are its files, those of earlier
// versions included.
void hacerPrivada(const QString &datos)
{
    Extraccion::crearCarpeta(datos);
    ::chmod(QFile::encodeName(datos).constData(), 0700);
    QDirIterator it(datos, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir())
            ::chmod(QFile::encodeName(ruta).constData(), 0700);
        else if (info.isFile())
            ::chmod(QFile::encodeName(ruta).constData(), 0600);
    }
}

struct Lectura
{
    QStringList resumenes;
    QStringList avisos;
    int basesSinCambios = 0;
    // Something that iOS puts only in an encrypted backup came out.
    bool deCopiaCifrada = false;
};

// Counts a reading as alive from its start on the GUI thread to its last
// step on the worker.
struct LecturaViva
{
    LecturaViva() { ++lecturasVivas; }
    ~LecturaViva() { --lecturasVivas; }
};

} // namespace

void Tarea::sacarMisDatos(const QString &udid, const QString &carpetaCopias, const QString &destino)
{
    if (rechazarSiOcupada())
        return;

    Arranque arranque;
    arranque.titulo = kTitulo;
    arranque.detalle = QStringLiteral("Buscando la última copia…");
    arranque.carpetaResultado = destino;
    arranque.conInicio = true;

    const QString copia = carpetaCopias + QLatin1Char('/') + udid;
    const bool completa = udidDeCarpeta(udid) && QFileInfo::exists(copia + QStringLiteral("/Manifest.db"));
    if (!completa) {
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

    if (lecturasVivas > 0) {
        if (!empezarCorrida(arranque))
            return;
        apunta(QStringLiteral("La extracción anterior todavía se está parando. Espera unos segundos y vuelve a "
                              "empezar."));
        ponerDetalle(QStringLiteral("Esperando a que pare la anterior"));
        cerrar(false);
        return;
    }
    if (!Motor::lanzamiento()) {
        // Recorded like every other run, with the detail that stood.
        if (!empezarCorrida(arranque))
            return;
        apunta(QStringLiteral("No encuentro el motor del iPhone dentro de la app."));
        cerrar(false);
        return;
    }

    auto trabajo = std::make_shared<CarpetaDeTrabajo>(QStringLiteral("extraccion"));
    // The engine's own temporary files (a decrypted catalogue) go inside it.
    if (trabajo->temporal().isEmpty()) {
        if (!empezarCorrida(arranque))
            return;
        apunta(QStringLiteral("No puedo preparar la carpeta temporal para abrir la copia."));
        ponerDetalle(QStringLiteral("No se pudo abrir la copia"));
        cerrar(false);
        return;
    }
    const QString carpetaMotor = trabajo->ruta() + QStringLiteral("/zurano-extraccion");

    // Whether the backup is encrypted is only a hint for the closing words: a
    // keyring that does not answer in time counts as "not encrypted".
    auto cifrada = std::make_shared<bool>(false);
    Llavero::hayClaveLuego(this, udid, [cifrada](bool hay) { *cifrada = hay; });

    auto alAvisar = [this](const Motor::Aviso &aviso) {
        if (aviso.tipo == QLatin1String("total")) {
            const qint64 n = aviso.entero(QStringLiteral("n")).value_or(0);
            ponerDeTotal(n);
            apunta(Formato::concuerda(n, "%n archivo que sacar de la copia.", "%n archivos que sacar de la copia."));
        } else if (aviso.tipo == QLatin1String("progreso")) {
            ponerHechos(aviso.entero(QStringLiteral("hechos")).value_or(0));
            ponerDetalle(Formato::concuerda(aviso.entero(QStringLiteral("copiados")).value_or(0), "%n archivo sacado",
                                            "%n archivos sacados"));
        } else if (aviso.tipo == QLatin1String("error")) {
            apunta(aviso.texto(QStringLiteral("motivo")).value_or(QString()));
        }
    };

    auto corridaSacar = std::make_shared<quint64>(0);
    auto alTerminar = [this, trabajo, carpetaMotor, destino, cifrada, corrida = corridaSacar](int estado) {
        // A stopped or crashed engine ends with a status other than 0.
        if (estado != 0 || !QFileInfo(carpetaMotor).isDir()) {
            ponerDetalle(QStringLiteral("No se pudo abrir la copia"));
            cerrar(false);
            trabajo->borrar();
            return;
        }
        ponerDetalle(QStringLiteral("Leyendo mensajes, WhatsApp, contactos…"));
        ponerDeTotal(0);

        // A cancel, or quitting, stops the reading at its next step: inside a
        // query, a copy or a walk of the backup.
        auto vigia = std::make_shared<Extraccion::Vigia>();
        auto parar = [seguir = vigia->seguir] { *seguir = false; };
        auto vigilancia = std::make_shared<QList<QMetaObject::Connection>>();
        *vigilancia << connect(this, &Tarea::corridaCerrada, this, [parar, corrida](quint64 cerrada, bool) {
            if (cerrada == *corrida)
                parar();
        });
        *vigilancia << connect(qApp, &QCoreApplication::aboutToQuit, this, parar);
        auto viva = std::make_shared<LecturaViva>();

        SegundoPlano::correr(
            this,
            [trabajo, carpetaMotor, destino, vigia, viva]() mutable {
                Lectura lectura;
                {
                    const Extraccion::ConVigia conVigia(*vigia);
                    hacerPrivada(destino);
                    for (const Extraccion::Lector lector : Extraccion::lectores()) {
                        if (!Extraccion::seguir())
                            break;
                        if (const auto resumen = lector(carpetaMotor, destino); resumen && Extraccion::seguir()) {
                            lectura.resumenes << *resumen;
                            // Safari's bookmarks come in any backup; its history does not.
                            lectura.deCopiaCifrada = lectura.deCopiaCifrada || lector == &Extraccion::llamadas
                                                     || lector == &Extraccion::salud
                                                     || (lector == &Extraccion::safari
                                                         && resumen->contains(QLatin1String("historial")));
                        }
                    }
                    if (Extraccion::seguir()) {
                        if (const auto pagina = Extraccion::chatsEnPagina(destino))
                            lectura.resumenes << *pagina;
                    }
                }
                // What the reading knows of the chats it wrote, kept for the
                // count and the search of this start and the next: even a
                // reading stopped short keeps the chats it put in place.
                RegistroDeChats &registro = RegistroDeChats::comun();
                registro.cargarUnaVez(RegistroDeChats::ficheroComun());
                registro.guardarSiCambio(RegistroDeChats::ficheroComun());
                trabajo->borrar();
                lectura.avisos = vigia->avisos;
                lectura.basesSinCambios = vigia->basesSinCambios;
                viva.reset();
                return lectura;
            },
            [this, corrida, vigilancia, cifrada](const Lectura &lectura) {
                for (const auto &c : *vigilancia)
                    disconnect(c);
                // Cancelled meanwhile, and maybe another run going: not ours to close.
                if (!esActual(*corrida))
                    return;
                if (lectura.resumenes.isEmpty()) {
                    for (const QString &aviso : lectura.avisos)
                        apunta(aviso);
                    apunta(QStringLiteral("La copia no traía nada de esto dentro."));
                    ponerDetalle(QStringLiteral("No encontré datos que sacar"));
                    cerrar(false);
                    return;
                }
                for (const QString &resumen : lectura.resumenes)
                    apunta(resumen);
                for (const QString &aviso : lectura.avisos)
                    apunta(aviso);
                // A keyring that did not answer says nothing of the backup:
                // what came out does, and the closing words never deny lines
                // just above them.
                if (!*cifrada && !lectura.deCopiaCifrada) {
                    apunta(QString());
                    apunta(QStringLiteral("Lo que NO sale porque la copia no está cifrada: el historial de llamadas, "
                                          "Safari, los datos de Salud y las contraseñas del Llavero. iOS solo los "
                                          "incluye si la copia va cifrada."));
                }
                QString detalle = Formato::cuenta(lectura.resumenes.size(), QStringLiteral("tipo de datos guardado"),
                                                  QStringLiteral("tipos de datos guardados"));
                if (lectura.basesSinCambios > 0)
                    detalle += QStringLiteral(" (puede que falten datos recientes)");
                ponerDetalle(detalle);
                cerrar(true);
            });
    };

    // The room is measured before the engine starts: an engine that fills
    // the disk fails halfway, and says so only in its own words.
    arranque.desvelar = true;
    const auto corrida = empezarCorrida(arranque);
    if (!corrida)
        return;
    *corridaSacar = *corrida;
    SegundoPlano::correr(
        this, [copia] { return Extraccion::faltaSitioParaAbrir(copia); },
        [this, corrida = *corrida, trabajo, args = QStringList{QStringLiteral("extraer"), udid, copia, carpetaMotor},
         alAvisar = std::move(alAvisar), alTerminar = std::move(alTerminar)](const std::optional<QString> &falta) mutable {
            if (!esActual(corrida)) {
                trabajo->borrar();
                return;
            }
            if (falta) {
                apunta(*falta);
                ponerDetalle(QStringLiteral("No hay sitio para abrir la copia"));
                trabajo->borrar();
                cerrar(false);
                return;
            }
            const auto lanzamiento = Motor::lanzamiento();
            if (!lanzamiento) {
                apunta(kSinMotor);
                trabajo->borrar();
                cerrar(false);
                return;
            }
            ponerDetalle(QStringLiteral("Conectando con el iPhone…"));
            // The engine holds the folder while it lives, and ends with us:
            // none may unpack into a folder that a cleaning took for a
            // leftover.
            const CarpetaDeTrabajo::ParaSusHijos paraElMotor(*trabajo);
            arrancarMotor(corrida, *lanzamiento, args, false, std::move(alAvisar), std::move(alTerminar));
        });
}
