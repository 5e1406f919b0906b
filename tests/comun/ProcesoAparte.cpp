/*
 * Runs one test row in a second copy of the same executable and judges it by exit status and
 * printed output. An environment variable tells the copy what it is, so it runs the checks itself
 * instead of starting yet another copy.
 */
#include "ProcesoAparte.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

namespace {

const char kMarca[] = "BREZAL_FILA_APARTE";

}

bool ProcesoAparte::dentro()
{
    return qEnvironmentVariableIsSet(kMarca);
}

QByteArray ProcesoAparte::correrFila()
{
    const QByteArray funcion = QTest::currentTestFunction();
    const QByteArray fila = QTest::currentDataTag() ? QByteArray(QTest::currentDataTag()) : QByteArray();
    QProcess hijo;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QString::fromLatin1(kMarca), QStringLiteral("1"));
    hijo.setProcessEnvironment(entorno);
    hijo.setProcessChannelMode(QProcess::MergedChannels);
    // Qt Test takes "funcion:fila" as the one row to run; a function without a table has no tag
    // and goes by its name alone.
    hijo.start(QCoreApplication::applicationFilePath(),
               {QString::fromUtf8(fila.isEmpty() ? funcion : funcion + ':' + fila)});
    if (!hijo.waitForStarted(kEsperaMaxima))
        return "No se pudo empezar la copia: " + hijo.errorString().toUtf8();
    if (!hijo.waitForFinished(kEsperaMaxima)) {
        hijo.kill();
        hijo.waitForFinished(kEsperaMaxima);
        return "La fila no acabó en " + QByteArray::number(kEsperaMaxima / 1000) + " s:\n" + hijo.readAll();
    }
    const QByteArray salida = hijo.readAll();
    if (hijo.exitStatus() != QProcess::NormalExit)
        return "La fila paró el programa:\n" + salida;
    // Qt Test names the row passed as "PASS   : Clase::funcion(fila)".
    const QByteArray pasada = "::" + funcion + '(' + fila + ')';
    // The exit code is not enough, as a skipped row also ends with 0; the PASS line must be there,
    // ending for instance in "::lee(vacio)".
    bool paso = false;
    for (const QByteArray &linea : salida.split('\n'))
        paso = paso || (linea.startsWith("PASS   : ") && linea.endsWith(pasada));
    if (hijo.exitCode() != 0 || !paso)
        return "La fila falló:\n" + salida;
    return {};
}
