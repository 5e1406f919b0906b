#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A test's private world: a temporary home, data, settings, resources and
// private temporary folder, an adjustable clock and the fake outside tools.
// Create it in initTestCase() or init(); everything points back when it dies.
// The texts of a recorded JSON list (argv, standard input), in order.
QStringList textos(const QJsonArray &lista);

// One iPhone as the fake libimobiledevice tools describe it.
struct IPhoneFalso
{
    QString udid;
    QString nombre;
    QString tipo = QStringLiteral("iPhone14,5");
    QString version = QStringLiteral("17.5");
    QString bateria = QStringLiteral("80");       // empty: the battery domain says nothing
    QString cargando = QStringLiteral("false");
    QString libres = QStringLiteral("64000000000");
    QString total = QStringLiteral("128000000000");
    bool legible = true;                            // false: its name cannot be read
    QString cifra;                                  // WillEncrypt as the backup domain says it; empty: nothing
    bool bloqueado = false;                         // WillEncrypt cannot be read: lockdownd refuses, as a locked iPhone's does
    double demora = 0;                              // seconds every reading of it takes
};

class Banco
{
public:
    Banco();
    // The world of the test process that started this one (its raiz()), for
    // a child that plays the application: it is left as it is when this dies.
    explicit Banco(const QString &raizDeOtro);
    ~Banco();

    QString raiz() const;
    QString home() const;
    QString recursos() const;
    QString bin() const;
    QString escenarios() const;

    // Links each named tool to the fake in bin(); the engine ("motor") goes to
    // the resources folder, as a packed engine would be.
    void instalarFalsos(const QStringList &herramientas);
    void quitarFalso(const QString &herramienta);
    // The pipx interpreter of pymobiledevice3, and the engine script beside it.
    void instalarPythonPipx();

    // A process list of the test's own, empty at first, in place of /proc: what
    // other tests run at the same time must not be seen. `simularProceso`
    // lists one process with this command line; `procesosDeVerdad` goes back
    // to the machine's list.
    QString procesos() const;
    void simularProceso(const QStringList &argv);
    void procesosDeVerdad();

    // Scenarios of idevice_id and ideviceinfo for these iPhones, listed in order.
    void conectarIPhones(const QList<IPhoneFalso> &iphones);

    void escenario(const QString &herramienta, const QJsonObject &contenido);
    void escenario(const QString &herramienta, const QJsonArray &casos);
    QList<QJsonObject> llamadas(const QString &herramienta) const;
    // Only the starts whose first argument is `primerArgumento`: a sub-command
    // such as "apps" or "afc", or for the engine one such as "red" or "liberar".
    // The model starts readings of its own after each search; a test that
    // counts what one operation ran counts these.
    QList<QJsonObject> llamadasA(const QString &herramienta, const QString &primerArgumento) const;
    // The pids of the workers the tool's starts started ("nieto" steps).
    QList<qint64> nietos(const QString &herramienta) const;
    // Whether the process runs: a zombie does not, and holds nothing open.
    static bool vivo(qint64 pid);
    void olvidarLlamadas();

    void ponerHora(const QDateTime &cuando);
    void avanzar(qint64 segundos);
    QDateTime hora() const;

    void escribirFichero(const QString &ruta, const QByteArray &contenido = {});
    void ponerFechaModificacion(const QString &ruta, const QDateTime &cuando);

private:
    QString ruta(const QString &dentro) const;
    void apuntar();

    std::unique_ptr<QTemporaryDir> dir;
    QString camino;
    std::shared_ptr<QDateTime> reloj;
    int ultimoPid = 100;
};
