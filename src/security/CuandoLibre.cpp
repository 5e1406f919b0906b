/*
 * Runs an action at once on a free task, or else listens to the task's change signal until it is
 * free. A shared record of the wait keeps repeated signals from running the action twice.
 */
#include "security/CuandoLibre.h"

#include "tasks/Tarea.h"

#include <QPointer>
#include <QTimer>

#include <memory>

bool CuandoLibre::ejecutar(Tarea &tarea, QObject *contexto, std::function<void()> accion)
{
    if (!tarea.enMarcha()) {
        if (accion)
            accion();
        return true;
    }
    struct Espera
    {
        QMetaObject::Connection conexion;
        bool programada = false;
        bool hecha = false;
    };
    auto espera = std::make_shared<Espera>();
    QPointer<Tarea> t(&tarea);
    espera->conexion = QObject::connect(&tarea, &Tarea::cambiado, contexto, [espera, t, contexto, accion] {
        if (espera->hecha || espera->programada || !t || t->enMarcha())
            return;
        espera->programada = true;
        QTimer::singleShot(0, contexto, [espera, t, accion] {
            espera->programada = false;
            // Another run may have started during that turn; this attempt then lapses, and the
            // connection, still in place, waits for the next ending.
            if (espera->hecha || !t || t->enMarcha())
                return;
            espera->hecha = true;
            QObject::disconnect(espera->conexion);
            if (accion)
                accion();
        });
    });
    return false;
}
