#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CarpetaDeTrabajo;
class QNetworkReply;
struct Descarga;

// The online updater: it reads the manifest that the product's server
// publishes, says whether a newer version is offered, and installs it
// (download, SHA-256 check, unpacking, the swap of the installed folder by a
// script that outlives us, and the restart). GUI thread only.
class Actualizador : public QObject
{
    Q_OBJECT
public:
    struct Manifiesto
    {
        QString version;
        QString url;
        QString notas;
        QString sha256;
        std::optional<QString> minMac;
        std::optional<QString> fecha;

        // None unless the text is one JSON object with the four required keys
        // as strings; "minMac" and "fecha" may be missing or null.
        static std::optional<Manifiesto> desdeJson(const QByteArray &json);
        QByteArray aJson() const;
    };

    struct Estado
    {
        enum Caso { disponible, error, sinComprobar, comprobando, alDia, sinConexion };
        Caso caso = sinComprobar;
        Manifiesto manifiesto;   // disponible
        QString mensaje;         // error

        static Estado de(Caso caso) { return Estado{caso, {}, {}}; }
        static Estado conError(const QString &mensaje) { return Estado{error, {}, mensaje}; }
        static Estado conOferta(const Manifiesto &m) { return Estado{disponible, m, {}}; }
        // Two offers are equal when they offer the same version; two errors
        // when they say the same.
        friend bool operator==(const Estado &a, const Estado &b);
    };

    // The application's one updater. Tests make their own.
    static Actualizador &compartido();
    explicit Actualizador(QObject *padre = nullptr);
    ~Actualizador() override;

    const Estado &estado() const { return campos.estado; }
    bool descargando() const { return campos.descargando; }
    double progreso() const { return campos.progreso; }
    // "Descargando", "Verificando", then kEsperando while whoever may
    // refuse the quit is asked, then kInstalando; empty after a failure.
    QString fase() const { return campos.fase; }
    static inline const QString kEsperando = QStringLiteral("Esperando");
    static inline const QString kInstalando = QStringLiteral("Instalando");
    std::optional<QString> avisoDescarga() const { return campos.avisoDescarga; }
    bool hayActualizacion() const { return campos.estado.caso == Estado::disponible; }

    // BZ_MANIFEST_URL when set (even empty), else the setting "direccionActualizaciones".
    static QString urlManifiesto();
    static QString versionActual();
    static bool esMasNueva(const QString &a, const QString &que);

    // Whether the person can replace the installed copy: only in a folder
    // that Brezal's install marked as its own (the file marcaCarpetaPropia()
    // at its top), where the person can write. Any other layout is updated
    // through the package manager or however it was installed, as
    // textoSinCarpetaPropia() says.
    static bool sePuedeInstalar();
    static QString marcaCarpetaPropia();
    static QString textoSinCarpetaPropia();

    // Asks for the manifest, unless a question is already on its way.
    void comprobar();
    void instalar(const Manifiesto &m);

    // How the install script is started (detached) and what ends the
    // application once it runs; tests put their own in place. `heredado` is
    // the open update folder, whose lock the script must hold (as its
    // descriptor 9) until it has removed the folder.
    using Lanzador = std::function<bool(const QString &programa, const QStringList &argumentos, int heredado)>;
    void ponerLanzador(Lanzador lanzar);
    void ponerAlSalir(std::function<void()> salir);
    // The default launcher: a process in a session of its own, not our child
    // for any signal, holding `heredado` as descriptor 9 (none when < 0).
    static bool lanzarDesligado(const QString &programa, const QStringList &argumentos, int heredado);

    // Asked once the new copy is ready, since installing quits the
    // application (a backup or an extraction running then would stop half
    // way): `responder` gets nothing when it may quit now, else why not,
    // which the attempt ends with. Until one is given it may always.
    using PermisoParaSalir = std::function<void(std::function<void(std::optional<QString> porQueNo)> responder)>;
    void ponerPermisoParaSalir(PermisoParaSalir permiso);

    // Brings the installed folder back to one whole version after an install
    // script that was cut short (killed, the machine switched off): a swap
    // left between two renames is finished or undone, and the new parts
    // copied beside the old ones, or the old ones set aside, go, and so do
    // install scripts that earlier versions left behind. Leaves alone
    // a folder that a script is changing now, and any folder not marked as
    // Brezal's own. Removes up to a copy of the program: off the GUI thread.
    static void repararInstalacion();
    // The largest download taken (1 GiB); tests lower it.
    void ponerMaximoDescarga(qint64 bytes) { maximoDescarga = bytes; }

    // The install script and its arguments; the paths never go into its text.
    static QString textoGuion();

Q_SIGNALS:
    void cambiado();

private:
    struct Campos
    {
        Estado estado;
        bool descargando = false;
        double progreso = 0;
        QString fase;
        std::optional<QString> avisoDescarga;
    };

    void ponerEstado(Estado e);
    void ponerProgreso(double p);
    void fallo(const QString &mensaje);
    void alTerminarDescarga();
    void verificarYDesempaquetar();
    void pedirPermisoEInstalar(const QString &nuevaApp, const std::shared_ptr<CarpetaDeTrabajo> &trabajo);
    void reemplazarYReiniciar(const QString &nuevaApp, const std::shared_ptr<CarpetaDeTrabajo> &trabajo);

    Campos campos;
    std::unique_ptr<Descarga> descarga;
    Lanzador lanzador;
    std::function<void()> alSalir;
    PermisoParaSalir permisoParaSalir;
    qint64 maximoDescarga = qint64(1024) * 1024 * 1024;
};
