#include "core/Modelo.h"

#include "core/CifradoDeCopias.h"
#include "core/InformesDelModelo.h"
#include "core/LecturaMotor.h"
#include "core/Llavero.h"
#include "core/SegundoPlano.h"
#include "platform/Escritorio.h"
#include "tasks/Tarea.h"

#include <QDir>
#include <QFileInfo>

void Modelo::verEstadisticas(std::function<void(const Informe &)> listo)
{
    if (!Motor::python() || !Motor::guion())
        return;
    const QString fotos = carpetaFotos();
    const QString base = carpetaBase();
    const QString fichero = base + QStringLiteral("/Informes/estadisticas.json");
    SegundoPlano::correr(
        this,
        [fotos, base, fichero] {
            const auto aviso = LecturaMotor::ultimo({QStringLiteral("estadisticas"), QStringLiteral("x"), fotos, fichero},
                                                    QStringLiteral("estadisticas"), InformesDelModelo::kSegundosEstadisticas);
            return InformesDelModelo::estadisticas(aviso, base);
        },
        [listo = std::move(listo)](const Informe &informe) {
            if (listo)
                listo(informe);
        });
}

void Modelo::verReparto(std::function<void(const Informe &)> listo)
{
    if (!c.seleccionado || !Motor::python() || !Motor::guion())
        return;
    // The device as it is now; later searches do not change this report.
    const Dispositivo d = *c.seleccionado;
    if (!d.totalBytes || !d.libresBytes)
        return;
    SegundoPlano::correr(
        this,
        [d] {
            const auto aviso = LecturaMotor::ultimo({QStringLiteral("inventario"), d.id}, QStringLiteral("inventario"),
                                                    InformesDelModelo::kSegundosInventario);
            // No answer is no measure: never "0 MB" of photos.
            const std::optional<qint64> bytes =
                aviso ? std::optional(aviso->entero(QStringLiteral("bytes")).value_or(0)) : std::nullopt;
            const qint64 ficheros = aviso ? aviso->entero(QStringLiteral("ficheros")).value_or(0) : 0;
            return InformesDelModelo::reparto(d, bytes, ficheros);
        },
        [this, udid = d.id, listo = std::move(listo)](const Informe &informe) {
            // Another iPhone's storage is not shown beside this one.
            if (!c.seleccionado || c.seleccionado->id != udid)
                return;
            if (listo)
                listo(informe);
        });
}

void Modelo::informeDelMes(std::function<void(const Informe &)> listo)
{
    if (!c.seleccionado)
        return;
    // The backup folder's reading for this iPhone is on its way: the report
    // waits for it rather than call its backup missing.
    if (estadoDeLaCopia().porLeer) {
        mirarCopias(
            [this, udid = c.seleccionado->id, listo = std::move(listo)]() mutable {
                if (sigueElegido(udid) && !estadoDeLaCopia().porLeer)
                    informeDelMes(std::move(listo));
            },
            false);
        return;
    }
    InformesDelModelo::Chequeo chequeo;
    chequeo.dispositivo = *c.seleccionado;
    chequeo.salud = c.bateriaSalud;
    chequeo.ciclos = c.bateriaCiclos;
    const EstadoCopia copia = estadoDeLaCopia();
    chequeo.dias = copia.dias;
    chequeo.copiaSinSaber = copia.sinSaber;
    const QString fotos = carpetaFotos();
    const QString manifiesto = carpetaCopias() + QLatin1Char('/') + nombreDeCarpeta(chequeo.dispositivo.id)
                               + QStringLiteral("/Manifest.db");
    // The secret store is asked on its own pool: one that hangs must not hold
    // a thread of the shared pool the count runs on.
    Llavero::hayClaveLuego(this, chequeo.dispositivo.id, [this, chequeo, fotos, manifiesto,
                                                          listo = std::move(listo)](bool hayClave) mutable {
        // Encrypted as the iPhone says, whether or not its password is kept here.
        const auto cifra = sigueElegido(chequeo.dispositivo.id) ? c.cifraLasCopias : std::nullopt;
        const CifradoDeCopias cifrado = cifradoDeCopias(cifra, hayClave);
        if (cifrado != CifradoDeCopias::sinSaber)
            chequeo.cifrada = cifrado != CifradoDeCopias::sinCifrar;
        SegundoPlano::correr(
            this,
            [chequeo, fotos, manifiesto]() mutable {
                chequeo.copiadas = Tarea::contarFicheros(fotos);
                chequeo.hayCopia = QFileInfo(manifiesto).isFile();
                return chequeo;
            },
            [this, listo = std::move(listo)](const InformesDelModelo::Chequeo &hecho) {
                if (!c.seleccionado || c.seleccionado->id != hecho.dispositivo.id)
                    return;
                if (listo)
                    listo(InformesDelModelo::delMes(hecho));
            });
    });
}

void Modelo::abrirEnFinder(const QString &ruta)
{
    QDir().mkpath(ruta);
    Escritorio::actual().mostrarEnCarpeta(ruta);
}

QString Modelo::mesBonito(const QString &clave, bool corto)
{
    return InformesDelModelo::mesBonito(clave, corto);
}
