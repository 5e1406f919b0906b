#include "backupdata/CarpetaDatos.h"

#include "core/Texto.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <numeric>

#include <algorithm>
#include <utility>

namespace CarpetaDatos {

QString carpetaMensajes(const QString &datos)
{
    return datos + QLatin1Char('/') + kMensajes;
}

QString carpetaChatsWhatsApp(const QString &datos)
{
    return datos + QLatin1Char('/') + kWhatsApp + QLatin1Char('/') + kChats;
}

QString carpetaFotosWhatsApp(const QString &datos)
{
    return datos + QLatin1Char('/') + kWhatsApp + QLatin1Char('/') + kFotosYAudios;
}

QString carpetaChatsWhatsAppBusiness(const QString &datos)
{
    return datos + QLatin1Char('/') + kWhatsAppBusiness + QLatin1Char('/') + kChats;
}

QString carpetaFotosWhatsAppBusiness(const QString &datos)
{
    return datos + QLatin1Char('/') + kWhatsAppBusiness + QLatin1Char('/') + kFotosYAudios;
}

namespace {

// What no name of the folder may hold: "/" and NUL anywhere, and where it
// takes names as FAT does, FAT's own characters.
bool rehusado(QChar c, ComoNombra como)
{
    if (c == QLatin1Char('/') || c.unicode() == 0)
        return true;
    return como.comoFat && (c.unicode() < 0x20 || QStringView(u":?*<>|\"\\").contains(c));
}

QString sinRehusados(const QString &nombre, ComoNombra como)
{
    QString r = nombre;
    for (QChar &c : r) {
        if (rehusado(c, como))
            c = QLatin1Char('-');
    }
    return r;
}

} // namespace

QString nombreAdmitido(const QString &nombre, ComoNombra como)
{
    QString r = sinRehusados(nombre, como);
    // FAT drops a name's trailing dots and blanks: "nota." would be "nota".
    for (qsizetype i = r.size(); como.comoFat && i > 0 && (r.at(i - 1) == QLatin1Char('.') || r.at(i - 1) == QLatin1Char(' '));
         --i)
        r[i - 1] = QLatin1Char('-');
    return r;
}

QString nombreComparable(const QString &nombre, ComoNombra como)
{
    return como.pliega ? nombre.toCaseFolded() : nombre;
}

QString nombreNumerado(const QString &nombre, int numero)
{
    const qsizetype punto = nombre.lastIndexOf(QLatin1Char('.'));
    // In one pass: a "%2" in the name itself stays as it is.
    return punto > 0 ? QStringLiteral("%1 (%2)%3").arg(nombre.left(punto), QString::number(numero), nombre.mid(punto))
                     : QStringLiteral("%1 (%2)").arg(nombre, QString::number(numero));
}

QString ficheroDeChat(const QString &clave, int numero, ComoNombra como)
{
    // The name ends in ".txt": no trailing dot or blank of the key is last.
    QString nombre = sinRehusados(clave, como);
    const QString fin = (numero > 1 ? QStringLiteral(" (%1)").arg(numero) : QString()) + QStringLiteral(".txt");
    const qsizetype cabe = kMaximoNombre - fin.toUtf8().size();
    if (nombre.toUtf8().size() > cabe) {
        // Cut where a character the person sees ends, so that no emoji or
        // accented letter is left half written.
        QTextBoundaryFinder limites(QTextBoundaryFinder::Grapheme, nombre);
        qsizetype corte = 0;
        qsizetype bytes = 0;
        for (qsizetype p = limites.toNextBoundary(); p > 0; p = limites.toNextBoundary()) {
            bytes += QStringView(nombre).sliced(corte, p - corte).toUtf8().size();
            if (bytes > cabe)
                break;
            corte = p;
        }
        nombre.truncate(corte);
    }
    return nombre + fin;
}

QString nombreDeChat(QStringView fichero)
{
    // No QFileInfo: a search names thousands of chats at once.
    const QStringView nombre = fichero.sliced(fichero.lastIndexOf(QLatin1Char('/')) + 1);
    return (nombre.endsWith(QLatin1String(".txt")) ? nombre.chopped(4) : nombre).toString();
}

QString lineaDeChat(const QString &fecha, const QString &remitente, const QString &texto)
{
    QString linea;
    linea.reserve(fecha.size() + remitente.size() + texto.size() + 5);
    linea += QLatin1Char('[');
    linea += fecha;
    linea += QStringLiteral("] ");
    linea += remitente;
    linea += QStringLiteral(": ");
    linea += texto;
    return linea;
}

LineaLeida leerLinea(QStringView linea)
{
    LineaLeida leida;
    leida.mia = linea.contains(QStringLiteral("] YO:"));
    const qsizetype cierre = linea.indexOf(QLatin1Char(']'));
    QStringView resto = linea;
    if (cierre >= 0) {
        // A line that starts with "]" has an empty time.
        if (cierre > 0)
            leida.cuando = linea.mid(1, cierre - 1);
        resto = linea.mid(cierre + 1);
    }
    qsizetype desde = 0, hasta = resto.size();
    auto blanco = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (desde < hasta && blanco(resto.at(desde)))
        ++desde;
    while (hasta > desde && blanco(resto.at(hasta - 1)))
        --hasta;
    leida.texto = resto.mid(desde, hasta - desde);
    return leida;
}

QString lineaCsv(const QStringList &campos)
{
    QString linea;
    for (qsizetype i = 0; i < campos.size(); ++i) {
        if (i > 0)
            linea += QLatin1Char(';');
        linea += Texto::campoCSV(campos.at(i));
    }
    return linea + QLatin1Char('\n');
}

QString personaDeContacto(const QStringList &campos)
{
    // A separator no field holds, so that "a;b" + "c" and "a" + "b;c" stay apart.
    return campos.mid(0, kCamposDePersona).join(QChar(0x1f));
}

qsizetype personasEnContactos(QByteArrayView utf8)
{
    // personaDeContacto's text, as UTF-8: the same text gives the same bytes.
    // Built in two buffers that take turns, so that a table of thousands of
    // rows allocates nothing per row.
    QByteArray persona, anterior;
    qsizetype registro = 0, campo = 0, personas = 0;
    bool soloUnVacio = false;
    Texto::porCamposCSV(
        utf8, u';',
        [&](QByteArrayView crudo, bool citado) {
            soloUnVacio = campo == 0 && crudo.isEmpty();
            if (registro > 0 && campo < kCamposDePersona) {
                if (campo > 0)
                    persona += '\x1f';
                // A quote inside quotes is written twice.
                for (qsizetype comilla; citado && (comilla = crudo.indexOf('"')) >= 0;) {
                    persona += crudo.first(comilla + 1);
                    crudo = crudo.sliced(comilla + 2);
                }
                persona += crudo;
            }
            ++campo;
        },
        [&] {
            if (registro++ > 0 && !(campo == 1 && soloUnVacio)) {
                if (personas == 0 || persona != anterior)
                    ++personas;
                std::swap(persona, anterior);
            }
            persona.resize(0);
            campo = 0;
        });
    return personas;
}

QString sinInicioDeNota(const QString &texto)
{
    if (!texto.contains(kInicioDeNota))
        return texto;
    QStringList lineas = texto.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lineas.size(); ++i)
        if (lineas[i].startsWith(kInicioDeNota))
            lineas[i].prepend(QLatin1Char(' '));
    return lineas.join(QLatin1Char('\n'));
}

bool antesPorNombre(const QString &a, const QString &b)
{
    const QList<uint> x = QFileInfo(a).fileName().normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = QFileInfo(b).fileName().normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

QList<int> ordenPorNombre(const QStringList &rutas)
{
    // Each name is composed once, not at every comparison: folders of media
    // hold tens of thousands of files.
    QList<QList<uint>> claves;
    claves.reserve(rutas.size());
    for (const QString &r : rutas)
        claves.append(QFileInfo(r).fileName().normalized(QString::NormalizationForm_C).toUcs4());
    QList<int> orden(rutas.size());
    std::iota(orden.begin(), orden.end(), 0);
    std::stable_sort(orden.begin(), orden.end(), [&claves](int a, int b) {
        const QList<uint> &x = claves.at(a);
        const QList<uint> &y = claves.at(b);
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    });
    return orden;
}

void ordenarPorNombre(QStringList &rutas)
{
    QStringList ordenadas;
    ordenadas.reserve(rutas.size());
    for (int i : ordenPorNombre(rutas))
        ordenadas.append(rutas.at(i));
    rutas = std::move(ordenadas);
}

}
