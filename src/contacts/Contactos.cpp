#include "contacts/Contactos.h"

#include "backupdata/contacts/Contactos.h"
#include "core/Ejecutor.h"
#include "core/Motor.h"
#include "platform/Entorno.h"

#include <QDir>
#include <QTextBoundaryFinder>
#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr double kPlazoExtraer = 900;

QMap<qint64, QImage> decodificar(const QMap<qint64, QByteArray> &bytes)
{
    QMap<qint64, QImage> r;
    for (auto it = bytes.cbegin(); it != bytes.cend(); ++it) {
        QImage imagen = QImage::fromData(it.value());
        if (!imagen.isNull())
            r.insert(it.key(), std::move(imagen));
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
    r.lista = Extraccion::leerContactos(datos);
    if (!r.lista.isEmpty()) {
        r.fotos = decodificar(Extraccion::fotosDeContactos(datos));
        return r;
    }
    const auto python = Motor::python();
    const auto guion = Motor::guion();
    if (!python || !guion)
        return r;
    // The unpacked backup is decrypted data: it lives in a folder only this
    // user can open, and only while the two databases are read.
    QTemporaryDir carpeta(Entorno::temporalPrivado() + QStringLiteral("/contactos-XXXXXX"));
    if (!carpeta.isValid())
        return r;
    const QString destino = carpeta.path() + QStringLiteral("/zurano-extraccion");
    Ejecutor::rapido(*python, {*guion, QStringLiteral("extraer"), udid, copia, destino}, kPlazoExtraer);
    r.lista = Extraccion::leerContactos(destino);
    r.fotos = decodificar(Extraccion::fotosDeContactos(destino));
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
