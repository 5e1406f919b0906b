#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a synchronous run left behind, for the callers that must judge success
// themselves: the exit status, whether the time-out ended it, and its error output.
struct ResultadoProceso
{
    bool arranco = false;
    bool agotado = false;      // the time-out struck and the child was ended
    bool parado = false;       // its caller had it ended
    int estado = -1;           // exit status, or the signal number; -1 when it never started
    QString salida;            // standard output; empty when it is not valid UTF-8
    QString error;             // standard error, likewise

    bool bien() const { return arranco && !agotado && !parado && estado == 0; }
};

// Runs every outside tool. `rapido` and `correr` block their caller until the
// child ends or its time-out passes; `lanzar` streams each output line to the
// caller on the GUI thread and then the exit status. Every child ends with
// the application, however the application ends.
class Ejecutor : public QObject
{
    Q_OBJECT
public:
    explicit Ejecutor(QObject *padre = nullptr);
    ~Ejecutor() override;

    static QString rapido(const QString &ruta, const QStringList &args, double segundos = 20);
    // `seguir`, when given, is asked a few times a second while the child
    // runs; false ends the child as the time-out would.
    static ResultadoProceso correr(const QString &ruta, const QStringList &args, double segundos,
                                   const std::optional<QByteArray> &entrada = std::nullopt,
                                   const std::optional<QProcessEnvironment> &entorno = std::nullopt,
                                   const std::function<bool()> &seguir = {});

    using Linea = std::function<void(const QString &)>;
    using Final = std::function<void(int)>;

    void lanzar(const QString &ruta, const QStringList &args, Linea linea, Final final);
    void cancelar();
    bool enMarcha() const { return proceso != nullptr; }

    // Writes to the running child's standard input; only for a run started
    // with `entradaAbierta`.
    bool escribir(const QByteArray &datos);

    // One-shot settings for the next `lanzar`, consumed by it whatever its outcome.
    std::optional<QProcessEnvironment> entornoExtra;
    std::optional<QByteArray> entradaExtra;   // written to the child's input, which is then closed
    bool entradaAbierta = false;              // keep the input open for `escribir`

    // Cuts a byte stream at every line feed and carriage return; the unfinished
    // tail waits in `pendiente`. Lines that are not UTF-8 or are blank are dropped.
    static QStringList cortarLineas(QByteArray &pendiente, const QByteArray &nuevos, bool alFinal);

private:
    void leer();
    void terminar(int estado);

    QPointer<QProcess> proceso;
    QByteArray pendiente;
    Linea alLinea;
    Final alFinal;
    quint64 vuelta = 0;
};
