#include "tasks/Tarea.h"

#include "backupdata/Extraccion.h"
#include "core/Formato.h"
#include "core/Herramientas.h"
#include "core/Llavero.h"
#include "core/SegundoPlano.h"
#include "platform/Entorno.h"
#include "platform/TrabajoEnDisco.h"
#include "tasks/LectorMvt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <memory>

// The spyware scan: mvt-ios over the iPhone's backup, decrypted first into a
// held work folder when it is encrypted; its records and result files turned
// into the task's log, detail and result.

namespace {

const QString kTitulo = QStringLiteral("Buscando programas espía");
const QString kTituloListas = QStringLiteral("Actualizando las listas de programas espía");
const QString kClaveMvt = QStringLiteral("MVT_IOS_BACKUP_PASSWORD");
const QString kNoComprobado = QStringLiteral("No he podido comprobarlo");

// mvt asks the network for its own new versions and lists at every start
// unless told not to; the lists come only when the person asks for them.
const QStringList kSinConsultas = {QStringLiteral("--disable-update-check"),
                                   QStringLiteral("--disable-indicator-update-check")};

// An mvt older than the update flags stops at them with click's usage
// error, before doing anything: said as what it is, not as a cut analysis.
bool esMvtAntiguo(const QString &linea)
{
    return linea.startsWith(QLatin1String("Error: No such option: --disable-update-check"))
           || linea.startsWith(QLatin1String("Error: No such option: --disable-indicator-update-check"));
}
const QString kMvtAntiguo = QStringLiteral("mvt es demasiado antiguo");
const QString kActualizaMvt = QStringLiteral("La versión de mvt instalada es demasiado antigua y no entiende lo que le "
                                             "pido. Actualízala con «pipx upgrade mvt» y vuelve a intentarlo.");

// A UDID names the backup's folder; anything else would lead out of it.
bool udidSeguro(const QString &udid)
{
    static const QRegularExpression forma(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]+")));
    return forma.match(udid).hasMatch();
}

std::optional<qint64> cifraTras(const QString &texto, const QRegularExpression &expresion)
{
    const QRegularExpressionMatch m = expresion.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    bool bien = false;
    const qint64 n = m.captured(1).toLongLong(&bien);
    return bien ? std::optional<qint64>(n) : std::nullopt;
}

// A record as it goes into the log: one line, the level and logger kept.
QString enUnaLinea(const LectorMvt::Registro &r)
{
    QString l = r.nivel.isEmpty() ? QString() : r.nivel + QLatin1Char(' ');
    l += QLatin1Char('[') + r.origen + QStringLiteral("] ") + r.texto;
    // A traceback joined to its record says nothing to the person.
    const qsizetype traza = l.indexOf(QLatin1String(" Traceback (most recent call last)"));
    if (traza > 0)
        l.truncate(traza);
    return l;
}

// A fresh folder for this scan's results: an earlier scan's alerts.json,
// which mvt writes only when it finds something, must never be read as this one's.
QString carpetaNueva(const QString &destino)
{
    const QString base = destino + QStringLiteral("/Búsqueda del ")
                         + Entorno::ahora().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString ruta = base;
    for (int n = 2; QFileInfo::exists(ruta); ++n)
        ruta = base + QStringLiteral(" (%1)").arg(n);
    QDir().mkpath(ruta);
    // mvt writes there what it read from the decrypted backup, messages and
    // history included: the person's alone.
    QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return ruta;
}

QString resumenHallazgos(const QList<LectorMvt::Hallazgo> &marcados)
{
    static const QMap<QString, QPair<QString, QString>> nombres = {
        {QStringLiteral("CRITICAL"), {QStringLiteral("crítico"), QStringLiteral("críticos")}},
        {QStringLiteral("HIGH"), {QStringLiteral("alto"), QStringLiteral("altos")}},
        {QStringLiteral("MEDIUM"), {QStringLiteral("medio"), QStringLiteral("medios")}},
        {QStringLiteral("LOW"), {QStringLiteral("bajo"), QStringLiteral("bajos")}},
        {QString(), {QStringLiteral("sin gravedad indicada"), QStringLiteral("sin gravedad indicada")}},
    };
    QStringList partes;
    for (const QString &g : LectorMvt::gravedades() + QStringList{QString()}) {
        const auto n = std::count_if(marcados.begin(), marcados.end(),
                                     [&g](const LectorMvt::Hallazgo &h) { return h.gravedad == g; });
        if (n > 0 && nombres.contains(g))
            partes << QString::number(n) + QLatin1Char(' ') + (n == 1 ? nombres[g].first : nombres[g].second);
    }
    const LectorMvt::Hallazgo &primero = marcados.first();
    QString que = primero.indicador.isEmpty() ? primero.mensaje : primero.indicador;
    if (que.size() > 60)
        que = que.left(59) + QChar(0x2026);
    QString texto = Formato::cuenta(marcados.size(), QStringLiteral("hallazgo"), QStringLiteral("hallazgos"))
                    + QStringLiteral(" (") + partes.join(QStringLiteral(", ")) + QStringLiteral("): «") + que
                    + QStringLiteral("» en ") + primero.modulo;
    if (marcados.size() > 1)
        texto += QStringLiteral(" y %1 más").arg(marcados.size() - 1);
    return texto;
}

} // namespace

// One scan's state, shared by the handlers of its runs. The decrypted copy
// lives while any of them does: the runner keeps a run's ending handler until
// its child has ended, however it ends, so the copy goes only once no mvt
// can be writing into it.
struct Tarea::BusquedaEspias
{
    QString mvt;
    QString copia;
    QString salida;
    std::shared_ptr<CarpetaDeTrabajo> trabajo;

    // What check-backup told.
    LectorMvt::Juntador juntador;
    bool mvtAntiguo = false;
    std::optional<qint64> indicadores;
    qint64 leidos = 0;   // the backup's files mvt listed
    QStringList fatales;
    QList<LectorMvt::Hallazgo> alertasVistas;
    std::optional<LectorMvt::Resultado> resultado;
};

std::optional<quint64> Tarea::buscarEspias(const QString &udid, const QString &carpetaCopias, const QString &destino)
{
    // The refusals below write into the task: never into a run that is going.
    if (rechazarSiOcupada())
        return std::nullopt;

    // A refusal the person would not see if an earlier result had been dismissed.
    auto rechazar = [this](const QString &motivo, const std::optional<QString> &detalle) {
        ponerTitulo(kTitulo);
        apunta(motivo);
        if (detalle)
            ponerDetalle(*detalle);
        ponerEnMarcha(false);
        ponerTerminadaBien(false);
        ponerOculta(false);
    };

    const QString copia = carpetaCopias + QLatin1Char('/') + udid;
    if (!udidSeguro(udid) || !QFileInfo::exists(copia + QStringLiteral("/Manifest.db"))) {
        rechazar(QStringLiteral("Necesito una copia de seguridad completa para poder mirar dentro. Hazla primero."),
                 QStringLiteral("Falta la copia de seguridad"));
        return std::nullopt;
    }
    const auto mvt = Herramientas::localizar(QStringLiteral("mvt-ios"));
    if (!mvt) {
        rechazar(QStringLiteral("No encuentro la herramienta de análisis (mvt)."), std::nullopt);
        return std::nullopt;
    }

    Arranque arranque;
    arranque.titulo = kTitulo;
    arranque.detalle = QStringLiteral("Analizando la copia con los indicadores conocidos…");
    arranque.carpetaResultado = destino;
    const auto corrida = empezarCorrida(arranque);
    if (!corrida)
        return std::nullopt;
    QDir().mkpath(destino);

    auto busqueda = std::make_shared<BusquedaEspias>();
    busqueda->mvt = *mvt;
    busqueda->copia = copia;
    busqueda->salida = carpetaNueva(destino);

    // mvt starts once the store has answered; a cancel meanwhile ends the run
    // and the answer then starts nothing. The store may keep its answer's
    // handler a while after: it holds the scan weakly.
    guardarHastaElFinal(busqueda);
    std::weak_ptr<BusquedaEspias> debil = busqueda;
    Llavero::leerLuego(this, udid, [this, corrida = *corrida, debil](std::optional<QString> guardada) {
        const auto b = debil.lock();
        if (!b || !esActual(corrida))
            return;
        const QString clave = guardada.value_or(QString());
        // Decrypting writes a copy of the whole backup to disk, and mvt's
        // check copies each database that has a write-ahead log into its
        // temporary folder: the room is measured first (off this thread: it
        // takes as long as the backup is large), or a full disk would be
        // found by filling it.
        const bool descifrando = !clave.isEmpty();
        SegundoPlano::correr(
            this, [copia = b->copia, descifrando] { return Extraccion::faltaSitioParaRevisar(copia, descifrando); },
            [this, corrida, debil, clave, descifrando](const std::optional<QString> &falta) {
                const auto b = debil.lock();
                if (!b || !esActual(corrida))
                    return;
                if (falta)
                    noComprobado(descifrando ? QStringLiteral("no hay sitio en el disco para descifrar la copia")
                                             : QStringLiteral("no hay sitio en el disco para revisar la copia"),
                                 *falta);
                else
                    buscarEspiasCon(corrida, b, clave);
            });
    });
    return corrida;
}

void Tarea::noComprobado(const QString &motivo, const QString &explicacion)
{
    if (!explicacion.isEmpty())
        apunta(explicacion);
    ponerDetalle(kNoComprobado + QStringLiteral(": ") + motivo);
    cerrar(false);
}

void Tarea::buscarEspiasCon(Corrida corrida, std::shared_ptr<BusquedaEspias> b, const QString &clave)
{
    // Without a password the backup is checked as it is; mvt says so when it
    // turns out to be encrypted.
    if (clave.isEmpty()) {
        revisarConMvt(corrida, b, b->copia);
        return;
    }

    b->trabajo = std::make_shared<CarpetaDeTrabajo>(QStringLiteral("espias"));
    // The backup library's decrypted catalogues go to mvt's temporary folder:
    // inside the held folder, or not at all.
    if (b->trabajo->temporal().isEmpty()) {
        noComprobado(QStringLiteral("no hay dónde descifrar la copia"),
                     QStringLiteral("No puedo preparar la carpeta temporal para descifrar la copia."));
        return;
    }
    const QString descifrada = b->trabajo->ruta() + QLatin1Char('/') + QFileInfo(b->copia).fileName();

    // mvt takes the password from its own environment; on its command line any
    // user of the machine could read it.
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(kClaveMvt, clave);
    Ejecutor &e = ejecutorMotor();
    e.entornoExtra = entorno;
    ponerDetalle(QStringLiteral("Descifrando la copia para poder mirar dentro…"));

    struct Descifrado
    {
        LectorMvt::Juntador juntador;
        qint64 archivos = 0;
        bool claveMala = false;
        bool sinCifrar = false;
        bool sinSitio = false;
        bool mvtAntiguo = false;
    };
    auto d = std::make_shared<Descifrado>();
    auto alRegistro = [this, d](const LectorMvt::Registro &r) {
        if (r.origen == QLatin1String("mvt.ios.decrypt") && r.texto.startsWith(QLatin1String("Decrypted file "))) {
            ++d->archivos;
            if (d->archivos % 100 == 1)
                ponerDetalle(QStringLiteral("Descifrando la copia: ")
                             + Formato::cuenta(d->archivos, QStringLiteral("archivo"), QStringLiteral("archivos")));
            return;
        }
        // The backup library's own words when the password does not open the
        // backup's keys, which mvt logs before its "Did you provide the correct
        // password?"; with an older library mvt says "Password is probably wrong".
        if (r.texto.contains(QLatin1String("Password is probably wrong"))
            || (r.nivel == QLatin1String("ERROR") && r.texto.startsWith(QLatin1String("Failed decrypting backup."))))
            d->claveMala = true;
        else if (r.texto == QLatin1String("The backup does not seem encrypted!"))
            d->sinCifrar = true;
        if (r.texto.contains(QLatin1String("No space left on device")))
            d->sinSitio = true;
        if (r.nivel == QLatin1String("FATAL") || r.nivel == QLatin1String("ERROR") || r.nivel == QLatin1String("WARNING"))
            apunta(enUnaLinea(r));
    };
    auto alLinea = [d, clave, alRegistro](const QString &l) {
        if (llevaLaClave(l, clave))
            return;
        // An uncaught error ends as Python's own traceback, past any record.
        if (l.contains(QLatin1String("No space left on device")))
            d->sinSitio = true;
        if (esMvtAntiguo(l))
            d->mvtAntiguo = true;
        if (const auto r = d->juntador.linea(l))
            alRegistro(*r);
    };
    auto alFinal = [this, corrida, b, d, descifrada, alRegistro](int estado) {
        if (const auto r = d->juntador.fin())
            alRegistro(*r);
        if (estado == 0 && QFileInfo::exists(descifrada + QStringLiteral("/Manifest.db"))) {
            revisarConMvt(corrida, b, descifrada);
            return;
        }
        if (d->sinCifrar) {
            // A password kept for the iPhone, and a backup made before it was set.
            revisarConMvt(corrida, b, b->copia);
            return;
        }
        if (d->mvtAntiguo)
            noComprobado(kMvtAntiguo, kActualizaMvt);
        else if (d->claveMala)
            noComprobado(QStringLiteral("la contraseña guardada no abre la copia"),
                         QStringLiteral("La contraseña que tengo guardada para las copias de este iPhone no abre "
                                        "esta copia: puede que se hiciera con otra. Haz una copia nueva desde aquí y "
                                        "vuelve a buscar."));
        else if (d->sinSitio)
            noComprobado(QStringLiteral("no hay sitio en el disco para descifrar la copia"),
                         QStringLiteral("Descifrar la copia necesita tanto sitio libre como ocupa la copia, en %1.")
                             .arg(Formato::rutaCorta(Entorno::temporalEnDisco())));
        else
            noComprobado(QStringLiteral("no se pudo descifrar la copia"),
                         estado == -1 ? QString()
                                      : QStringLiteral("mvt no pudo descifrar la copia (código %1).").arg(estado));
    };
    // mvt decrypts in worker processes of its own: they hold the folder, and
    // its temporary files (a decrypted file catalogue) go inside it.
    const CarpetaDeTrabajo::ParaSusHijos paraMvt(*b->trabajo);
    e.lanzar(b->mvt, kSinConsultas + QStringList{QStringLiteral("decrypt-backup"), QStringLiteral("-d"), descifrada, b->copia},
             lineasDe(corrida, std::move(alLinea)),
             [b, alFinal = finalDe(corrida, std::move(alFinal))](int estado) { alFinal(estado); });
}

void Tarea::revisarConMvt(Corrida corrida, std::shared_ptr<BusquedaEspias> b, const QString &objetivo)
{
    // check-backup reads no password; one the application inherited must not
    // reach it either.
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.remove(kClaveMvt);
    if (!b->trabajo) {
        b->trabajo = std::make_shared<CarpetaDeTrabajo>(QStringLiteral("espias"));
        if (b->trabajo->temporal().isEmpty()) {
            noComprobado(QStringLiteral("no hay dónde revisar la copia"),
                         QStringLiteral("No puedo preparar la carpeta temporal para revisar la copia."));
            return;
        }
    }
    Ejecutor &e = ejecutorMotor();
    e.entornoExtra = entorno;
    ponerDetalle(QStringLiteral("Analizando la copia con los indicadores conocidos…"));

    // Held weakly by the handlers: the runner's ending handler holds the scan.
    std::weak_ptr<BusquedaEspias> debil = b;
    auto alRegistro = [this, debil](const LectorMvt::Registro &r) {
        const auto v = debil.lock();
        if (!v)
            return;
        static const QRegularExpression cargados(QStringLiteral("^Loaded a total of (\\d+) unique indicators$"));
        static const QRegularExpression leidos(QStringLiteral("^Extracted a total of (\\d+) file metadata items$"));
        static const QRegularExpression total(QStringLiteral("Extracted a total of \\d+"));
        if (const auto n = cifraTras(r.texto, cargados))
            v->indicadores = n;
        if (const auto n = cifraTras(r.texto, leidos))
            v->leidos = *n;
        if (r.esAlerta()) {
            v->alertasVistas << LectorMvt::Hallazgo{r.gravedad(), r.origen.section(QLatin1Char('.'), -1), r.texto,
                                                     QString(), QString()};
            apunta((r.gravedad() == QLatin1String("INFORMATIONAL") ? QString() : QStringLiteral("\u26A0\uFE0F "))
                   + enUnaLinea(r));
            return;
        }
        if (r.nivel == QLatin1String("FATAL")) {
            v->fatales << r.texto;
            apunta(enUnaLinea(r));
            return;
        }
        if (r.nivel == QLatin1String("ERROR") || r.nivel == QLatin1String("WARNING")) {
            apunta(enUnaLinea(r));
            return;
        }
        const QRegularExpressionMatch m = total.match(r.texto);
        if (m.hasMatch())
            ponerDetalle(m.captured(0));
    };
    auto alLinea = [debil, alRegistro](const QString &l) {
        if (const auto v = debil.lock()) {
            if (esMvtAntiguo(l))
                v->mvtAntiguo = true;
            if (const auto r = v->juntador.linea(l))
                alRegistro(*r);
        }
    };
    auto alFinal = [this, corrida, b, alRegistro](int estado) {
        if (const auto r = b->juntador.fin())
            alRegistro(*r);
        if (estado == -1) {
            noComprobado(QStringLiteral("mvt no arrancó"), QString());
            return;
        }
        // The result files are read off the GUI thread; the decrypted copy
        // stays held until then.
        SegundoPlano::correr(
            this, [salida = b->salida] { return LectorMvt::leerResultado(salida); },
            [this, corrida, b, estado](const std::optional<LectorMvt::Resultado> &resultado) {
                if (!esActual(corrida))
                    return;
                b->resultado = resultado;
                cerrarBusqueda(*b, estado);
                b->trabajo.reset();
            });
    };
    // check-backup copies the databases it reads into its temporary folder:
    // that goes inside a held work folder too, with the decrypted copy if any.
    const CarpetaDeTrabajo::ParaSusHijos paraMvt(*b->trabajo);
    e.lanzar(b->mvt, kSinConsultas + QStringList{QStringLiteral("check-backup"), QStringLiteral("--output"), b->salida, objetivo},
             lineasDe(corrida, std::move(alLinea)),
             [b, alFinal = finalDe(corrida, std::move(alFinal))](int estado) { alFinal(estado); });
}

void Tarea::cerrarBusqueda(const BusquedaEspias &b, int estado)
{
    const auto &resultado = b.resultado;
    const auto &fatales = b.fatales;
    // What mvt wrote is exact; its printed alerts count only when it wrote nothing.
    const QList<LectorMvt::Hallazgo> hallazgos = resultado ? resultado->hallazgos : b.alertasVistas;
    QList<LectorMvt::Hallazgo> marcados;
    for (const auto &h : hallazgos)
        if (h.gravedad != QLatin1String("INFORMATIONAL"))
            marcados << h;

    // Nothing is called clean that was not looked at: the backup read, and
    // at least one known indicator to compare it with.
    QString motivo;
    QString explicacion;
    const bool cifrada = std::any_of(fatales.begin(), fatales.end(), [](const QString &f) {
        return f.startsWith(QLatin1String("The backup appears to be encrypted"));
    });
    if (b.mvtAntiguo) {
        motivo = kMvtAntiguo;
        explicacion = kActualizaMvt;
    } else if (cifrada) {
        motivo = QStringLiteral("la copia está cifrada y no tengo su contraseña");
        explicacion = QStringLiteral("La copia está cifrada y no tengo guardada su contraseña, así que no puedo mirar "
                                     "dentro. Haz una copia de seguridad desde aquí y escribe su contraseña cuando te la "
                                     "pida; luego vuelve a buscar.");
    } else if (!fatales.isEmpty()) {
        motivo = QStringLiteral("mvt no pudo leer la copia");
    } else if (estado != 0) {
        motivo = QStringLiteral("el análisis se cortó antes de acabar");
        explicacion = QStringLiteral("El análisis se cortó antes de acabar (código %1): no puedo decir que la copia "
                                     "esté limpia.").arg(estado);
    } else if (!resultado) {
        motivo = QStringLiteral("mvt no dejó sus resultados");
    } else if (!resultado->problema.isEmpty()) {
        motivo = QStringLiteral("no pude leer el resultado de mvt (%1)").arg(resultado->problema);
    } else if (b.indicadores.value_or(0) < 1) {
        motivo = QStringLiteral("no tengo las listas de programas espía");
        explicacion = QStringLiteral("mvt no ha cargado ninguna lista de programas espía conocidos: sin ellas no "
                                     "compara nada. Pulsa «Actualizar las listas» en Seguridad (usa internet) y vuelve "
                                     "a buscar.");
    } else if (b.leidos < 1) {
        motivo = QStringLiteral("mvt no llegó a leer la copia");
    }

    if (!motivo.isEmpty()) {
        // What mvt did find is still said.
        if (!marcados.isEmpty())
            apunta(QStringLiteral("\u26A0\uFE0F Aun así, mvt encontró: ") + resumenHallazgos(marcados) + QLatin1Char('.'));
        noComprobado(motivo, explicacion);
        return;
    }
    if (marcados.isEmpty()) {
        apunta(QStringLiteral("Ni un rastro de los programas espía conocidos."));
        ponerDetalle(QStringLiteral("Limpio"));
    } else {
        // A finding of an mvt that wrote no severity is taken as a grave one.
        const bool grave = std::any_of(marcados.begin(), marcados.end(), [](const LectorMvt::Hallazgo &h) {
            return h.gravedad == QLatin1String("CRITICAL") || h.gravedad == QLatin1String("HIGH") || h.gravedad.isEmpty();
        });
        for (const auto &h : marcados)
            apunta(QStringLiteral("\u26A0\uFE0F Gravedad %1 en %2: %3")
                       .arg(LectorMvt::gravedadEnPalabras(h.gravedad), h.modulo,
                            h.indicador.isEmpty() ? h.mensaje
                                                  : QStringLiteral("indicador «%1» de «%2»").arg(h.indicador, h.coleccion)));
        apunta(grave ? QStringLiteral("mvt ha encontrado rastros que coinciden con programas espía conocidos. Solo una "
                                      "persona experta puede confirmar si es un ataque: enséñale la carpeta del análisis.")
                     : QStringLiteral("mvt ha marcado cosas que conviene mirar, ninguna de gravedad alta. Los detalles "
                                      "están en la carpeta del análisis."));
        ponerDetalle(resumenHallazgos(marcados));
    }
    cerrar(true);
}

bool Tarea::actualizarListasEspias()
{
    if (rechazarSiOcupada())
        return false;
    const auto mvt = Herramientas::localizar(QStringLiteral("mvt-ios"));
    if (!mvt) {
        fallarSinArrancar(kTituloListas, QStringLiteral("No encuentro la herramienta de análisis (mvt)."));
        return false;
    }
    Arranque arranque;
    arranque.titulo = kTituloListas;
    arranque.detalle = QStringLiteral("Trayendo las listas por internet…");
    const auto corrida = empezarCorrida(arranque);
    if (!corrida)
        return false;

    struct Descarga
    {
        LectorMvt::Juntador juntador;
        qint64 traidas = 0;
        qint64 fallos = 0;
        bool mvtAntiguo = false;
    };
    auto d = std::make_shared<Descarga>();
    auto alRegistro = [this, d](const LectorMvt::Registro &r) {
        if (r.texto.startsWith(QLatin1String("Downloaded indicators "))) {
            ++d->traidas;
            ponerDetalle(Formato::cuenta(d->traidas, QStringLiteral("lista traída"), QStringLiteral("listas traídas")));
        } else if (r.nivel == QLatin1String("ERROR") || r.nivel == QLatin1String("FATAL")) {
            ++d->fallos;
            apunta(enUnaLinea(r));
        }
    };
    auto alLinea = [d, alRegistro](const QString &l) {
        if (esMvtAntiguo(l))
            d->mvtAntiguo = true;
        if (const auto r = d->juntador.linea(l))
            alRegistro(*r);
    };
    // mvt ends well even when nothing came: what it brought tells.
    auto alFinal = [this, d, alRegistro](int estado) {
        if (const auto r = d->juntador.fin())
            alRegistro(*r);
        if (d->mvtAntiguo) {
            apunta(kActualizaMvt);
            ponerDetalle(QStringLiteral("No se pudieron traer las listas: ") + kMvtAntiguo);
            cerrar(false);
            return;
        }
        if (estado != 0 || d->traidas == 0) {
            apunta(QStringLiteral("No he podido traer las listas de programas espía. Comprueba la conexión a internet "
                                  "y vuelve a intentarlo."));
            ponerDetalle(QStringLiteral("No se pudieron traer las listas"));
            cerrar(false);
            return;
        }
        apunta(Formato::cuenta(d->traidas, QStringLiteral("lista de programas espía al día."),
                               QStringLiteral("listas de programas espía al día.")));
        if (d->fallos > 0)
            apunta(QStringLiteral("Alguna lista no ha llegado; la próxima vez se vuelve a intentar."));
        cerrar(true);
    };
    Ejecutor &e = ejecutorMotor();
    e.lanzar(*mvt, kSinConsultas + QStringList{QStringLiteral("download-iocs")}, lineasDe(*corrida, std::move(alLinea)),
             finalDe(*corrida, std::move(alFinal)));
    return true;
}
