#include "photoanalysis/IndiceFotos.h"

#include "core/JsonPorPartes.h"
#include "core/RutaSegura.h"
#include "core/SegundoPlano.h"
#include "photoanalysis/AnalisisFotos.h"
#include "platform/Memoria.h"
#include "platform/Modulos.h"
#include "platform/Vision.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

std::atomic<int> anchoFijado{0};
// The part of the processor the workers are taken to get, fixed by a test;
// negative: measured.
std::atomic<double> parteFijada{-1};
std::atomic<quint64> vecesEstrecho{0};

// Writes of every index go one after the other, in the order they were asked,
// at background priority: each writes the whole file, which grows with the
// folder.
QThreadPool &escritor()
{
    static QThreadPool &p = SegundoPlano::grupoPropio(1);
    return p;
}

QThreadPool &analistas()
{
    static QThreadPool &p = SegundoPlano::grupoPropio(0);
    return p;
}

bool escribir(const QString &carpeta, const QList<FichaFoto> &fichas, bool apartarDanado)
{
    const QString ruta = carpeta + QLatin1Char('/') + IndiceFotos::nombreArchivo;
    // A file that could not be read at all is kept aside, never overwritten;
    // so is a link or a pipe at the index's name, which is moved itself and
    // never followed (the save would write where the link leads).
    const QFileInfo hay(ruta);
    const bool ajeno = hay.isSymLink() || (hay.exists() && !hay.isFile());
    if ((apartarDanado && hay.exists()) || ajeno) {
        if (!RutaSegura::apartar(ruta, QStringLiteral(".dañado")))
            return false;
    }
    QJsonArray a;
    for (const FichaFoto &f : fichas)
        a.append(f.json());
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Recognised text and face prints are the person's alone. Set on the
    // file being written, before any byte is in it.
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        f.cancelWriting();
        return false;
    }
    f.write(QJsonDocument(a).toJson(QJsonDocument::Compact));
    return f.commit();
}

bool oculta(const QString &relativa)
{
    const auto partes = relativa.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(partes.cbegin(), partes.cend(), [](const QString &p) { return p.startsWith(QLatin1Char('.')); });
}

std::function<double()> &cargaFijada()
{
    static std::function<double()> f;
    return f;
}
QMutex cerrojoCarga;

// How long a worker that a busy machine has set aside waits before it
// looks again.
constexpr int kPausaMs = 250;

// What the workers of one run share: the photos, which they never change,
// the next one to take, and how busy the machine has been of late.
struct Reparto
{
    QStringList rutas;
    std::atomic<int> siguiente{0};
    // Loaded by the first worker when the window had none yet.
    std::shared_ptr<Vision> vision;
    std::once_flag visionCargada;
    int ancho = 2;
    int procesadores = 1;
    // Workers in the middle of a photo.
    std::atomic<int> activos{0};
    // The backend's count of models and engines made, as last seen.
    std::atomic<int> cargasVistas{0};
    QMutex cerrojo;
    double otros = 0;
    bool leido = false;
    // Of the processor the workers wanted during their last photos, the part
    // they got; negative until a photo tells.
    double parte = -1;
    bool estrecho = false;

    // How many workers may take a photo now. The count of runnable threads
    // jumps from one instant to the next: each reading is averaged with
    // those before it.
    int permitidos()
    {
        const double ahora = IndiceFotos::otrosEnMarcha(activos.load());
        QMutexLocker l(&cerrojo);
        otros = leido ? (otros + ahora) / 2 : ahora;
        leido = true;
        const bool antes = estrecho;
        const int n = IndiceFotos::anchoSegunParte(IndiceFotos::anchoOcupado(ancho, procesadores, otros), parte, estrecho);
        if (estrecho && !antes)
            ++vecesEstrecho;
        return n;
    }

    // What one photo's analysis got of the processor it wanted, between two
    // readings of its worker's clocks.
    void anotar(const SegundoPlano::TiempoDeHilo &antes, const SegundoPlano::TiempoDeHilo &despues)
    {
        const double enCpu = double(despues.enCpu - antes.enCpu);
        const double enCola = double(despues.enCola - antes.enCola);
        double esta = parteFijada.load();
        // A photo read from a damaged file, over in a moment, tells nothing.
        if (esta < 0) {
            if (enCpu < 0 || enCola < 0 || enCpu + enCola < 10e6)
                return;
            esta = enCpu / (enCpu + enCola);
        }
        QMutexLocker l(&cerrojo);
        parte = parte < 0 ? esta : 0.75 * parte + 0.25 * esta;
    }
};

}

struct IndiceFotos::Corrida
{
    QStringList rutas;
    int terminadas = 0;
    QList<FichaFoto> sinPublicar;
    int sinGuardar = 0; // records published since the last write
    int ancho = 2;
    std::shared_ptr<Vision> vision;
};

QSharedPointer<IndiceFotos> IndiceFotos::crear(const QString &carpeta)
{
    // Deleted through the event loop: the last reference may drop inside one
    // of its own slots.
    QSharedPointer<IndiceFotos> i(new IndiceFotos(carpeta), &QObject::deleteLater);
    const QString c = i->carpetaIndice;
    IndiceFotos *yo = i.get();
    SegundoPlano::correr(
        yo, [c] { return leerArchivo(c); },
        [yo](const Lectura &l) {
            yo->lista = l.fichas;
            ++yo->versionLista;
            yo->archivoDanado = yo->ilegible = l.danado;
            yo->yaCargado = true;
            Q_EMIT yo->cambiado();
            if (const auto modo = std::exchange(yo->pendiente, std::nullopt))
                yo->arrancar(*modo);
        });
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

int IndiceFotos::anchoSegunParte(int permitidos, double parte, bool &estrecho)
{
    if (parte >= 0) {
        if (parte < kParteEscasa)
            estrecho = true;
        else if (parte >= kParteHolgada)
            estrecho = false;
    }
    return estrecho ? qMin(permitidos, 2) : permitidos;
}

int IndiceFotos::anchoOcupado(int ancho, int procesadores, double otros)
{
    // The processors a whole run leaves to the rest (one, beside seven
    // workers on eight) take the first of the others; each one more takes
    // a worker.
    const int libres = qMax(0, procesadores - ancho);
    const int quitar = qMax(0, int(std::lround(otros)) - libres);
    return qBound(ancho - ancho / 3, ancho - quitar, ancho);
}

quint64 IndiceFotos::estrechadas()
{
    return vecesEstrecho.load();
}

void IndiceFotos::ponerAncho(int n)
{
    anchoFijado = n;
}

double IndiceFotos::otrosEnMarcha(int propios)
{
    {
        QMutexLocker l(&cerrojoCarga);
        if (const auto &f = cargaFijada())
            return f();
    }
    // This thread and the workers at a photo are among the runnable ones.
    const std::optional<int> enMarcha = SegundoPlano::enMarcha();
    if (!enMarcha)
        return 0;
    return double(qMax(0, *enMarcha - 1 - propios));
}

void IndiceFotos::ponerParte(double parte)
{
    parteFijada = parte;
}

void IndiceFotos::ponerCarga(std::function<double()> lectura)
{
    QMutexLocker l(&cerrojoCarga);
    cargaFijada() = std::move(lectura);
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
    const QString ruta = carpeta + QLatin1Char('/') + nombreArchivo;
    // A link, a pipe or a device at the index's name is not followed (a pipe
    // would block the read for ever), and a file larger than any index is
    // not read into memory: it is no index, and the next save sets it aside.
    // So is one the system would not let us read: its records are not
    // known, which is not none, and it is never written over as if empty.
    RutaSegura::Fallo fallo{};
    const auto bytes = RutaSegura::leerRegular(ruta, FichaFoto::kTopeIndice, &fallo);
    if (!bytes) {
        l.danado = fallo != RutaSegura::Fallo::noEsta;
        return l;
    }
    const QString raiz = QFileInfo(carpeta).canonicalFilePath();
    QSet<QString> vistas;
    // Record by record: the whole array made into objects at once would
    // hold the index several times over.
    const bool lista = JsonPorPartes::elementos(*bytes, [&](const QJsonValue &v) {
        auto ficha = FichaFoto::desdeJson(v);
        if (!ficha)
            return;
        // "sub/../mar.jpg" is "mar.jpg": one photo, one record.
        ficha->ruta = QDir::cleanPath(ficha->ruta);
        if (vistas.contains(ficha->ruta) || !esFoto(ficha->ruta))
            return;
        // A record names a photo of this folder only: a path that leads out,
        // by a link or an absolute path elsewhere, is no record of it.
        if (raiz.isEmpty() || !QDir::isAbsolutePath(ficha->ruta) || !RutaSegura::ficheroDentroDe(ficha->ruta, raiz)
            || oculta(QDir(raiz).relativeFilePath(ficha->ruta)))
            return;
        vistas.insert(ficha->ruta);
        l.fichas << *ficha;
    });
    if (!lista) {
        l.fichas.clear();
        l.danado = true;
    }
    return l;
}

void IndiceFotos::indexar()
{
    empezar(Corre::nuevas);
}

void IndiceFotos::reanalizarSinHuella()
{
    empezar(Corre::sinHuella);
}

void IndiceFotos::analizarCaras()
{
    empezar(Corre::ambas);
}

void IndiceFotos::empezar(Corre modo)
{
    if (corriendo)
        return;
    corriendo = true;
    mantener = sharedFromThis();
    Q_EMIT cambiado();
    if (!yaCargado) {
        pendiente = modo;
        return;
    }
    arrancar(modo);
}

void IndiceFotos::arrancar(Corre modo)
{
    // Records with faces and no print were analysed while the face models
    // were missing: analysed again, they take their place where they stand.
    QStringList rehacer;
    if (modo != Corre::nuevas) {
        for (const FichaFoto &f : std::as_const(lista))
            if (f.caras > 0 && !f.caraHuella)
                rehacer << f.ruta;
    }
    if (modo == Corre::sinHuella) {
        analizarTodas(rehacer);
        return;
    }
    QSet<QString> excluir;
    for (const FichaFoto &f : std::as_const(lista))
        excluir.insert(f.ruta);
    const QString c = carpetaIndice;
    // The walk is part of the run: a folder of tens of thousands of photos
    // takes the same processor as any of the analyses.
    SegundoPlano::correr(
        &analistas(), this,
        [c, excluir] {
            const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio, SegundoPlano::DeFondo::kNiceEsperado);
            return listarFotos(c, excluir);
        },
        [this, rehacer](const QStringList &nuevas) { analizarTodas(rehacer + nuevas); });
}

void IndiceFotos::analizarTodas(const QStringList &rutas)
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
    corrida->ancho = anchoFijado > 0 ? anchoFijado.load() : anchoPara(QThread::idealThreadCount());
    // Loading the recognition module is a tenth of a second and more: the
    // first worker does it when nobody has yet.
    corrida->vision = Vision::siYaEsta();
    analistas().setMaxThreadCount(qMax(analistas().maxThreadCount(), corrida->ancho));
    // Each worker takes the next photo itself and hands each record back by
    // a queued call. The window's thread starts them once: were it to start
    // one analysis per photo, it would wait on the pool's lock whenever a
    // worker, lowered and then put aside by a busy machine, held it.
    auto reparto = std::make_shared<Reparto>();
    reparto->rutas = rutas;
    reparto->vision = corrida->vision;
    reparto->ancho = corrida->ancho;
    reparto->procesadores = QThread::idealThreadCount();
    if (reparto->vision)
        reparto->cargasVistas = reparto->vision->cargas();
    const int trabajadores = int(qMin<qsizetype>(corrida->ancho, rutas.size()));
    // Loading the recognition module touched pages of some ninety libraries
    // that the run never reads again (their symbol tables, what their
    // loading ran, and all of the network and archive libraries the text
    // engine is linked with): let go now rather than at the run's end, they
    // come back from the file cache where a worker needs them.
    auto soltarPaginas = [] { SegundoPlano::liberador().start([] { Modulos::soltarPaginas(QStringLiteral("vision")); }); };
    if (corrida->vision)
        soltarPaginas();
    for (int i = 0; i < trabajadores; ++i) {
        analistas().start([this, reparto, i, soltarPaginas] {
            // The person waits for this run: below the window, not below
            // everything else.
            const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio, SegundoPlano::DeFondo::kNiceEsperado);
            std::call_once(reparto->visionCargada, [&] {
                if (!reparto->vision) {
                    reparto->vision = Vision::actual();
                    reparto->cargasVistas = reparto->vision->cargas();
                    soltarPaginas();
                }
            });
            // The run keeps this index alive until every record is back.
            // On a busy machine the workers past those it leaves room for
            // take no photo until it has room again: each would hold a
            // picture and wait its turn at the shared engines, and every
            // one more takes a share of the processors from the window and
            // the programs the person is using. The first always goes on.
            while (reparto->siguiente.load() < reparto->rutas.size()) {
                if (i > 0 && i >= reparto->permitidos()) {
                    QThread::msleep(kPausaMs);
                    continue;
                }
                const int k = reparto->siguiente++;
                if (k >= reparto->rutas.size())
                    break;
                ++reparto->activos;
                const SegundoPlano::TiempoDeHilo antes = SegundoPlano::tiempoDeHilo();
                const std::optional<FichaFoto> ficha = AnalisisFotos::analizar(reparto->rutas.at(k), *reparto->vision);
                reparto->anotar(antes, SegundoPlano::tiempoDeHilo());
                --reparto->activos;
                // A model or engine made for this photo read pages (its file
                // reader, its set-up) that no later photo reads: they go too,
                // or they stay for the rest of the run beside the models.
                const int hechas = reparto->vision->cargas();
                int vistas = reparto->cargasVistas.load();
                while (vistas < hechas && !reparto->cargasVistas.compare_exchange_weak(vistas, hechas)) {
                }
                if (vistas < hechas)
                    soltarPaginas();
                QMetaObject::invokeMethod(this, [this, ficha] { alTerminarUna(ficha); }, Qt::QueuedConnection);
            }
        });
    }
}

void IndiceFotos::alTerminarUna(const std::optional<FichaFoto> &ficha)
{
    ++corrida->terminadas;
    if (ficha)
        corrida->sinPublicar << *ficha;
    const bool ultima = corrida->terminadas == corrida->rutas.size();
    if (corrida->terminadas % lote == 0 || ultima)
        publicar(ultima);
    if (ultima)
        terminar();
}

void IndiceFotos::publicar(bool ultima)
{
    const QList<FichaFoto> nuevas = std::exchange(corrida->sinPublicar, {});
    QHash<QString, qsizetype> donde;
    for (qsizetype i = 0; i < lista.size(); ++i)
        donde.insert(lista[i].ruta, i);
    for (const FichaFoto &f : nuevas) {
        if (auto it = donde.constFind(f.ruta); it != donde.cend())
            lista[*it] = f;
        else
            lista << f;
    }
    ++versionLista;
    hechasPublicadas = corrida->terminadas;
    corrida->sinGuardar += int(nuevas.size());
    Q_EMIT cambiado();
    if (ultima || debeGuardar(corrida->sinGuardar, int(lista.size()))) {
        corrida->sinGuardar = 0;
        guardar();
    }
}

bool IndiceFotos::debeGuardar(int sinGuardar, int registros)
{
    // The whole file is written each time: as it grows, it is written after
    // a share of what it holds rather than after each batch, so that the
    // writes of a run add up to a few times the file, not its square. A run
    // killed half-way loses at most that share.
    return sinGuardar >= qMax(lote, registros / 4);
}

bool IndiceFotos::esperarPropios(int ms)
{
    // The writer hands the release on before it is done.
    QElapsedTimer reloj;
    reloj.start();
    if (!escritor().waitForDone(ms))
        return false;
    return SegundoPlano::liberador().waitForDone(ms < 0 ? -1 : int(qMax<qint64>(0, ms - reloj.elapsed())));
}

void IndiceFotos::terminar()
{
    corriendo = false;
    // The backend the run's first worker loaded, when the window had none.
    const std::shared_ptr<Vision> vision = !corrida ? nullptr : corrida->vision ? corrida->vision : Vision::siYaEsta();
    if (vision) {
        // A set of models per worker is hundreds of megabytes in all, which
        // the pool's threads would keep while they wait for more work; made
        // again by the next run. Freed off the window's thread, with the
        // pages of the recognition libraries (some 18 MB), which come back
        // from the file cache on their next use, after the run's last write:
        // the index's own thread hands the release on when it gets there.
        // Trimming the heap takes a tenth of a second and more, which on
        // Qt's shared pool held a thread the window's painting may wait for.
        QThreadPool &suelta = SegundoPlano::liberador();
        escritor().start([vision, &suelta] {
            suelta.start([vision] {
                vision->soltar();
                Memoria::devolverLibre();
                Modulos::soltarPaginas(QStringLiteral("vision"));
            });
        });
    }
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
    SegundoPlano::correr(
        &escritor(), this,
        [c, copia, apartar] {
            const SegundoPlano::DeFondo fondo(SegundoPlano::DeFondo::propio);
            return escribir(c, copia, apartar);
        },
        [this, apartar](bool bien) {
            // Set aside and replaced, the old file is no longer what the page
            // speaks of; a save that failed sets it aside at the next one.
            if (apartar && !bien)
                archivoDanado = true;
            else if (apartar && std::exchange(ilegible, false))
                Q_EMIT cambiado();
            Q_EMIT guardado(bien);
        });
}

QList<FichaFoto> IndiceFotos::buscar(const QString &consulta) const
{
    return filtrar(lista, consulta);
}

QList<FichaFoto> IndiceFotos::filtrar(const QList<FichaFoto> &fichas, const QString &consulta)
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
        return fichas;
    const bool documento = q == QLatin1String("documento");
    const bool caras = q == QLatin1String("caras");
    // Compared without case and without a lowered copy of every text.
    auto tiene = [&q](const QString &t) { return t.contains(q, Qt::CaseInsensitive); };
    QList<FichaFoto> r;
    for (const FichaFoto &f : fichas) {
        if (std::any_of(f.etiquetas.cbegin(), f.etiquetas.cend(), tiene) || tiene(f.texto)
            || (documento && f.esDocumento) || (caras && f.caras > 0))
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
