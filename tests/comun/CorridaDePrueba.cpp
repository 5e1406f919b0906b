/*
 * Plays one task operation against a scripted "motor" and gathers what came of it in one value.
 * The script goes to the bench first, then the operation starts, and only once the wait is over
 * are the first recorded call and the task's state copied. The small builders at the end give the
 * JSON steps a script is made of.
 */
#include "CorridaDePrueba.h"

#include "Banco.h"

#include "tasks/Tarea.h"

#include <QtTest>

CorridaDePrueba CorridaDePrueba::jugar(Banco &banco, Tarea &tarea, const QJsonArray &pasos, int estado,
                                       const std::function<bool()> &empezar)
{
    banco.escenario(QStringLiteral("motor"),
                    QJsonArray{QJsonObject{{QStringLiteral("pasos"), pasos}, {QStringLiteral("estado"), estado}}});
    banco.olvidarLlamadas();
    CorridaDePrueba c;
    c.empezo = empezar();
    c.acabo = esperar([&tarea] { return !tarea.enMarcha(); });

    const auto llamadas = banco.llamadas(QStringLiteral("motor"));
    c.llamadas = int(llamadas.size());
    // With no call recorded, argv stays empty and confirmado unset; calls after the first add only
    // to the count.
    if (!llamadas.isEmpty()) {
        for (const QJsonValue &a : llamadas.first().value(QStringLiteral("argv")).toArray())
            c.argv << a.toString();
        const QJsonValue confirmado = llamadas.first().value(QStringLiteral("entorno")).toObject().value(QStringLiteral("CONFIRMADO"));
        // A variable missing from the record reads as undefined, not as a string, so unset stays
        // apart from set but empty.
        if (confirmado.isString())
            c.confirmado = confirmado.toString();
    }
    c.titulo = tarea.titulo();
    c.detalle = tarea.detalle();
    c.registro = tarea.registro();
    c.carpeta = tarea.carpetaResultado();
    c.hechos = tarea.hechos();
    c.deTotal = tarea.deTotal();
    c.bien = tarea.terminadaBien();
    return c;
}

QJsonObject CorridaDePrueba::aviso(const QJsonObject &json)
{
    return {{QStringLiteral("json"), json}};
}

QJsonObject CorridaDePrueba::linea(const QString &texto)
{
    return {{QStringLiteral("linea"), texto}};
}

QJsonObject CorridaDePrueba::conFichero(const QString &tipo, const QJsonObject &datos)
{
    return {{QStringLiteral("datos"), datos}, {QStringLiteral("aviso"), QJsonObject{{QStringLiteral("tipo"), tipo}}}};
}
