#include "contacts/Contactos.h"

#include "backupdata/Extraccion.h"
#include "backupdata/contacts/Contactos.h"
#include "core/Ejecutor.h"
#include "core/Motor.h"
#include "platform/TrabajoEnDisco.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

constexpr double kPlazoExtraer = 900;

// A photo is kept at twice the largest disc it is drawn in, enough for a
// screen of double density; a person's full-size photos would otherwise
// hold megabytes each for as long as the page lives.
constexpr int kLadoGuardado = 2 * Contactos::ladoMayor;

QImage reducida(const QByteArray &bytes)
{
    QBuffer fuente;
    fuente.setData(bytes);
    fuente.open(QIODevice::ReadOnly);
    QImageReader lector(&fuente);
    const QSize tam = lector.size();
    // Decoded straight at the size kept, where the format allows it.
    if (tam.isValid() && std::min(tam.width(), tam.height()) > kLadoGuardado)
        lector.setScaledSize(tam.scaled(kLadoGuardado, kLadoGuardado, Qt::KeepAspectRatioByExpanding));
    QImage imagen = lector.read();
    if (!imagen.isNull() && std::min(imagen.width(), imagen.height()) > kLadoGuardado)
        imagen = imagen.scaled(kLadoGuardado, kLadoGuardado, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return imagen;
}

QMap<qint64, QImage> decodificar(const QMap<qint64, QByteArray> &bytes)
{
    QMap<qint64, QImage> r;
    for (auto it = bytes.cbegin(); it != bytes.cend(); ++it) {
        QImage imagen = reducida(it.value());
        if (!imagen.isNull())
            r.insert(it.key(), std::move(imagen));
    }
    return r;
}

// What the engine's unpacking gave for a backup, while the application runs:
// unpacking a whole backup takes minutes and the room of the backup itself,
// and reading the same backup again gives the same contacts.
struct Recuerdo
{
    QString huella;
    Contactos::Lectura lectura;
};

QMutex cerrojoRecuerdos;
QHash<QString, Recuerdo> recuerdos;

// Every new backup rewrites its manifest and its status: their sizes and
// times tell a backup that has not changed. Empty when there is no backup.
QString huellaDe(const QString &copia)
{
    QString r;
    for (const QString &nombre : {QStringLiteral("Manifest.db"), QStringLiteral("Status.plist")}) {
        const QFileInfo f(copia + QLatin1Char('/') + nombre);
        if (f.exists())
            r += nombre + QLatin1Char(':') + QString::number(f.size()) + QLatin1Char(':')
                 + QString::number(f.lastModified().toMSecsSinceEpoch()) + QLatin1Char(';');
    }
    return r;
}

bool contiene(const QString &donde, const QString &que)
{
    return donde.contains(que, Qt::CaseInsensitive);
}

bool algunoContiene(const QStringList &lista, const QString &que, Qt::CaseSensitivity caso)
{
    return std::any_of(lista.cbegin(), lista.cend(), [&](const QString &t) { return t.contains(que, caso); });
}

// The first user-perceived character, combining marks included.
QString primerGrafema(const QString &t)
{
    if (t.isEmpty())
        return {};
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, t);
    const qsizetype fin = f.toNextBoundary();
    return t.left(fin > 0 ? fin : 1);
}

} // namespace

Contactos::Contactos(QObject *padre) : QObject(padre) {}

void Contactos::ponerLista(QList<Contacto> lista)
{
    contactos = std::move(lista);
    Q_EMIT cambiado();
}

void Contactos::ponerFotos(QMap<qint64, QImage> fotos)
{
    imagenes = std::move(fotos);
    Q_EMIT cambiado();
}

void Contactos::ponerCargando(bool cargando)
{
    if (leyendo == cargando)
        return;
    leyendo = cargando;
    Q_EMIT cambiado();
}

void Contactos::ponerMotivo(const QString &motivo)
{
    porQue = motivo;
    Q_EMIT cambiado();
}

Contactos::Lectura Contactos::leer(const QString &datos, const QString &udid, const QString &copia)
{
    Lectura r;
    QString porQueNo;
    r.lista = Extraccion::leerContactos(datos, &porQueNo);
    if (!porQueNo.isEmpty())
        r.motivo = agendaIlegible(porQueNo);
    if (!r.lista.isEmpty()) {
        r.fotos = decodificar(Extraccion::fotosDeContactos(datos));
        return r;
    }
    const QString huella = huellaDe(copia);
    if (!huella.isEmpty()) {
        QMutexLocker l(&cerrojoRecuerdos);
        const auto it = recuerdos.constFind(copia);
        if (it != recuerdos.cend() && it->huella == huella)
            return it->lectura;
    }
    const auto python = Motor::python();
    const auto guion = Motor::guion();
    if (!python || !guion)
        return r;
    // The engine unpacks the whole backup (it has no way to unpack two files
    // of it), so it goes on disk, not in the small runtime folder. It is
    // decrypted data: it lives in a folder only this user can open, and only
    // while the two databases are read.
    // Held while it is read, so that no cleaning of leftovers takes it.
    CarpetaDeTrabajo carpeta(QStringLiteral("contactos"));
    if (carpeta.temporal().isEmpty()) {
        r.motivo = QStringLiteral("No puedo preparar la carpeta temporal para abrir la copia.");
        return r;
    }
    // Measured before the engine starts: one that fills the disk fails
    // halfway, and in its own words.
    if (auto falta = Extraccion::faltaSitioParaAbrir(copia)) {
        r.motivo = std::move(falta);
        return r;
    }
    const QString destino = carpeta.ruta() + QStringLiteral("/zurano-extraccion");
    {
        // The engine holds the folder while it lives, and ends with us.
        const CarpetaDeTrabajo::ParaSusHijos paraElMotor(carpeta);
        Ejecutor::rapido(*python, {*guion, QStringLiteral("extraer"), udid, copia, destino}, kPlazoExtraer);
    }
    // An engine that unpacked nothing says nothing of the backup's contacts.
    if (!QFileInfo(destino).isDir()) {
        r.motivo = kSinRespuesta;
        return r;
    }
    porQueNo.clear();
    r.lista = Extraccion::leerContactos(destino, &porQueNo);
    r.motivo = porQueNo.isEmpty() ? std::nullopt : std::optional(agendaIlegible(porQueNo));
    r.fotos = decodificar(Extraccion::fotosDeContactos(destino));
    // An empty result is not kept: the person may try again after mending
    // what stood in the way (a locked backup, a missing engine).
    if (!huella.isEmpty() && !r.lista.isEmpty()) {
        QMutexLocker l(&cerrojoRecuerdos);
        recuerdos.insert(copia, {huella, r});
    }
    return r;
}

QList<Contacto> Contactos::filtrados(const QString &busqueda) const
{
    if (busqueda.isEmpty())
        return contactos;
    QList<Contacto> r;
    for (const Contacto &c : contactos) {
        if (contiene(c.comoSeLlama(), busqueda) || algunoContiene(c.telefonos, busqueda, Qt::CaseSensitive)
            || algunoContiene(c.correos, busqueda, Qt::CaseInsensitive) || contiene(c.empresa, busqueda))
            r << c;
    }
    return r;
}

QString Contactos::iniciales(const Contacto &c)
{
    const QString letras = primerGrafema(c.nombre) + primerGrafema(c.apellidos);
    if (!letras.isEmpty())
        return letras.toUpper();
    const QString primera = primerGrafema(c.comoSeLlama());
    return primera.isEmpty() ? QStringLiteral("?") : primera.toUpper();
}
