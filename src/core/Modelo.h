#pragma once

#include "core/AppIPhone.h"
#include "core/Dispositivo.h"
#include "core/Informe.h"
#include "core/PlanLiberar.h"
#include "insight/AppDormida.h"
#include "insight/DatosBateria.h"
#include "insight/InformePermisos.h"
#include "security/EstadoParaVender.h"
#include "tasks/InfoRed.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimer>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
class Tarea;

// The application's one observable model: the iPhones on the USB bus and the
// selected one, the facts read about it, the flags that open the window's
// sheets, the per-device folders, and the one task.
class Modelo : public QObject
{
    Q_OBJECT
public:
    // The one model of the application, created at first use.
    static Modelo &compartido();

    explicit Modelo(QObject *padre = nullptr);
    ~Modelo() override;

    Tarea &tarea() const { return *tareaUnica; }

    // --- Published fields ------------------------------------------------
    const QList<Dispositivo> &dispositivos() const { return c.dispositivos; }
    const std::optional<Dispositivo> &seleccionado() const { return c.seleccionado; }
    bool buscando() const { return c.buscando; }
    const QList<AppIPhone> &apps() const { return c.apps; }
    bool cargandoApps() const { return c.cargandoApps; }
    bool appsConTamano() const { return c.appsConTamano; }
    const std::optional<QString> &motivoApps() const { return c.motivoApps; }
    // The iPhone the list in apps() was read from; none while it is empty.
    const std::optional<QString> &udidApps() const { return c.udidApps; }
    const std::optional<QString> &avisoAcceso() const { return c.avisoAcceso; }
    std::optional<int> bateriaCiclos() const { return c.bateriaCiclos; }
    std::optional<int> bateriaSalud() const { return c.bateriaSalud; }
    std::optional<double> bateriaGrados() const { return c.bateriaGrados; }
    const std::optional<PlanLiberar> &planLiberar() const { return c.planLiberar; }
    bool confirmandoLiberar() const { return c.confirmandoLiberar; }
    bool pidiendoClave() const { return c.pidiendoClave; }
    // The password sheet asks for the password the iPhone's backups are
    // encrypted with already (set elsewhere), not for a new one.
    bool claveAnterior() const { return c.claveAnterior; }
    bool confirmandoRestaurar() const { return c.confirmandoRestaurar; }
    const std::optional<Informe> &informe() const { return c.informe; }
    const std::optional<InformePermisos> &permisos() const { return c.permisos; }
    bool verPermisos() const { return c.verPermisos; }
    const QList<AppDormida> &dormidas() const { return c.dormidas; }
    bool dormidasConTamanos() const { return c.dormidasConTamanos; }
    int dormidasSinDato() const { return c.dormidasSinDato; }
    // The iPhone whose backup the sleeping-apps list was read from.
    const QString &dormidasUdid() const { return c.dormidasUdid; }
    bool verDormidas() const { return c.verDormidas; }
    bool verMisDatos() const { return c.verMisDatos; }
    const std::optional<Dispositivo> &iPhoneNuevo() const { return c.iPhoneNuevo; }
    const std::optional<InfoRed> &red() const { return c.red; }
    const std::optional<DatosBateria> &bateria() const { return c.bateria; }
    // Whether the selected iPhone encrypts its backups, as it says itself;
    // none until it has said.
    std::optional<bool> cifraLasCopias() const { return c.cifraLasCopias; }
    // None when the history file is there and could not be read.
    const std::optional<DatosBateria::Historial> &bateriaHistorial() const { return c.bateriaHistorial; }
    bool verBateria() const { return c.verBateria; }
    const std::optional<EstadoParaVender> &paraVender() const { return c.paraVender; }
    bool verVender() const { return c.verVender; }
    // Why the last sale check ended without its answer; none while one runs
    // or after an answer.
    const std::optional<QString> &motivoVenta() const { return c.motivoVenta; }
    const QString &clave() const { return c.clave; }
    const QString &claveRepetida() const { return c.claveRepetida; }

    void ponerBuscando(bool v) { cambiar(c.buscando, v); }
    // A list set here carries no iPhone: none may be uninstalled from it.
    void ponerApps(QList<AppIPhone> v)
    {
        c.udidApps.reset();
        cambiar(c.apps, std::move(v));
    }
    void ponerCargandoApps(bool v) { cambiar(c.cargandoApps, v); }
    void ponerAppsConTamano(bool v) { cambiar(c.appsConTamano, v); }
    void ponerMotivoApps(std::optional<QString> v) { cambiar(c.motivoApps, std::move(v)); }
    void ponerAvisoAcceso(std::optional<QString> v) { cambiar(c.avisoAcceso, std::move(v)); }
    void ponerBateriaCiclos(std::optional<int> v) { cambiar(c.bateriaCiclos, v); }
    void ponerBateriaSalud(std::optional<int> v) { cambiar(c.bateriaSalud, v); }
    void ponerBateriaGrados(std::optional<double> v) { cambiar(c.bateriaGrados, v); }
    void ponerPlanLiberar(std::optional<PlanLiberar> v) { cambiar(c.planLiberar, std::move(v)); }
    void ponerConfirmandoLiberar(bool v) { cambiar(c.confirmandoLiberar, v); }
    void ponerPidiendoClave(bool v) { cambiar(c.pidiendoClave, v); }
    void ponerClaveAnterior(bool v) { cambiar(c.claveAnterior, v); }
    void ponerConfirmandoRestaurar(bool v) { cambiar(c.confirmandoRestaurar, v); }
    void ponerInforme(std::optional<Informe> v) { cambiar(c.informe, std::move(v)); }
    void ponerPermisos(std::optional<InformePermisos> v) { cambiar(c.permisos, std::move(v)); }
    void ponerVerPermisos(bool v) { cambiar(c.verPermisos, v); }
    void ponerDormidas(QList<AppDormida> v) { cambiar(c.dormidas, std::move(v)); }
    void ponerDormidasConTamanos(bool v) { cambiar(c.dormidasConTamanos, v); }
    void ponerDormidasSinDato(int v) { cambiar(c.dormidasSinDato, v); }
    void ponerDormidasUdid(QString v) { cambiar(c.dormidasUdid, std::move(v)); }
    void ponerVerDormidas(bool v) { cambiar(c.verDormidas, v); }
    void ponerVerMisDatos(bool v) { cambiar(c.verMisDatos, v); }
    void ponerIPhoneNuevo(std::optional<Dispositivo> v) { cambiar(c.iPhoneNuevo, std::move(v)); }
    void ponerRed(std::optional<InfoRed> v) { cambiar(c.red, std::move(v)); }
    void ponerBateria(std::optional<DatosBateria> v) { cambiar(c.bateria, std::move(v)); }
    void ponerCifraLasCopias(std::optional<bool> v) { cambiar(c.cifraLasCopias, v); }
    void ponerBateriaHistorial(std::optional<DatosBateria::Historial> v) { cambiar(c.bateriaHistorial, std::move(v)); }
    void ponerVerBateria(bool v) { cambiar(c.verBateria, v); }
    void ponerParaVender(std::optional<EstadoParaVender> v) { cambiar(c.paraVender, std::move(v)); }
    void ponerVerVender(bool v) { cambiar(c.verVender, v); }
    void ponerMotivoVenta(std::optional<QString> v) { cambiar(c.motivoVenta, std::move(v)); }
    void ponerClave(QString v) { cambiar(c.clave, std::move(v)); }
    void ponerClaveRepetida(QString v) { cambiar(c.claveRepetida, std::move(v)); }

    // The user's pick in the device card. Facts read for another iPhone go.
    void elegir(const QString &udid);

    // --- Device search -----------------------------------------------------
    void refrescar(bool silencioso);
    // One tick of the 15-second timer: a silent search, skipped while a task runs.
    void tic();

    // --- Per-device folders and backup age ---------------------------------
    QString carpetaBase() const;
    QString carpetaFotos() const;
    bool carpetaFotosEsLaDeSiempre() const;
    void ponerCarpetaFotos(const QString &ruta);
    void volverACarpetaPorDefecto();
    QString carpetaFotosParaIA() const;
    // The same choice from the two folders, for a worker thread: it lists both.
    static QString elegirCarpetaParaIA(const QString &carpetaBase, const QString &carpetaFotos);
    QString carpetaCopias() const;
    QString carpetaDatos() const;
    QString carpetaIconos() const;
    // "Informes" in the device folder, where the pages have reports written;
    // made, with what is missing above it, on every call. A failure to make
    // it is left to whoever writes there.
    QString carpetaSalida() const;
    bool hayIconos() const;
    std::optional<QString> udidDeLaCopia() const;
    // When the last backup was made, as the last reading of the backup folder
    // found (none: no backup, or not read yet for the folder of now). The
    // reading runs on a worker after every device search, at each pick of
    // an iPhone, at the end of every run of the task and at mirarCopias():
    // a backup folder is outside input, and its Status.plist may be anything.
    std::optional<QDateTime> fechaDeLaUltimaCopia() const;
    // Reads the backup folder again on a worker; `luego`, when given, runs on
    // the window's thread once fechaDeLaUltimaCopia() is that reading's.
    // `deNuevo` false: a reading already on its way for this folder and
    // iPhone will do (a routine look); true: the folder may have changed
    // since it began, so it is read once more after it.
    void mirarCopias(std::function<void()> luego = {}, bool deNuevo = true);
    // The one thread the backup folder is read on.
    static QThreadPool &hilosDeCopias();
    // What could not be read of the backup folder in that reading (a
    // Status.plist that is no file, too large or damaged), said for a page;
    // none when all was read.
    std::optional<QString> copiaIlegible() const;
    // What is known of the last backup: its age in whole days, that there is
    // none, or not known (not read yet for this iPhone and folder, or its
    // status damaged or unreadable), with why as a page says it. Every page
    // that speaks of the last backup reads it here: not known is never "no".
    struct EstadoCopia
    {
        std::optional<int> dias;           // known
        std::optional<QString> sinSaber;   // not known: why
        bool porLeer = false;              // not known because not read yet
        bool ninguna() const { return !dias && !sinSaber; }
    };
    EstadoCopia estadoDeLaCopia() const;
    static inline const QString kMirandoLaCopia = QStringLiteral("Todavía estoy mirando si tienes copia de seguridad.");
    // The days of estadoDeLaCopia(): none both for no backup and for not known.
    std::optional<int> diasDesdeLaCopia() const;
    std::optional<QString> avisoCopia() const;

    // --- Backup request -----------------------------------------------------
    // Whether some process on the machine runs idevicebackup2 for `udid`: a
    // backup from the automatic agent, a terminal or another copy of the
    // application. One that names no iPhone works on whichever answers first,
    // so it counts too; one for another iPhone does not.
    static bool hayOtraCopiaEnMarcha(const QString &udid);
    // Looks at the checks on workers and decides on the GUI thread: the
    // outcome (a backup, the password sheet, a refusal) shows a moment later.
    void pedirCopia();
    // The answer of the backup-password sheet; always clears both typed passwords.
    void resolverClave(bool aceptada);
    // Sends `texto` through Telegram when the run going now ends well, or the
    // failure sentence when it ends otherwise; nothing when no run is going.
    void avisarAlTerminar(const QString &texto);

    // --- Checks after each device search -----------------------------------
    void comprobarAcceso();
    void cargarSaludBateria();
    bool esConocido(const QString &udid) const;
    void marcarConocido(const QString &udid);
    bool copiaAutomatica() const;
    void ponerCopiaAutomatica(bool v);

    // How often the backup-end watchers look at their run; negative goes back
    // to every 5 seconds (tests only).
    static void ponerIntervaloDelVigia(int milisegundos);

    // A device name as one folder name that cannot leave ~/Brezal.
    static QString nombreDeCarpeta(const QString &nombre);
    // Whole days from `desde` to `hasta` as a calendar counts them (23 h is 0).
    static int diasEntre(const QDateTime &desde, const QDateTime &hasta);

    // --- Free space on the iPhone and sending to it --------------------------
    // Has the task work out what could be deleted from the selected iPhone
    // (nothing is deleted). The plan keeps the iPhone and the photo folder it
    // was made for; with files to delete it raises confirmandoLiberar, with
    // none `aviso` receives the sentence to show.
    void prepararLiberacion(std::function<void(const QString &aviso)> aviso);
    // The user's yes to the plan: deletes on exactly the iPhone and photo
    // folder the plan was made for, and only while that iPhone is selected.
    // False when nothing started.
    bool confirmarLiberacion();
    // The photos and videos the user picked go to the selected iPhone in one
    // run, in the order given. Nothing happens with none picked.
    void enviarElegidos(const QStringList &ficheros);

    // --- The iPhone's apps ---------------------------------------------------
    // Loads the selected iPhone's apps in the background; only the newest load
    // publishes, and only for the iPhone it was asked for.
    void cargarApps(bool conTamanos);
    // Removes one app from the iPhone `udid` in the background, after the
    // removals asked for before it: never two at once. The result is none when
    // the app is gone, else the sentence to show; `kOtroIPhone` at once when
    // `udid` is not the selected iPhone, which is then left alone. The removal
    // belongs to the model: it goes on whoever asked for it.
    QFuture<std::optional<QString>> desinstalarApp(const QString &udid, const QString &identificador);
    static const QString kOtroIPhone;
    // How long one removal may take; negative goes back to the usual (tests only).
    static void ponerSegundosDesinstalar(double segundos);
    // Writes the app list into the device folder; its path, or none.
    std::optional<QString> guardarListaApps();

    // --- Reports ----------------------------------------------------------------
    // Each hands its report to `listo` on the GUI thread once, or never (see
    // each definition).
    void verEstadisticas(std::function<void(const Informe &)> listo);
    void verReparto(std::function<void(const Informe &)> listo);
    void informeDelMes(std::function<void(const Informe &)> listo);
    // Shows the item in the file manager, creating it as a folder when missing.
    void abrirEnFinder(const QString &ruta);
    static QString mesBonito(const QString &clave, bool corto);

    static const QString kNadaQueBorrar;
    // Said when an action needs an iPhone and none is connected.
    static const QString kConectaElIPhone;

    // What stops an action prepared for the iPhone `udid` (called `nombre`
    // then) once that one is no longer the selected iPhone: a list read from
    // one iPhone is never acted on against another. None while it still is.
    std::optional<QString> otroIPhone(const QString &udid, const QString &nombre) const;

    static constexpr int kSegundosRefresco = 15;
    const QString claveCopiaAuto = QStringLiteral("copiaAutomaticaAlEnchufar");
    const QString claveConocidos = QStringLiteral("iPhonesConocidos");

Q_SIGNALS:
    void cambiado();
    // After each merge of a device reading, when its checks have run.
    void busquedaTerminada();

private:
    struct UltimaCopia
    {
        QString leidaDe;   // the backup folder and iPhone it was read for
        std::optional<QDateTime> fecha;
        std::optional<QString> ilegible;
        bool operator==(const UltimaCopia &) const = default;
    };
    static UltimaCopia leerUltimaCopia(const QString &copias, const std::optional<QString> &udid);
    QString claveDeLaCopia() const;

    struct Campos
    {
        QList<Dispositivo> dispositivos;
        std::optional<Dispositivo> seleccionado;
        bool buscando = true;
        QList<AppIPhone> apps;
        bool cargandoApps = false;
        bool appsConTamano = false;
        std::optional<QString> motivoApps;
        std::optional<QString> udidApps;
        std::optional<QString> avisoAcceso;
        std::optional<int> bateriaCiclos;
        std::optional<int> bateriaSalud;
        std::optional<double> bateriaGrados;
        std::optional<PlanLiberar> planLiberar;
        bool confirmandoLiberar = false;
        bool pidiendoClave = false;
        bool claveAnterior = false;
        bool confirmandoRestaurar = false;
        std::optional<Informe> informe;
        std::optional<InformePermisos> permisos;
        bool verPermisos = false;
        QList<AppDormida> dormidas;
        bool dormidasConTamanos = false;
        int dormidasSinDato = 0;
        QString dormidasUdid;
        bool verDormidas = false;
        bool verMisDatos = false;
        std::optional<Dispositivo> iPhoneNuevo;
        std::optional<InfoRed> red;
        std::optional<DatosBateria> bateria;
        std::optional<bool> cifraLasCopias;
        std::optional<DatosBateria::Historial> bateriaHistorial = DatosBateria::Historial();
        bool verBateria = false;
        std::optional<EstadoParaVender> paraVender;
        bool verVender = false;
        std::optional<QString> motivoVenta;
        QString clave;
        QString claveRepetida;
        UltimaCopia ultimaCopia;
    };

    template<typename T>
    void cambiar(T &campo, T valor)
    {
        if constexpr (std::equality_comparable<T>) {
            if (campo == valor)
                return;
        }
        campo = std::move(valor);
        Q_EMIT cambiado();
    }

    void buscar(std::optional<QString> elegido);
    void fusionar(const QList<Dispositivo> &leidos, std::optional<QString> elegido);
    void seleccionar(std::optional<Dispositivo> nuevo);
    void olvidarDatosDelIPhone();
    // The checks that follow every merge of a device reading.
    void comprobarTrasBusqueda(const QList<Dispositivo> &leidos, const std::optional<QString> &elegido);
    // iPhones no longer listed were unplugged: their next connection starts afresh.
    void olvidarAusentes(const QList<Dispositivo> &leidos);
    void leerRed();
    void leerCifrado();
    void quizaCopiaAutomatica(const Dispositivo &nuevo);
    QStringList conocidos() const;
    // Starts a backup unless another backup tool is running; `luego` hears
    // the run's id on the GUI thread.
    void empezarCopia(const QString &udid, const QString &destino, bool pedida,
                      std::function<void(std::optional<quint64>)> luego = {});
    // `luego` hears whether another backup tool runs, on the GUI thread and
    // within the check's time bound.
    void mirarOtraCopia(const QString &udid, std::function<void(bool)> luego);
    void mostrarOtraCopiaEnMarcha();
    // An iPhone that encrypts its backups already: backs up, and asks for the
    // password set earlier so that restores and scans can use it.
    void copiaYaCifrada(const QString &udid, const QString &destino);
    bool sigueElegido(const QString &udid) const;
    void alCerrarCorrida(quint64 corrida, bool bien);
    QString claveCarpetaFotos() const;

    Campos c;
    std::unique_ptr<Tarea> tareaUnica;
    QTimer reloj;
    QSet<QString> yaAutoCopiados;
    quint64 cargaApps = 0;    // the newest app-list load; older ones publish nothing
    std::unique_ptr<QThreadPool> desinstalaciones;   // one thread: removals go one after the other
    // The network reading going now, to tell an ending without facts.
    struct LecturaRed
    {
        quint64 corrida = 0;
        QString udid;
        bool recibida = false;
    };
    std::optional<LecturaRed> lecturaRed;
    // iPhones whose network reading failed during this connection: not read
    // again on their own until plugged in again or a search the person asks for.
    QSet<QString> redFallida;
    // iPhones whose network facts arrived at some time since start.
    QSet<QString> conRedLeida;
    bool accesoEnCurso = false;
    bool bateriaEnCurso = false;
    bool cifradoEnCurso = false;
    QString cifradoLeidoDe;   // the selected iPhone whose encryption was asked for
    bool busquedaEnCurso = false;
    bool otraBusquedaPedida = false;   // the person asked while a search was going
    bool copiaPedida = false;          // a backup request is being decided
    bool copiaPorDecidir = false;      // the backup on plug-in waits for the age of the last one
    bool copiasEnCurso = false;        // a reading of the backup folder runs
    bool otraLecturaDeCopias = false;  // and another was asked for meanwhile
    QString copiasLeyendoDe;           // what the reading on its way is for
    QList<std::function<void()>> trasLeerCopias;
    quint64 elecciones = 0;   // picks made by the user, to tell them from a search's own choice
};
