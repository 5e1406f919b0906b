#include "backupdata/search/BuscadorGlobal.h"

#include "backupdata/CarpetaDatos.h"
#include "core/RutaSegura.h"
#include "core/Texto.h"
#include "photoanalysis/FichaFoto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

std::optional<QString> leerUtf8(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Texto::utf8Estricto(f.readAll());
}

// The non-empty lines of a text, without copying it.
QList<QStringView> lineas(const QString &texto)
{
    QList<QStringView> r;
    for (QStringView l : QStringView(texto).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        r.append(l);
    return r;
}

// Chat files are many and are read whole: they are searched on a pool of
// their own, so that a search never waits behind other work of the process.
QThreadPool &hilos()
{
    static QThreadPool *p = [] {
        auto *h = new QThreadPool;
        h->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        return h;
    }();
    return *p;
}

void buscarChats(const QString &carpeta, const QString &tipo, const QString &icono, const Texto::Busqueda &b,
                 const std::atomic<bool> *parar, QList<ResultadoGlobal> &r)
{
    QDir dir(carpeta);
    if (!QFileInfo(carpeta).isDir())
        return;
    QStringList rutas;
    for (const QString &n : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        if (n.endsWith(QLatin1String(".txt")))
            rutas << dir.filePath(n);
    }
    std::function<std::optional<ResultadoGlobal>(const QString &)> uno =
        [&](const QString &ruta) -> std::optional<ResultadoGlobal> {
        if (parar && parar->load(std::memory_order_relaxed))
            return std::nullopt;
        const auto texto = leerUtf8(ruta);
        if (!texto || !b.esta(*texto))
            return std::nullopt;
        QString extracto;
        for (QStringView l : lineas(*texto)) {
            const QString linea = l.toString();
            if (b.esta(linea)) {
                extracto = Texto::cortar(linea, BuscadorGlobal::kLargoExtracto);
                break;
            }
        }
        ResultadoGlobal h;
        h.tipo = tipo;
        h.icono = icono;
        h.titulo = CarpetaDatos::nombreDeChat(ruta);
        h.extracto = extracto;
        h.fichero = ruta;
        return h;
    };
    const QList<std::optional<ResultadoGlobal>> hallados = QtConcurrent::blockingMapped(&hilos(), rutas, uno);
    for (const auto &h : hallados) {
        if (h)
            r.append(*h);
    }
}

void buscarNotas(const QString &datos, const Texto::Busqueda &b, QList<ResultadoGlobal> &r)
{
    const QString ruta = datos + QLatin1Char('/') + CarpetaDatos::kNotas;
    const auto texto = leerUtf8(ruta);
    if (!texto)
        return;
    int n = 0;
    for (QStringView l : lineas(*texto)) {
        const QString linea = l.toString();
        if (!b.esta(linea))
            continue;
        r.append({QUuid::createUuid(), QStringLiteral("Nota"), QStringLiteral("En tus notas"),
                  Texto::cortar(linea, BuscadorGlobal::kLargoExtracto), ruta, QStringLiteral("note.text"), false});
        if (++n >= BuscadorGlobal::kMaxNotas)
            return;
    }
}

void buscarTabla(const QString &ruta, const QString &tipo, const QString &icono, const Texto::Busqueda &b,
                 QList<ResultadoGlobal> &r)
{
    const auto texto = leerUtf8(ruta);
    if (!texto)
        return;
    const QList<QStringView> ls = lineas(*texto);
    int n = 0;
    for (qsizetype i = 1; i < ls.size(); ++i) {
        const QString linea = ls.at(i).toString();
        if (!b.esta(linea))
            continue;
        const QStringList campos = linea.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        ResultadoGlobal h;
        h.tipo = tipo;
        h.icono = icono;
        h.titulo = campos.isEmpty() ? Texto::cortar(linea, 40) : campos.first();
        h.extracto = Texto::cortar(QString(linea).replace(QLatin1Char(';'), QStringLiteral(" · ")),
                                   BuscadorGlobal::kLargoExtracto);
        h.fichero = ruta;
        r.append(h);
        if (++n >= BuscadorGlobal::kMaxPorTabla)
            return;
    }
}

void buscarFotos(const QString &indice, const Texto::Busqueda &b, QList<ResultadoGlobal> &r)
{
    QFile f(indice);
    if (indice.isEmpty() || !f.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isArray())
        return;
    // One damaged record and the index is not trusted at all.
    QList<FichaFoto> fichas;
    for (const QJsonValue &v : doc.array()) {
        const auto ficha = FichaFoto::desdeJson(v);
        if (!ficha)
            return;
        fichas.append(*ficha);
    }
    const QString carpeta = QFileInfo(indice).absolutePath();
    int n = 0;
    for (const FichaFoto &ficha : std::as_const(fichas)) {
        bool coincide = b.esta(ficha.texto);
        for (qsizetype i = 0; !coincide && i < ficha.etiquetas.size(); ++i)
            coincide = b.esta(ficha.etiquetas.at(i));
        if (!coincide)
            continue;
        const auto segura = BuscadorGlobal::fotoSegura(ficha.ruta, carpeta);
        if (!segura)
            continue;
        r.append({QUuid::createUuid(), QStringLiteral("Foto"), QFileInfo(ficha.ruta).fileName(),
                  ficha.etiquetas.mid(0, 4).join(QStringLiteral(", ")), *segura, QStringLiteral("photo"), false});
        if (++n >= BuscadorGlobal::kMaxFotos)
            return;
    }
}

}

std::optional<QString> BuscadorGlobal::prepararConsulta(const QString &escrito)
{
    qsizetype a = 0, b = escrito.size();
    auto blanco = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (a < b && blanco(escrito.at(a)))
        ++a;
    while (b > a && blanco(escrito.at(b - 1)))
        --b;
    const QString limpio = escrito.mid(a, b - a);
    if (Texto::caracteres(limpio) < 2)
        return std::nullopt;
    return limpio;
}

QList<ResultadoGlobal> BuscadorGlobal::buscarEn(const QString &consulta, const QString &datos,
                                                const QString &indiceFotos, const std::atomic<bool> *parar)
{
    QList<ResultadoGlobal> r;
    const Texto::Busqueda b(consulta);
    if (b.vacia())
        return r;
    buscarChats(CarpetaDatos::carpetaMensajes(datos), QStringLiteral("Mensaje"),
                QStringLiteral("bubble.left.and.bubble.right.fill"), b, parar, r);
    buscarChats(CarpetaDatos::carpetaChatsWhatsApp(datos), QStringLiteral("WhatsApp"), QStringLiteral("message.fill"),
                b, parar, r);
    if (parar && parar->load())
        return r;
    buscarNotas(datos, b, r);
    buscarTabla(datos + QLatin1Char('/') + CarpetaDatos::kContactos, QStringLiteral("Contacto"),
                QStringLiteral("person.crop.circle.fill"), b, r);
    buscarTabla(datos + QLatin1Char('/') + CarpetaDatos::kCalendario, QStringLiteral("Cita"),
                QStringLiteral("calendar"), b, r);
    buscarFotos(indiceFotos, b, r);
    return r;
}

bool BuscadorGlobal::esImagenOVideo(const QString &ruta)
{
    static const QMimeDatabase tipos;
    const QString nombre = tipos.mimeTypeForFile(ruta, QMimeDatabase::MatchExtension).name();
    return nombre.startsWith(QLatin1String("image/")) || nombre.startsWith(QLatin1String("video/"));
}

std::optional<QString> BuscadorGlobal::fotoSegura(const QString &ruta, const QString &carpetaFotos)
{
    if (ruta.isEmpty() || !QFileInfo(ruta).isAbsolute())
        return std::nullopt;
    const auto dentro = RutaSegura::ficheroDentroDe(ruta, carpetaFotos);
    if (!dentro || !esImagenOVideo(*dentro))
        return std::nullopt;
    return dentro;
}
