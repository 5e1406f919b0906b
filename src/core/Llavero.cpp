#include "core/Llavero.h"

#include "core/SegundoPlano.h"
#include "core/Texto.h"
#include "platform/AlmacenLibsecret.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace {

const QString kServicio = QStringLiteral("es.brezal.copia");
const QString kServicioAntiguo = QStringLiteral("es.tordo.zuranos.copia");
constexpr int kPlazoPorDefecto = 5000;

struct Puesto
{
    std::mutex cerrojo;
    std::shared_ptr<AlmacenSecretos> almacen;
    // Whether each account holds a password, as the store last said. A failed
    // lookup says nothing and is not kept.
    QHash<QString, bool> sabido;
    // Counts the stores put in place: an answer from an earlier store says
    // nothing about the current one.
    std::atomic<quint64> generacion{0};
    std::atomic<int> plazo{kPlazoPorDefecto};
};

Puesto &puesto()
{
    static Puesto p;
    return p;
}

std::shared_ptr<AlmacenSecretos> almacen()
{
    static const auto delSistema = std::make_shared<AlmacenLibsecret>();
    auto &p = puesto();
    std::lock_guard bloqueo(p.cerrojo);
    return p.almacen ? p.almacen : delSistema;
}

void saber(const QString &cuenta, bool hay, std::optional<quint64> generacion = std::nullopt)
{
    auto &p = puesto();
    {
        std::lock_guard bloqueo(p.cerrojo);
        if (generacion && *generacion != p.generacion.load())
            return;
        const auto it = p.sabido.constFind(cuenta);
        if (it != p.sabido.cend() && *it == hay)
            return;
        p.sabido.insert(cuenta, hay);
    }
    // Queued to the GUI thread when told from a worker.
    Q_EMIT Llavero::avisos().cambiado(cuenta);
}

// What a keyring browser shows for the item; never the value.
QString etiqueta(const QString &cuenta)
{
    return QStringLiteral("Brezal: ") + cuenta;
}

struct Respuesta
{
    std::optional<QString> valor;
    bool fallo = false;   // the store did not answer as it should
};

Respuesta leerDe(AlmacenSecretos &a, const QString &servicio, const QString &udid)
{
    const AlmacenSecretos::Lectura lectura = a.leer(servicio, udid);
    if (lectura.estado == AlmacenSecretos::Estado::Fallo)
        return {std::nullopt, true};
    if (lectura.estado != AlmacenSecretos::Estado::Hallado)
        return {};
    return {Texto::utf8Estricto(lectura.valor), false};
}

// The old item may be the only copy of a backup password: it goes only once
// the current service gives the same value back. A copy that reads back
// otherwise is taken away again, so that it never hides the old item.
void mudarDelServicioAntiguo(AlmacenSecretos &a, const QString &valor, const QString &udid)
{
    if (!a.guardar(kServicio, udid, etiqueta(udid), valor.toUtf8()))
        return;
    if (leerDe(a, kServicio, udid).valor != valor) {
        a.borrar(kServicio, udid);
        return;
    }
    a.borrar(kServicioAntiguo, udid);
}

Respuesta leerConMudanza(const QString &udid)
{
    if (udid.isEmpty())
        return {};
    const auto a = almacen();
    Respuesta actual = leerDe(*a, kServicio, udid);
    if (actual.valor)
        return actual;
    Respuesta antigua = leerDe(*a, kServicioAntiguo, udid);
    if (antigua.valor) {
        mudarDelServicioAntiguo(*a, *antigua.valor, udid);
        return antigua;
    }
    return {std::nullopt, actual.fallo || antigua.fallo};
}

template<typename Resultado, typename Trabajo>
void preguntar(QObject *dueno, Trabajo trabajo, Resultado siFalla, std::function<void(Resultado)> luego)
{
    SegundoPlano::correrConPlazo<Resultado>(&Llavero::hilos(), dueno, puesto().plazo.load(), std::move(trabajo),
                                            std::move(siFalla), std::move(luego));
}

} // namespace

QString Llavero::porQueNo(const Guardado &guardado)
{
    if (guardado)
        return {};
    if (guardado.sinRespuesta)
        return QStringLiteral("El llavero del sistema no ha contestado a tiempo.");
    if (guardado.error.trimmed().isEmpty())
        return QStringLiteral("El llavero del sistema no ha dicho por qué.");
    return QStringLiteral("El llavero del sistema ha contestado: «") + guardado.error.trimmed() + QStringLiteral("».");
}

Llavero::Guardado Llavero::guardar(const QString &valor, const QString &para)
{
    if (para.isEmpty())
        return {};
    const auto a = almacen();
    // The new item replaces the current one in a single step; the old service
    // is cleared only afterwards, so a refused store never leaves the account empty.
    Guardado hecho = a->guardar(kServicio, para, etiqueta(para), valor.toUtf8());
    if (!hecho)
        return hecho;
    a->borrar(kServicioAntiguo, para);
    saber(para, true);
    return hecho;
}

Llavero::Guardado Llavero::guardarAjeno(const QString &servicio, const QString &cuenta, const QString &etiqueta,
                           const QString &valor)
{
    if (servicio.isEmpty() || servicio == kServicio || servicio == kServicioAntiguo)
        return {};
    const auto a = almacen();
    a->borrar(servicio, cuenta);
    return a->guardar(servicio, cuenta, etiqueta, valor.toUtf8());
}

std::optional<QString> Llavero::leer(const QString &udid, bool *fallo)
{
    const quint64 generacion = puesto().generacion.load();
    const Respuesta r = leerConMudanza(udid);
    if (fallo)
        *fallo = r.fallo;
    if (!udid.isEmpty() && !r.fallo)
        saber(udid, r.valor.has_value(), generacion);
    return r.valor;
}

bool Llavero::hayClave(const QString &udid)
{
    return leer(udid).has_value();
}

bool Llavero::borrar(const QString &udid)
{
    const auto a = almacen();
    const bool actual = a->borrar(kServicio, udid);
    const bool antiguo = a->borrar(kServicioAntiguo, udid);
    if (actual && antiguo)
        saber(udid, false);
    return true;
}

void Llavero::leerLuego(QObject *dueno, const QString &udid, std::function<void(std::optional<QString>)> luego)
{
    preguntar<std::optional<QString>>(dueno, [udid] { return leer(udid); }, std::nullopt, std::move(luego));
}

void Llavero::guardarLuego(QObject *dueno, const QString &valor, const QString &para,
                           std::function<void(Guardado)> luego)
{
    preguntar<Guardado>(dueno, [valor, para] { return guardar(valor, para); }, Guardado{false, {}, true},
                        std::move(luego));
}

void Llavero::borrarLuego(QObject *dueno, const QString &udid, std::function<void()> luego)
{
    preguntar<bool>(dueno, [udid] { return borrar(udid); }, true, [luego = std::move(luego)](bool) {
        if (luego)
            luego();
    });
}

void Llavero::guardarAjenoLuego(QObject *dueno, const QString &servicio, const QString &cuenta,
                                const QString &etiqueta, const QString &valor, std::function<void(Guardado)> luego)
{
    preguntar<Guardado>(dueno,
                        [servicio, cuenta, etiqueta, valor] { return guardarAjeno(servicio, cuenta, etiqueta, valor); },
                        Guardado{false, {}, true}, std::move(luego));
}

void Llavero::hayClaveLuego(QObject *dueno, const QString &udid, std::function<void(bool)> luego)
{
    if (const auto sabida = hayClaveSabida(udid)) {
        if (luego)
            luego(*sabida);
        return;
    }
    // Pages ask on every change of the model: while one question about the
    // account is out, later ones wait for its answer instead of queueing
    // behind a store that may not answer at all.
    struct Esperando
    {
        QPointer<QObject> dueno;
        std::function<void(bool)> luego;
    };
    // Keyed by the store too: a question still out to a store that has
    // since been replaced is not this one's answer.
    static QHash<QString, QList<Esperando>> enVuelo;
    const QString pregunta = udid + QLatin1Char('\n') + QString::number(puesto().generacion.load());
    const bool yaPreguntada = enVuelo.contains(pregunta);
    enVuelo[pregunta].append({dueno, std::move(luego)});
    if (yaPreguntada)
        return;
    preguntar<bool>(&avisos(), [udid] { return hayClave(udid); }, false, [pregunta](bool hay) {
        const QList<Esperando> todos = enVuelo.take(pregunta);
        for (const Esperando &e : todos) {
            if (e.dueno && e.luego)
                e.luego(hay);
        }
    });
}

std::optional<bool> Llavero::hayClaveSabida(const QString &udid)
{
    if (udid.isEmpty())
        return false;
    auto &p = puesto();
    std::lock_guard bloqueo(p.cerrojo);
    const auto it = p.sabido.constFind(udid);
    if (it == p.sabido.cend())
        return std::nullopt;
    return *it;
}

Llavero::Avisos &Llavero::avisos()
{
    static Avisos *a = [] {
        auto *nuevo = new Avisos;
        if (QCoreApplication::instance())
            nuevo->moveToThread(QCoreApplication::instance()->thread());
        return nuevo;
    }();
    return *a;
}

void Llavero::ponerAlmacen(std::shared_ptr<AlmacenSecretos> almacen)
{
    auto &p = puesto();
    std::lock_guard bloqueo(p.cerrojo);
    p.almacen = std::move(almacen);
    p.sabido.clear();
    ++p.generacion;
}

void Llavero::ponerPlazo(int milisegundos)
{
    puesto().plazo = milisegundos > 0 ? milisegundos : kPlazoPorDefecto;
}

int Llavero::plazo()
{
    return puesto().plazo.load();
}

QThreadPool &Llavero::hilos()
{
    // One at a time: the store sees its calls in the order they were asked,
    // and a store that hangs holds one thread, not the whole process's pool.
    static QThreadPool &pool = SegundoPlano::grupoPropio(1);
    return pool;
}
