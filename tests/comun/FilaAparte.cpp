/*
 * Starts the running test executable again with one function and row as its argument, and judges
 * the row by how that copy ends. An environment variable given only to the copy tells it to run
 * the row instead of starting another copy. A row passes when the copy exits by itself with code 0
 * and its output holds the PASS line for that row; each other ending gives its own reason, most
 * with the copy's output.
 */
#include "FilaAparte.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <sys/resource.h>

namespace {

const char *const kVariable = "BREZAL_FILA_APARTE";

// Room for the test's own libraries and threads, far below what a read
// without end would take.
constexpr rlim_t kMemoria = rlim_t(6) << 30;

} // namespace

bool FilaAparte::enLaCopia()
{
    return qEnvironmentVariableIsSet(kVariable);
}

bool FilaAparte::correr(QString &porQue)
{
    QString fila = QString::fromUtf8(QTest::currentTestFunction());
    // The tag is null for a test without data; the argument is then the function name alone, else
    // "function:row".
    if (const char *dato = QTest::currentDataTag())
        fila += QLatin1Char(':') + QString::fromUtf8(dato);
    QProcess copia;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QString::fromLatin1(kVariable), QStringLiteral("1"));
    copia.setProcessEnvironment(entorno);
    copia.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child before the executable is loaded; the limit carries over to the copy and
    // leaves this process as it was.
    copia.setChildProcessModifier([] {
        const rlimit tope{kMemoria, kMemoria};
        ::setrlimit(RLIMIT_AS, &tope);
    });
    copia.start(QCoreApplication::applicationFilePath(), {fila});
    if (!copia.waitForStarted(kEsperaMaxima)) {
        porQue = QStringLiteral("la copia no arrancó: ") + copia.errorString();
        return false;
    }
    if (!copia.waitForFinished(kEsperaMaxima)) {
        copia.kill();
        // Waits again after the kill so that the process is reaped and its last output can be
        // read.
        copia.waitForFinished(kEsperaMaxima);
        porQue = QStringLiteral("la fila sigue en marcha pasado el plazo (se cuelga o no acaba):\n")
                 + QString::fromUtf8(copia.readAll());
        return false;
    }
    const QString salida = QString::fromUtf8(copia.readAll());
    if (copia.exitStatus() != QProcess::NormalExit) {
        porQue = QStringLiteral("la fila murió (señal):\n") + salida;
        return false;
    }
    if (copia.exitCode() != 0) {
        porQue = QStringLiteral("la fila falló en su copia:\n") + salida;
        return false;
    }
    // A name that matched no row would run nothing: the row says it passed.
    const QString pasa = QStringLiteral("::%1(%2)").arg(QString::fromUtf8(QTest::currentTestFunction()),
                                                        QString::fromUtf8(QTest::currentDataTag()));
    for (const QString &linea : salida.split(QLatin1Char('\n')))
        if (linea.startsWith(QLatin1String("PASS")) && linea.contains(pasa))
            return true;
    porQue = QStringLiteral("la copia no corrió la fila:\n") + salida;
    return false;
}
