#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Banco;
class Tarea;

// What one task operation did when played against the fake engine: the
// command line and environment the engine saw, and the task as it ended.
struct CorridaDePrueba
{
    bool empezo = false;
    bool acabo = false;            // the task stopped within the wait
    int llamadas = 0;              // engine starts seen
    QStringList argv;              // after the launch prefix
    std::optional<QString> confirmado;   // CONFIRMADO as the engine saw it
    QString titulo;
    QString detalle;
    QStringList registro;
    std::optional<QString> carpeta;
    qint64 hechos = 0;
    qint64 deTotal = 0;
    std::optional<bool> bien;

    // Gives the engine `pasos` and exit status `estado`, starts the operation
    // with `empezar` and waits for the task to stop (at most 15 s).
    static CorridaDePrueba jugar(Banco &banco, Tarea &tarea, const QJsonArray &pasos, int estado,
                                 const std::function<bool()> &empezar);

    // Steps of the fake engine.
    static QJsonObject aviso(const QJsonObject &json);
    static QJsonObject linea(const QString &texto);
    // A notice whose data travel in a payload file.
    static QJsonObject conFichero(const QString &tipo, const QJsonObject &datos);
};
