#include "tasks/Tarea.h"

#include "tasks/LecturaAviso.h"

#include <QDir>
#include <QPointer>

bool Tarea::leerContrasenas(const QString &carpetaCopias, const QString &udid, const QString &clave,
                            std::function<void(const ResultadoClaves &)> resultado)
{
    auto alAvisar = [yo = QPointer<Tarea>(this), resultado = std::move(resultado)](const Motor::Aviso &a) {
        if (!yo)
            return;
        ResultadoClaves r;
        if (a.tipo == QLatin1String("contrasenas")) {
            r.tipo = ResultadoClaves::Tipo::listas;
            r.claves = ClaveGuardada::deLista(a.datos.value(QLatin1String("lista")));
            yo->ponerDetalle(LecturaAviso::cifra(r.claves.size()) + QStringLiteral(" contraseñas"));
        } else if (a.tipo == QLatin1String("sin_cifrar")) {
            r.tipo = ResultadoClaves::Tipo::copiaSinCifrar;
            yo->ponerDetalle(QStringLiteral("La copia no está cifrada"));
        } else if (a.tipo == QLatin1String("error")) {
            r.tipo = ResultadoClaves::Tipo::fallo;
            r.motivo = LecturaAviso::texto(a, "motivo", QStringLiteral("no se pudo"));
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
    // The log is shown without asking for the owner: a notice the engine
    // could not finish may carry a site's password, and its errors may quote
    // the backup's.
    auto callar = [clave](const QString &l) {
        return l.trimmed().startsWith(QLatin1Char('{')) || llevaLaClave(l, clave);
    };
    return lanzarMotorPublico({QStringLiteral("contrasenas"), udid, copia}, QStringLiteral("Abriendo tus contraseñas"),
                              false, std::move(alAvisar), cierreComun(), entorno, std::move(callar));
}
