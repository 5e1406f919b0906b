#include "tasks/Tarea.h"

#include "tasks/LecturaAviso.h"

#include <algorithm>

using LecturaAviso::cifra;

bool Tarea::revisarSeguridad(const QString &udid, std::function<void(const RevisionSeguridad &)> resultado)
{
    auto alAvisar = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        if (a.tipo != QLatin1String("seguridad"))
            return;
        const RevisionSeguridad revision = RevisionSeguridad::desdeAviso(a);
        if (revision.avisos.isEmpty()) {
            apunta(QStringLiteral("No he visto nada raro."));
            ponerDetalle(cifra(revision.perfiles.size()) + QStringLiteral(" perfil(es), ninguno sospechoso"));
        } else {
            apunta(QStringLiteral("Hay ") + cifra(revision.avisos.size()) + QStringLiteral(" cosa(s) que conviene mirar."));
            for (const QString &aviso : revision.avisos)
                apunta(QStringLiteral("• ") + aviso);
            ponerDetalle(cifra(revision.avisos.size()) + QStringLiteral(" aviso(s)"));
        }
        if (resultado)
            resultado(revision);
    };
    return lanzarOperacion({QStringLiteral("seguridad"), udid}, QStringLiteral("Revisando la seguridad del iPhone"), false,
                           std::move(alAvisar));
}

bool Tarea::quitarPerfil(const QString &udid, const QString &nombre,
                         std::function<void(bool quitado, const QString &frase)> resumen)
{
    auto alAvisar = [this, nombre, resumen = std::move(resumen)](const Motor::Aviso &a) {
        if (a.tipo == QLatin1String("fin")) {
            ponerDetalle(QStringLiteral("Perfil quitado"));
            if (resumen)
                resumen(true, QStringLiteral("Perfil «") + nombre + QStringLiteral("» quitado del iPhone."));
        } else if (a.tipo == QLatin1String("error")) {
            ponerDetalle(QStringLiteral("No se pudo"));
            if (resumen)
                resumen(false, LecturaAviso::texto(a, "motivo", QStringLiteral("No se pudo quitar el perfil.")));
        }
    };
    // The name goes whole as one argument, spaces and all.
    return lanzarOperacion({QStringLiteral("quitar-perfil"), udid, nombre}, QStringLiteral("Quitando el perfil"), false,
                           std::move(alAvisar));
}

bool Tarea::testLocalizador(const QString &udid, std::function<void(const QList<PuntoLocalizador> &)> resultado)
{
    auto alAvisar = [this, resultado = std::move(resultado)](const Motor::Aviso &a) {
        if (a.tipo != QLatin1String("test_localizador"))
            return;
        const auto puntos = PuntoLocalizador::listaDesde(a);
        if (!puntos)
            return;
        const auto bien = std::count_if(puntos->cbegin(), puntos->cend(), [](const PuntoLocalizador &p) { return p.bien; });
        ponerDetalle(cifra(bien) + QLatin1Char('/') + cifra(puntos->size()) + QStringLiteral(" bien"));
        if (resultado)
            resultado(*puntos);
    };
    return lanzarOperacion({QStringLiteral("test-localizador"), udid}, QStringLiteral("Probando el localizador"), false,
                           std::move(alAvisar));
}
