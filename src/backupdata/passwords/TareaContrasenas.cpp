#include "tasks/Tarea.h"

#include "core/Formato.h"
#include "tasks/LecturaAviso.h"

#include <QDir>
#include <QPointer>

#include <memory>

bool Tarea::leerContrasenas(const QString &carpetaCopias, const QString &udid, const QString &clave,
                            std::function<void(const ResultadoClaves &)> resultado)
{
    auto alAvisar = [yo = QPointer<Tarea>(this), resultado = std::move(resultado), clave](const Motor::Aviso &a) {
        if (!yo)
            return;
        ResultadoClaves r;
        if (a.tipo == QLatin1String("contrasenas")) {
            r.tipo = ResultadoClaves::Tipo::listas;
            r.claves = ClaveGuardada::deLista(a.datos.value(QLatin1String("lista")));
            yo->ponerDetalle(Formato::concuerda(r.claves.size(), "%n contraseña", "%n contraseñas"));
        } else if (a.tipo == QLatin1String("sin_cifrar")) {
            r.tipo = ResultadoClaves::Tipo::copiaSinCifrar;
            yo->ponerDetalle(QStringLiteral("La copia no está cifrada"));
        } else if (a.tipo == QLatin1String("error")) {
            r.tipo = ResultadoClaves::Tipo::fallo;
            r.motivo = LecturaAviso::texto(a, "motivo", QStringLiteral("no se pudo"));
            // The engine's reason is shown on the page: never one that quotes
            // the backup's password, however it was escaped.
            if (llevaLaClave(r.motivo, clave))
                r.motivo = QStringLiteral("no se pudo");
            yo->ponerDetalle(QStringLiteral("No se pudo"));
        } else {
            return;
        }
        if (resultado)
            resultado(r);
    };

    // The password reaches the engine through its own environment, set (and
    // empty) even when none is known, never through its arguments.
    QProcessEnvironment entorno;
    entorno.insert(QStringLiteral("BACKUP_PASSWORD"), clave);
    const QString copia = QDir(carpetaCopias).filePath(udid);
    // The log is shown without asking for the owner, and in this run anything
    // the engine prints by itself may hold a password: a site's in a notice
    // cut short or spread over several lines, the backup's escaped in a
    // traceback (b'contrase\xc3\xb1a'). No line of it reaches the log as it
    // came; the log holds only what we word ourselves.
    auto calladas = std::make_shared<int>(0);
    auto callar = [calladas](const QString &) {
        ++*calladas;
        return true;
    };
    auto alTerminar = [yo = QPointer<Tarea>(this), calladas](int estado) {
        if (!yo)
            return;
        if (estado == kEstadoSinRespuesta) {
            // The runner has said that no answer came.
            if (*calladas > 0)
                yo->apunta(QStringLiteral("Lo que escribió no se muestra: puede llevar contraseñas."));
        } else if (estado != 0) {
            QString linea = estado < 0 ? QStringLiteral("El motor no llegó a leer las contraseñas.")
                                       : QStringLiteral("El motor no pudo leer las contraseñas (terminó con el código %1).")
                                             .arg(estado);
            if (*calladas > 0)
                linea += QStringLiteral(" Lo que escribió no se muestra: puede llevar contraseñas.");
            yo->apunta(linea);
        }
        yo->cerrar(estado == 0);
    };
    return lanzarMotorPublico({QStringLiteral("contrasenas"), udid, copia}, QStringLiteral("Abriendo tus contraseñas"),
                              false, std::move(alAvisar), std::move(alTerminar), entorno, std::move(callar),
                              {QStringLiteral("contrasenas"), QStringLiteral("sin_cifrar"), QStringLiteral("error")});
}
