#include "backupdata/ChatsEnFicheros.h"

#include "backupdata/CarpetaDatos.h"
#include "backupdata/Extraccion.h"
#include "core/Formato.h"
#include "core/InicioDeLineas.h"
#include "core/Texto.h"
#include "ui/RegistroDeChats.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string.h>

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool utf8Valido(const unsigned char *p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int siguen = 0;
        unsigned minimo = 0;
        unsigned valor = 0;
        if (c >= 0xc2 && c <= 0xdf) {
            siguen = 1, minimo = 0x80, valor = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            siguen = 2, minimo = 0x800, valor = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            siguen = 3, minimo = 0x10000, valor = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= siguen)
            return false;
        for (int k = 1; k <= siguen; ++k) {
            const unsigned char s = p[i + k];
            if ((s & 0xc0) != 0x80)
                return false;
            valor = (valor << 6) | (s & 0x3f);
        }
        if (valor < minimo || valor > 0x10ffff || (valor >= 0xd800 && valor <= 0xdfff))
            return false;
        i += siguen + 1;
    }
    return true;
}

// The placeholder iOS puts in a message's text where an attachment went.
constexpr char kMarcaAdjunto[] = "\xef\xbf\xbc";
constexpr qsizetype kLargoMarca = 3;

} // namespace

namespace ChatsEnFicheros {

void anadirTexto(QByteArray &a, const char *bytes, qsizetype n)
{
    if (n <= 0)
        return;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    if (utf8Valido(p, n)) {
        if (!std::memchr(bytes, 0, size_t(n))) {
            a.append(bytes, n);
            return;
        }
        for (qsizetype i = 0; i < n; ++i) {
            if (bytes[i] != 0)
                a.append(bytes[i]);
        }
        return;
    }
    QString texto = QString::fromUtf8(bytes, n);
    texto.remove(QChar(u'\0'));
    a.append(texto.toUtf8());
}


void anadirCuerpo(QByteArray &a, const char *bytes, qsizetype n)
{
    const char *fin = bytes + n;
    const char *marca = n >= kLargoMarca ? static_cast<const char *>(memmem(bytes, size_t(n), kMarcaAdjunto, kLargoMarca))
                                         : nullptr;
    if (!marca) {
        anadirTexto(a, bytes, n);
        return;
    }
    QByteArray texto;
    const char *p = bytes;
    auto blanco = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
    while (marca) {
        texto.append(p, marca - p);
        if (!texto.isEmpty() && !blanco(texto.back()))
            texto += ' ';
        texto += "(adjunto)";
        p = marca + kLargoMarca;
        if (p < fin && !blanco(*p))
            texto += ' ';
        marca = fin - p >= kLargoMarca ? static_cast<const char *>(memmem(p, size_t(fin - p), kMarcaAdjunto, kLargoMarca))
                                       : nullptr;
    }
    texto.append(p, fin - p);
    anadirTexto(a, texto.constData(), texto.size());
}

void anadirFecha(QByteArray &a, sqlite3_stmt *s, int columna)
{
    char fecha[16];
    switch (sqlite3_column_type(s, columna)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        if (Extraccion::fechaAppleEn(sqlite3_column_double(s, columna), fecha))
            a.append(fecha, 16);
        break;
    case SQLITE_NULL:
        break;
    default:
        a += Extraccion::fechaApplePublica(
                 QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, columna)),
                                   sqlite3_column_bytes(s, columna)))
                 .toLatin1();
    }
}

Escritor::Escritor(const QString &carpetaDada)
    : carpeta(carpetaDada)
    , destino(carpetaDada)
{
}

bool Escritor::listo(QString *porque) const
{
    *porque = carpeta.porque();
    return carpeta.valida();
}

void Escritor::escribir(const QByteArray &nombre, const QByteArray &texto, qint64 mensajes, QByteArrayView marca)
{
    if (mensajes == 0 || !Extraccion::seguir())
        return;
    const QString clave = QString::fromUtf8(nombre);
    if (marca.isEmpty())
        marca = nombre;
    const QString fichero = libre(clave, marca, texto);
    if (incompleta && carpeta.hay(fichero)) {
        const QByteArray antes = carpeta.anterior(fichero);
        if (antes.isEmpty() || !texto.startsWith(antes)) {
            sinPoner << clave;
            return;
        }
    }
    QString porque;
    std::optional<struct stat> comoQuedo;
    if (carpeta.escribir(fichero, texto, &porque, &comoQuedo, marca)) {
        const std::optional<int> lineas = comoQuedo ? lineasSiUtf8(texto) : std::nullopt;
        carpeta.anotar(fichero, marca, texto, comoQuedo && lineas ? &*comoQuedo : nullptr);
        escritos += mensajes;
        ++chats;
        if (comoQuedo)
            registrar(*comoQuedo, fichero, lineas);
    } else {
        noGuardadas.anotar(clave, porque);
    }
}

void Escritor::terminar()
{
    // What was written is known from now on, even by a reading cancelled
    // half-way: each file it names holds those very bytes.
    carpeta.guardarRegistro();
    if (!Extraccion::seguir())
        return;
    noGuardadas.decir(QStringLiteral("la conversación"), QStringLiteral("conversaciones"));
    if (apartadas.size() == 1)
        Extraccion::avisar(QStringLiteral("La conversación ") + apartadas.first()
                           + QStringLiteral(", porque el archivo que lleva su nombre no se sabe si es suyo; "
                                            "ese archivo sigue como estaba."));
    else if (!apartadas.isEmpty())
        Extraccion::avisar(QStringLiteral("%1 conversaciones van en un archivo nuevo, porque el que lleva su nombre "
                                          "no se sabe si es suyo (esos archivos siguen como estaban): ")
                               .arg(apartadas.size())
                           + Extraccion::enumerados(apartadas) + QLatin1Char('.'));
    if (!sinPoner.isEmpty())
        Extraccion::avisar(Formato::concuerda(sinPoner.size(), "%n conversación sigue como estaba, porque no pude leerla entera: ",
                                              "%n conversaciones siguen como estaban, porque no pude leerlas enteras: ")
                           + Extraccion::nombrados(sinPoner) + QLatin1Char('.'));
}

// Whether a chat's bytes are UTF-8, checked as the count and the search
// check them, and then how many of its lines start with "[" (a message's
// own lines among them), as they count them.
std::optional<int> Escritor::lineasSiUtf8(const QByteArray &texto)
{
    Texto::ValidadorUtf8 utf8;
    InicioDeLineas corchetes('[');
    if (!utf8.anadir(texto.constData(), texto.size(), corchetes) || !utf8.valido())
        return std::nullopt;
    return corchetes.lineas();
}

// What the statistics' count and the search would learn reading the file
// again, taken from the very bytes just written (or found there already,
// compared byte for byte): a search right after the reading reads each chat
// only up to the line it shows. `lineas` is lineasSiUtf8() of those bytes.
void Escritor::registrar(const struct stat &comoQuedo, const QString &fichero, std::optional<int> lineas)
{
    // Known by its name in the folder the link, if any, leads to, as the
    // count and the search know it.
    const RegistroDeChats::Carpeta lugar(destino);
    RegistroDeChats::comun().guardarEscrito(lugar.de(comoQuedo, QFile::encodeName(fichero)), lineas);
}

void Escritor::conocer(const QList<QByteArray> &nombres)
{
    todos = nombres;
    quienesHacen.clear();
}

// Whether another chat of this reading makes the name `fichero` (in any of
// its numbered forms) as `chat` does, or makes that very name.
bool Escritor::compartido(const QString &chat, const QString &fichero)
{
    const CarpetaDatos::ComoNombra como = carpeta.nombres().como();
    if (quienesHacen.isEmpty()) {
        for (const QByteArray &n : std::as_const(todos))
            ++quienesHacen[CarpetaDatos::nombreComparable(CarpetaDatos::ficheroDeChat(QString::fromUtf8(n), 1, como), como)];
    }
    const QString propio = CarpetaDatos::nombreComparable(CarpetaDatos::ficheroDeChat(chat, 1, como), como);
    const QString este = CarpetaDatos::nombreComparable(fichero, como);
    return quienesHacen.value(propio) > 1 || (este != propio && quienesHacen.value(este) > 0);
}

// Two chats whose names become the same file ("a/b" and "a-b"; "Ana" and
// "ANA" where the disk holds both as one; two groups called "Familia") keep
// both: each takes the first of its name, its name with " (2)", and so on,
// that is free or its own, so that a chat gone from the backup keeps its
// file from every other.
QString Escritor::libre(const QString &chat, QByteArrayView marca, const QByteArray &texto)
{
    if (!carpeta.valida())
        return CarpetaDatos::ficheroDeChat(chat);
    Extraccion::NombresEn &nombres = carpeta.nombres();
    const CarpetaDatos::ComoNombra como = nombres.como();
    QString elegido;
    bool nuevo = false;
    bool apartado = false;
    for (int n = 1; elegido.isEmpty(); ++n) {
        const QString nombre = CarpetaDatos::ficheroDeChat(chat, n, como);
        if (nombres.dado(nombre))
            continue;
        const auto hay = nombres.comoSeLlama(nombre);
        const CarpetaRelevada::DeQuien de = !hay              ? CarpetaRelevada::DeQuien::nadie
                                            : hay->isEmpty() ? CarpetaRelevada::DeQuien::deOtro
                                                             : carpeta.deQuien(*hay, marca, texto, compartido(chat, nombre));
        if (de == CarpetaRelevada::DeQuien::nadie || de == CarpetaRelevada::DeQuien::suyo) {
            elegido = hay.value_or(nombre);
            nuevo = de == CarpetaRelevada::DeQuien::nadie;
        }
        apartado |= de == CarpetaRelevada::DeQuien::sinSaber;
    }
    nombres.dar(elegido);
    // Said once, when the chat first goes beside that file.
    if (apartado && nuevo)
        apartadas << QStringLiteral("«") + chat + QStringLiteral("» va en «") + elegido + QStringLiteral("»");
    return elegido;
}

}
