#pragma once

#include "backupdata/passwords/ClaveGuardada.h"
#include "backupdata/ParteDeDatos.h"
#include "core/Ejecutor.h"
#include "core/Motor.h"
#include "insight/AppDormida.h"
#include "insight/DatosBateria.h"
#include "insight/InformePermisos.h"
#include "photos/FotoDelCarrete.h"
#include "photos/ParteGuardada.h"
#include "security/ChequeoSeguridad.h"
#include "security/EstadoParaVender.h"
#include "tasks/PuntoLocalizador.h"
#include "tasks/RevisionSeguridad.h"
#include "tasks/InfoRed.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class Desvelador;
class ListaParaMotor;

// The application's one long-running job: what the running operation is
// doing, its log, its progress and its outcome. Every run starts through one
// routine that refuses while another run is going, and every run carries an
// id so that a run that is no longer current cannot touch the task.
class Tarea : public QObject
{
    Q_OBJECT
public:
    explicit Tarea(QObject *padre = nullptr);
    ~Tarea() override;

    QString titulo() const { return campos.titulo; }
    QString detalle() const { return campos.detalle; }
    QStringList registro() const { return campos.registro; }
    std::optional<QUuid> idActividad() const { return campos.idActividad; }
    bool enMarcha() const { return campos.enMarcha; }
    qint64 hechos() const { return campos.hechos; }
    qint64 deTotal() const { return campos.deTotal; }
    std::optional<bool> terminadaBien() const { return campos.terminadaBien; }
    std::optional<QString> carpetaResultado() const { return campos.carpetaResultado; }
    std::optional<QDateTime> inicio() const { return campos.inicio; }
    bool oculta() const { return campos.oculta; }

    void ponerTitulo(const QString &titulo);
    void ponerDetalle(const QString &detalle);
    void ponerHechos(qint64 hechos);
    void ponerDeTotal(qint64 deTotal);
    void ponerTerminadaBien(std::optional<bool> terminadaBien);
    void ponerCarpetaResultado(const std::optional<QString> &carpeta);
    void ponerInicio(const std::optional<QDateTime> &inicio);
    void ponerOculta(bool oculta);

    Ejecutor &ejecutorMotor() { return *motor; }
    Desvelador &desvelador() { return *desvela; }

    void apunta(const QString &linea);
    void cerrar(bool bien);
    void cancelar();
    void cerrarAviso();

    std::optional<int> porcentaje() const;
    std::optional<QString> tiempoRestante() const;

    static QString enPalabras(double segundos);
    static qint64 contarFicheros(const QString &carpeta);

    using AlAvisar = std::function<void(const Motor::Aviso &)>;
    using AlTerminar = std::function<void(int)>;

    // Runs one engine sub-command as the task. False when it did not start:
    // another run is going (the task is left alone) or the engine is missing
    // (the task ends as failed). `entornoDeLaCorrida` adds variables for this
    // one run on top of the application's environment.
    // `respuesta` names the kinds of notice that answer the run: when the
    // engine ends without one of them (silent, or its answer's payload could
    // not be read) the run is a failure that says so, whatever its exit
    // status; empty, the exit status alone decides.
    bool lanzarMotorPublico(const QStringList &args, const QString &titulo, bool confirmado,
                            AlAvisar alAvisar, AlTerminar alTerminar,
                            const QProcessEnvironment &entornoDeLaCorrida = {},
                            std::function<bool(const QString &)> callar = {}, const QStringList &respuesta = {});

    // The usual closing handler: the task ends well exactly when the status is 0.
    AlTerminar cierreComun();

    // Starts `siguiente` from the ending of the run going now, whatever its
    // outcome (read it in `terminadaBien`), or at once when none is going.
    // Two starts asked for together thus run one after the other instead of
    // the second being refused. A cancel drops whatever was waiting.
    void despues(std::function<void()> siguiente);

    static const QString kYaHayAlgo;
    // The status a run's closing hears, and the sentence its detail and log
    // take, when the engine ended without the answer the run was started for.
    static constexpr int kEstadoSinRespuesta = -2;
    static const QString kSinRespuesta;
    // The detail when the answer came in a payload file that could not be read,
    // and when the engine said it failed without saying why.
    static const QString kRespuestaIlegible;
    static const QString kFalloSinMotivo;
    // Said wherever something needs the engine and there is none.
    static const QString kSinMotor;
    // Why a run on chosen files did not start when a name holds a line break.
    static const QString kNombreConSalto;

    // Every operation below starts one engine run as the task and gives true
    // when it started; false when another run is going (only the refusal is
    // logged) or the engine is missing (the task shows the failure). Result
    // closures are called on the GUI thread from the run's notices, never
    // after the run has ended, and not at all when their notice never comes.

    // --- The camera roll to this computer, and room on the iPhone ---------
    using AlPlan = std::function<void(qint64 archivos, qint64 sinCopiar, qint64 bytes)>;
    bool copiarFotosRapido(const QString &udid, const QString &destino);
    // Only asks the engine what could be deleted; deletes nothing.
    bool planDeLiberacion(const QString &udid, const QString &carpetaFotos, AlPlan resultado);
    // Deletes from the iPhone what is already safe in carpetaFotos.
    bool liberarEspacio(const QString &udid, const QString &carpetaFotos);

    // --- The camera roll, file by file -------------------------------------
    // `resultado` hears the listed files, in the engine's order.
    using AlListar = std::function<void(const QList<FotoDelCarrete> &fotos)>;
    using AlResumen = std::function<void(const QString &resumen)>;
    bool listarCarrete(const QString &udid, const QString &carpetaLocal, AlListar resultado);
    // The three runs on chosen files hand the engine a list file of their own,
    // which goes when the run ends. A list that cannot be written starts
    // nothing and the task says so. `resumen` hears the closing sentence only
    // when the run ended well.
    bool copiarElegidas(const QString &udid, const QStringList &rutas, const QString &destino, AlResumen resumen);
    // Deletes the files and has the Photos app's list thrown away (confirmed run).
    bool borrarElegidasDeVerdad(const QString &udid, const QStringList &rutas, AlResumen resumen);
    // Deletes the files only; the Photos app may go on showing them.
    bool borrarElegidas(const QString &udid, const QStringList &rutas, AlResumen resumen);
    // The list file of chosen iPhone paths, one a line; none when it cannot be written.
    static std::shared_ptr<ListaParaMotor> apuntarRutas(const QStringList &rutas);

    // --- What is kept on the computer, and the iPhone's whole photo library ---
    // None when the engine gave no inventory.
    using AlInventario = std::function<void(const std::optional<QList<ParteGuardada>> &partes)>;
    // Has the engine list what is kept under `carpetaBase`, on a worker (it
    // may take minutes) and without touching the task: it is no task, and can
    // go on while one runs. `resultado` hears, once on the GUI thread, only
    // the parts strictly inside `carpetaBase`; never when there is no engine,
    // and then the call gives false.
    bool mirarQueHayEnElOrdenador(const QString &carpetaBase, AlInventario resultado);
    // Deletes the parts, in order, of those still strictly inside
    // `carpetaBase`. Nothing starts when none is. `resumen` hears the closing
    // sentence only when the run ended well.
    bool borrarDelOrdenador(const QString &carpetaBase, const QList<ParteGuardada> &partes, AlResumen resumen);
    // The date of the complete backup of `udid` kept under `carpetaCopias`
    // (its Manifest.db); none when there is none.
    static std::optional<QDateTime> copiaCompleta(const QString &carpetaCopias, const QString &udid);
    // The camera roll out of the backup of `udid` into `destino`. Without a
    // complete backup nothing starts and `rehusado` hears why; a running task
    // is then left exactly as it is, an idle one shows the refusal.
    bool recuperarCarrete(const QString &udid, const QString &carpetaCopias, const QString &destino,
                          AlResumen resumen, AlResumen rehusado = {});
    static const QString kSinCopiaQueRecuperar;
    // Erases the whole photo library: files, thumbnails, edits and the Photos
    // app's list (confirmed run).
    bool borrarBibliotecaDeFotos(const QString &udid, AlResumen resumen);
    // Only asks how many files of the camera roll a deletion would remove.
    bool planBorrarTodasLasFotos(const QString &udid, std::function<void(qint64 archivos, qint64 bytes)> resultado);
    // Deletes every camera-roll file, leaving the Photos app's list.
    bool borrarTodasLasFotos(const QString &udid);

    // --- The photo folder on the computer -----------------------------------
    using AlContar = std::function<void(qint64 cuantas, qint64 bytes)>;
    using AlResumir = std::function<void(const QString &resumen)>;
    bool ordenarFotos(const QString &carpeta);
    bool buscarRepetidas(const QString &carpeta, AlContar resultado);
    bool convertirAJPG(const QString &carpeta);
    bool quitarLocalizacion(const QString &carpeta);
    bool hacerMapa(const QString &carpeta, const QString &salida);
    bool separarVideos(const QString &carpeta);
    bool encogerVideos(const QString &carpeta, AlResumir resumen);
    bool buscarFotosMalas(const QString &carpeta, const QString &salida, AlResumir resumen);
    // Only counts the Live Photo pairs; apartarLivePhotos moves their videos.
    bool mirarLivePhotos(const QString &carpeta, AlContar resultado);
    bool apartarLivePhotos(const QString &carpeta, AlResumir resumen);
    bool buscarRafagas(const QString &carpeta, const QString &salida, AlResumir resumen);

    // --- The device ------------------------------------------------------
    using AlDormidas = std::function<void(const QList<AppDormida> &apps, bool conTamanos, qint64 sinDato)>;
    bool traerInformesDeFallos(const QString &udid, const QString &destino);
    bool traerIconos(const QString &udid, const QString &destino);
    bool traerFondoDePantalla(const QString &udid, const QString &destino);
    bool reiniciarIPhone(const QString &udid, bool apagar);
    bool enviarAlIPhone(const QString &udid, const QStringList &ficheros);
    bool revisarPermisos(const QString &udid, const QString &salida,
                         std::function<void(const InformePermisos &)> resumen);
    bool apuntarBateria(const QString &udid, const QString &fichero, AlResumir resumen);
    // The battery's detailed reading and the health history kept in `fichero`
    // (only read here). `resultado` hears both once per "bateria" notice.
    // The history is none when its file is there and could not be read.
    using AlBateria = std::function<void(const DatosBateria &datos, const std::optional<DatosBateria::Historial> &historial)>;
    bool mirarBateria(const QString &udid, const QString &fichero, AlBateria resultado);
    bool buscarAppsDormidas(const QString &udid, const QString &carpetaCopias, AlDormidas resultado);
    bool informeDeSalud(const QString &udid, const QString &salida, AlResumir resumen);

    // --- Security review and locator test --------------------------------
    bool revisarSeguridad(const QString &udid, std::function<void(const RevisionSeguridad &)> resultado);
    bool quitarPerfil(const QString &udid, const QString &nombre,
                      std::function<void(bool quitado, const QString &frase)> resumen);
    // How a reading ended, heard once for every reading that started, however
    // it ended (a cancel too): with its answer, or without it and the reason
    // the task closed with.
    using AlAcabarLectura = std::function<void(bool conRespuesta, const QString &motivo)>;

    // Readings whose answer is one notice: a run that ends without it (an
    // "error" notice, an exit 0 with nothing, a failure) ends as failed with
    // the engine's reason as its detail, never as done.
    bool testLocalizador(const QString &udid, std::function<void(const QList<PuntoLocalizador> &)> resultado,
                         AlAcabarLectura alAcabar = {});
    // How well protected the iPhone is; the engine also reads its backup,
    // `carpetaCopias`/<udid>, whether or not it exists.
    bool chequeoSeguridad(const QString &udid, const QString &carpetaCopias,
                          std::function<void(const ChequeoSeguridad &)> resultado, AlAcabarLectura alAcabar = {});
    // Whether the iPhone can be erased without staying locked to its owner.
    bool mirarSiSePuedeVender(const QString &udid, std::function<void(const EstadoParaVender &)> resultado,
                              AlAcabarLectura alAcabar = {});

    // --- The person's data out of a backup -------------------------------
    // Has the engine unpack the backup of `udid` kept under `carpetaCopias`
    // into a private work folder, then writes messages, chats, contacts and the
    // rest into `destino` ("Mis datos") off the GUI thread, one summary line per
    // kind of data in the log. The work folder is gone when the run is over,
    // however it ends. Refused, with the task untouched, while a run is going.
    void sacarMisDatos(const QString &udid, const QString &carpetaCopias, const QString &destino);

    // --- Saved passwords of an encrypted backup ------------------------------
    // What one reading told: the records, why it failed, or that the backup
    // is not encrypted (its keychain cannot be opened then).
    struct ResultadoClaves
    {
        enum class Tipo { listas, fallo, copiaSinCifrar };
        Tipo tipo = Tipo::fallo;
        QList<ClaveGuardada> claves;   // listas
        QString motivo;                // fallo
    };
    // Has the engine open the backup of `udid` under `carpetaCopias` with its
    // password, which goes to the engine's environment only. `resultado` hears
    // every answer the run gives (none, one or more), on the GUI thread.
    bool leerContrasenas(const QString &carpetaCopias, const QString &udid, const QString &clave,
                         std::function<void(const ResultadoClaves &)> resultado);

    // A quiet reading of what "Mis datos" (`carpeta`) holds: beside whatever
    // runs, the task untouched. The engine's script runs on a worker thread;
    // `resultado` hears the answer once on the GUI thread: the parts that lie
    // inside `carpeta`, or the reason there is no list (no interpreter or
    // script, or an engine that said nothing usable).
    void mirarMisDatos(const QString &carpeta, std::function<void(const InventarioDatos &)> resultado);
    // Has the engine delete these parts of `carpeta` as the task. Each path is
    // resolved again and only those still inside `carpeta` are handed over;
    // with none left nothing starts. `resumen` hears the closing sentence when
    // the engine reports its end. False when nothing started.
    bool borrarDatosDelOrdenador(const QStringList &rutas, const QString &carpeta, AlResumen resumen);

    // The id of the run going now; 0 when none is.
    quint64 corridaEnCurso() const { return corridaActual; }

    // --- Backups, the spyware scan and the two readings of the model's checks ---
    // Each start that can be refused gives the id of the run it started, so that
    // its caller can follow that run and no later one.

    // A full backup of the iPhone into `destino`, the folder that holds each
    // device's backup folder. None when the backup tool is missing or another
    // run is going.
    std::optional<quint64> copiaDeSeguridad(const QString &udid, const QString &destino);
    // Switches the iPhone's backup encryption on with `clave`, then keeps it in
    // the secret store. `alTerminar` hears true only when both happened. When
    // the iPhone says its encryption was on already (set with a password from
    // elsewhere), nothing is stored and `siYaEstaba` hears it in place of
    // `alTerminar`; without it `alTerminar` hears false.
    void activarCifrado(const QString &udid, const QString &clave, std::function<void(bool)> alTerminar,
                        std::function<void()> siYaEstaba = {});
    // Keeps `clave` in the secret store as this iPhone's backup password once
    // the iPhone has taken it as the password its backups are encrypted with
    // (a change from it to itself). `alTerminar` hears true only when it was
    // right and kept; a wrong one is said plainly and never stored.
    void comprobarClave(const QString &udid, const QString &clave, std::function<void(bool)> alTerminar);
    // Puts the backup kept under `carpetaCopias` back onto the iPhone.
    std::optional<quint64> restaurarCopia(const QString &udid, const QString &carpetaCopias);
    // Whether the backup tool can take the password as typed: it reads one
    // line and keeps only printable ASCII characters of it, and no more than
    // the first `kLargoMaximoClave` bytes.
    static bool claveAdmisible(const QString &clave);
    static constexpr int kLargoMaximoClave = 255;
    static bool claveDemasiadoLarga(const QString &clave);
    static inline const QString kClaveDemasiadoLarga =
        QStringLiteral("La contraseña puede tener como mucho 255 caracteres: la herramienta de copias cortaría el "
                       "resto sin avisar y luego no abriría tus copias.");
    // Whether a tool's output line shows the password: as typed or with its
    // blanks trimmed, since output lines reach us trimmed. Such a line never
    // reaches any log.
    static bool llevaLaClave(const QString &linea, const QString &clave);
    // The backup's progress figure in one tool line; the restore's; and the
    // explanation of a failed backup from its log.
    static std::optional<int> porcentajeGlobal(const QString &linea);
    static std::optional<int> porcentaje(const QString &linea);
    // A backup line without the tool's bar of the bytes one message brings,
    // which is never a log line: what follows the bar on its line, or empty.
    static QString sinBarraDeEnvio(const QString &linea);
    static QString explicar(const QStringList &registro);

    // Looks for known spyware in the iPhone's backup with mvt, writing its
    // findings into a folder of their own inside `destino`. An encrypted
    // backup is decrypted first into a held work folder, gone when the run
    // is over however it ends. Never clean unless the backup was read and
    // compared with at least one known indicator.
    std::optional<quint64> buscarEspias(const QString &udid, const QString &carpetaCopias, const QString &destino);
    // Brings mvt's lists of known spyware from the internet, as the task.
    // False when nothing started.
    bool actualizarListasEspias();

    // Battery cycles, health (percent) and temperature (degrees) read from the
    // engine's script. Blocks up to 40 s: never on the GUI thread.
    struct SaludBateria
    {
        int ciclos = 0;
        int salud = 0;
        double grados = 0.0;

        bool operator==(const SaludBateria &otra) const = default;
    };
    static std::optional<SaludBateria> saludBateria(const QString &udid);
    // Reads the iPhone's network facts as the task; `resultado` hears them on
    // the GUI thread. None when the run did not start.
    std::optional<quint64> mirarRed(const QString &udid, std::function<void(const InfoRed &)> resultado);
    // --- end of backups, scan and readings ---

Q_SIGNALS:
    void cambiado();
    // A run has ended, however it ended; `bien` as the task's result.
    void corridaCerrada(quint64 corrida, bool bien);

protected:
    using Corrida = quint64;

    // What a start sets up before its child begins.
    struct Arranque
    {
        QString titulo;
        QString detalle;                          // first status text; the activity entry keeps its own
        bool desvelar = false;                    // keep the machine awake until `cerrar`
        bool contadoresACero = true;
        // Every run starts with the folder it produces, or none: a folder
        // left by an earlier run is never offered as this one's.
        std::optional<QString> carpetaResultado;
        // `inicio` = now, so that the time left measures this run; false
        // leaves the run without an estimate.
        bool conInicio = true;
    };

    // The one start routine. While a run is going it only logs the refusal and
    // gives nothing; otherwise it sets up the task, opens its activity entry
    // and gives the new run's id.
    std::optional<Corrida> empezarCorrida(const Arranque &arranque);
    // Logs the refusal and says true while a run is going; for starts that
    // must look before doing anything of their own.
    bool rechazarSiOcupada();
    bool esActual(Corrida corrida) const;
    // Handlers that do nothing once their run is no longer current or the
    // task is gone.
    Ejecutor::Linea lineasDe(Corrida corrida, Ejecutor::Linea linea);
    Ejecutor::Final finalDe(Corrida corrida, Ejecutor::Final final);

    Ejecutor &ejecutor() { return *copias; }
    void ponerEnMarcha(bool enMarcha);

    // The start of one engine operation with the usual closing. Refused, with
    // the task untouched, while a run is going; otherwise sets the result
    // folder, when there is one, before the run starts.
    bool lanzarOperacion(const QStringList &args, const QString &titulo, bool confirmado, AlAvisar alAvisar,
                         const QStringList &respuesta, const std::optional<QString> &carpetaResultado = std::nullopt);
    // The engine start behind both, with the folder the run produces. A line
    // that is no notice goes to the log unless `callar` says it may hold a secret.
    bool lanzarMotor(const QStringList &args, const QString &titulo, bool confirmado, AlAvisar alAvisar,
                     AlTerminar alTerminar, const QProcessEnvironment &entornoDeLaCorrida,
                     const std::optional<QString> &carpetaResultado,
                     std::function<bool(const QString &)> callar = {}, const QStringList &respuesta = {});
    // The engine's start within a run already going (`lanzamiento` as
    // Motor::lanzamiento gives it), for a start that has work of its own to
    // do between the run's start and the engine's.
    void arrancarMotor(Corrida corrida, const std::pair<QString, QStringList> &lanzamiento,
                       const QStringList &args, bool confirmado, AlAvisar alAvisar, AlTerminar alTerminar,
                       const QProcessEnvironment &entornoDeLaCorrida = {},
                       std::function<bool(const QString &)> callar = {}, const QStringList &respuesta = {});
    // The start of a reading answered by the notice `tipo`. `alRespuesta`
    // takes that notice and says whether it was an answer; `alAcabar` hears
    // how the run ended.
    bool lanzarLectura(const QStringList &args, const QString &titulo, const QString &tipo,
                       std::function<bool(const Motor::Aviso &)> alRespuesta, AlAcabarLectura alAcabar);
    // Opens a file the engine was told to write, when it is still a regular
    // file inside the folder it was asked for.
    void abrirLoEscrito(const QString &fichero);

    bool cancelada = false;

private:
    // The common steps of the runs on chosen files, each answered by its "fin".
    bool lanzarConLista(const QString &subcomando, const QString &udid, const QStringList &rutas,
                        const QStringList &despues, const QString &titulo, bool confirmado,
                        std::function<void(const Motor::Aviso &, std::optional<QString> &resumen)> alAvisar,
                        AlResumen resumen, const std::optional<QString> &carpetaResultado = std::nullopt);
    // An engine run whose closing sentence, set by `alAvisar` from the
    // notices, reaches `resumen` only when the run ends well: a run that fails
    // after saying "fin" must not read as done.
    bool lanzarConResumen(const QStringList &args, const QString &titulo, bool confirmado,
                          std::function<void(const Motor::Aviso &, std::optional<QString> &resumen)> alAvisar,
                          const QStringList &respuesta, AlResumen resumen,
                          const std::optional<QString> &carpetaResultado = std::nullopt);
    // A start that failed before its child could begin: the task shows why.
    void fallarSinArrancar(const QString &titulo, const QString &motivo);
    // Keeps `recurso` until the run going now has ended, however it ends.
    void guardarHastaElFinal(std::shared_ptr<void> recurso);

    void vaciarRegistro();
    // The parts of the restore and the scan that follow the secret store's answer.
    void restaurarCon(Corrida corrida, const QString &herramienta, const QString &udid,
                      const QString &carpetaCopias, QString clave);
    struct BusquedaEspias;
    void buscarEspiasCon(Corrida corrida, std::shared_ptr<BusquedaEspias> busqueda, const QString &clave);
    void revisarConMvt(Corrida corrida, std::shared_ptr<BusquedaEspias> busqueda, const QString &objetivo);
    void cerrarBusqueda(const BusquedaEspias &busqueda, int estado);
    // Ends the scan as failed, saying why nothing can be told about the backup.
    void noComprobado(const QString &motivo, const QString &explicacion);

    struct Campos
    {
        QString titulo;
        QString detalle;
        QStringList registro;
        std::optional<QUuid> idActividad;
        bool enMarcha = false;
        qint64 hechos = 0;
        qint64 deTotal = 0;
        std::optional<bool> terminadaBien;
        std::optional<QString> carpetaResultado;
        std::optional<QDateTime> inicio;
        bool oculta = false;
    } campos;

    Ejecutor *copias;
    Ejecutor *motor;
    Desvelador *desvela;
    Corrida ultimaCorrida = 0;
    Corrida corridaActual = 0;   // 0: no run is current
    QList<std::function<void()>> siguientes;
};
