#include "backupdata/search/BuscadorGlobal.h"

#include "backupdata/CarpetaDatos.h"
#include "core/RutaSegura.h"
#include "core/SegundoPlano.h"
#include "core/Texto.h"
#include "photoanalysis/FichaFoto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QMutex>
#include <QWaitCondition>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a small file of the folder (notes, a table): only a regular file that
// lies inside it, and without waiting on a pipe left in its place.
std::optional<QString> leerUtf8(const QString &ruta)
{
    QFile f;
    if (!RutaSegura::abrirDentroDe(f, ruta, QFileInfo(ruta).absolutePath()))
        return std::nullopt;
    return Texto::utf8Estricto(f.readAll());
}

// Chat files are many and are read whole: they are searched on a pool of
// their own, so that a search never waits behind other work of the process.
// Half the cores, four at most: reading from the page cache, more threads
// only take turns on the same memory and cost processor time to hand work
// out (a search of 5,000 chats takes some 70 ms of the clock this way).
QThreadPool &hilos()
{
    static QThreadPool &p = SegundoPlano::grupoPropio(qBound(2, QThread::idealThreadCount() / 2, 4));
    return p;
}

// For each ASCII character, the UTF-8 form of every other character that a
// search may take for it: those whose case folds to it and those that the
// composed form turns into it (the Kelvin sign is a "k"). Worked out from
// Qt's own tables, once.
const std::array<QList<QByteArray>, 128> &otrasFormas()
{
    static const std::array<QList<QByteArray>, 128> tabla = [] {
        std::array<QList<QByteArray>, 128> t;
        auto anadir = [&t](char32_t ascii, char32_t cp) {
            const QByteArray forma = QString::fromUcs4(&cp, 1).toUtf8();
            QList<QByteArray> &l = t[QChar::toCaseFolded(ascii)];
            if (!l.contains(forma))
                l.append(forma);
        };
        for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            const char32_t plegado = QChar::toCaseFolded(cp);
            if (plegado < 0x80)
                anadir(plegado, cp);
            if (QChar::decompositionTag(cp) != QChar::Canonical)
                continue;
            const QString compuesto = QString::fromUcs4(&cp, 1).normalized(QString::NormalizationForm_C);
            for (const QChar c : compuesto) {
                if (c.toCaseFolded().unicode() < 0x80)
                    anadir(c.toCaseFolded().unicode(), cp);
            }
        }
        return t;
    }();
    return tabla;
}

// A quick look at a file's bytes, before they are decoded, that tells most
// files without the query from those that may hold it. Only for a query in
// ASCII: letter case is compared byte by byte, and a file holding any other
// form of one of its characters is left to the full search.
class Criba
{
public:
    explicit Criba(const QString &consulta)
    {
        const QString c = consulta.normalized(QString::NormalizationForm_C);
        activa = !c.isEmpty();
        for (const QChar ch : c) {
            if (ch.unicode() >= 0x80) {
                activa = false;
                return;
            }
            const char bajo = char(QChar::toCaseFolded(ch.unicode()));
            minusculas += bajo;
            for (const QByteArray &f : otrasFormas()[uchar(bajo)]) {
                if (!otras.contains(f))
                    otras.append(f);
            }
        }
    }

    bool puedeEstar(QByteArrayView bytes) const
    {
        if (!activa)
            return true;
        for (const QByteArray &f : otras) {
            if (::memmem(bytes.data(), size_t(bytes.size()), f.constData(), size_t(f.size())))
                return true;
        }
        return primeraSinMayusculas(bytes) != nullptr;
    }

    // Where the query first stands in the bytes, letter case aside, when that
    // alone decides the search: the bytes hold no other form of its
    // characters, and what follows it is no accent that would join its last
    // letter (no composition ever joins an ASCII character to the one before
    // it). -1 when the full search has to tell.
    qsizetype primeraSegura(QByteArrayView bytes) const
    {
        if (!activa || minusculas.contains('\n'))
            return -1;
        for (const QByteArray &f : otras) {
            if (::memmem(bytes.data(), size_t(bytes.size()), f.constData(), size_t(f.size())))
                return -1;
        }
        const char *p = primeraSinMayusculas(bytes);
        if (!p)
            return -1;
        const char *tras = p + minusculas.size();
        if (tras < bytes.data() + bytes.size() && uchar(*tras) >= 0x80)
            return -1;
        return p - bytes.data();
    }

private:
    static char bajar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

    const char *primeraSinMayusculas(QByteArrayView bytes) const
    {
        const qsizetype n = minusculas.size();
        if (bytes.size() < n)
            return nullptr;
        const char a = minusculas.at(0);
        const char A = a >= 'a' && a <= 'z' ? char(a - 'a' + 'A') : a;
        const char *const inicio = bytes.data();
        const char *const tope = inicio + (bytes.size() - n) + 1;   // last start + 1
        auto buscar = [tope](const char *desde, char c) -> const char * {
            return desde < tope ? static_cast<const char *>(std::memchr(desde, c, size_t(tope - desde))) : nullptr;
        };
        // The next start with each case of the first letter, each looked for
        // again only once passed: one walk over the bytes.
        const char *proximaMin = buscar(inicio, a);
        const char *proximaMay = A != a ? buscar(inicio, A) : nullptr;
        while (proximaMin || proximaMay) {
            const char *p = !proximaMay || (proximaMin && proximaMin < proximaMay) ? proximaMin : proximaMay;
            qsizetype i = 1;
            while (i < n && bajar(p[i]) == minusculas.at(i))
                ++i;
            if (i == n)
                return p;
            if (p == proximaMin)
                proximaMin = buscar(p + 1, a);
            else
                proximaMay = buscar(p + 1, A);
        }
        return nullptr;
    }

    bool activa = false;
    QByteArray minusculas;
    QList<QByteArray> otras;
};

// The room each search thread reads and decodes chat files into: it grows to
// the largest file seen and is reused, so a search allocates nothing per file.
constexpr qsizetype kRetenido = 8 * 1024 * 1024;

struct Bufer
{
    QByteArray bytes;
    QString texto;
};

// The bytes of the regular file open as `fd`, of which fstat told `info`,
// in the thread's room; none when it cannot be read. Closes `fd`. With the
// open and the fstat, four calls a file: one read, and close.
std::optional<QByteArrayView> leerEnBufer(int fd, const struct stat &info, Bufer &b)
{
    const qsizetype tamano = qsizetype(info.st_size);
    // One byte more than the size says tells a file that grew since.
    qsizetype capacidad = tamano + 1;
    qsizetype leidos = 0;
    for (;;) {
        if (b.bytes.size() < capacidad)
            b.bytes.resize(capacidad);
        const ssize_t n = ::read(fd, b.bytes.data() + leidos, size_t(capacidad - leidos));
        if (n < 0 && errno == EINTR)
            continue;
        // Opened without blocking, which a regular file ignores; a file
        // system that answers EAGAIN all the same gets a blocking read.
        if (n < 0 && errno == EAGAIN) {
            const int banderas = ::fcntl(fd, F_GETFL);
            if (banderas >= 0 && ::fcntl(fd, F_SETFL, banderas & ~O_NONBLOCK) == 0)
                continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        leidos += n;
        if (leidos == capacidad)
            capacidad *= 2;
        else if (leidos == tamano)
            break;   // short of what was asked, right at the end: no call more to hear it
    }
    ::close(fd);
    return QByteArrayView(b.bytes.constData(), leidos);
}

// The bytes as text, in the thread's room; none when they are not UTF-8.
std::optional<QStringView> decodificar(QByteArrayView bytes, Bufer &b)
{
    if (b.texto.size() < bytes.size())
        b.texto.resize(bytes.size());
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar *inicio = b.texto.data();
    const QChar *fin = decodificador.appendToBuffer(inicio, bytes);
    if (decodificador.hasError())
        return std::nullopt;
    return QStringView(inicio, fin - inicio);
}

// A chat file: its name as on disk and as shown, and for a link the real
// path of the file it leads to (opened in its place), empty for the file
// itself.
struct Chat
{
    QByteArray nombre;
    QString mostrado;
    QString real;
};

// The chat files of the folder open as `dir` (hidden ones too), by name with
// letter case aside, as the hits of a folder have always come: regular
// files, and links only to a file that lies inside the folder. Pipes and
// devices are left out. The listing's own file types spare a stat per file.
QList<Chat> chatsDe(DIR *dir, const QString &carpeta, const QString &prefijo)
{
    QList<Chat> chats;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray nombre(e->d_name);
        if (!nombre.endsWith(".txt"))
            continue;
        const QString mostrado = QFile::decodeName(nombre);
        unsigned char tipo = e->d_type;
        if (tipo == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            tipo = S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        if (tipo == DT_REG) {
            chats.append({nombre, mostrado, QString()});
        } else if (tipo == DT_LNK) {
            if (const auto real = RutaSegura::ficheroDentroDe(prefijo + mostrado, carpeta))
                chats.append({nombre, mostrado, *real});
        }
    }
    std::sort(chats.begin(), chats.end(), [](const Chat &a, const Chat &b) {
        const int r = a.mostrado.compare(b.mostrado, Qt::CaseInsensitive);
        return r != 0 ? r < 0 : a.nombre < b.nombre;
    });
    return chats;
}

void buscarChats(const QString &carpeta, const QString &tipo, const QString &icono, const Texto::Busqueda &b,
                 const Criba &criba, const std::atomic<bool> *parar, QList<ResultadoGlobal> &r)
{
    const int fdCarpeta = ::open(QFile::encodeName(carpeta).constData(),
                                 O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fdCarpeta < 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(fdCarpeta), ::closedir);
    if (!dir) {
        ::close(fdCarpeta);
        return;
    }
    // A hit's path as the folder's listing has always given it.
    QString prefijo = QDir(carpeta).path();
    if (!prefijo.endsWith(QLatin1Char('/')))
        prefijo += QLatin1Char('/');
    // Each file is opened by its name in the open folder: the path is not
    // walked again for each.
    const QList<Chat> chats = chatsDe(dir.get(), carpeta, prefijo);
    auto uno = [&](const Chat &chat) -> std::optional<ResultadoGlobal> {
        if (parar && parar->load(std::memory_order_relaxed))
            return std::nullopt;
        thread_local Bufer bufer;
        // A rare chat of many megabytes does not keep its room after it.
        auto soltar = qScopeGuard([] {
            if (bufer.bytes.size() > kRetenido)
                bufer = Bufer{};
        });
        struct stat info {};
        const int fd = chat.real.isEmpty() ? RutaSegura::abrirRegularEn(fdCarpeta, chat.nombre.constData(), &info, false)
                                           : RutaSegura::abrirRegular(chat.real, &info, false);
        if (fd < 0)
            return std::nullopt;
        const auto bytes = leerEnBufer(fd, info, bufer);
        // Most files do not hold the query: those are never decoded.
        if (!bytes || !criba.puedeEstar(*bytes))
            return std::nullopt;
        QString extracto;
        const qsizetype donde = criba.primeraSegura(*bytes);
        if (donde >= 0) {
            // A hit without decoding the file: it need only be UTF-8, and the
            // line of that first match is the first line that holds the query.
            Texto::ValidadorUtf8 utf8;
            if (!utf8.anadir(bytes->data(), bytes->size()) || !utf8.valido())
                return std::nullopt;
            const qsizetype desde = bytes->first(donde).lastIndexOf('\n') + 1;
            qsizetype hasta = bytes->indexOf('\n', donde);
            if (hasta < 0)
                hasta = bytes->size();
            QByteArrayView linea = bytes->sliced(desde, hasta - desde);
            // Decoded, the file would lose a byte order mark at its start.
            if (desde == 0 && linea.startsWith("\xEF\xBB\xBF"))
                linea = linea.sliced(3);
            extracto = Texto::cortar(QString::fromUtf8(linea), BuscadorGlobal::kLargoExtracto);
        } else {
            const auto texto = decodificar(*bytes, bufer);
            if (!texto || !b.esta(*texto))
                return std::nullopt;
            for (QStringView l : texto->tokenize(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (b.esta(l)) {
                    extracto = Texto::cortar(l.toString(), BuscadorGlobal::kLargoExtracto);
                    break;
                }
            }
        }
        ResultadoGlobal h;
        h.tipo = tipo;
        h.icono = icono;
        h.titulo = CarpetaDatos::nombreDeChat(chat.mostrado);
        h.extracto = extracto;
        h.fichero = prefijo + chat.mostrado;
        return h;
    };
    // Each hit is written in its file's place and moved into the list from
    // there: no copies through a reduction.
    std::vector<std::optional<ResultadoGlobal>> hallados(size_t(chats.size()));
    QtConcurrent::blockingMap(&hilos(), hallados, [&](std::optional<ResultadoGlobal> &hallado) {
        hallado = uno(chats.at(&hallado - hallados.data()));
    });
    for (auto &h : hallados) {
        if (h)
            r.append(std::move(*h));
    }
}

void buscarNotas(const QString &datos, const Texto::Busqueda &b, QList<ResultadoGlobal> &r)
{
    const QString ruta = datos + QLatin1Char('/') + CarpetaDatos::kNotas;
    const auto texto = leerUtf8(ruta);
    if (!texto)
        return;
    int n = 0;
    for (QStringView l : QStringView(*texto).tokenize(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!b.esta(l))
            continue;
        r.append({QUuid::createUuid(), QStringLiteral("Nota"), QStringLiteral("En tus notas"),
                  Texto::cortar(l.toString(), BuscadorGlobal::kLargoExtracto), ruta, QStringLiteral("note.text"),
                  false});
        if (++n >= BuscadorGlobal::kMaxNotas)
            return;
    }
}

// `clave` gives the head of a row that names what it is about: rows next to
// each other with the same one (a contact's phone, then its e-mail) are one
// hit, which gathers the rest of each. None keeps every row on its own.
void buscarTabla(const QString &ruta, const QString &tipo, const QString &icono, const Texto::Busqueda &b,
                 QList<ResultadoGlobal> &r, QStringView (*clave)(QStringView) = nullptr)
{
    const auto texto = leerUtf8(ruta);
    if (!texto)
        return;
    int n = 0;
    bool cabecera = true;
    QString claveAnterior;
    QStringList partesAnteriores;
    for (QStringView l : QStringView(*texto).tokenize(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (std::exchange(cabecera, false) || !b.esta(l))
            continue;
        // An empty field (a contact without company) leaves no gap between dots.
        const QStringList campos = l.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (clave) {
            const QStringView esta = clave(l);
            if (n > 0 && esta == claveAnterior) {
                const QStringList resto = esta.size() < l.size() ? l.mid(esta.size() + 1).toString().split(QLatin1Char(';'))
                                                                 : QStringList();
                for (const QString &campo : resto)
                    if (!campo.isEmpty() && !partesAnteriores.contains(campo))
                        partesAnteriores << campo;
                r.last().extracto = Texto::cortar(partesAnteriores.join(QStringLiteral(" · ")), BuscadorGlobal::kLargoExtracto);
                continue;
            }
            claveAnterior = esta.toString();
            partesAnteriores = campos;
        }
        ResultadoGlobal h;
        h.tipo = tipo;
        h.icono = icono;
        h.titulo = campos.isEmpty() ? Texto::cortar(l.toString(), 40) : campos.first();
        h.extracto = Texto::cortar(campos.join(QStringLiteral(" · ")), BuscadorGlobal::kLargoExtracto);
        h.fichero = ruta;
        r.append(h);
        if (++n >= BuscadorGlobal::kMaxPorTabla)
            return;
    }
}

// The records of the photo index as last read, kept while the file is the
// same: reading and parsing an index of tens of thousands of photos costs
// far more than searching it.
struct IndiceLeido
{
    QString ruta;
    dev_t dispositivo = 0;
    ino_t nodo = 0;
    qint64 tamano = -1;
    qint64 cambiado = -1;   // ns
    std::shared_ptr<const QList<FichaFoto>> fichas;
};

// The photo index being read now, so that a search that needs the same one
// waits for that read instead of making a second one.
struct Lectura
{
    QString ruta;
    dev_t dispositivo = 0;
    ino_t nodo = 0;
    qint64 tamano = -1;
    qint64 cambiado = -1;
    bool operator==(const Lectura &) const = default;
};

std::shared_ptr<const QList<FichaFoto>> fichasDe(const QString &indice)
{
    static QMutex cerrojo;
    static QWaitCondition acabada;
    static IndiceLeido ultimo;
    static std::optional<Lectura> enCurso;

    QFile f;
    if (indice.isEmpty() || !RutaSegura::abrirDentroDe(f, indice, QFileInfo(indice).absolutePath()))
        return {};
    struct stat info {};
    if (::fstat(f.handle(), &info) != 0)
        return {};
    const qint64 cambiado = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    const Lectura esta{indice, info.st_dev, info.st_ino, qint64(info.st_size), cambiado};
    {
        QMutexLocker l(&cerrojo);
        for (;;) {
            if (ultimo.ruta == indice && ultimo.dispositivo == info.st_dev && ultimo.nodo == info.st_ino
                && ultimo.tamano == qint64(info.st_size) && ultimo.cambiado == cambiado)
                return ultimo.fichas;
            if (enCurso != esta)
                break;
            acabada.wait(&cerrojo);
        }
        enCurso = esta;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    auto fichas = std::make_shared<QList<FichaFoto>>();
    // One damaged record and the index is not trusted at all.
    if (doc.isArray()) {
        const QJsonArray registros = doc.array();
        fichas->reserve(registros.size());
        for (const QJsonValue &v : registros) {
            auto ficha = FichaFoto::desdeJson(v);
            if (!ficha) {
                fichas->clear();
                break;
            }
            // Face prints are not searched: they only take room here.
            ficha->caraHuella.reset();
            fichas->append(std::move(*ficha));
        }
    }
    QMutexLocker l(&cerrojo);
    ultimo = {indice, info.st_dev, info.st_ino, qint64(info.st_size), cambiado, fichas};
    if (enCurso == esta)
        enCurso.reset();
    acabada.wakeAll();
    return fichas;
}

void buscarFotos(const QString &indice, const Texto::Busqueda &b, QList<ResultadoGlobal> &r)
{
    const auto fichas = fichasDe(indice);
    if (!fichas)
        return;
    const QString carpeta = QFileInfo(indice).absolutePath();
    int n = 0;
    for (const FichaFoto &ficha : *fichas) {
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
    const Criba criba(consulta);
    buscarChats(CarpetaDatos::carpetaMensajes(datos), QStringLiteral("Mensaje"),
                QStringLiteral("bubble.left.and.bubble.right.fill"), b, criba, parar, r);
    buscarChats(CarpetaDatos::carpetaChatsWhatsApp(datos), QStringLiteral("WhatsApp"), QStringLiteral("message.fill"),
                b, criba, parar, r);
    buscarChats(CarpetaDatos::carpetaChatsWhatsAppBusiness(datos), QStringLiteral("WhatsApp"),
                QStringLiteral("message.fill"), b, criba, parar, r);
    if (parar && parar->load())
        return r;
    buscarNotas(datos, b, r);
    // One row per phone and e-mail of a person: one contact, as everywhere.
    buscarTabla(datos + QLatin1Char('/') + CarpetaDatos::kContactos, QStringLiteral("Contacto"),
                QStringLiteral("person.crop.circle.fill"), b, r, &CarpetaDatos::personaDeContacto);
    buscarTabla(datos + QLatin1Char('/') + CarpetaDatos::kCalendario, QStringLiteral("Cita"),
                QStringLiteral("calendar"), b, r);
    buscarFotos(indiceFotos, b, r);
    return r;
}

void BuscadorGlobal::leerIndiceAntes(const QString &indiceFotos)
{
    // One thread of its own: the read never holds up a search's chats.
    static QThreadPool &antes = SegundoPlano::grupoPropio(1);
    if (!indiceFotos.isEmpty())
        antes.start([indiceFotos] { fichasDe(indiceFotos); });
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
