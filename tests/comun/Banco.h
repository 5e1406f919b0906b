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
class Banco
{
public:
    Banco();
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

    void escenario(const QString &herramienta, const QJsonObject &contenido);
    void escenario(const QString &herramienta, const QJsonArray &casos);
    QList<QJsonObject> llamadas(const QString &herramienta) const;
    void olvidarLlamadas();

    void ponerHora(const QDateTime &cuando);
    void avanzar(qint64 segundos);
    QDateTime hora() const;

    void escribirFichero(const QString &ruta, const QByteArray &contenido = {});
    void ponerFechaModificacion(const QString &ruta, const QDateTime &cuando);

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<QDateTime> reloj;
};
