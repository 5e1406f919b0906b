#include "photoanalysis/IndiceFotos.h"

#include "core/RutaSegura.h"
#include "photoanalysis/AnalisisFotos.h"
#include "platform/Vision.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>

namespace {

std::atomic<int> anchoFijado{0};

// Writes of every index go one after the other, in the order they were asked.
QThreadPool &escritor()
{
    static QThreadPool *p = [] {
        auto *pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        return pool;
    }();
    return *p;
}

QThreadPool &analistas()
{
    static QThreadPool *p = new QThreadPool;
    return *p;
}

bool escribir(const QString &carpeta, const QList<FichaFoto> &fichas, bool apartarDanado)
{
    const QString ruta = carpeta + QLatin1Char('/') + IndiceFotos::nombreArchivo;
    // A file that could not be read at all is kept aside, never overwritten.
    if (apartarDanado) {
        const QString aparte = ruta + QStringLiteral(".dañado");
        if (!QFile::exists(aparte))
            QFile::copy(ruta, aparte);
    }
    QJsonArray a;
    for (const FichaFoto &f : fichas)
        a.append(f.json());
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(a).toJson(QJsonDocument::Compact));
    return f.commit();
}

bool oculta(const QString &relativa)
{
    const auto partes = relativa.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(partes.cbegin(), partes.cend(), [](const QString &p) { return p.startsWith(QLatin1Char('.')); });
}

}

struct IndiceFotos::Corrida
{
    QStringList rutas;
    bool rehacer = false;
    int siguiente = 0;
    int terminadas = 0;
    QList<FichaFoto> sinPublicar;
    int ancho = 2;
    std::shared_ptr<Vision> vision;
};

QSharedPointer<IndiceFotos> IndiceFotos::crear(const QString &carpeta)
{
    // Deleted through the event loop: the last reference may drop inside one
    // of its own slots.
    QSharedPointer<IndiceFotos> i(new IndiceFotos(carpeta), &QObject::deleteLater);
    QPointer<IndiceFotos> vivo(i.get());
    auto *vigia = new QFutureWatcher<Lectura>(i.get());
    connect(vigia, &QFutureWatcherBase::finished, i.get(), [vivo, vigia] {
        vigia->deleteLater();
        if (!vivo)
            return;
        const Lectura l = vigia->result();
        vivo->lista = l.fichas;
        vivo->archivoDanado = l.danado;
        vivo->yaCargado = true;
        Q_EMIT vivo->cambiado();
        if (vivo->pendiente) {
            const bool rehacer = vivo->pendiente == 2;
            vivo->pendiente = 0;
            vivo->arrancar(rehacer);
        }
    });
    const QString c = i->carpetaIndice;
    vigia->setFuture(QtConcurrent::run([c] { return leerArchivo(c); }));
    return i;
}

IndiceFotos::IndiceFotos(const QString &carpeta) : carpetaIndice(QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath()))
{
}

IndiceFotos::~IndiceFotos()
{
    delete corrida;
}

int IndiceFotos::anchoPara(int procesadores)
{
    return qMax(2, procesadores - 1);
}

void IndiceFotos::ponerAncho(int n)
{
    anchoFijado = n;
}

bool IndiceFotos::esFoto(const QString &ruta)
{
    static const QStringList ext{QStringLiteral("heic"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                 QStringLiteral("png")};
    const QFileInfo i(ruta);
    return !i.fileName().startsWith(QLatin1Char('.')) && ext.contains(i.suffix().toLower());
}

QStringList IndiceFotos::listarFotos(const QString &carpeta, const QSet<QString> &excluir)
{
    QStringList r;
    const QString raiz = QFileInfo(carpeta).canonicalFilePath();
    if (raiz.isEmpty() || !QFileInfo(raiz).isDir())
        return r;
    // Hidden entries are not listed and hidden folders not entered; links to
    // folders are not followed, so a loop of links cannot trap the walk.
    QDirIterator it(raiz, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir base(raiz);
    while (it.hasNext()) {
        const QString ruta = it.next();
        if (!esFoto(ruta) || excluir.contains(ruta) || oculta(base.relativeFilePath(ruta)))
            continue;
        if (it.fileInfo().isSymLink() && !RutaSegura::ficheroDentroDe(ruta, raiz))
            continue;
        r << ruta;
    }
    return r;
}

IndiceFotos::Lectura IndiceFotos::leerArchivo(const QString &carpeta)
{
    Lectura l;
    QFile f(carpeta + QLatin1Char('/') + nombreArchivo);
    if (!f.open(QIODevice::ReadOnly))
        return l;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isArray()) {
        l.danado = true;
        return l;
    }
    const QString raiz = QFileInfo(carpeta).canonicalFilePath();
    QSet<QString> vistas;
    const QJsonArray a = doc.array();
    for (const QJsonValue &v : a) {
        const auto ficha = FichaFoto::desdeJson(v);
        if (!ficha || vistas.contains(ficha->ruta) || !esFoto(ficha->ruta))
            continue;
        // A record names a photo of this folder only: a path that leads out,
        // by "..", a link or an absolute path elsewhere, is no record of it.
        if (raiz.isEmpty() || !QDir::isAbsolutePath(ficha->ruta) || !RutaSegura::ficheroDentroDe(ficha->ruta, raiz)
            || oculta(QDir(raiz).relativeFilePath(ficha->ruta)))
            continue;
        vistas.insert(ficha->ruta);
        l.fichas << *ficha;
    }
    return l;
}

void IndiceFotos::indexar()
{
    empezar(false);
}

void IndiceFotos::reanalizarSinHuella()
{
    empezar(true);
}

void IndiceFotos::empezar(bool rehacer)
{
    if (corriendo)
        return;
    corriendo = true;
    mantener = sharedFromThis();
    Q_EMIT cambiado();
    if (!yaCargado) {
        pendiente = rehacer ? 2 : 1;
        return;
    }
    arrancar(rehacer);
}

void IndiceFotos::arrancar(bool rehacer)
{
    if (rehacer) {
        QStringList rutas;
        for (const FichaFoto &f : std::as_const(lista))
            if (f.caras > 0 && !f.caraHuella)
                rutas << f.ruta;
        analizarTodas(rutas, true);
        return;
    }
    QSet<QString> excluir;
    for (const FichaFoto &f : std::as_const(lista))
        excluir.insert(f.ruta);
    auto *vigia = new QFutureWatcher<QStringList>(this);
    connect(vigia, &QFutureWatcherBase::finished, this, [this, vigia] {
        vigia->deleteLater();
        analizarTodas(vigia->result(), false);
    });
    const QString c = carpetaIndice;
    vigia->setFuture(QtConcurrent::run([c, excluir] { return listarFotos(c, excluir); }));
}

void IndiceFotos::analizarTodas(const QStringList &rutas, bool rehacer)
{
    totalCorrida = int(rutas.size());
    hechasPublicadas = 0;
    Q_EMIT cambiado();
    if (rutas.isEmpty()) {
        terminar();
        return;
    }
    delete corrida;
    corrida = new Corrida;
    corrida->rutas = rutas;
    corrida->rehacer = rehacer;
    corrida->ancho = anchoFijado > 0 ? anchoFijado.load() : anchoPara(QThread::idealThreadCount());
    corrida->vision = Vision::actual();
    analistas().setMaxThreadCount(qMax(analistas().maxThreadCount(), corrida->ancho));
    for (int i = 0; i < corrida->ancho; ++i)
        lanzarUna();
}

void IndiceFotos::lanzarUna()
{
    if (corrida->siguiente >= corrida->rutas.size())
        return;
    const QString ruta = corrida->rutas.at(corrida->siguiente++);
    auto *vigia = new QFutureWatcher<std::optional<FichaFoto>>(this);
    connect(vigia, &QFutureWatcherBase::finished, this, [this, vigia] {
        vigia->deleteLater();
        alTerminarUna(vigia->result());
    });
    std::shared_ptr<Vision> vision = corrida->vision;
    vigia->setFuture(QtConcurrent::run(&analistas(), [ruta, vision] { return AnalisisFotos::analizar(ruta, *vision); }));
}

void IndiceFotos::alTerminarUna(const std::optional<FichaFoto> &ficha)
{
    ++corrida->terminadas;
    if (ficha)
        corrida->sinPublicar << *ficha;
    const bool ultima = corrida->terminadas == corrida->rutas.size();
    if (corrida->terminadas % lote == 0 || ultima)
        publicar();
    if (ultima) {
        terminar();
        return;
    }
    lanzarUna();
}

void IndiceFotos::publicar()
{
    const QList<FichaFoto> nuevas = std::exchange(corrida->sinPublicar, {});
    if (corrida->rehacer) {
        QHash<QString, qsizetype> donde;
        for (qsizetype i = 0; i < lista.size(); ++i)
            donde.insert(lista[i].ruta, i);
        for (const FichaFoto &f : nuevas) {
            if (auto it = donde.constFind(f.ruta); it != donde.cend())
                lista[*it] = f;
        }
    } else {
        lista << nuevas;
    }
    hechasPublicadas = corrida->terminadas;
    Q_EMIT cambiado();
    guardar();
}

void IndiceFotos::terminar()
{
    corriendo = false;
    delete corrida;
    corrida = nullptr;
    Q_EMIT cambiado();
    mantener.clear();
}

void IndiceFotos::guardar()
{
    const QString c = carpetaIndice;
    const QList<FichaFoto> copia = lista;
    const bool apartar = std::exchange(archivoDanado, false);
    auto *vigia = new QFutureWatcher<bool>(this);
    connect(vigia, &QFutureWatcherBase::finished, this, [this, vigia] {
        vigia->deleteLater();
        Q_EMIT guardado(vigia->result());
    });
    vigia->setFuture(QtConcurrent::run(&escritor(), [c, copia, apartar] { return escribir(c, copia, apartar); }));
}

QList<FichaFoto> IndiceFotos::buscar(const QString &consulta) const
{
    QString q = consulta.toLower();
    auto blanco = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype a = 0, b = q.size();
    while (a < b && blanco(q[a]))
        ++a;
    while (b > a && blanco(q[b - 1]))
        --b;
    q = q.mid(a, b - a);
    if (q.isEmpty())
        return lista;
    QList<FichaFoto> r;
    for (const FichaFoto &f : lista) {
        const bool porEtiqueta =
            std::any_of(f.etiquetas.cbegin(), f.etiquetas.cend(), [&](const QString &e) { return e.toLower().contains(q); });
        if (porEtiqueta || f.texto.toLower().contains(q) || (q == QLatin1String("documento") && f.esDocumento)
            || (q == QLatin1String("caras") && f.caras > 0))
            r << f;
    }
    return r;
}

QList<FichaFoto> IndiceFotos::documentos() const
{
    QList<FichaFoto> r;
    std::copy_if(lista.cbegin(), lista.cend(), std::back_inserter(r), [](const FichaFoto &f) { return f.esDocumento; });
    return r;
}

QList<FichaFoto> IndiceFotos::conCaras() const
{
    QList<FichaFoto> r;
    std::copy_if(lista.cbegin(), lista.cend(), std::back_inserter(r), [](const FichaFoto &f) { return f.caras > 0; });
    return r;
}
