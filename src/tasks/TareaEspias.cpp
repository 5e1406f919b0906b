#include "tasks/Tarea.h"

#include "core/Herramientas.h"
#include "core/Llavero.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

// The spyware scan: mvt-ios over the iPhone's backup, its plain lines turned
// into the task's log and detail.

namespace {

const QString kTitulo = QStringLiteral("Buscando programas espía");

// A UDID names the backup's folder; anything else would lead out of it.
bool udidSeguro(const QString &udid)
{
    static const QRegularExpression forma(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]+")));
    return forma.match(udid).hasMatch();
}

} // namespace

std::optional<quint64> Tarea::buscarEspias(const QString &udid, const QString &carpetaCopias, const QString &destino)
{
    // The refusals below write into the task: never into a run that is going.
    if (rechazarSiOcupada())
        return std::nullopt;

    // A refusal the person would not see if an earlier result had been dismissed.
    auto rechazar = [this](const QString &motivo, const std::optional<QString> &detalle) {
        ponerTitulo(kTitulo);
        apunta(motivo);
        if (detalle)
            ponerDetalle(*detalle);
        ponerEnMarcha(false);
        ponerTerminadaBien(false);
        ponerOculta(false);
    };

    const QString copia = carpetaCopias + QLatin1Char('/') + udid;
    if (!udidSeguro(udid) || !QFileInfo::exists(copia + QStringLiteral("/Manifest.db"))) {
        rechazar(QStringLiteral("Necesito una copia de seguridad completa para poder mirar dentro. Hazla primero."),
                 QStringLiteral("Falta la copia de seguridad"));
        return std::nullopt;
    }
    const auto mvt = Herramientas::localizar(QStringLiteral("mvt-ios"));
    if (!mvt) {
        rechazar(QStringLiteral("No encuentro la herramienta de análisis (mvt)."), std::nullopt);
        return std::nullopt;
    }

    Arranque arranque;
    arranque.titulo = kTitulo;
    arranque.detalle = QStringLiteral("Analizando la copia con los indicadores conocidos…");
    arranque.carpetaResultado = destino;
    const auto corrida = empezarCorrida(arranque);
    if (!corrida)
        return std::nullopt;
    QDir().mkpath(destino);

    // mvt starts once the store has answered; a cancel meanwhile ends the run
    // and the answer then starts nothing.
    Llavero::leerLuego(this, udid, [this, corrida = *corrida, mvt = *mvt, copia,
                                    destino](std::optional<QString> guardada) {
        if (esActual(corrida))
            buscarEspiasCon(corrida, mvt, copia, destino, guardada.value_or(QString()));
    });
    return corrida;
}

void Tarea::buscarEspiasCon(Corrida corrida, const QString &mvt, const QString &copia, const QString &destino,
                            const QString &clave)
{
    // mvt takes the password from its own environment; on its command line any
    // user of the machine could read it.
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.remove(QStringLiteral("MVT_IOS_BACKUP_PASSWORD"));
    if (!clave.isEmpty())
        entorno.insert(QStringLiteral("MVT_IOS_BACKUP_PASSWORD"), clave);
    Ejecutor &e = ejecutorMotor();
    e.entornoExtra = entorno;

    auto marcadas = std::make_shared<int>(0);
    auto alLinea = [this, marcadas, clave](const QString &l) {
        if (llevaLaClave(l, clave))
            return;
        const QString minusculas = l.toLower();
        if (minusculas.contains(QLatin1String("detected")) || minusculas.contains(QLatin1String("malicious"))
            || minusculas.contains(QLatin1String("matched"))) {
            ++*marcadas;
            apunta(QStringLiteral("\u26A0\uFE0F ") + l);
            return;
        }
        if (minusculas.contains(QLatin1String("error")) || minusculas.contains(QLatin1String("warning"))) {
            apunta(l);
            return;
        }
        static const QRegularExpression total(QStringLiteral("Extracted a total of \\d+"));
        const QRegularExpressionMatch m = total.match(l);
        if (m.hasMatch())
            ponerDetalle(m.captured(0));
    };
    auto alFinal = [this, marcadas](int estado) {
        if (cancelada)
            return;
        const QString marcadasTexto = QString::number(*marcadas) + QStringLiteral(" cosas marcadas: míralas");
        if (estado != 0) {
            // mvt did not get through the backup: what it did not read cannot
            // be called clean.
            ponerDetalle(*marcadas > 0 ? marcadasTexto : QStringLiteral("No se pudo completar"));
            if (estado != -1)
                apunta(QStringLiteral("El análisis se cortó antes de acabar (código %1): no puedo decir que la copia "
                                      "esté limpia.").arg(estado));
            cerrar(false);
            return;
        }
        if (*marcadas > 0) {
            ponerDetalle(marcadasTexto);
        } else {
            apunta(QStringLiteral("Ni un rastro de los programas espía conocidos."));
            ponerDetalle(QStringLiteral("Limpio"));
        }
        cerrar(true);
    };
    e.lanzar(mvt, {QStringLiteral("check-backup"), QStringLiteral("--output"), destino, copia},
             lineasDe(corrida, std::move(alLinea)), finalDe(corrida, std::move(alFinal)));
}
