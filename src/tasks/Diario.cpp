#include "tasks/Diario.h"

#include "core/RutaSegura.h"

#include "platform/Entorno.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <algorithm>
#include <memory>

namespace {

// 120 entries of a few hundred bytes each; the file is never near this.
constexpr qint64 kTopeFichero = 16 * 1024 * 1024;

std::unique_ptr<Diario> &instancia()
{
    static std::unique_ptr<Diario> d;
    return d;
}

} // namespace

Diario::Diario(const QString &fichero)
    : fichero(fichero)
{
    cargar();
}

Diario::~Diario() = default;

Diario &Diario::compartido()
{
    auto &d = instancia();
    if (!d)
        d.reset(new Diario(Entorno::carpetaRaiz() + QStringLiteral("/actividad.json")));
    return *d;
}

void Diario::reiniciarParaPruebas()
{
    instancia().reset();
}

void Diario::cargar()
{
    // The log sits in the person's folder: whatever lies at its name is read
    // as a file of the size 120 entries take, or set aside at the next save.
    RutaSegura::Fallo fallo{};
    const auto bytes = RutaSegura::leerRegular(fichero, kTopeFichero, &fallo);
    if (!bytes) {
        if (fallo != RutaSegura::Fallo::noEsta)
            apartarAntesDeGuardar = ilegible = true;
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        apartarAntesDeGuardar = ilegible = true;
        return;
    }
    QList<Actividad> leidas;
    for (const QJsonValue &v : doc.array()) {
        auto a = Actividad::desdeJson(v);
        if (!a) {
            apartarAntesDeGuardar = ilegible = true;
            return;
        }
        // A run still going when the application last quit cannot be going now.
        if (a->estado == Actividad::Estado::enMarcha) {
            a->estado = Actividad::Estado::cancelada;
            a->detalle = QStringLiteral("Se cerró la app");
        }
        leidas.append(*a);
    }
    entradas = leidas;
}

void Diario::guardar()
{
    QDir().mkpath(QFileInfo(fichero).absolutePath());

    QJsonArray arreglo;
    for (const Actividad &a : std::as_const(entradas))
        arreglo.append(a.aJson());
    const QByteArray bytes = QJsonDocument(arreglo).toJson(QJsonDocument::Compact);

    if (apartarAntesDeGuardar) {
        if (QFile::exists(fichero)) {
            // Each damaged history gets a name of its own: one set aside
            // earlier may still be the only copy of what someone wants back.
            const bool apartado = RutaSegura::apartar(fichero, QStringLiteral(".roto")).has_value();
            // Not set aside: better to keep this save in memory only than to
            // write over a history that might still be recovered.
            if (!apartado)
                return;
        }
        apartarAntesDeGuardar = false;
    }

    QSaveFile f(fichero);
    if (!f.open(QIODevice::WriteOnly))
        return;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return;
    }
    f.commit();
}

QUuid Diario::empezar(const QString &titulo)
{
    // The oldest entry is spared: a run that is still the oldest of the log
    // keeps its running state when another one starts.
    const std::optional<QUuid> masVieja = entradas.isEmpty() ? std::nullopt : std::optional(entradas.last().id);
    for (Actividad &a : entradas) {
        if (a.estado == Actividad::Estado::enMarcha && a.id != masVieja)
            a.estado = Actividad::Estado::cancelada;
    }

    Actividad nueva;
    nueva.id = QUuid::createUuid();
    nueva.titulo = titulo;
    nueva.detalle = QStringLiteral("Empezando…");
    nueva.estado = Actividad::Estado::enMarcha;
    nueva.empezo = Entorno::ahora();
    entradas.prepend(nueva);
    while (entradas.size() > kMaximo)
        entradas.removeLast();

    guardar();
    Q_EMIT cambiado();
    return nueva.id;
}

void Diario::actualizar(const QUuid &id, const QString &detalle)
{
    for (Actividad &a : entradas) {
        if (a.id == id) {
            a.detalle = detalle;
            Q_EMIT cambiado();
            return;
        }
    }
}

void Diario::terminar(const QUuid &id, bool bien, const QString &detalle, const std::optional<QString> &carpeta)
{
    for (Actividad &a : entradas) {
        if (a.id != id)
            continue;
        a.estado = bien ? Actividad::Estado::bien : Actividad::Estado::mal;
        a.detalle = detalle;
        a.termino = Entorno::ahora();
        a.carpeta = carpeta;
        guardar();
        Q_EMIT cambiado();
        return;
    }
}

void Diario::darPorVisto()
{
    for (const Actividad &a : std::as_const(entradas)) {
        if (a.estado == Actividad::Estado::mal)
            vistas.insert(a.id);
    }
    Q_EMIT cambiado();
}

void Diario::borrarTodo()
{
    entradas.clear();
    guardar();
    Q_EMIT cambiado();
}

int Diario::enMarcha() const
{
    return int(std::count_if(entradas.cbegin(), entradas.cend(), [](const Actividad &a) {
        return a.estado == Actividad::Estado::enMarcha;
    }));
}

int Diario::fallidas() const
{
    return int(std::count_if(entradas.cbegin(), entradas.cend(), [this](const Actividad &a) {
        return a.estado == Actividad::Estado::mal && !vistas.contains(a.id);
    }));
}
