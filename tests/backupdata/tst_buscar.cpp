#include "DiscoExfat.h"
#include "NoFichero.h"
#include "RegistroAnterior.h"
#include "Esperas.h"
#include "backupdata/CarpetaDatos.h"
#include "backupdata/ChatsEnFicheros.h"
#include "backupdata/RegistroDeEscritos.h"
#include "backupdata/search/BuscadorGlobal.h"
#include "backupdata/search/BusquedaEnBytes.h"
#include "backupdata/search/FichasEnBytes.h"
#include "backupdata/search/FotosPlegadas.h"
#include "core/RutaSegura.h"
#include "core/Texto.h"
#include "photoanalysis/FichaFoto.h"
#include "platform/Entorno.h"
#include "ui/RegistroDeChats.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QList<Texto::Tramo>)

namespace {

void escribir(const QString &ruta, const QString &texto)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(texto.toUtf8());
}

// The chat hits of a folder found the plain way, each file listed as QDir
// sorts it, read whole, decoded and searched as text: what the quick look at
// the bytes must always agree with.
QStringList comoLecturaEntera(const QString &carpeta, const QString &consulta)
{
    const Texto::Busqueda b(consulta);
    QStringList hallados;
    for (const QFileInfo &info : QDir(carpeta).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (info.suffix() != QLatin1String("txt"))
            continue;
        QFile f(info.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const auto texto = Texto::utf8Estricto(f.readAll());
        if (!texto || !b.esta(*texto))
            continue;
        QString extracto;
        for (const QString &l : texto->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (b.esta(l)) {
                extracto = Texto::cortar(l, BuscadorGlobal::kLargoExtracto);
                break;
            }
        }
        hallados << info.completeBaseName() + QLatin1Char('|') + extracto + QLatin1Char('|') + info.filePath();
    }
    return hallados;
}

// What the bytes' answer must agree with: the text decoded and searched, and
// the first line that holds the query. Empty when it is not there.
std::optional<QString> primeraLineaConLaConsulta(const QString &texto, const QString &consulta)
{
    const Texto::Busqueda b(consulta);
    if (!b.esta(texto))
        return std::nullopt;
    for (const QString &l : texto.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (b.esta(l))
            return l;
    }
    return QString();
}

// Where the bytes' answer differs from the decoded text's, what differs;
// empty when they agree or the bytes left it undecided.
QString desacuerdo(const QByteArray &bytes, const QString &consulta)
{
    const auto r = BusquedaEnBytes(consulta).buscar(bytes);
    if (r.veredicto == BusquedaEnBytes::Veredicto::Indeciso)
        return {};
    const auto esperada = primeraLineaConLaConsulta(QString::fromUtf8(bytes), consulta);
    if (r.veredicto == BusquedaEnBytes::Veredicto::No)
        return esperada ? QStringLiteral("no hallado, pero está en «%1»").arg(*esperada) : QString();
    const qsizetype desde = bytes.first(r.donde).lastIndexOf('\n') + 1;
    qsizetype hasta = bytes.indexOf('\n', r.donde);
    if (hasta < 0)
        hasta = bytes.size();
    const QString linea = QString::fromUtf8(bytes.sliced(desde, hasta - desde));
    if (!esperada)
        return QStringLiteral("hallado en «%1», pero no está").arg(linea);
    return linea == *esperada ? QString() : QStringLiteral("hallado en «%1», pero la primera es «%2»").arg(linea, *esperada);
}

// One record as the analysis writes it, with `texto` and `etiquetas` given
// as they stand in the file (escapes and all).
QByteArray registro(const QByteArray &ruta, const QByteArray &texto, const QByteArray &etiquetas = "\"Mar\"")
{
    return "{\"caraHuella\":\"QUFB\",\"caras\":1,\"esDocumento\":false,\"etiquetas\":[" + etiquetas
           + "],\"ruta\":\"" + ruta + "\",\"texto\":\"" + texto + "\"}";
}

QByteArray indiceDe(const QByteArrayList &registros)
{
    return "[" + registros.join(',') + "]";
}

// The records a photo index's bytes give when read through, and for each
// query which of them hold it; none when the reading refuses them. With
// `hasta`, `cadaUna` asks for no more after that many.
struct Recorrido
{
    QList<FichaFoto> fichas;
    QList<QList<bool>> hallados;
    // What a later search keeps of the same reading, its photos taken to be
    // in "/f".
    std::shared_ptr<FotosPlegadas> plegadas = std::make_shared<FotosPlegadas>(0, QStringLiteral("/f"));
};

Recorrido recorrer(const QString &ruta, const QStringList &consultas, qsizetype hasta = -1)
{
    Recorrido r;
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const bool sano = FichasEnBytes::recorrer(
        f,
        [&](const FichasEnBytes::Vista &v) {
            r.plegadas->anadir(v);
            r.fichas << v.ficha();
            QList<bool> h;
            for (const QString &c : consultas)
                h << v.coincide(Texto::Busqueda(c), BusquedaEnBytes(c));
            r.hallados << h;
            return hasta < 0 || r.fichas.size() < hasta;
        },
        [&r] {
            r.fichas.clear();
            r.hallados.clear();
            r.plegadas->descartar();
        });
    if (!sano)
        r = Recorrido{};
    return r;
}

QString cuenta(const QList<ResultadoGlobal> &r)
{
    QStringList partes;
    for (const QString &g : BuscadorGlobal::kGrupos)
        partes << g + QLatin1Char(':')
                      + QString::number(std::count_if(r.begin(), r.end(), [&](const auto &h) { return h.tipo == g; }));
    return partes.join(QLatin1Char(' '));
}

// The chats of a reading, written as every reading writes them, into the
// messages folder of `misDatos`, each named after its place in `contenidos`.
void escribirComoLaLectura(const QString &misDatos, const QByteArrayList &contenidos)
{
    ChatsEnFicheros::Escritor escritor(misDatos + QStringLiteral("/Mensajes"));
    for (qsizetype i = 0; i < contenidos.size(); ++i)
        escritor.escribir("chat" + QByteArray::number(i), contenidos.at(i), 1);
    escritor.terminar();
}

QString rutaDeChat(const QString &misDatos, qsizetype i)
{
    return misDatos + QStringLiteral("/Mensajes/chat%1.txt").arg(i);
}

using Sabido = std::optional<std::optional<int>>;

// A chat with its hit in the first line, then lines of accents up to where
// `antes` ends at byte `donde` and `despues` follows, then some lines more:
// what lies across a read or a block checked at once, with blocks after it.
QByteArray cruzando(qsizetype donde, const QByteArray &antes, const QByteArray &despues)
{
    QByteArray t = "[1] Ana: casa\n";
    while (t.size() + 80 < donde - antes.size())
        t += "[x] YO: una l\xc3\xadnea m\xc3\xa1s, \xf0\x9f\x98\x80 de relleno\n";
    t += QByteArray(donde - antes.size() - t.size() - 1, 'z') + '\n';
    return t + antes + despues + QByteArray("\n[y] YO: y m\xc3\xa1s l\xc3\xadneas despu\xc3\xa9s\n").repeated(8);
}

// What the chats' record holds for the file as it is now.
Sabido sabidoDe(const QString &ruta)
{
    if (!QFileInfo::exists(ruta))
        return std::nullopt;
    return RegistroDeChats::comun().buscar(RegistroDeChats::deFichero(ruta));
}

// The messages of a chat file counted the plain way: its lines, a byte
// order mark that opens it left out, that start with "["; none when it is
// not UTF-8.
std::optional<int> contarALaVieja(const QByteArray &bytes)
{
    const auto texto = Texto::utf8Estricto(bytes);
    if (!texto)
        return std::nullopt;
    QString sinMarca = *texto;
    if (sinMarca.startsWith(QChar(0xFEFF)))
        sinMarca.remove(0, 1);
    int n = 0;
    for (const QString &l : sinMarca.split(QLatin1Char('\n')))
        n += l.startsWith(QLatin1Char('['));
    return n;
}

QStringList hallazgos(const QString &consulta, const QString &misDatos)
{
    QStringList r;
    for (const auto &h : BuscadorGlobal::buscarEn(consulta, misDatos, {}))
        r << h.titulo + QLatin1Char('|') + h.extracto + QLatin1Char('|') + h.fichero;
    return r;
}

}

class TestBuscar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tramos_data();
    void tramos();
    void cortar_data();
    void cortar();
    void cortarComoLosLimites();
    void consulta_data();
    void consulta();
    void grupos_data();
    void grupos();
    void extractosYTitulos();
    void carpetasDeChatsEnSuOrden();
    void chatsEnElOrdenDeSusNombres_data();
    void chatsEnElOrdenDeSusNombres();
    void fotosSoloDentroYDeImagen();
    void fotosBuscadasEnLaCarpeta_data();
    void fotosBuscadasEnLaCarpeta();
    void listadoSoloDondeLosNombresSonExactos_data();
    void listadoSoloDondeLosNombresSonExactos();
    void indiceDanadoNoDaFotos();
    void indiceQueNoSeLee_data();
    void indiceQueNoSeLee();
    void sinMisDatosSoloFotos();
    void pararDejaDeBuscar();
    void soloFicherosDeLaCarpetaSinEsperar();
    void otrasFormasDeLasLetras_data();
    void otrasFormasDeLasLetras();
    void indiceCambiadoSeVuelveALeer();
    void indiceGuardadoMientrasNoCambia_data();
    void indiceGuardadoMientrasNoCambia();
    void indiceDemasiadoGrandeNoSeGuarda();
    void unaPersonaUnResultado();
    void comillasYSeparadoresEnTablas_data();
    void comillasYSeparadoresEnTablas();
    void chatsSabidosDeAntes();
    void chatsEnUnDiscoQueNumeraDeNuevo();
    void chatsQueLeeUnaBusqueda();
    void chatsQueEscribeLaLectura_data();
    void chatsQueEscribeLaLectura();
    void chatReescritoSeLeeOtraVez_data();
    void chatReescritoSeLeeOtraVez();
    void chatsQueTestiguaElRegistro_data();
    void chatsQueTestiguaElRegistro();
    void registroGuardadoMientrasNoCambia_data();
    void registroGuardadoMientrasNoCambia();
    void chatsComoLaLecturaEntera_data();
    void chatsComoLaLecturaEntera();
    void soloLosExtractosPedidos_data();
    void soloLosExtractosPedidos();
    void notasComoLaLecturaEntera_data();
    void notasComoLaLecturaEntera();
    void enBytesComoElTexto_data();
    void enBytesComoElTexto();
    void enBytesComoElTextoAlAzar();
    void rarosComoLasTablasDeQt();
    void validadorComoElDecodificador_data();
    void validadorComoElDecodificador();
    void fotosComoLaLecturaEntera_data();
    void fotosComoLaLecturaEntera();
    void formaGuardadaQueNoSeLee_data();
    void formaGuardadaQueNoSeLee();
    void loGuardadoNoPisaLoAjeno_data();
    void loGuardadoNoPisaLoAjeno();

private:
    void escribirIndice(const QString &carpeta, const QJsonArray &fichas);

    QTemporaryDir dir;
    QString datos;
    QString fotos;
    QString indice;
    QString lineaLarga;
};

void TestBuscar::escribirIndice(const QString &carpeta, const QJsonArray &fichas)
{
    escribir(carpeta + QStringLiteral("/.indice-fotos.json"), QString::fromUtf8(QJsonDocument(fichas).toJson()));
}

void TestBuscar::initTestCase()
{
    // What the search learns of the chats is kept in the application's cache.
    Entorno::ponerCache(dir.filePath(QStringLiteral("cache")));
    datos = dir.filePath(QStringLiteral("Mis datos"));
    fotos = dir.filePath(QStringLiteral("Fotos"));
    indice = fotos + QStringLiteral("/.indice-fotos.json");
    escribir(datos + QStringLiteral("/Mensajes/Ana.txt"),
             QStringLiteral("[05/03/2024 18:42] YO: hola López\n[05/03/2024 18:43] Ana: y otra vez lópez"));
    escribir(datos + QStringLiteral("/Mensajes/Ana.TXT"), QStringLiteral("[x] YO: López"));
    escribir(datos + QStringLiteral("/Mensajes/Luis.txt"), QStringLiteral("[x] Luis: lopez sin tilde"));
    QFile roto(datos + QStringLiteral("/Mensajes/Roto.txt"));
    QVERIFY(roto.open(QIODevice::WriteOnly));
    roto.write("[x] Luis: L\xf3pez en latin-1");
    roto.close();
    // 11 + 108 characters, then a thumb with its skin tone: the 120th
    // character is four code units long.
    lineaLarga = QStringLiteral("[y] Grupo: ") + QString(108, QLatin1Char('a')) + QStringLiteral("👍🏽 y LÓPEZ al final");
    escribir(datos + QStringLiteral("/WhatsApp/Chats/Grupo.txt"),
             QStringLiteral("[x] Grupo: primera\n") + lineaLarga + QStringLiteral("\n[z] Grupo: lópez otra"));
    QString notas = QStringLiteral("TUS NOTAS\n\n");
    for (int i = 0; i < 6; ++i)
        notas += QStringLiteral("── Nota %1  (01/01/2024 10:00)\nllamar a lópez %1\n\n").arg(i);
    escribir(datos + QStringLiteral("/Notas.txt"), notas);
    QString contactos = QStringLiteral("Nombre;Apellidos;Empresa;Teléfono o correo\n");
    for (int i = 0; i < 20; ++i)
        contactos += QStringLiteral("Pepe %1;López;Acme;600%1\n").arg(i);
    contactos += QStringLiteral(";Zamora;;611\n;;;\n");
    escribir(datos + QStringLiteral("/Contactos.csv"), contactos);
    escribir(datos + QStringLiteral("/Calendario.csv"),
             QStringLiteral("Título;Empieza;Termina;Dónde\nCena con López;01/01/2024 10:00;01/01/2024 12:00;\n"));

    QJsonArray fichas;
    for (int i = 0; i < 30; ++i) {
        const QString ruta = fotos + QStringLiteral("/f%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        escribir(ruta, QStringLiteral("jpg"));
        fichas.append(FichaFoto{ruta, {QStringLiteral("playa"), QStringLiteral("mar"), QStringLiteral("sol"),
                                       QStringLiteral("arena"), QStringLiteral("cielo")},
                                QString(), 0, false, std::nullopt}
                          .json());
    }
    escribirIndice(fotos, fichas);
}

void TestBuscar::tramos_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<QList<Texto::Tramo>>("esperados");

    using T = QList<Texto::Tramo>;
    QTest::newRow("aa en aaaa") << "aaaa" << "aa" << T{{0, 2}, {2, 2}};
    QTest::newRow("aa en aaa") << "aaa" << "aa" << T{{0, 2}};
    QTest::newRow("mayúsculas con tilde") << "CAMIÓN y camion" << "camión" << T{{0, 6}};
    QTest::newRow("sin tilde no encuentra") << "camión" << "camion" << T{};
    QTest::newRow("tilde combinada en el texto")
        << QStringLiteral("Camio\u0301n y camión") << QStringLiteral("camión") << T{{0, 7}, {10, 6}};
    QTest::newRow("tilde combinada en la consulta")
        << QStringLiteral("un camión") << QStringLiteral("camio\u0301n") << T{{3, 6}};
    QTest::newRow("consulta vacía") << "abc" << "" << T{};
    QTest::newRow("blancos") << "a  b" << " " << T{{1, 1}, {2, 1}};
}

void TestBuscar::tramos()
{
    QFETCH(QString, texto);
    QFETCH(QString, consulta);
    QFETCH(QList<Texto::Tramo>, esperados);
    const Texto::Busqueda b(consulta);
    QCOMPARE(b.tramos(texto), esperados);
    QCOMPARE(b.esta(texto), !esperados.isEmpty());
}

void TestBuscar::cortar_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("corto") << "hola" << 10 << "hola";
    QTest::newRow("ascii") << "holamundo" << 4 << "hola";
    QTest::newRow("tilde combinada") << QStringLiteral("e\u0301e\u0301e\u0301") << 2 << QStringLiteral("e\u0301e\u0301");
    QTest::newRow("emoji con tono") << QStringLiteral("a👍🏽b") << 2 << QStringLiteral("a👍🏽");
    QTest::newRow("bandera") << QStringLiteral("🇪🇸🇵🇹") << 1 << QStringLiteral("🇪🇸");
    QTest::newRow("cero") << "abc" << 0 << "";
    // Long lines, cut where the characters that join others begin after a
    // run of plain ones, or right at the cut.
    const QString plano(150, QLatin1Char('a'));
    QTest::newRow("largo y plano") << plano << 120 << plano.left(120);
    QTest::newRow("tilde combinada en el corte")
        << plano.left(119) + QStringLiteral("e\u0301\u0301b") + plano << 120 << plano.left(119) + QStringLiteral("e\u0301\u0301");
    QTest::newRow("CR LF en el corte") << plano.left(119) + QStringLiteral("\r\nb") + plano << 120
                                       << plano.left(119) + QStringLiteral("\r\n");
    QTest::newRow("emoji unidos tras el corte")
        << plano.left(118) + QStringLiteral("©\u200D👍🏽\u200D🇪🇸🇪") + plano << 120
        << plano.left(118) + QStringLiteral("©\u200D👍🏽\u200D🇪🇸");
    const QString muchasMarcas = QStringLiteral("👍aaaaaaaae") + QString(200, QChar(0x301));
    QTest::newRow("marcas más allá de lo mirado") << muchasMarcas + QStringLiteral("xyz") << 10 << muchasMarcas;
    QTest::newRow("sílabas índicas al final")
        << plano + QStringLiteral("\u0915\u094D\u0937") << 120 << plano.left(120);
    QTest::newRow("banderas desde el principio")
        << QStringLiteral("🇪🇸").repeated(200) << 120 << QStringLiteral("🇪🇸").repeated(120);
    QTest::newRow("mil tildes sobre una letra")
        << plano.left(100) + QStringLiteral("e") + QString(1000, QChar(0x301)) + plano << 120
        << plano.left(100) + QStringLiteral("e") + QString(1000, QChar(0x301)) + plano.left(19);
}

// Whatever the text, the cut falls where the boundary finder, given the
// whole text, puts the end of the n-th character.
void TestBuscar::cortarComoLosLimites()
{
    auto aLaVieja = [](const QString &texto, int n) {
        QTextBoundaryFinder limites(QTextBoundaryFinder::Grapheme, texto);
        qsizetype fin = 0;
        for (int i = 0; i < n; ++i) {
            const qsizetype siguiente = limites.toNextBoundary();
            if (siguiente < 0)
                return texto;
            fin = siguiente;
        }
        return texto.left(fin);
    };
    // Plain letters, and each kind of character that joins another.
    const QStringList piezas{QStringLiteral("a"), QStringLiteral("é"), QStringLiteral(" "), QStringLiteral("\u0301"),
                             QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("©"), QStringLiteral("\u200D"),
                             QStringLiteral("👍"), QStringLiteral("🏽"), QStringLiteral("🇪"), QStringLiteral("\uFE0F"),
                             QStringLiteral("\u1100"), QStringLiteral("\u1161"), QStringLiteral("\u11A8"),
                             QStringLiteral("\u0E33"), QStringLiteral("\u0600"), QStringLiteral("\u00AD"),
                             QStringLiteral("\u0915\u094D"), QStringLiteral("\u02FF")};
    QRandomGenerator azar(57);
    for (int vuelta = 0; vuelta < 3000; ++vuelta) {
        QString texto;
        const int largo = azar.bounded(1, 400);
        // Mostly plain text, so that runs of it come before the rest.
        const int comunes = azar.bounded(1, 40);
        while (texto.size() < largo)
            texto += azar.bounded(100) < comunes ? piezas.at(azar.bounded(piezas.size())) : QStringLiteral("a");
        const int n = azar.bounded(1, int(texto.size()) + 2);
        QCOMPARE(Texto::cortar(texto, n), aLaVieja(texto, n));
    }
}

void TestBuscar::cortar()
{
    QFETCH(QString, texto);
    QFETCH(int, n);
    QTEST(Texto::cortar(texto, n), "esperado");
}

void TestBuscar::consulta_data()
{
    QTest::addColumn<QString>("escrito");
    QTest::addColumn<QString>("esperada"); // "-" for no search

    QTest::newRow("una letra") << "a" << "-";
    QTest::newRow("una letra entre blancos") << "  a\t" << "-";
    QTest::newRow("una letra con tilde combinada") << QStringLiteral(" e\u0301 ") << "-";
    QTest::newRow("dos palabras con blancos") << "  ana lópez \t" << "ana lópez";
    QTest::newRow("el salto de línea se queda") << "\tab\n" << "ab\n";
}

void TestBuscar::consulta()
{
    QFETCH(QString, escrito);
    QFETCH(QString, esperada);
    QCOMPARE(BuscadorGlobal::prepararConsulta(escrito).value_or(QStringLiteral("-")), esperada);
}

void TestBuscar::grupos_data()
{
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("lópez: topes de notas y contactos")
        << "lópez" << "Contacto:15 Mensaje:1 WhatsApp:1 Nota:5 Cita:1 Foto:0";
    QTest::newRow("LÓPEZ encuentra lópez") << "LÓPEZ" << "Contacto:15 Mensaje:1 WhatsApp:1 Nota:5 Cita:1 Foto:0";
    QTest::newRow("forma descompuesta") << QStringLiteral("lo\u0301pez")
                                        << "Contacto:15 Mensaje:1 WhatsApp:1 Nota:5 Cita:1 Foto:0";
    QTest::newRow("lopez no encuentra López") << "lopez" << "Contacto:0 Mensaje:1 WhatsApp:0 Nota:0 Cita:0 Foto:0";
    QTest::newRow("treinta fotos dan veinte") << "playa" << "Contacto:0 Mensaje:0 WhatsApp:0 Nota:0 Cita:0 Foto:20";
    QTest::newRow("la cabecera de las notas cuenta") << "tus notas"
                                                     << "Contacto:0 Mensaje:0 WhatsApp:0 Nota:1 Cita:0 Foto:0";
    QTest::newRow("la cabecera de la tabla no") << "empresa" << "Contacto:0 Mensaje:0 WhatsApp:0 Nota:0 Cita:0 Foto:0";
    QTest::newRow("líneas de separadores") << ";;" << "Contacto:2 Mensaje:0 WhatsApp:0 Nota:0 Cita:0 Foto:0";
}

void TestBuscar::grupos()
{
    QFETCH(QString, consulta);
    QTEST(cuenta(BuscadorGlobal::buscarEn(consulta, datos, indice)), "esperado");
}

void TestBuscar::extractosYTitulos()
{
    const auto r = BuscadorGlobal::buscarEn(QStringLiteral("lópez"), datos, indice);
    // Sources in their fixed order, chats first.
    QCOMPARE(r.first().tipo, QStringLiteral("Mensaje"));
    QCOMPARE(r.first().titulo, QStringLiteral("Ana"));
    QCOMPARE(r.first().extracto, QStringLiteral("[05/03/2024 18:42] YO: hola López"));
    QCOMPARE(r.first().icono, QStringLiteral("bubble.left.and.bubble.right.fill"));
    const ResultadoGlobal w = r.at(1);
    QCOMPARE(w.tipo, QStringLiteral("WhatsApp"));
    QCOMPARE(w.titulo, QStringLiteral("Grupo"));
    QCOMPARE(Texto::caracteres(w.extracto), 120);
    QVERIFY(w.extracto.endsWith(QStringLiteral("👍🏽")));
    QVERIFY(lineaLarga.startsWith(w.extracto));
    const ResultadoGlobal nota = r.at(2);
    QCOMPARE(nota.titulo, QStringLiteral("En tus notas"));
    QCOMPARE(nota.extracto, QStringLiteral("llamar a lópez 0"));
    QCOMPARE(nota.fichero, datos + QStringLiteral("/Notas.txt"));
    const ResultadoGlobal contacto = r.at(7);
    QCOMPARE(contacto.tipo, QStringLiteral("Contacto"));
    QCOMPARE(contacto.titulo, QStringLiteral("Pepe 0"));
    QCOMPARE(contacto.extracto, QStringLiteral("Pepe 0 · López · Acme · 6000"));
    QCOMPARE(r.last().tipo, QStringLiteral("Cita"));

    const auto sep = BuscadorGlobal::buscarEn(QStringLiteral(";;"), datos, indice);
    QCOMPARE(sep.size(), 2);
    QCOMPARE(sep.at(0).titulo, QStringLiteral("Zamora"));
    // Empty fields (no name, no company) leave no empty gap between dots.
    QCOMPARE(sep.at(0).extracto, QStringLiteral("Zamora · 611"));
    QCOMPARE(sep.at(1).titulo, QStringLiteral(";;;"));
    QCOMPARE(sep.at(1).extracto, QString());
}

// The three folders of chats are searched together, and still give their
// hits folder after folder, each folder's by name, each with its group.
void TestBuscar::carpetasDeChatsEnSuOrden()
{
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    const QStringList carpetas{CarpetaDatos::carpetaChatsWhatsAppBusiness(misDatos), CarpetaDatos::carpetaMensajes(misDatos),
                               CarpetaDatos::carpetaChatsWhatsApp(misDatos)};
    for (const QString &carpeta : carpetas) {
        for (const QString &nombre : {QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("c")})
            escribir(carpeta + QLatin1Char('/') + nombre + QStringLiteral(".txt"), QStringLiteral("[1] YO: hola ") + nombre);
    }
    QStringList hallados;
    for (const auto &h : BuscadorGlobal::buscarEn(QStringLiteral("hola"), misDatos, {}))
        hallados << h.tipo + QLatin1Char('|') + h.icono + QLatin1Char('|') + h.titulo + QLatin1Char('|') + h.extracto
                        + QLatin1Char('|') + QFileInfo(h.fichero).path();
    QStringList esperados;
    const QList<std::pair<QString, QString>> grupos{
        {QStringLiteral("Mensaje|bubble.left.and.bubble.right.fill"), carpetas.at(1)},
        {QStringLiteral("WhatsApp|message.fill"), carpetas.at(2)},
        {QStringLiteral("WhatsApp|message.fill"), carpetas.at(0)}};
    for (const auto &[grupo, carpeta] : grupos) {
        for (const QString &nombre : {QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")})
            esperados << grupo + QLatin1Char('|') + nombre + QStringLiteral("|[1] YO: hola ") + nombre + QLatin1Char('|') + carpeta;
    }
    QCOMPARE(hallados, esperados);
}

void TestBuscar::chatsEnElOrdenDeSusNombres_data()
{
    // Names as bytes on disk, without ".txt", in any order.
    QTest::addColumn<QList<QByteArray>>("nombres");
    QTest::newRow("solo ASCII, mayúsculas y minúsculas") << QList<QByteArray>{"b", "A", "a", "B", "ab", "Ab", "a_", "a[", "+34 61", "+34 6"};
    QTest::newRow("nombres largos que comparten su principio")
        << QList<QByteArray>{"+34 610007919", "+34 610007919b", "+34 61000791A", "+34 610007919B", "+34 61000791",
                             "chat con Pepe y Ana", "Chat con pepe y ana", "CHAT CON PEPE Y ANA_", "chat con Pepe y Ana de clase",
                             "chat con Pepe", "chat con pepe "};
    QTest::newRow("parten en sus ocho primeros bytes, en el octavo o después")
        << QList<QByteArray>{"abcdefgh", "ABCDEFGH", "abcdefgh0", "ABCDEFGH1", "abcdefg", "ABCDEFG_", "abcdefg[", "abcdefg@",
                             "ABCDEFGi", "abcdefgI", "abcdefg\xC3\xA9", "ABCDEFGHé", "abcdefghÉ", "ab", "aB_", "Ab["};
    QTest::newRow("parten en ASCII tras letras que no lo son")
        << QList<QByteArray>{"Begoña10", "begoña9", "BEGOÑA2", "Begoña", "begoñA", "Mamá", "mamá1", "MAMÁ_", "Íñigo3", "íñigo20"};
    QTest::newRow("parten en letras que no son ASCII")
        << QList<QByteArray>{"Ana", "Ána", "ána", "Ánb", "Añа", "Aña", "AÑA", "Añb", "Ω", "ω", "Ωa", "ωB", "Ǆ", "ǅ", "ǆ"};
    QTest::newRow("fuera del plano básico y justo antes de él")
        << QList<QByteArray>{"\xF0\x9F\x98\x80", "\xEF\xBC\xA1", "\xEF\xBD\x81", "\xEF\xBF\xBD", "a\xF0\x9F\x98\x80", "a\xEF\xBC\xA1", "A\xF0\x90\x90\x80", "a\xF0\x90\x90\xA8"};
    QTest::newRow("bytes que no son UTF-8")
        << QList<QByteArray>{"\xFF" "a", "\xFF" "B", "\xFF", "\xC3" "a", "\xC3" "B", "\xC3\xA9", "\xC3\x89", "x\xE2\x82", "x\xE2\x82" "a", "X\xE2" "b"};
    QTest::newRow("marca de orden de bytes al principio")
        << QList<QByteArray>{"\xEF\xBB\xBF" "b", "\xEF\xBB\xBF" "A", "b", "\xEF\xBB\xBF", "\xEF\xBB"};
}

void TestBuscar::chatsEnElOrdenDeSusNombres()
{
    // Each chat a hit, in the order of its name on disk as decoded, letter
    // case aside (the bytes telling apart names that differ only in case),
    // with its path and title from the name as decoded.
    QFETCH(QList<QByteArray>, nombres);
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    const QString carpeta = CarpetaDatos::carpetaMensajes(misDatos);
    QVERIFY(QDir().mkpath(carpeta));
    QList<QByteArray> ficheros;
    // Names that are not UTF-8 are not QTemporaryDir's to remove.
    auto quitar = qScopeGuard([&] {
        for (const QByteArray &fichero : std::as_const(ficheros))
            ::unlink((QFile::encodeName(carpeta) + '/' + fichero).constData());
    });
    for (const QByteArray &nombre : nombres) {
        const QByteArray fichero = nombre + ".txt";
        const int fd = ::open((QFile::encodeName(carpeta) + '/' + fichero).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY2(fd >= 0, fichero.toHex().constData());
        QCOMPARE(::write(fd, "[1] YO: hola\n", 13), ssize_t(13));
        ::close(fd);
        ficheros << fichero;
    }
    std::sort(ficheros.begin(), ficheros.end(), [](const QByteArray &a, const QByteArray &b) {
        const int r = QFile::decodeName(a).compare(QFile::decodeName(b), Qt::CaseInsensitive);
        return r != 0 ? r < 0 : a < b;
    });
    QStringList esperados;
    for (const QByteArray &fichero : std::as_const(ficheros)) {
        const QString nombre = QFile::decodeName(fichero);
        esperados << carpeta + QLatin1Char('/') + nombre + QLatin1Char('|') + nombre.chopped(4);
    }
    QStringList hallados;
    for (const auto &h : BuscadorGlobal::buscarEn(QStringLiteral("hola"), misDatos, {}))
        hallados << h.fichero + QLatin1Char('|') + h.titulo;
    QCOMPARE(hallados, esperados);
}

void TestBuscar::fotosSoloDentroYDeImagen()
{
    QTemporaryDir otra;
    const QString carpeta = otra.filePath(QStringLiteral("Fotos"));
    const QString fuera = otra.filePath(QStringLiteral("fuera.jpg"));
    escribir(fuera, QStringLiteral("jpg"));
    escribir(carpeta + QStringLiteral("/buena.jpg"), QStringLiteral("jpg"));
    escribir(carpeta + QStringLiteral("/nota.txt"), QStringLiteral("txt"));
    escribir(carpeta + QStringLiteral("/video.mov"), QStringLiteral("mov"));
    QVERIFY(QFile::link(fuera, carpeta + QStringLiteral("/enlace.jpg")));
    // Looked up by their names in the folder, or by their paths.
    escribir(carpeta + QStringLiteral("/sub/honda.jpg"), QStringLiteral("jpg"));
    QVERIFY(QDir(carpeta).mkdir(QStringLiteral("hueca.jpg")));
    QVERIFY(QFile::link(carpeta + QStringLiteral("/buena.jpg"), carpeta + QStringLiteral("/sub/atajo.jpg")));
    QJsonArray fichas;
    for (const QString &ruta : {fuera, carpeta + QStringLiteral("/buena.jpg"), carpeta + QStringLiteral("/nota.txt"),
                                carpeta + QStringLiteral("/../fuera.jpg"), carpeta + QStringLiteral("/enlace.jpg"),
                                carpeta + QStringLiteral("/falta.jpg"), carpeta + QStringLiteral("/video.mov"),
                                QStringLiteral("buena.jpg"), carpeta + QStringLiteral("/sub/honda.jpg"),
                                carpeta + QStringLiteral("/hueca.jpg"), carpeta + QStringLiteral("/sub/../video.mov"),
                                carpeta + QStringLiteral("//buena.jpg"), carpeta + QStringLiteral("/sub/atajo.jpg"),
                                carpeta + QStringLiteral("/")})
        fichas.append(FichaFoto{ruta, {QStringLiteral("perro")}, QString(), 0, false, std::nullopt}.json());
    escribirIndice(carpeta, fichas);
    const auto r = BuscadorGlobal::buscarEn(QStringLiteral("perro"), datos, carpeta + QStringLiteral("/.indice-fotos.json"));
    QStringList ficheros;
    for (const auto &h : r)
        ficheros << QFileInfo(h.fichero).fileName();
    QCOMPARE(ficheros, (QStringList{QStringLiteral("buena.jpg"), QStringLiteral("video.mov"), QStringLiteral("honda.jpg"),
                                    QStringLiteral("video.mov"), QStringLiteral("buena.jpg"), QStringLiteral("buena.jpg")}));
    QVERIFY(BuscadorGlobal::fotoSegura(carpeta + QStringLiteral("/buena.jpg"), carpeta));
    QVERIFY(!BuscadorGlobal::fotoSegura(fuera, carpeta));
    QVERIFY(!BuscadorGlobal::fotoSegura(carpeta + QStringLiteral("/enlace.jpg"), carpeta));
}

// Records of an everyday word, most of them naming photos deleted since:
// the same hits whether the folder is short enough to be listed once or
// each name is looked up in it, links followed, folders left out and a
// photo in a folder within found.
void TestBuscar::fotosBuscadasEnLaCarpeta_data()
{
    QTest::addColumn<int>("relleno");   // other files in the folder
    QTest::newRow("carpeta corta") << 0;
    QTest::newRow("carpeta larga") << 600;
}

// A photos folder on a disk that folds case ("IMG_1.JPG" found as
// "img_1.jpg") is never listed in place of looking each name up: a record
// naming its photo in another case would lose its hit.
void TestBuscar::listadoSoloDondeLosNombresSonExactos_data()
{
    QTest::addColumn<qint64>("tipo");
    QTest::addColumn<bool>("plegada");
    QTest::addColumn<bool>("exacto");
    QTest::newRow("ext4") << qint64(0xEF53) << false << true;
    QTest::newRow("ext4, carpeta que pliega") << qint64(0xEF53) << true << false;
    QTest::newRow("tmpfs") << qint64(0x01021994) << false << true;
    QTest::newRow("FAT32") << qint64(0x4d44) << false << false;
    QTest::newRow("exFAT") << qint64(0x2011BAB0) << false << false;
    QTest::newRow("NTFS (ntfs3)") << qint64(0x7366746e) << false << false;
    QTest::newRow("FUSE (ntfs-3g, exfat-fuse)") << qint64(0x65735546) << false << false;
    QTest::newRow("SMB") << qint64(0xFE534D42) << false << false;
}

void TestBuscar::listadoSoloDondeLosNombresSonExactos()
{
    QFETCH(qint64, tipo);
    QFETCH(bool, plegada);
    QFETCH(bool, exacto);
    QCOMPARE(BuscadorGlobal::listadoExacto(tipo, plegada), exacto);
}

void TestBuscar::fotosBuscadasEnLaCarpeta()
{
    QFETCH(int, relleno);
    QTemporaryDir otra;
    const QString carpeta = otra.filePath(QStringLiteral("Fotos"));
    escribir(otra.filePath(QStringLiteral("fuera.jpg")), QStringLiteral("jpg"));
    for (const char *nombre : {"/una.jpg", "/dos.jpg", "/zeta.mov", "/caf\u00e9.jpg", "/\u00f1and\u00fa.jpg", "/sub/honda.jpg"})
        escribir(carpeta + QString::fromUtf8(nombre), QStringLiteral("jpg"));
    QVERIFY(QFile::link(carpeta + QStringLiteral("/una.jpg"), carpeta + QStringLiteral("/atajo.jpg")));
    QVERIFY(QFile::link(otra.filePath(QStringLiteral("fuera.jpg")), carpeta + QStringLiteral("/escape.jpg")));
    QVERIFY(QFile::link(carpeta + QStringLiteral("/borrada.jpg"), carpeta + QStringLiteral("/rota.jpg")));
    QVERIFY(QDir(carpeta).mkdir(QStringLiteral("hueca.jpg")));
    for (int i = 0; i < relleno; ++i)
        escribir(carpeta + QStringLiteral("/otra-%1.txt").arg(i), QString());
    QStringList rutas;
    for (int i = 0; i < 100; ++i) {
        rutas << carpeta + QStringLiteral("/borrada-%1.jpg").arg(i);
        if (i == 10)
            rutas << carpeta + QStringLiteral("/una.jpg");
        if (i == 70)
            rutas << carpeta + QStringLiteral("/atajo.jpg") << carpeta + QStringLiteral("/escape.jpg")
                  << carpeta + QStringLiteral("/rota.jpg") << carpeta + QStringLiteral("/hueca.jpg")
                  << carpeta + QStringLiteral("/dos.jpg") << carpeta + QStringLiteral("/.") << carpeta
                  << carpeta + QStringLiteral("/caf\u00e9.jpg") << carpeta + QStringLiteral("/\u00f1and\u00fa.jpg")
                  << carpeta + QStringLiteral("/sub/honda.jpg");
    }
    rutas << carpeta + QStringLiteral("/zeta.mov");
    QJsonArray fichas;
    for (const QString &ruta : std::as_const(rutas))
        fichas.append(FichaFoto{ruta, {QStringLiteral("perro")}, QString(), 0, false, std::nullopt}.json());
    escribirIndice(carpeta, fichas);
    // One path with an escape in the file, the others as their bytes stand.
    const QString indiceFotos = carpeta + QStringLiteral("/.indice-fotos.json");
    {
        QFile f(indiceFotos);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        QVERIFY(bytes.contains("caf\xc3\xa9.jpg"));
        bytes.replace("caf\xc3\xa9.jpg", "caf\\u00e9.jpg");
        QVERIFY(f.resize(0) && f.write(bytes) == bytes.size());
    }
    auto ficheros = [](const QList<ResultadoGlobal> &r) {
        QStringList n;
        for (const auto &h : r)
            n << QFileInfo(h.fichero).fileName();
        return n;
    };
    QStringList esperados{QStringLiteral("una.jpg"), QStringLiteral("una.jpg"), QStringLiteral("dos.jpg"),
                          QStringLiteral("caf\u00e9.jpg"), QStringLiteral("\u00f1and\u00fa.jpg"), QStringLiteral("honda.jpg"),
                          QStringLiteral("zeta.mov")};
    QCOMPARE(ficheros(BuscadorGlobal::buscarEn(QStringLiteral("perro"), datos, indiceFotos)), esperados);

    // The same out of what a later search keeps of the index, in memory and
    // written down for a later start, where a record whose name the
    // folder's listing lacks is not read again; and a photo put back in the
    // folder since is found.
    timespec luego;
    ::clock_gettime(CLOCK_REALTIME, &luego);
    luego.tv_sec += 3600;
    BuscadorGlobal::olvidarIndice();
    for (const QString &vez : {QStringLiteral("leído entero"), QStringLiteral("en memoria"), QStringLiteral("de otro arranque"),
                               QStringLiteral("una foto de vuelta")}) {
        if (vez == QLatin1String("de otro arranque"))
            BuscadorGlobal::olvidarIndice();
        if (vez == QLatin1String("una foto de vuelta")) {
            escribir(carpeta + QStringLiteral("/borrada-80.jpg"), QStringLiteral("jpg"));
            esperados.insert(6, QStringLiteral("borrada-80.jpg"));
        }
        QCOMPARE(ficheros(BuscadorGlobal::buscarFotos(QStringLiteral("perro"), indiceFotos, luego)), esperados);
        QVERIFY2(BuscadorGlobal::indiceGuardado() > 0, qPrintable(vez));
    }
    BuscadorGlobal::olvidarIndice();
}

void TestBuscar::indiceDanadoNoDaFotos()
{
    QTemporaryDir otra;
    const QString carpeta = otra.path();
    escribir(carpeta + QStringLiteral("/a.jpg"), QStringLiteral("jpg"));
    QJsonArray fichas;
    fichas.append(FichaFoto{carpeta + QStringLiteral("/a.jpg"), {QStringLiteral("López")}, QString(), 0, false,
                            std::nullopt}
                      .json());
    QJsonObject sinTexto = fichas.first().toObject();
    sinTexto.remove(QStringLiteral("texto"));
    fichas.append(sinTexto);
    escribirIndice(carpeta, fichas);
    const auto r = BuscadorGlobal::buscarEn(QStringLiteral("lópez"), datos, carpeta + QStringLiteral("/.indice-fotos.json"));
    QCOMPARE(cuenta(r), QStringLiteral("Contacto:15 Mensaje:1 WhatsApp:1 Nota:5 Cita:1 Foto:0"));
    escribir(carpeta + QStringLiteral("/.indice-fotos.json"), QStringLiteral("{no es json"));
    QCOMPARE(cuenta(BuscadorGlobal::buscarEn(QStringLiteral("lópez"), datos, carpeta + QStringLiteral("/.indice-fotos.json"))),
             QStringLiteral("Contacto:15 Mensaje:1 WhatsApp:1 Nota:5 Cita:1 Foto:0"));
}

// A photo index that is there and gives no records for a reason other than
// having none is said, never taken as an index without photos; its reading
// holds no more than the file, and none larger than any index.
void TestBuscar::indiceQueNoSeLee_data()
{
    QTest::addColumn<QByteArray>("contenido");
    QTest::addColumn<int>("que");   // a NoFichero::Clase, -1 for `contenido`, -2 for nothing
    QTest::addColumn<qint64>("huecos");   // zeros after `contenido`, as holes
    QTest::addColumn<bool>("ilegible");
    const QByteArray bueno = "[{\"ruta\":\"/f/a.jpg\",\"etiquetas\":[\"Mar\"],\"texto\":\"\",\"caras\":0,\"esDocumento\":false}]";
    QTest::newRow("no es JSON") << QByteArray("{no es json") << -1 << qint64(0) << true;
    QTest::newRow("vacío") << QByteArray() << -1 << qint64(0) << true;
    QTest::newRow("un objeto, no una lista") << bueno.mid(1).chopped(1) << -1 << qint64(0) << true;
    QTest::newRow("registro dañado") << bueno.chopped(2) + ",{}]" << -1 << qint64(0) << true;
    QTest::newRow("cadena abierta y ceros")
        << QByteArray("[{\"ruta\":\"") << -1 << qint64(512) * 1024 * 1024 << true;
    QTest::newRow("ceros en un registro")
        << QByteArray("[{\"ruta\":\"/f/a") + QByteArray(8, '\0') + bueno.mid(bueno.indexOf(".jpg")) << -1 << qint64(0)
        << true;
    QTest::newRow("más grande que un índice") << QByteArray("[") << -1 << FichaFoto::kTopeIndice << true;
    QTest::newRow("tubería") << QByteArray() << int(NoFichero::tuberia) << qint64(0) << true;
    QTest::newRow("enlace a ceros") << QByteArray() << int(NoFichero::enlaceACeros) << qint64(0) << true;
    QTest::newRow("sin índice") << QByteArray() << -2 << qint64(0) << false;
    QTest::newRow("lista vacía") << QByteArray("[]") << -1 << qint64(0) << false;
    QTest::newRow("bueno") << bueno << -1 << qint64(0) << false;
}

void TestBuscar::indiceQueNoSeLee()
{
    QFETCH(QByteArray, contenido);
    QFETCH(int, que);
    QFETCH(qint64, huecos);
    QFETCH(bool, ilegible);
    QTemporaryDir otra;
    const QString ruta = otra.filePath(QStringLiteral(".indice-fotos.json"));
    if (que >= 0) {
        QVERIFY(NoFichero::poner(ruta, NoFichero::Clase(que)));
    } else if (que == -1) {
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(contenido), contenido.size());
        QVERIFY(f.resize(contenido.size() + huecos));
    }
    BuscadorGlobal::olvidarIndice();
    bool dicho = !ilegible;
    const auto r = BuscadorGlobal::buscarEn(QStringLiteral("mar"), dir.filePath(QStringLiteral("no-existe")), ruta,
                                            nullptr, 5, &dicho);
    QCOMPARE(dicho, ilegible);
    QCOMPARE(cuenta(r), QStringLiteral("Contacto:0 Mensaje:0 WhatsApp:0 Nota:0 Cita:0 Foto:0"));
}

void TestBuscar::sinMisDatosSoloFotos()
{
    const auto r = BuscadorGlobal::buscarEn(QStringLiteral("mar"), dir.filePath(QStringLiteral("no-existe")), indice);
    QCOMPARE(cuenta(r), QStringLiteral("Contacto:0 Mensaje:0 WhatsApp:0 Nota:0 Cita:0 Foto:20"));
    QCOMPARE(r.first().titulo, QStringLiteral("f00.jpg"));
    QCOMPARE(r.first().extracto, QStringLiteral("playa, mar, sol, arena"));
    QCOMPARE(r.first().icono, QStringLiteral("photo"));
}

void TestBuscar::pararDejaDeBuscar()
{
    std::atomic<bool> parar{true};
    const auto r = BuscadorGlobal::buscarEn(QStringLiteral("lópez"), datos, indice, &parar);
    QVERIFY(std::none_of(r.begin(), r.end(), [](const auto &h) { return h.tipo == QLatin1String("Nota"); }));
}

// The tables hold a value with a quote, a ";" or a line break quoted, its
// quotes doubled: what the table viewer shows of it is what is found.
void TestBuscar::comillasYSeparadoresEnTablas_data()
{
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("nombre entre comillas") << QStringLiteral("\"Pepe\" Pérez") << QStringLiteral("Contacto:\"Pepe\" Pérez");
    QTest::newRow("una comilla sola") << QStringLiteral("Bar \"El") << QStringLiteral("Cita:Bar \"El Sol\"");
    QTest::newRow("comilla y punto y coma") << QStringLiteral("\";") << QStringLiteral("Cita:Bar \"El Sol\"");
    QTest::newRow("de un campo al siguiente, entrecomillado") << QStringLiteral("sol\";patio;")
                                                            << QStringLiteral("Cita:Bar \"El Sol\"");
    QTest::newRow("hasta un valor con punto y coma") << QStringLiteral("gil;ruiz") << QStringLiteral("Contacto:Luis");
    QTest::newRow("punto y coma griego") << QStringLiteral("gil\u037Eruiz") << QStringLiteral("Contacto:Luis");
    QTest::newRow("sin comillas sigue igual") << QStringLiteral("pérez") << QStringLiteral("Contacto:\"Pepe\" Pérez");
    QTest::newRow("lo que no está") << QStringLiteral("\"pepe\"\"") << QString();
}

void TestBuscar::comillasYSeparadoresEnTablas()
{
    QFETCH(QString, consulta);
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    auto linea = [](const QStringList &campos) {
        QStringList r;
        for (const QString &c : campos)
            r << Texto::campoCSV(c);
        return r.join(QLatin1Char(';')) + QLatin1Char('\n');
    };
    escribir(misDatos + QStringLiteral("/Contactos.csv"),
             linea({QStringLiteral("Nombre"), QStringLiteral("Apellidos"), QStringLiteral("Empresa"),
                    QStringLiteral("Teléfono o correo")})
                 + linea({QStringLiteral("\"Pepe\" Pérez"), QString(), QString(), QStringLiteral("600111222")})
                 + linea({QStringLiteral("Luis"), QStringLiteral("Gil"), QStringLiteral("Ruiz;Hijos"), QStringLiteral("611")}));
    escribir(misDatos + QStringLiteral("/Calendario.csv"),
             linea({QStringLiteral("Título"), QStringLiteral("Empieza"), QStringLiteral("Termina"), QStringLiteral("Dónde")})
                 + linea({QStringLiteral("Bar \"El Sol\""), QStringLiteral("patio"), QString(), QString()}));
    QStringList hallados;
    for (const auto &h : BuscadorGlobal::buscarEn(consulta, misDatos, {}))
        hallados << h.tipo + QLatin1Char(':') + h.titulo;
    QTEST(hallados.join(QLatin1Char('|')), "esperado");
}

// A link out of "Mis datos" is not followed, and a named pipe where a chat, the
// notes or a table should be is not waited on: the search ends, with the hits
// of the real files.
void TestBuscar::soloFicherosDeLaCarpetaSinEsperar()
{
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    const QString mensajes = misDatos + QStringLiteral("/Mensajes");
    escribir(mensajes + QStringLiteral("/Ana.txt"), QStringLiteral("[x] Ana: zarzamora"));
    escribir(otra.filePath(QStringLiteral("secreto.txt")), QStringLiteral("[x] Otro: zarzamora de fuera"));
    QVERIFY(QFile::link(otra.filePath(QStringLiteral("secreto.txt")), mensajes + QStringLiteral("/Fuera.txt")));
    QVERIFY(QFile::link(mensajes + QStringLiteral("/Ana.txt"), mensajes + QStringLiteral("/Dentro.txt")));
    QStringList tubos{mensajes + QStringLiteral("/Tubo.txt"), misDatos + QStringLiteral("/WhatsApp/Chats/Tubo.txt"),
                      misDatos + QStringLiteral("/Notas.txt"), misDatos + QStringLiteral("/Contactos.csv")};
    QVERIFY(QDir().mkpath(misDatos + QStringLiteral("/WhatsApp/Chats")));
    for (const QString &t : tubos)
        QCOMPARE(::mkfifo(QFile::encodeName(t).constData(), 0600), 0);

    QFuture<QList<ResultadoGlobal>> busqueda =
        QtConcurrent::run([misDatos] { return BuscadorGlobal::buscarEn(QStringLiteral("zarzamora"), misDatos, {}); });
    const bool acabo = esperar([&] { return busqueda.isFinished(); });
    // A reader stuck on a pipe is let go, so that a failure ends the test.
    for (const QString &t : tubos) {
        const int fd = ::open(QFile::encodeName(t).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    busqueda.waitForFinished();
    QVERIFY2(acabo, "the search waited on a named pipe");
    QStringList hallados;
    for (const auto &h : busqueda.result())
        hallados << h.titulo + QLatin1Char('=') + h.extracto;
    hallados.sort();
    QCOMPARE(hallados, (QStringList{QStringLiteral("Ana=[x] Ana: zarzamora"), QStringLiteral("Dentro=[x] Ana: zarzamora")}));
}

// Chat files are first looked at as bytes; a letter a search takes for an
// ASCII one (a Kelvin sign for a "k", a long s, a composed form) still finds
// the chat, and what does not match still does not.
void TestBuscar::otrasFormasDeLasLetras_data()
{
    QTest::addColumn<QByteArray>("contenido");
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<bool>("hallado");
    QTest::addColumn<QByteArray>("extracto");   // the line shown, when found
    QTest::newRow("mayúsculas") << QByteArray("[x] Ana: ZARZAmora") << "zarzamora" << true
                                << QByteArray("[x] Ana: ZARZAmora");
    QTest::newRow("signo Kelvin") << QByteArray("[x] Ana: \xe2\x84\xaa" "ilo de pan") << "kilo" << true
                                  << QByteArray("[x] Ana: \xe2\x84\xaa" "ilo de pan");
    QTest::newRow("ese larga") << QByteArray("[x] Ana: \xc5\xbfolo hoy") << "solo" << true
                               << QByteArray("[x] Ana: \xc5\xbfolo hoy");
    QTest::newRow("punto y coma griego") << QByteArray("[x] Ana: a\xcd\xbe" "b") << "a;b" << true
                                         << QByteArray("[x] Ana: a\xcd\xbe" "b");
    QTest::newRow("e con tilde aparte") << QByteArray("[x] Ana: cafe\xcc\x81") << "café" << true
                                        << QByteArray("[x] Ana: cafe\xcc\x81");
    QTest::newRow("e con tilde aparte no es e") << QByteArray("[x] Ana: cafe\xcc\x81") << "cafe" << false << QByteArray();
    QTest::newRow("letras de ancho completo") << QByteArray("[x] Ana: \xef\xbc\xba\xef\xbc\xa1") << "za" << false
                                              << QByteArray();
    QTest::newRow("no es UTF-8") << QByteArray("[x] Ana: zarza \xf1") << "zarza" << false << QByteArray();
    QTest::newRow("no es UTF-8 después del hallazgo") << QByteArray("[1] Ana: zarza\n[2] Ana: \xff\n") << "zarza"
                                                      << false << QByteArray();
    QTest::newRow("al final del fichero") << QByteArray("[x] Ana: hola zarza") << "zarza" << true
                                          << QByteArray("[x] Ana: hola zarza");
    QTest::newRow("media palabra al final") << QByteArray("[x] Ana: hola zarz") << "zarza" << false << QByteArray();
    QTest::newRow("la primera con tilde aparte, la segunda sin ella")
        << QByteArray("[1] Ana: cafe\xcc\x81 rico\n[2] YO: un cafe solo\n") << "cafe" << true
        << QByteArray("[2] YO: un cafe solo");
    QTest::newRow("signo Kelvin antes que la letra") << QByteArray("[1] Ana: \xe2\x84\xaa" "ilo\n[2] YO: kilo\n") << "kilo"
                                                     << true << QByteArray("[1] Ana: \xe2\x84\xaa" "ilo");
    QTest::newRow("tras una marca de orden de bytes") << QByteArray("\xef\xbb\xbf[1] Ana: hola\n") << "hola" << true
                                                      << QByteArray("[1] Ana: hola");
    QTest::newRow("fin de línea CR LF") << QByteArray("[1] Ana: adiós\r\n[2] Ana: hola\r\n") << "hola" << true
                                        << QByteArray("[2] Ana: hola\r");
}

void TestBuscar::otrasFormasDeLasLetras()
{
    QFETCH(QByteArray, contenido);
    QFETCH(QString, consulta);
    QFETCH(QByteArray, extracto);
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    QVERIFY(QDir().mkpath(misDatos + QStringLiteral("/Mensajes")));
    QFile f(misDatos + QStringLiteral("/Mensajes/Ana.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenido);
    f.close();
    const auto r = BuscadorGlobal::buscarEn(consulta, misDatos, {});
    QTEST(!r.isEmpty(), "hallado");
    if (!r.isEmpty())
        QCOMPARE(r.first().extracto.toUtf8(), extracto);
}

// The parsed index is kept between searches, but a changed file is read again.
void TestBuscar::indiceCambiadoSeVuelveALeer()
{
    QTemporaryDir otra;
    const QString carpeta = otra.path();
    const QString ruta = carpeta + QStringLiteral("/.indice-fotos.json");
    escribir(carpeta + QStringLiteral("/a.jpg"), QStringLiteral("jpg"));
    auto conEtiqueta = [&](const QString &etiqueta) {
        escribirIndice(carpeta, QJsonArray{FichaFoto{carpeta + QStringLiteral("/a.jpg"), {etiqueta}, QString(), 0,
                                                     false, std::nullopt}
                                               .json()});
    };
    auto fotosCon = [&](const QString &q) {
        const auto r = BuscadorGlobal::buscarEn(q, datos, ruta);
        return int(std::count_if(r.begin(), r.end(), [](const auto &h) { return h.tipo == QLatin1String("Foto"); }));
    };
    conEtiqueta(QStringLiteral("perro"));
    QCOMPARE(fotosCon(QStringLiteral("perro")), 1);
    QCOMPARE(fotosCon(QStringLiteral("perro")), 1);
    // The same size, and a time stamp that a coarse clock could have repeated.
    conEtiqueta(QStringLiteral("gatos"));
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(fotosCon(QStringLiteral("perro")), 0);
    QCOMPARE(fotosCon(QStringLiteral("gatos")), 1);
}

// What a search learnt of the photo index serves the next ones while the
// file is the one it read: changed in place or replaced, it is read again;
// one written just before the search is not kept, nor anything after the
// page closes.
void TestBuscar::indiceGuardadoMientrasNoCambia_data()
{
    QTest::addColumn<QString>("cambio");
    QTest::addColumn<int>("perros");
    QTest::addColumn<int>("gatos");
    QTest::addColumn<int>("playas");
    QTest::newRow("sin cambios") << "" << 2 << 0 << 1;
    QTest::newRow("mismo tamaño, otra hora") << "en su sitio" << 0 << 2 << 1;
    QTest::newRow("otro fichero puesto en su nombre, con la misma hora") << "renombrado" << 0 << 2 << 1;
    QTest::newRow("dañado en su sitio, del mismo tamaño") << "dañado" << 0 << 0 << 0;
    QTest::newRow("la página se cierra") << "olvidado" << 2 << 0 << 1;
    // What a start kept of the file serves the next start's first search
    // (memory forgets it as when the page closes) while the file stays the
    // one read, and only as it was written.
    QTest::newRow("otro arranque") << "otro arranque" << 2 << 0 << 1;
    QTest::newRow("otro arranque, el índice cambiado en su sitio") << "otro arranque, en su sitio" << 0 << 2 << 1;
    QTest::newRow("otro arranque, lo guardado dañado") << "otro arranque, dañado lo guardado" << 2 << 0 << 1;
}

void TestBuscar::indiceGuardadoMientrasNoCambia()
{
    QFETCH(QString, cambio);
    QTemporaryDir otra;
    const QString carpeta = otra.path();
    const QString ruta = carpeta + QStringLiteral("/.indice-fotos.json");
    auto indiceCon = [&](const QString &destino, const QString &etiqueta) {
        QJsonArray fichas;
        for (const QString &nombre : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")}) {
            escribir(carpeta + QLatin1Char('/') + nombre, QStringLiteral("jpg"));
            fichas.append(FichaFoto{carpeta + QLatin1Char('/') + nombre,
                                    {nombre == QLatin1String("b.jpg") ? QStringLiteral("playa") : etiqueta}, QString(),
                                    0, false, std::nullopt}
                              .json());
        }
        escribir(destino, QString::fromUtf8(QJsonDocument(fichas).toJson()));
    };
    // As if the search came long after the index was written.
    timespec luego;
    ::clock_gettime(CLOCK_REALTIME, &luego);
    luego.tv_sec += 3600;
    auto fotosCon = [&](const QString &q) { return int(BuscadorGlobal::buscarFotos(q, ruta, luego).size()); };
    indiceCon(ruta, QStringLiteral("perro"));
    BuscadorGlobal::olvidarIndice();
    QCOMPARE(fotosCon(QStringLiteral("perro")), 2);
    QVERIFY(BuscadorGlobal::indiceGuardado() > 0);
    const QDateTime hora = QFileInfo(ruta).lastModified();
    const QString guardado = Entorno::cache() + QStringLiteral("/fotos-plegadas");
    if (cambio.startsWith(QLatin1String("otro arranque")))
        QVERIFY(QFileInfo(guardado).isFile());
    if (cambio.endsWith(QLatin1String("en su sitio"))) {
        const QString otro = otra.filePath(QStringLiteral("otro"));
        indiceCon(otro, QStringLiteral("gatos"));
        QFile nuevo(otro), f(ruta);
        QVERIFY(nuevo.open(QIODevice::ReadOnly) && f.open(QIODevice::ReadWrite));
        QCOMPARE(f.size(), nuevo.size());
        QCOMPARE(f.write(nuevo.readAll()), f.size());
        QVERIFY(f.setFileTime(hora.addSecs(5), QFileDevice::FileModificationTime));
    } else if (cambio == QLatin1String("renombrado")) {
        const QString otro = otra.filePath(QStringLiteral("otro"));
        indiceCon(otro, QStringLiteral("gatos"));
        QFile f(otro);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(hora, QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(::rename(QFile::encodeName(otro).constData(), QFile::encodeName(ruta).constData()), 0);
    } else if (cambio == QStringLiteral("dañado")) {
        // One count of faces that is no number: every record refused.
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype caras = bytes.lastIndexOf("\"caras\": 0");
        QVERIFY(caras > 0);
        bytes[caras + 9] = 'x';
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(bytes), bytes.size());
        QVERIFY(f.setFileTime(hora.addSecs(5), QFileDevice::FileModificationTime));
    } else if (cambio == QLatin1String("olvidado")) {
        BuscadorGlobal::olvidarIndice();
        QCOMPARE(BuscadorGlobal::indiceGuardado(), 0);
    } else if (cambio == QStringLiteral("otro arranque, dañado lo guardado")) {
        // One letter of a label kept folded: a form that no longer finds it.
        QFile g(guardado);
        QVERIFY(g.open(QIODevice::ReadWrite));
        QByteArray bytes = g.readAll();
        const qsizetype perro = bytes.indexOf(QByteArrayView("perro\0", 6));
        QVERIFY(perro > 0);
        bytes[perro] = 'q';
        QVERIFY(g.seek(0));
        QCOMPARE(g.write(bytes), bytes.size());
    }
    if (cambio.startsWith(QLatin1String("otro arranque")))
        BuscadorGlobal::olvidarIndice();
    if (cambio == QLatin1String("otro arranque")) {
        // Kept from the file, whenever the search begins: the file has not
        // changed since it was read long after it was written.
        timespec ahora;
        ::clock_gettime(CLOCK_REALTIME, &ahora);
        QCOMPARE(BuscadorGlobal::buscarFotos(QStringLiteral("perro"), ruta, ahora).size(), 2);
        QVERIFY(BuscadorGlobal::indiceGuardado() > 0);
    }
    // First a word only the new file has: what was kept cannot find it.
    QTEST(fotosCon(QStringLiteral("gatos")), "gatos");
    QTEST(fotosCon(QStringLiteral("perro")), "perros");
    QTEST(fotosCon(QStringLiteral("playa")), "playas");
    // Only what a sound reading gave is kept.
    QCOMPARE(BuscadorGlobal::indiceGuardado() > 0, cambio != QStringLiteral("dañado"));
    BuscadorGlobal::olvidarIndice();

    // An index changed moments before a search is not kept: its time
    // stamps could hide a change right after.
    indiceCon(ruta, QStringLiteral("perro"));
    timespec ahora;
    ::clock_gettime(CLOCK_REALTIME, &ahora);
    QCOMPARE(BuscadorGlobal::buscarFotos(QStringLiteral("perro"), ruta, ahora).size(), 2);
    QCOMPARE(BuscadorGlobal::indiceGuardado(), 0);
}

// An index whose texts would take more than the cap keeps nothing between
// searches, and is searched from the file as before.
void TestBuscar::indiceDemasiadoGrandeNoSeGuarda()
{
    QTemporaryDir otra;
    const QString carpeta = otra.path();
    const QString ruta = carpeta + QStringLiteral("/.indice-fotos.json");
    escribir(carpeta + QStringLiteral("/a.jpg"), QStringLiteral("jpg"));
    const QByteArray largo(1024 * 1024, 'x');
    QByteArrayList registros;
    for (qsizetype bytes = 0; bytes <= FotosPlegadas::kTope; bytes += largo.size())
        registros << registro(QFile::encodeName(carpeta) + "/a.jpg", largo);
    registros << registro(QFile::encodeName(carpeta) + "/a.jpg", "una zarzamora");
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray indice = indiceDe(registros);
    QCOMPARE(f.write(indice), indice.size());
    f.close();
    timespec luego;
    ::clock_gettime(CLOCK_REALTIME, &luego);
    luego.tv_sec += 3600;
    BuscadorGlobal::olvidarIndice();
    QCOMPARE(BuscadorGlobal::buscarFotos(QStringLiteral("zarzamora"), ruta, luego).size(), 1);
    QCOMPARE(BuscadorGlobal::indiceGuardado(), 0);
    QCOMPARE(BuscadorGlobal::buscarFotos(QStringLiteral("zarzamora"), ruta, luego).size(), 1);
}

// The contacts file has a row for each phone and e-mail of a person: the
// person is one hit, carrying what matched of each row; two people with
// other names stay two.
void TestBuscar::unaPersonaUnResultado()
{
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    escribir(misDatos + QStringLiteral("/Contactos.csv"),
             QStringLiteral("Nombre;Apellidos;Empresa;Teléfono o correo\n"
                            "Ana;Ruiz;;600 111 222\n"
                            "Ana;Ruiz;;ana@ruiz.es\n"
                            "Bea;Ruiz;Acme;611 000 000\n"
                            ";;Ruiz Hermanos;\n"));
    const auto r = BuscadorGlobal::buscarEn(QStringLiteral("ruiz"), misDatos, QString());
    QCOMPARE(cuenta(r), QStringLiteral("Contacto:3 Mensaje:0 WhatsApp:0 Nota:0 Cita:0 Foto:0"));
    QCOMPARE(r.at(0).titulo, QStringLiteral("Ana"));
    QCOMPARE(r.at(0).extracto, QStringLiteral("Ana · Ruiz · 600 111 222 · ana@ruiz.es"));
    QCOMPARE(r.at(1).extracto, QStringLiteral("Bea · Ruiz · Acme · 611 000 000"));
    QCOMPARE(r.at(2).extracto, QStringLiteral("Ruiz Hermanos"));
    // Only the row that matched: the person still once, with that row.
    const auto correo = BuscadorGlobal::buscarEn(QStringLiteral("ana@"), misDatos, QString());
    QCOMPARE(correo.size(), 1);
    QCOMPARE(correo.first().extracto, QStringLiteral("Ana · Ruiz · ana@ruiz.es"));
}

// The photo index is read through in its bytes, a piece at a time, and
// searched there: the records, what each query finds in them, and the
// refusal of every record for one damaged, are those of Qt's parse of each.
void TestBuscar::fotosComoLaLecturaEntera_data()
{
    QTest::addColumn<QByteArray>("indice");
    QTest::addColumn<int>("registros");   // what Qt's parse gives
    const QByteArray a = "/f/a.jpg";
    QTest::newRow("llano") << indiceDe({registro(a, "una casa"), registro("/f/b.jpg", "", "\"Casa\",\"Playa\"")}) << 2;
    QTest::newRow("vacío") << QByteArray("[ ]") << 0;
    QTest::newRow("fotos fuera de la carpeta")
        << indiceDe({registro("/g/c.jpg", "casa"), registro("/f/sub/d.jpg", "casa"), registro("/f/", "casa"),
                     registro("/fa/b.jpg", "casa"), registro("\\/f\\/sub\\/e.jpg", "casa"), registro("\\/f\\/e.jpg", "casa")})
        << 6;
    QTest::newRow("con sangría y saltos")
        << QByteArray("[\n  {\n \"ruta\" : \"/f/a.jpg\" ,\r\n\t\"etiquetas\": [ \"Casa\" , \"Mar\" ], \"texto\":\"\","
                      "\"caras\": 0, \"esDocumento\" : true }\n]\n")
        << 1;
    QTest::newRow("comillas escapadas") << indiceDe({registro(a, "dijo \\\"casa\\\" y se fue")}) << 1;
    QTest::newRow("escapes \\u con tilde")
        << indiceDe({registro(a, "un caf\\u00e9 en la \\u00C1rbol"), registro(a, "CAF\\u00C9")}) << 2;
    QTest::newRow("palabra partida por un escape")
        << indiceDe({registro(a, "mi ca\\u0073a"), registro(a, "c\\u0061sa\\n"), registro(a, "ca\\nsa")}) << 3;
    QTest::newRow("barras, saltos y tabuladores escapados")
        << indiceDe({registro("\\/f\\/a.jpg", "l\\u00ednea\\tuna\\r\\nCASA\\b\\f\\\\", "\"\\u00c1rbol\"")}) << 1;
    QTest::newRow("pares y mitades de sustitutos")
        << indiceDe({registro(a, "\\ud83d\\ude00 casa"), registro(a, "\\ud800 casa \\udfff"), registro(a, "\xf0\x9f\x98\x80")})
        << 3;
    QTest::newRow("tildes aparte y en mayúsculas")
        << indiceDe({registro(a, "cafe\xcc\x81 solo"), registro(a, "CAF\xc3\x89 \xc3\x81RBOL"), registro(a, "Stra\xc3\x9f" "e")})
        << 3;
    QTest::newRow("texto largo en mayúsculas")
        << indiceDe({registro(a, "RESTAURANTE LA CASA DE PACO, MEN\xc3\x9a DEL D\xc3\x8d" "A Y CAF\xc3\x89 SOLO"),
                     registro(a, "EN EL \xc3\x81RBOL QUE HAY JUNTO A LA CASA"), registro(a, "CA\nSA", "\"PLAYA DE LA CASA\"")})
        << 3;
    QTest::newRow("signo de micro y de kelvin")
        << indiceDe({registro(a, "5 \xc2\xb5g"), registro(a, "5 \xce\xbcG a 3 \xe2\x84\xaa"), registro(a, "3 K")}) << 3;
    QTest::newRow("carácter de control crudo") << indiceDe({registro(a, "una\tcasa")}) << 1;
    QTest::newRow("escape desconocido") << indiceDe({registro(a, "una \\casa")}) << 1;
    QTest::newRow("no carácter") << indiceDe({registro(a, "casa \xef\xbf\xbe")}) << 1;
    QTest::newRow("clave repetida, vale la última")
        << QByteArray("[{\"ruta\":\"/f/a.jpg\",\"etiquetas\":[],\"texto\":\"casa\",\"caras\":0,\"esDocumento\":false,"
                      "\"texto\":\"perro\"}]")
        << 1;
    QTest::newRow("etiquetas repetidas, valen las últimas")
        << QByteArray("[{\"ruta\":\"/f/a.jpg\",\"etiquetas\":[\"Casa\"],\"texto\":\"\",\"caras\":0,\"esDocumento\":false,"
                      "\"etiquetas\":[\"Perro\"]}]")
        << 1;
    QTest::newRow("clave desconocida y clave escapada")
        << QByteArray("[{\"ru\\u0074a\":\"/f/a.jpg\",\"otra\":[1,{\"a\":\"}]\"}],\"etiquetas\":[\"Casa\"],\"texto\":\"\","
                      "\"caras\":0,\"esDocumento\":false}]")
        << 1;
    auto conCaras = [](const QByteArray &caras) {
        return "[{\"ruta\":\"/f/a.jpg\",\"etiquetas\":[\"Casa\"],\"texto\":\"\",\"caras\":" + caras
               + ",\"esDocumento\":false}]";
    };
    QTest::newRow("caras 3.0, 1e2, -1 y de 17 cifras")
        << "[" + conCaras("3.0").mid(1).chopped(1) + "," + conCaras("1e2").mid(1).chopped(1) + ","
               + conCaras("-1").mid(1).chopped(1) + "," + conCaras("12345678901234567").mid(1).chopped(1) + "]"
        << 4;
    QTest::newRow("caras 2.5: dañado") << indiceDe({registro(a, "casa"), conCaras("2.5").mid(1).chopped(1)}) << 0;
    QTest::newRow("caras 012: dañado") << conCaras("012") << 0;
    QTest::newRow("sin texto: dañado")
        << indiceDe({registro(a, "casa"), "{\"ruta\":\"/f/b.jpg\",\"etiquetas\":[],\"caras\":0,\"esDocumento\":false}"})
        << 0;
    QTest::newRow("etiqueta que es un número: dañado") << indiceDe({registro(a, "casa"), registro(a, "casa", "\"a\",1")})
                                                      << 0;
    QTest::newRow("huella nula, ausente o número")
        << QByteArray("[{\"ruta\":\"/f/a.jpg\",\"etiquetas\":[],\"texto\":\"casa\",\"caras\":0,\"esDocumento\":false,"
                      "\"caraHuella\":null},{\"ruta\":\"/f/a.jpg\",\"etiquetas\":[],\"texto\":\"casa\",\"caras\":0,"
                      "\"esDocumento\":true}]")
        << 2;
    QTest::newRow("huella que es un número: dañado")
        << QByteArray("[{\"ruta\":\"/f/a.jpg\",\"etiquetas\":[],\"texto\":\"casa\",\"caras\":0,\"esDocumento\":false,"
                      "\"caraHuella\":7}]")
        << 0;
    QTest::newRow("UTF-8 roto: dañado") << indiceDe({registro(a, "casa"), registro(a, "caf\xff")}) << 0;
    QTest::newRow("sustituto en UTF-8: dañado") << indiceDe({registro(a, "casa \xed\xa0\x80")}) << 0;
    QTest::newRow("forma larga: dañado") << indiceDe({registro(a, "casa \xc0\xaf")}) << 0;
    QTest::newRow("cortado a medias") << indiceDe({registro(a, "casa"), registro(a, "casa")}).chopped(9) << 0;
    QTest::newRow("coma de más") << "[" + registro(a, "casa") + ",]" << 0;
    QTest::newRow("basura al final") << indiceDe({registro(a, "casa")}) + " x" << 0;
    QTest::newRow("un número por registro") << QByteArray("[1]") << 0;
    QTest::newRow("un objeto, no una lista") << registro(a, "casa") << 0;
    QTest::newRow("nada") << QByteArray() << 0;
    QTest::newRow("marca de orden de bytes") << "\xef\xbb\xbf" + indiceDe({registro(a, "casa")}) << 1;
    QByteArray hondo = "{\"x\":" + QByteArray(300, '[') + QByteArray(300, ']') + ",";
    QTest::newRow("anidado más de lo que se parte")
        << indiceDe({registro(a, "casa"), hondo + registro(a, "casa").mid(1)}) << 2;
    // Records across every place where a piece read ends, escapes and
    // accents among them, and a record larger than a piece.
    QByteArrayList muchos;
    for (int i = 0; i < 4000; ++i)
        muchos << registro("/f/" + QByteArray::number(i) + ".jpg",
                           i % 7 == 0 ? "ca\\u0073a n\\u00ba " + QByteArray::number(i)
                                      : i % 5 == 0 ? QByteArray("una CASA \xc3\xa1rbol") : QByteArray("nada \\\"aqu\xc3\xad\\\""),
                           i % 3 ? "\"Playa\"" : "\"Casa\",\"\\u00c1rbol\"");
    QTest::newRow("muchos, entre piezas") << indiceDe(muchos) << 4000;
    QTest::newRow("un registro más largo que una pieza")
        << indiceDe({registro(a, "casa"), registro(a, QByteArray(300 * 1024, 'x') + " \\u00e1rbol casa"), registro(a, "")})
        << 3;
    QTest::newRow("muchos, y uno dañado al final") << indiceDe(muchos + QByteArrayList{conCaras("0.5").mid(1).chopped(1)})
                                                  << 0;
}

void TestBuscar::fotosComoLaLecturaEntera()
{
    QFETCH(QByteArray, indice);
    const QStringList consultas{QStringLiteral("casa"),    QStringLiteral("CAFÉ"), QStringLiteral("árbol"),
                                QStringLiteral("\"casa\""), QStringLiteral("a\nsa"), QStringLiteral("😀"),
                                QStringLiteral("strasse"), QStringLiteral("\\"),  QStringLiteral("º"),
                                QStringLiteral("µG"),      QStringLiteral("3 k")};
    QTemporaryDir otra;
    const QString ruta = otra.filePath(QStringLiteral(".indice-fotos.json"));
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(indice), indice.size());
    f.close();
    const QList<FichaFoto> esperadas = FichasEnBytes::leerConQt(indice);
    QTEST(int(esperadas.size()), "registros");
    QList<QList<bool>> esperados;
    for (const FichaFoto &ficha : esperadas) {
        QList<bool> h;
        for (const QString &c : consultas) {
            const Texto::Busqueda b(c);
            h << (b.esta(ficha.texto)
                  || std::any_of(ficha.etiquetas.begin(), ficha.etiquetas.end(), [&b](const QString &e) { return b.esta(e); }));
        }
        esperados << h;
    }
    const Recorrido r = recorrer(ruta, consultas);
    QCOMPARE(r.fichas, esperadas);
    QCOMPARE(r.hallados, esperados);
    // Asking for no more records after the first: a damaged one further on
    // still makes none count.
    QCOMPARE(recorrer(ruta, consultas, 1).fichas, esperadas.mid(0, 1));

    // What is kept for later searches finds the same records, and each is
    // read again whole from where it lies in the file. Only a file read
    // whole by Qt (no position known of any record) keeps nothing.
    if (esperadas.isEmpty())
        return;
    const bool leidoEntero = QByteArrayList{"marca de orden de bytes", "anidado más de lo que se parte"}.contains(
        QTest::currentDataTag());
    QCOMPARE(r.plegadas->util(), !leidoEntero);
    if (leidoEntero)
        return;
    // The same of the form as a later start finds it, written down and
    // mapped back; under another key, none.
    const QString guardado = otra.filePath(QStringLiteral("plegadas"));
    QVERIFY(r.plegadas->guardarEn(guardado, "este índice"));
    QVERIFY(!FotosPlegadas::cargar(guardado, "otro índice"));
    const std::shared_ptr<const FotosPlegadas> cargada = FotosPlegadas::cargar(guardado, "este índice");
    QVERIFY(cargada);
    QVERIFY(f.open(QIODevice::ReadOnly));
    for (const FotosPlegadas *forma : {static_cast<const FotosPlegadas *>(r.plegadas.get()), cargada.get()}) {
        QCOMPARE(forma->registros(), esperadas.size());
        for (qsizetype q = 0; q < consultas.size(); ++q) {
            QList<qsizetype> hallados, cuales;
            for (qsizetype i = 0; i < esperados.size(); ++i) {
                if (esperados.at(i).at(q))
                    cuales << i;
            }
            QVERIFY(forma->buscar(consultas.at(q), [&hallados](qsizetype i) {
                hallados << i;
                return true;
            }));
            QCOMPARE(hallados, cuales);
        }
        for (qsizetype i = 0; i < esperadas.size(); ++i) {
            FichaFoto leida;
            QVERIFY(FichasEnBytes::leerEn(f.handle(), forma->desde(i), forma->hasta(i),
                                          [&leida](const FichasEnBytes::Vista &v) { leida = v.ficha(); }));
            QCOMPARE(leida, esperadas.at(i));
            // The name of its photo in "/f", whether its path was escaped in
            // the file or not; none for a path elsewhere.
            const QString &ruta = esperadas.at(i).ruta;
            const QString nombre = ruta.mid(3);
            const bool enF = ruta.startsWith(QLatin1String("/f/")) && !nombre.isEmpty() && !nombre.contains(QLatin1Char('/'));
            QCOMPARE(forma->nombre(i), enF ? FotosPlegadas::huellaDeNombre(nombre.toUtf8()) : 0u);
        }
    }
}

// Chat files are searched as bytes, stopping at what they need: the hits,
// their order and their lines are those of reading each file whole.
void TestBuscar::chatsComoLaLecturaEntera_data()
{
    QTest::addColumn<QStringList>("nombres");
    QTest::addColumn<QByteArrayList>("contenidos");
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<int>("hallados");
    // Lines that never hold the queries below, past the first megabyte.
    QByteArray relleno;
    for (int i = 0; relleno.size() < 1100 * 1024; ++i)
        relleno += "[" + QByteArray::number(i) + "] Ana: nada por aquí, ni una palabra buscada\n";
    const QByteArrayList acentos{"[1] Ana: Qu\xc3\xa9 tal el CAF\xc3\x89\n[2] YO: caf\xc3\xa9 solo\n",
                                 "[1] Luis: cafe\xcc\x81 con la tilde aparte\n", "[1] Eva: Cafeter\xc3\xad" "a\n",
                                 "[1] Teo: un cafe sin tilde\n"};
    const QStringList cuatro{QStringLiteral("Ana"), QStringLiteral("Luis"), QStringLiteral("Eva"), QStringLiteral("Teo")};
    QTest::newRow("con tilde") << cuatro << acentos << "café" << 2;
    QTest::newRow("con tilde, en mayúsculas") << cuatro << acentos << "CAFÉ" << 2;
    QTest::newRow("sin tilde") << cuatro << acentos << "cafe" << 2;
    const QByteArrayList mezcla{"[1] Ana: un TEXTO\n", "[1] Luis: otro tExTo\n[2] YO: texto\n", "[1] Eva: sin nada\n",
                                "[1] Teo: texto\xcc\x81 con tilde aparte\n"};
    QTest::newRow("mayúsculas mezcladas") << cuatro << mezcla << "TeXto" << 2;
    const QStringList dos{QStringLiteral("Ana"), QStringLiteral("Luis")};
    QTest::newRow("solo pasado el primer mega")
        << dos << QByteArrayList{relleno + "[x] Ana: una zarzamora al fin\n", relleno} << "zarzamora" << 1;
    QTest::newRow("pasado el primer mega, en mayúsculas")
        << dos << QByteArrayList{relleno + "[x] Ana: una ZarzaMora al fin\n", "[x] Luis: zarzamora\n"} << "ZARZAMORA"
        << 2;
    QTest::newRow("UTF-8 roto antes del hallazgo")
        << dos << QByteArrayList{"[1] Ana: \xff\n[2] Ana: zarzamora\n", "[1] Luis: zarzamora\n"} << "zarzamora" << 1;
    QTest::newRow("UTF-8 roto después del hallazgo")
        << dos << QByteArrayList{"[1] Ana: zarzamora\n[2] Ana: \xc3(\n", "[1] Luis: zarzamora\n"} << "zarzamora" << 1;
    QTest::newRow("UTF-8 roto pasado el primer mega, tras el hallazgo")
        << dos << QByteArrayList{"[1] Ana: zarzamora\n" + relleno + "[2] Ana: \xed\xa0\x80\n", "[1] Luis: zarzamora\n"}
        << "zarzamora" << 1;
    QTest::newRow("UTF-8 roto al principio, hallazgo pasado el primer mega")
        << dos << QByteArrayList{"[0] Ana: \xc3\n" + relleno + "[x] Ana: zarzamora\n", "[1] Luis: zarzamora\n"}
        << "zarzamora" << 1;
    QString largaSinSaltos(300 * 1024, QLatin1Char('a'));
    QTest::newRow("una línea más larga que lo que se lee de una vez")
        << dos << QByteArrayList{"[1] Ana: " + largaSinSaltos.toUtf8() + " zarzamora\n[2] YO: zarzamora", "[1] Luis: nada\n"}
        << "zarzamora" << 1;
    // The line of the first hit runs across each place where a reading of
    // some power of two bytes ends.
    QStringList seis;
    QByteArrayList aCaballo;
    for (int k = 14; k <= 19; ++k) {
        QByteArray t;
        for (int i = 0; t.size() < (1 << k) - 40; ++i)
            t += "[" + QByteArray::number(i) + "] Ana: nada por aqu\xc3\xad\n";
        t += "[x] Ana: " + QByteArray(40, 'b') + " zarzamora \xf0\x9f\x98\x80 y m\xc3\xa1s\n[y] Ana: zarzamora\n";
        seis << QStringLiteral("c%1").arg(k);
        aCaballo << t;
    }
    QTest::newRow("la línea del hallazgo entre dos lecturas") << seis << aCaballo << "zarzamora" << 6;
    QTest::newRow("un carácter a medias al final")
        << dos << QByteArrayList{"[1] Ana: zarzamora\n[2] Ana: caf\xc3", "[1] Luis: zarzamora\n"} << "zarzamora" << 1;
    QTest::newRow("marca de orden de bytes y CR LF")
        << dos << QByteArrayList{"\xef\xbb\xbf[1] Ana: hola\r\n[2] YO: adi\xc3\xb3s\r\n", "\xef\xbb\xbf\r\n[1] Luis: \xc2\xbfhola?\r\n"}
        << "hola" << 2;
    // Past the one that opens the file, a mark is a character of the line.
    QTest::newRow("marca de orden de bytes al principio de otra línea")
        << dos << QByteArrayList{"[1] Ana: nada\n\xef\xbb\xbf[2] Ana: hola\n", "\xef\xbb\xbf\xef\xbb\xbfhola\n"} << "hola"
        << 2;
    QTest::newRow("nombres en su orden")
        << QStringList{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("Ñu"), QStringLiteral("álvaro"),
                       QStringLiteral("Zoe"), QStringLiteral("_x"), QStringLiteral("10"), QStringLiteral("9"),
                       QStringLiteral(".oculto"), QStringLiteral("+34 600 000 000")}
        << QByteArrayList(10, "[1] YO: hola\n") << "hola" << 10;
    // Names alike but for a letter's case, one the start of another,
    // parting at a character past ASCII or at one between the capitals and
    // the small letters, or at capitals whose bytes sort apart from their
    // small letters' (none the same as another but for case: the listing
    // leaves those in no set order).
    const QStringList parecidos{QStringLiteral("ana"), QStringLiteral("Ana b"), QStringLiteral("ANAB"),
                                QStringLiteral("ana_"), QStringLiteral("ana["), QStringLiteral("Anaz"),
                                QStringLiteral("Caña"), QStringLiteral("cana"), QStringLiteral("CANZ"),
                                QStringLiteral("cañón"), QStringLiteral("ab"), QStringLiteral("ABé"),
                                QStringLiteral("a"), QStringLiteral("É"), QStringLiteral("e~"), QStringLiteral("Ÿa"),
                                QStringLiteral("ÿb"), QStringLiteral("Σb"), QStringLiteral("ςa")};
    QTest::newRow("nombres parecidos en su orden")
        << parecidos << QByteArrayList(parecidos.size(), "[1] YO: hola\n") << "hola" << int(parecidos.size());
}

void TestBuscar::chatsComoLaLecturaEntera()
{
    QFETCH(QStringList, nombres);
    QFETCH(QByteArrayList, contenidos);
    QFETCH(QString, consulta);
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    const QString mensajes = misDatos + QStringLiteral("/Mensajes");
    QVERIFY(QDir().mkpath(mensajes + QStringLiteral("/carpeta.txt")));
    for (qsizetype i = 0; i < nombres.size(); ++i) {
        QFile f(mensajes + QLatin1Char('/') + nombres.at(i) + QStringLiteral(".txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(contenidos.at(i)), contenidos.at(i).size());
    }
    const QStringList esperados = comoLecturaEntera(mensajes, consulta);
    QTEST(int(esperados.size()), "hallados");
    // On the asking thread alone, as on a busy machine, and beside the pool.
    auto deVuelta = qScopeGuard([] { BuscadorGlobal::ponerAyudantes(-1); });
    for (const int ayudantes : {0, 3}) {
        BuscadorGlobal::ponerAyudantes(ayudantes);
        QStringList hallados;
        for (const auto &h : BuscadorGlobal::buscarEn(consulta, misDatos, {}))
            hallados << h.titulo + QLatin1Char('|') + h.extracto + QLatin1Char('|') + h.fichero;
        QCOMPARE(hallados, esperados);
    }
}

// A search asked for the extracts of the first hits of each group only (the
// rows a page shows) gives the same hits in the same order, the first ones
// of each group with the extract a full search gives them, the others with
// none. A group's first hits may lie past the first chats looked at, and in
// two folders.
void TestBuscar::soloLosExtractosPedidos_data()
{
    QTest::addColumn<int>("sinPalabra");   // chats of "Mensajes" without it, before those with it
    QTest::addColumn<int>("mensajes");
    QTest::addColumn<int>("whatsApp");
    QTest::addColumn<int>("business");
    QTest::addColumn<bool>("largas");   // the hit's line longer than what is read at a time
    QTest::addColumn<qsizetype>("extractos");
    QTest::newRow("menos aciertos que extractos") << 0 << 10 << 3 << 2 << false << qsizetype(30);
    QTest::newRow("más aciertos que extractos") << 0 << 100 << 40 << 0 << false << qsizetype(30);
    QTest::newRow("los primeros aciertos lejos del principio") << 150 << 40 << 0 << 0 << false << qsizetype(30);
    QTest::newRow("un grupo en dos carpetas") << 0 << 5 << 4 << 40 << false << qsizetype(10);
    QTest::newRow("líneas más largas que una lectura") << 3 << 70 << 0 << 0 << true << qsizetype(5);
    QTest::newRow("ningún extracto") << 0 << 20 << 5 << 5 << false << qsizetype(0);
}

void TestBuscar::soloLosExtractosPedidos()
{
    QFETCH(int, sinPalabra);
    QFETCH(int, mensajes);
    QFETCH(int, whatsApp);
    QFETCH(int, business);
    QFETCH(bool, largas);
    QFETCH(qsizetype, extractos);
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    auto chats = [&](const QString &carpeta, int desde, int cuantos, bool conPalabra) {
        for (int i = desde; i < desde + cuantos; ++i) {
            const QString nombre = QStringLiteral("%1/%2.txt").arg(carpeta).arg(i, 4, 10, QLatin1Char('0'));
            QString texto = QStringLiteral("[1] YO: hola %1\n").arg(i);
            if (conPalabra)
                texto += (largas ? QString(200 * 1024, QLatin1Char('a')) : QString()) + QStringLiteral(" una casa %1 🏠\n").arg(i);
            escribir(nombre, texto);
        }
    };
    chats(CarpetaDatos::carpetaMensajes(misDatos), 0, sinPalabra, false);
    chats(CarpetaDatos::carpetaMensajes(misDatos), sinPalabra, mensajes, true);
    chats(CarpetaDatos::carpetaChatsWhatsApp(misDatos), 0, whatsApp, true);
    chats(CarpetaDatos::carpetaChatsWhatsAppBusiness(misDatos), 0, business, true);

    const QString casa = QStringLiteral("casa");
    const QList<ResultadoGlobal> todos = BuscadorGlobal::buscarEn(casa, misDatos, {});
    QCOMPARE(todos.size(), qsizetype(mensajes + whatsApp + business));
    // On the asking thread alone, as on a busy machine, and beside the pool.
    auto deVuelta = qScopeGuard([] { BuscadorGlobal::ponerAyudantes(-1); });
    for (const int ayudantes : {0, 3}) {
        BuscadorGlobal::ponerAyudantes(ayudantes);
        const QList<ResultadoGlobal> pedidos = BuscadorGlobal::buscarEn(casa, misDatos, {}, nullptr, extractos);
        QCOMPARE(pedidos.size(), todos.size());
        QHash<QString, qsizetype> delGrupo;
        for (qsizetype i = 0; i < todos.size(); ++i) {
            const ResultadoGlobal &t = todos.at(i), &p = pedidos.at(i);
            QVERIFY(!t.extracto.isEmpty());
            QCOMPARE(p.tipo, t.tipo);
            QCOMPARE(p.titulo, t.titulo);
            QCOMPARE(p.fichero, t.fichero);
            QCOMPARE(p.icono, t.icono);
            QCOMPARE(p.extracto, delGrupo[t.tipo]++ < extractos ? t.extracto : QString());
        }
    }
}

// The notes are looked at a piece at a time before they are read whole: their
// hits are those of the file read whole, decoded and searched line by line
// (none when it is not UTF-8), at most five.
void TestBuscar::notasComoLaLecturaEntera_data()
{
    QTest::addColumn<QByteArray>("notas");
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<int>("hallados");
    QByteArray relleno;
    for (int i = 0; relleno.size() < 1100 * 1024; ++i)
        relleno += "── Nota " + QByteArray::number(i) + "  (01/01/2024 10:00)\nla lista de la compra: pan, caf\xc3\xa9\n\n";
    QTest::newRow("solo pasado el primer mega") << relleno + "una ZARZAMORA\n" << "zarzamora" << 1;
    // The line of the hit runs across each place where a reading of the
    // pieces ends.
    for (int k : {13, 15, 17}) {
        const QByteArray antes = relleno.first((1 << k) - 20);
        QTest::newRow(qPrintable(QStringLiteral("entre dos lecturas a los %1 bytes").arg(1 << k)))
            << antes + "\n" + QByteArray(30, 'b') + " zarzamora\n" << "zarzamora" << 1;
    }
    const QByteArray larga(300 * 1024, 'a');
    QTest::newRow("en una línea más larga que una pieza") << "uno\n" + larga + " zarzamora\n" << "zarzamora" << 1;
    QTest::newRow("tras una línea más larga que una pieza") << larga + "\nzarzamora\n" << "zarzamora" << 1;
    QTest::newRow("una línea más larga que una pieza, sin nada") << larga + "\n" + relleno << "zarzamora" << 0;
    QTest::newRow("UTF-8 roto lejos del hallazgo") << "zarzamora\n" + relleno + "\xc3(\n" << "zarzamora" << 0;
    QTest::newRow("UTF-8 roto y sin hallazgo") << relleno + "\xff\n" << "zarzamora" << 0;
    QTest::newRow("marca de orden de bytes") << QByteArray("\xef\xbb\xbfzarzamora\n") << "zarzamora" << 1;
    QByteArray muchas;
    for (int i = 0; i < 7; ++i)
        muchas += relleno.first(40 * 1024) + "zarzamora " + QByteArray::number(i) + "\n";
    QTest::newRow("más de cinco a lo largo") << muchas << "zarzamora" << 5;
    QTest::newRow("con salto de línea en la consulta") << QByteArray("una zarza\nmora\n") << "zarza\nmora" << 0;
    QTest::newRow("acento aparte") << relleno + "caf\x65\xcc\x81 solo\n" << "café solo" << 1;
}

void TestBuscar::notasComoLaLecturaEntera()
{
    QFETCH(QByteArray, notas);
    QFETCH(QString, consulta);
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    QVERIFY(QDir().mkpath(misDatos));
    QFile f(misDatos + QStringLiteral("/Notas.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(notas), notas.size());
    f.close();
    QStringList esperados;
    const Texto::Busqueda b(consulta);
    if (const auto texto = Texto::utf8Estricto(notas)) {
        for (QStringView l : QStringView(*texto).tokenize(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (esperados.size() < BuscadorGlobal::kMaxNotas && b.esta(l))
                esperados << Texto::cortar(l, BuscadorGlobal::kLargoExtracto);
        }
    }
    QTEST(int(esperados.size()), "hallados");
    QStringList hallados;
    for (const auto &h : BuscadorGlobal::buscarEn(consulta, misDatos, {})) {
        if (h.tipo == QLatin1String("Nota"))
            hallados << h.extracto;
    }
    QCOMPARE(hallados, esperados);
}

// What the count or an earlier search learnt of a chat stands while the file
// is as it was: a chat known not to be UTF-8 gives nothing, and once written
// again it is read again.
void TestBuscar::chatsSabidosDeAntes()
{
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    const QString ruta = misDatos + QStringLiteral("/Mensajes/Luis.txt");
    escribir(ruta, QStringLiteral("[1] Luis: zarzamora\n"));
    escribir(misDatos + QStringLiteral("/Mensajes/Ana.txt"), QStringLiteral("[1] Ana: zarzamora\n"));
    auto titulos = [&] {
        QStringList t;
        for (const auto &h : BuscadorGlobal::buscarEn(QStringLiteral("zarzamora"), misDatos, {}))
            t << h.titulo;
        return t;
    };
    auto huella = [&] { return RegistroDeChats::deFichero(ruta); };
    // As if counted long after it was written.
    timespec despues;
    ::clock_gettime(CLOCK_REALTIME, &despues);
    despues.tv_sec += 3600;
    RegistroDeChats::comun().guardar(huella(), std::nullopt, despues);
    QCOMPARE(titulos(), QStringList{QStringLiteral("Ana")});
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::Append));
    QVERIFY(f.write("[2] Luis: otra\n") > 0);
    f.close();
    QCOMPARE(titulos(), (QStringList{QStringLiteral("Ana"), QStringLiteral("Luis")}));
    RegistroDeChats::comun().olvidar();
}

// An exFAT disk through its FUSE driver numbers its files anew at each mount,
// in the order they are looked up, and keeps their times to the second: a
// chat that is not UTF-8 and one that is, of one size and written in one
// second, may swap numbers. What a search learnt of one is never taken for
// the other: the UTF-8 one is found after the disk is mounted again.
void TestBuscar::chatsEnUnDiscoQueNumeraDeNuevo()
{
    RegistroDeChats::comun().olvidar();
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    const QString carpeta = misDatos + QStringLiteral("/Mensajes");
    DiscoExfat disco(carpeta);
    if (!disco.montado())
        QSKIP(qPrintable(disco.porQueNo()));
    // The same bytes but one: "á" in UTF-8, and "á" and a letter in Latin-1.
    const QByteArray utf8 = "[1] Ana: zarzamora m\xc3\xa1s\n";
    const QByteArray latin1 = "[1] Bea: zarzamora m\xe1s\n";
    QCOMPARE(utf8.size(), latin1.size() + 1);
    const QList<QPair<QString, QByteArray>> chats{{QStringLiteral("Ana.txt"), utf8}, {QStringLiteral("Bea.txt"), latin1 + "!"}};
    const timespec hace{::time(nullptr) - 3600, 0};
    for (const auto &[nombre, bytes] : chats) {
        QFile f(carpeta + QLatin1Char('/') + nombre);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
        f.close();
        const timespec tiempos[2] = {hace, hace};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(f.fileName()).constData(), tiempos, 0), 0);
    }
    auto titulos = [&] {
        QStringList t;
        for (const auto &h : BuscadorGlobal::buscarEn(QStringLiteral("zarzamora"), misDatos, {}))
            t << h.titulo;
        return t;
    };
    QCOMPARE(titulos(), QStringList{QStringLiteral("Ana")});
    QVERIFY(disco.remontar());
    // Looked up in the other order: each takes the other's number.
    QVERIFY(QFileInfo::exists(carpeta + QStringLiteral("/Bea.txt")));
    QVERIFY(QFileInfo::exists(carpeta + QStringLiteral("/Ana.txt")));
    QCOMPARE(titulos(), QStringList{QStringLiteral("Ana")});
    RegistroDeChats::comun().olvidar();
}

// A search that knows nothing of the chats it reads whole leaves each hit
// known to the record as a count of the file would know it, its bytes
// UTF-8 or not, once the file has rested long enough to be taken as it is;
// one written a moment ago stays unknown.
void TestBuscar::chatsQueLeeUnaBusqueda()
{
    RegistroDeChats::comun().olvidar();
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    QByteArray relleno;
    for (int i = 0; relleno.size() < 1100 * 1024; ++i)
        relleno += "[" + QByteArray::number(i) + "] Ana: nada por aqu\xc3\xad, \xf0\x9f\x98\x80 ni una palabra\n[x] otra l\xc3\xadnea\n";
    QByteArrayList contenidos{
        "[1] Ana: en casa\n[2] YO: vale\n",
        "[1] Ana: casa\n" + relleno + "[2] Ana: \xed\xa0\x80\n",
        "[1] Ana: casa\n" + relleno,
        relleno + "[2] YO: casa\n" + relleno + "[3] YO: \xff\n",
        "\xef\xbb\xbf[1] Ana: casa\r\n[2] YO: s\xc3\xad\r\n",
        "[1] Ana: la lista\n[x] pan\n[x] casa\n\n[2] YO: ok\n[",
        "[1] Eva: casa \xc3",
    };
    // Across the first reads and the blocks within them: a message that
    // begins right at the edge, a whole emoji, a broken one.
    for (const qsizetype donde : {qsizetype(68), qsizetype(8192), qsizetype(128 * 1024), qsizetype(256 * 1024 + 4)}) {
        contenidos << cruzando(donde, "", "[2] YO: justo en el borde") << cruzando(donde, "\xf0\x9f", "\x98\x80 bien")
                   << cruzando(donde, "\xf0\x9f", "\x98 mal");
    }
    for (qsizetype i = 0; i < contenidos.size(); ++i) {
        QFile f(rutaDeChat(misDatos, i));
        QVERIFY(QDir().mkpath(QFileInfo(f).absolutePath()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(contenidos.at(i)), contenidos.at(i).size());
    }
    const QString ultima = rutaDeChat(misDatos, contenidos.size() - 1);
    QVERIFY(esperar([&] {
        struct stat estado {};
        timespec ahora;
        ::clock_gettime(CLOCK_REALTIME, &ahora);
        return ::stat(QFile::encodeName(ultima).constData(), &estado) == 0
               && RegistroDeChats::asentado(RegistroDeChats::de(estado), ahora);
    }));
    const QString reciente = rutaDeChat(misDatos, contenidos.size());
    escribir(reciente, QStringLiteral("[1] Luis: casa\n"));
    QElapsedTimer reloj;
    reloj.start();
    const QStringList hallados = hallazgos(QStringLiteral("casa"), misDatos);
    QCOMPARE(hallados, comoLecturaEntera(misDatos + QStringLiteral("/Mensajes"), QStringLiteral("casa")));
    for (qsizetype i = 0; i < contenidos.size(); ++i)
        QCOMPARE(sabidoDe(rutaDeChat(misDatos, i)), Sabido(contarALaVieja(contenidos.at(i))));
    // Only a machine stalled for seconds between the write and the search
    // could make the last chat old enough to keep.
    if (reloj.elapsed() < RegistroDeChats::kMargenSegundos * 1000)
        QCOMPARE(sabidoDe(reciente), std::nullopt);
    RegistroDeChats::comun().olvidar();
}

// A reading that writes chats leaves each known to the record, as a count of
// the file would know it: a search right after it reads each chat only up to
// the line it shows, and finds what it would find knowing nothing.
void TestBuscar::chatsQueEscribeLaLectura_data()
{
    QTest::addColumn<QByteArrayList>("contenidos");
    QTest::addColumn<QString>("consulta");
    QTest::newRow("mensajes de una línea")
        << QByteArrayList{"[01/03/2024 10:00] Ana: en casa\n[01/03/2024 10:01] YO: vale\n",
                          "[01/03/2024 10:00] Luis: nada\n", "[01/03/2024 10:00] Eva: CASA y m\xc3\xa1s\n"}
        << "casa";
    QTest::newRow("líneas de un mensaje que empiezan por corchete")
        << QByteArrayList{"[1] Ana: la lista\n[x] pan\n[x] casa\n\n[2] YO: ok\n[", "[1] Luis: [casa]\n"} << "casa";
    QTest::newRow("vacío") << QByteArrayList{QByteArray(), "[1] Ana: casa\n"} << "casa";
    QTest::newRow("marca de orden de bytes")
        << QByteArrayList{"\xef\xbb\xbf[1] Ana: casa\r\n[2] YO: s\xc3\xad\r\n", "\xef\xbb\xbf\n[1] Luis: casa\n"} << "casa";
    QTest::newRow("no es UTF-8")
        << QByteArrayList{"[1] Ana: casa\n[2] Ana: \xff\n", "[1] Luis: casa\n", "[1] Eva: casa \xc3"} << "casa";
    QTest::newRow("emoji y tildes")
        << QByteArrayList{"[1] Ana: \xf0\x9f\x98\x80 ma\xc3\xb1" "ana\n", "[1] Luis: MA\xc3\x91" "ANA\n"} << "mañana";
    // Chats past the first few KiB each, most with the word far from their
    // start (read in whole pieces once that is seen), some with it near.
    QByteArrayList largos;
    for (int i = 0; i < 48; ++i) {
        QByteArray t = i % 6 == 0 ? "[0] Ana: casa al principio\n" : "";
        for (int l = 0; t.size() < 20000 + 997 * i; ++l)
            t += "[" + QByteArray::number(l) + "] Ana: nada por aqu\xc3\xad, \xf0\x9f\x98\x80\n";
        largos << t + "[x] YO: la casa " + QByteArray::number(i) + "\n";
    }
    QTest::newRow("muchos, la palabra lejos del principio") << largos << "casa";
}

void TestBuscar::chatsQueEscribeLaLectura()
{
    QFETCH(QByteArrayList, contenidos);
    QFETCH(QString, consulta);
    RegistroDeChats::comun().olvidar();
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    escribirComoLaLectura(misDatos, contenidos);
    for (qsizetype i = 0; i < contenidos.size(); ++i) {
        QFile f(rutaDeChat(misDatos, i));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), contenidos.at(i));
        QCOMPARE(sabidoDe(f.fileName()), Sabido(contarALaVieja(contenidos.at(i))));
    }
    const QStringList conLoEscrito = hallazgos(consulta, misDatos);
    RegistroDeChats::comun().olvidar();
    QCOMPARE(conLoEscrito, hallazgos(consulta, misDatos));
    QCOMPARE(conLoEscrito, comoLecturaEntera(misDatos + QStringLiteral("/Mensajes"), consulta));
}

// A chat the reading wrote and someone else wrote again since is no longer
// taken for what the reading wrote: here the new bytes are not UTF-8, which
// makes it no hit.
void TestBuscar::chatReescritoSeLeeOtraVez_data()
{
    QTest::addColumn<bool>("enSuSitio");
    QTest::newRow("mismo tamaño, otra hora") << true;
    QTest::newRow("otro fichero puesto en su lugar") << false;
}

void TestBuscar::chatReescritoSeLeeOtraVez()
{
    QFETCH(bool, enSuSitio);
    RegistroDeChats::comun().olvidar();
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    escribirComoLaLectura(misDatos, {"[1] Ana: casa!\n[2] YO: vale\n", "[1] Luis: casa\n"});
    const QString ruta = rutaDeChat(misDatos, 0);
    QCOMPARE(sabidoDe(ruta), Sabido(2));
    QCOMPARE(hallazgos(QStringLiteral("casa"), misDatos).size(), 2);
    const QByteArray otros = "[1] Ana: casa\xff\n[2] YO: vale\n";
    struct stat antes {};
    QCOMPARE(::stat(QFile::encodeName(ruta).constData(), &antes), 0);
    QCOMPARE(qint64(antes.st_size), otros.size());
    if (enSuSitio) {
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(otros), otros.size());
        f.close();
        // Written a moment later than the reading wrote it.
        timespec tiempos[2] = {antes.st_atim, antes.st_mtim};
        tiempos[1].tv_sec += 1;
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(ruta).constData(), tiempos, 0), 0);
    } else {
        const QString nuevo = ruta + QStringLiteral(".nuevo");
        QFile f(nuevo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(otros), otros.size());
        f.close();
        QCOMPARE(::rename(QFile::encodeName(nuevo).constData(), QFile::encodeName(ruta).constData()), 0);
    }
    QCOMPARE(sabidoDe(ruta), std::nullopt);
    const QStringList hallados = hallazgos(QStringLiteral("casa"), misDatos);
    QCOMPARE(hallados.size(), 1);
    QVERIFY(hallados.first().endsWith(QStringLiteral("/chat1.txt")));
    RegistroDeChats::comun().olvidar();
}

// With nothing kept of earlier starts, a chat a reading wrote in UTF-8 is
// taken for UTF-8 while its folder's record witnesses that it keeps the size
// and modification time it had once written: it is read only up to its hit.
// Here its bytes were changed since, in place, no longer UTF-8 from the hit's
// line on ("… Ana: casa \xff"). While size and time are those written, the
// witness is believed: the hit stands, its line as it is now, the stray byte
// as U+FFFD (what a person who sets a file's time back gets). Any other
// time or size, a record of the version before (which kept no times) or a
// record that is no file, and the file is checked whole: no hit. So is a
// file whose bytes the reading wrote were not UTF-8. A record of the
// version before witnesses again once a reading finds its chats as it would
// write them.
void TestBuscar::chatsQueTestiguaElRegistro_data()
{
    QTest::addColumn<QString>("que");
    QTest::addColumn<QStringList>("hallados");
    const QString luis = QStringLiteral("chat1|[01/03/2024 10:00] Luis: casa");
    const QStringList creido{QStringLiteral("chat0|[01/03/2024 10:00] Ana: casa ") + QChar(0xFFFD), luis};
    QTest::newRow("mismo tamaño y hora") << "mismo" << creido;
    // What the reading wrote was not UTF-8 (a writer's fault): the record
    // says so, as it checks every byte, and takes nothing on trust.
    QTest::newRow("escrito sin ser UTF-8") << "noUtf8" << QStringList{luis};
    QTest::newRow("mismo tamaño, otra hora") << "otraHora" << QStringList{luis};
    QTest::newRow("más largo, la misma hora") << "crecido" << QStringList{luis};
    QTest::newRow("registro de la versión anterior") << "anterior" << QStringList{luis};
    QTest::newRow("registro de la versión anterior, leído otra vez") << "anteriorYLectura" << creido;
    QTest::newRow("registro que es una tubería") << "tuberia" << QStringList{luis};
    QTest::newRow("registro que es un enlace a ceros") << "ceros" << QStringList{luis};
}

void TestBuscar::chatsQueTestiguaElRegistro()
{
    QFETCH(QString, que);
    QFETCH(QStringList, hallados);
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    const QString mensajes = misDatos + QStringLiteral("/Mensajes");
    const QByteArray cambiado = "[01/03/2024 10:00] Ana: casa \xff\n[01/03/2024 10:01] YO: vale\n";
    const QByteArrayList escritos{que == QLatin1String("noUtf8") ? cambiado
                                                                 : "[01/03/2024 10:00] Ana: casa !\n[01/03/2024 10:01] YO: vale\n",
                                  "[01/03/2024 10:00] Luis: casa\n"};
    escribirComoLaLectura(misDatos, escritos);
    const QString ruta = rutaDeChat(misDatos, 0);
    const QString registro = mensajes + QLatin1Char('/') + RegistroDeEscritos::kNombre;
    struct stat escrito {};
    QCOMPARE(::stat(QFile::encodeName(ruta).constData(), &escrito), 0);
    if (escrito.st_mtim.tv_nsec == 0)
        QSKIP("this disk keeps times to the second, and the record no time");
    if (que.startsWith(QLatin1String("anterior"))) {
        QHash<QString, RegistroDeEscritos::Escrito> sinHoras = *RegistroDeEscritos::leer(
            *RutaSegura::leerRegular(registro, RegistroDeEscritos::kTope), RegistroDeEscritos::lugarDe(mensajes));
        QFile f(registro);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.write(registroAnterior(RegistroDeEscritos::lugarDe(mensajes), sinHoras)) > 0);
        f.close();
        // Read as the version before wrote it: the files are still the chats'.
        QVERIFY(RegistroDeEscritos(mensajes).leido());
        QVERIFY(RegistroDeEscritos(mensajes).intacto(QStringLiteral("chat0.txt")));
        if (que == QLatin1String("anteriorYLectura")) {
            escribirComoLaLectura(misDatos, escritos);
            QCOMPARE(::stat(QFile::encodeName(ruta).constData(), &escrito), 0);
        }
    } else if (que == QLatin1String("tuberia") || que == QLatin1String("ceros")) {
        QVERIFY(QFile::remove(registro));
        QVERIFY(NoFichero::poner(registro, que == QLatin1String("tuberia") ? NoFichero::tuberia : NoFichero::enlaceACeros));
    }
    if (que != QLatin1String("noUtf8")) {
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray ahora = que == QLatin1String("crecido") ? escritos.at(0) + "\xff" : cambiado;
        QCOMPARE(f.write(ahora), ahora.size());
    }
    timespec tiempos[2] = {escrito.st_atim, escrito.st_mtim};
    if (que == QLatin1String("otraHora"))
        tiempos[1].tv_nsec = (tiempos[1].tv_nsec + 1) % 1000000000;
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(ruta).constData(), tiempos, 0), 0);
    // Nothing kept of what the reading wrote or of earlier searches.
    RegistroDeChats::comun().olvidar();
    QStringList titulos;
    for (const auto &h : BuscadorGlobal::buscarEn(QStringLiteral("casa"), misDatos, {}))
        titulos << h.titulo + QLatin1Char('|') + h.extracto;
    QCOMPARE(titulos, hallados);
    RegistroDeChats::comun().olvidar();
}

// What a folder's record witnesses is kept after a search long after the
// record was written, and taken again while the record is the file read.
// After the first search a chat's bytes are changed in place, no longer
// UTF-8 from the hit's line on, its size and time put back: what the record
// read witnesses is believed (the hit stands, the stray byte as U+FFFD).
// A record a reading wrote anew, or rewritten in its place, no longer
// vouches for that chat: it is read again, and the chat is checked whole
// (no hit). A record written just before the search began is not kept,
// nor anything once the page lets it go.
void TestBuscar::registroGuardadoMientrasNoCambia_data()
{
    QTest::addColumn<QString>("cambio");
    QTest::addColumn<bool>("recienEscrito");
    QTest::addColumn<bool>("creido");
    QTest::addColumn<int>("guardados");
    QTest::newRow("sin cambios") << "" << false << true << 1;
    QTest::newRow("una lectura escribe la carpeta de nuevo") << "lectura" << false << false << 1;
    QTest::newRow("registro reescrito en su sitio") << "enSuSitio" << false << false << 1;
    QTest::newRow("registro recién escrito") << "" << true << true << 0;
    QTest::newRow("la página se cierra") << "olvidado" << false << true << 1;
}

void TestBuscar::registroGuardadoMientrasNoCambia()
{
    QFETCH(QString, cambio);
    QFETCH(bool, recienEscrito);
    QFETCH(bool, creido);
    QFETCH(int, guardados);
    BuscadorGlobal::olvidarIndice();
    QTemporaryDir otra;
    const QString misDatos = otra.filePath(QStringLiteral("Mis datos"));
    const QString mensajes = misDatos + QStringLiteral("/Mensajes");
    const QString registro = mensajes + QLatin1Char('/') + RegistroDeEscritos::kNombre;
    const QByteArray luis = "[01/03/2024 10:00] Luis: casa\n";
    const QByteArray cambiado = "[01/03/2024 10:00] Ana: casa \xff\n[01/03/2024 10:01] YO: vale\n";
    escribirComoLaLectura(misDatos, {"[01/03/2024 10:00] Ana: casa !\n[01/03/2024 10:01] YO: vale\n", luis});
    const QString ruta = rutaDeChat(misDatos, 0);
    struct stat escrito {};
    QCOMPARE(::stat(QFile::encodeName(ruta).constData(), &escrito), 0);
    if (escrito.st_mtim.tv_nsec == 0)
        QSKIP("this disk keeps times to the second, and the record no time");
    // As if the search came long after the reading, or just as it wrote
    // the record.
    timespec inicio;
    ::clock_gettime(CLOCK_REALTIME, &inicio);
    inicio.tv_sec += 3600;
    if (recienEscrito) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(registro).constData(), &info), 0);
        inicio = info.st_ctim;
    }
    auto buscar = [&] {
        // Nothing kept of what the reading wrote or of earlier searches.
        RegistroDeChats::comun().olvidar();
        QStringList r;
        for (const auto &h : BuscadorGlobal::buscarEn(QStringLiteral("casa"), misDatos, {}, inicio))
            r << h.titulo + QLatin1Char('|') + h.extracto;
        return r;
    };
    const QString hitLuis = QStringLiteral("chat1|[01/03/2024 10:00] Luis: casa");
    QCOMPARE(buscar(), (QStringList{QStringLiteral("chat0|[01/03/2024 10:00] Ana: casa !"), hitLuis}));
    QCOMPARE(BuscadorGlobal::registrosGuardados(), recienEscrito ? 0 : 1);
    if (cambio == QLatin1String("lectura")) {
        escribirComoLaLectura(misDatos, {cambiado, luis});
    } else if (cambio == QLatin1String("enSuSitio")) {
        // As the version before wrote it, which kept no times: the same
        // file, other bytes.
        const QHash<QString, RegistroDeEscritos::Escrito> sinHoras = *RegistroDeEscritos::leer(
            *RutaSegura::leerRegular(registro, RegistroDeEscritos::kTope), RegistroDeEscritos::lugarDe(mensajes));
        struct stat antes {};
        QCOMPARE(::stat(QFile::encodeName(registro).constData(), &antes), 0);
        QFile f(registro);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.write(registroAnterior(RegistroDeEscritos::lugarDe(mensajes), sinHoras)) > 0);
        f.close();
        struct stat despues {};
        QCOMPARE(::stat(QFile::encodeName(registro).constData(), &despues), 0);
        QCOMPARE(despues.st_ino, antes.st_ino);
    } else if (cambio == QLatin1String("olvidado")) {
        BuscadorGlobal::olvidarIndice();
        QCOMPARE(BuscadorGlobal::registrosGuardados(), 0);
    }
    {
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QCOMPARE(f.write(cambiado), cambiado.size());
    }
    const timespec tiempos[2] = {escrito.st_atim, escrito.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(ruta).constData(), tiempos, 0), 0);
    const QStringList hallados = creido ? QStringList{QStringLiteral("chat0|[01/03/2024 10:00] Ana: casa ") + QChar(0xFFFD), hitLuis}
                                        : QStringList{hitLuis};
    QCOMPARE(buscar(), hallados);
    QCOMPARE(BuscadorGlobal::registrosGuardados(), guardados);
    BuscadorGlobal::olvidarIndice();
    RegistroDeChats::comun().olvidar();
}

// The look at the bytes answers as the decoded text does, or leaves it to the
// text; on everyday text (composed, accents, emoji) it must answer itself.
void TestBuscar::enBytesComoElTexto_data()
{
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<bool>("decide");
    const QByteArray largo = QByteArray(40, 'x') + "\xc3\xa1" + QByteArray(40, 'y');
    QTest::newRow("mayúsculas") << QByteArray("[1] Ana: En CASA\n") << "casa" << true;
    QTest::newRow("plural y casi") << QByteArray("[1] Ana: casó en cascada\n[2] YO: las casas\n") << "casa" << true;
    QTest::newRow("casi, nada más") << QByteArray("[1] Ana: casó en cascada, cas\n") << "casa" << true;
    QTest::newRow("tilde en la última letra") << QByteArray("[1] Ana: en cas\xc3\xa1\n[2] YO: casa\n") << "casa" << true;
    QTest::newRow("tilde aparte tras la última") << QByteArray("[1] Ana: cafe\xcc\x81\n[2] YO: cafe\n") << "cafe" << false;
    QTest::newRow("marca que no se une") << QByteArray("[1] Ana: casa\xcc\xb4\n") << "casa" << false;
    QTest::newRow("emoji pegado") << QByteArray("[1] Ana: \xf0\x9f\x8f\xa0" "casa\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\n")
                                  << "casa" << true;
    QTest::newRow("unión de emoji") << QByteArray("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9 casa\xef\xb8\x8f")
                                    << "casa" << true;
    QTest::newRow("consulta con tilde") << QByteArray("[1] Ana: MA\xc3\x91" "ANA\n[2] YO: ma\xc3\xb1" "ana\n") << "mañana" << true;
    QTest::newRow("consulta con tilde, sin ella en el texto") << QByteArray("[1] Ana: manana\n") << "mañana" << true;
    QTest::newRow("consulta con tilde, letra distinta") << QByteArray("[1] Ana: ma\xc3\xb3" "ana\n") << "mañana" << true;
    QTest::newRow("tilde al principio de la consulta") << QByteArray("x \xc3\x81rbol y \xc3\xa1rbol\n") << "árbol" << true;
    QTest::newRow("tilde al principio, en la primera letra del texto") << QByteArray("\xc3\x81rbol") << "árbol" << true;
    QTest::newRow("consulta de tilde y letra") << QByteArray("x\xc3\xa9" "e \xc3\x89" "E") << "ée" << true;
    QTest::newRow("emoji en la consulta") << QByteArray("voy \xf0\x9f\x8f\xa0" "a casa") << "🏠a" << true;
    QTest::newRow("signo Kelvin") << QByteArray("[1] Ana: \xe2\x84\xaa" "ilo\n[2] YO: kilo\n") << "kilo" << false;
    // A mark of four bytes whose first byte also starts emoji.
    QTest::newRow("marca de cuatro bytes") << QByteArray("[1] Ana: \xf0\x9f\x98\x80 mi casa\xf0\x9d\x85\xa5\n") << "casa"
                                           << false;
    QTest::newRow("letra de cuatro bytes") << QByteArray("[1] Ana: \xf0\x9d\x90\x80 casa\n") << "casa" << true;
    QTest::newRow("ese larga") << QByteArray("[1] Ana: ca\xc5\xbf" "a\n") << "casa" << false;
    QTest::newRow("ese larga después del hallazgo") << QByteArray("[1] Ana: casa\n[2] YO: ca\xc5\xbf" "a\n") << "casa" << true;
    QTest::newRow("i con punto") << QByteArray("\xc4\xb0" "stanbul istanbul") << "istanbul" << true;
    QTest::newRow("sigma final") << QByteArray("\xce\xbf\xcf\x82 x") << "Σ x" << true;
    QTest::newRow("ese zeta") << QByteArray("stra\xc3\x9f" "e STRASSE") << "straße" << true;
    QTest::newRow("hangul separado") << QByteArray("\xe1\x84\x80\xe1\x85\xa1 x") << "가 x" << false;
    QTest::newRow("línea vacía y CR") << QByteArray("\n\n\r\ncasa\r\n") << "casa" << true;
    QTest::newRow("al final sin salto") << QByteArray("hola casa") << "casa" << true;
    QTest::newRow("media palabra al final") << QByteArray("hola cas") << "casa" << true;
    QTest::newRow("consulta más larga que el texto") << QByteArray("ca") << "casa" << true;
    QTest::newRow("pasados dieciséis bytes") << largo + " CaSa " + largo << "casa" << true;
    QTest::newRow("tilde en cada bloque") << largo + largo + "MA\xc3\x91" "ana" << "mañana" << true;
    QTest::newRow("signos") << QByteArray("¿a;b? a;B") << "a;b" << true;
    QTest::newRow("arroba no es acento grave") << QByteArray("`x\n@x") << "@x" << true;
    QTest::newRow("con salto de línea") << QByteArray("ca\nsa") << "a\ns" << false;
    QTest::newRow("solo emoji") << QByteArray("\xf0\x9f\x98\x80\xf0\x9f\x98\x80") << "😀😀" << false;
}

void TestBuscar::enBytesComoElTexto()
{
    QFETCH(QByteArray, texto);
    QFETCH(QString, consulta);
    QFETCH(bool, decide);
    QCOMPARE(desacuerdo(texto, consulta), QString());
    QCOMPARE(BusquedaEnBytes(consulta).buscar(texto).veredicto != BusquedaEnBytes::Veredicto::Indeciso, decide);
}

// Texts put together at random from the pieces that trip a look at bytes:
// the answer, when there is one, is always the decoded text's.
void TestBuscar::enBytesComoElTextoAlAzar()
{
    const QStringList piezas{
        "a", "A", "c", "C", "s", "S", "casa", "CASA", "Casa", "á", "Á", "é", "ñ", "Ñ", "\u017f", "\u212a", "k",
        "\u0301", "\u0303", "\u0334", "\u0316", " ", "\n", "\r", "😀", "👍🏽", "\u200d", "\ufe0f", "ß", "ss",
        "\u1e9e", "i", "I", "\u0130", "\u0131", "e", "E", "\u0345", "\u03b9", "\u0399", "\u1100", "\u1161",
        "\u11a8", "\uac00", "\u212b", "Å", "å", "\u037e", ";", "\uff21", "\u2126", "\u03c9", "o", "ó", "Ó", "n",
        "\u0327", "ç", "\u1e9b", "\u2160", "\ufeff", "\U0001D400", "\U0001D165", "¿", "¡", "mañana", "qué", "hola", "de la"};
    const QStringList consultas{"casa", "CASA", "ca", "sa", "aa", "kilo", "k", "ss", "ß", "ñ", "Ñaña", "mañana",
                                "año", "café", "CAFÉ", "á", "áa", "aá", "i", "ı", "İ", "ω", "ι", "a;b", "s\u0301",
                                "a\u0334", "é s", "😀a", "a😀", "\u0345x", "ç", "c\u0327", "Å", "e\u0301", "ſa",
                                "qué", "hola"};
    quint32 semilla = 7;
    auto azar = [&semilla] { return (semilla = semilla * 1103515245u + 12345u) >> 8; };
    int decididos = 0;
    for (int i = 0; i < 40000; ++i) {
        QString texto;
        for (int k = int(azar() % 24); k > 0; --k)
            texto += piezas.at(azar() % piezas.size());
        const QString &consulta = consultas.at(azar() % consultas.size());
        const QByteArray bytes = texto.toUtf8();
        const QString diferencia = desacuerdo(bytes, consulta);
        if (!diferencia.isEmpty())
            QFAIL(qPrintable(QStringLiteral("«%1» en «%2»: %3").arg(consulta, texto, diferencia)));
        decididos += BusquedaEnBytes(consulta).buscar(bytes).veredicto != BusquedaEnBytes::Veredicto::Indeciso;
    }
    // Most of these texts hold an odd character: still, many are decided.
    QVERIFY(decididos > 4000);
    // Past the table of odd characters there is none.
    for (char32_t cp = 0x30000; cp <= 0x10FFFF; ++cp) {
        QVERIFY(QChar::combiningClass(cp) == 0 && QChar::toCaseFolded(cp) == cp
                && QChar::decompositionTag(cp) != QChar::Canonical);
    }
}

// The characters after which the bytes cannot tell, as the search holds
// them, against Qt's own tables worked out character by character: a mark
// (combining class), a character that folds into ASCII, one that composing
// changes, the second half of a canonical pair, a Hangul vowel or final.
void TestBuscar::rarosComoLasTablasDeQt()
{
    std::vector<bool> raro(0x110000);
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (QChar::combiningClass(cp) != 0 || QChar::toCaseFolded(cp) < 0x80)
            raro[cp] = true;
        // A Hangul syllable composes back whole.
        if (QChar::decompositionTag(cp) != QChar::Canonical || (cp >= 0xAC00 && cp <= 0xD7A3))
            continue;
        const QString solo = QString::fromUcs4(&cp, 1);
        if (solo.normalized(QString::NormalizationForm_C) != solo)
            raro[cp] = true;
        const QList<uint> partes = QChar::decomposition(cp).toUcs4();
        for (qsizetype i = 1; i < partes.size(); ++i)
            raro[partes.at(i)] = true;
    }
    for (char32_t cp = 0x1161; cp <= 0x1175; ++cp)
        raro[cp] = true;
    for (char32_t cp = 0x11A8; cp <= 0x11C2; ++cp)
        raro[cp] = true;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (BusquedaEnBytes::cambiaAlComponer(cp) != raro[cp])
            QFAIL(qPrintable(QStringLiteral("U+%1: %2").arg(uint(cp), 4, 16, QLatin1Char('0')).arg(raro[cp] ? "falta" : "sobra")));
    }
}

// The UTF-8 check jumps over runs of ASCII: a wrong or cut sequence is still
// caught wherever it falls in a run, whole or fed in pieces.
void TestBuscar::validadorComoElDecodificador_data()
{
    QTest::addColumn<QByteArray>("secuencia");
    QTest::newRow("nada") << QByteArray();
    QTest::newRow("dos bytes") << QByteArray("\xc3\xa9");
    QTest::newRow("tres bytes") << QByteArray("\xe2\x82\xac");
    QTest::newRow("cuatro bytes") << QByteArray("\xf0\x9f\x98\x80");
    QTest::newRow("continuación suelta") << QByteArray("\x80");
    QTest::newRow("inicio sin continuación") << QByteArray("\xc3");
    QTest::newRow("tres a medias") << QByteArray("\xe2\x82");
    QTest::newRow("forma larga") << QByteArray("\xc0\xaf");
    QTest::newRow("mitad de un par") << QByteArray("\xed\xa0\x80");
    QTest::newRow("más allá de U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
    QTest::newRow("byte FF") << QByteArray("\xff");
}

void TestBuscar::validadorComoElDecodificador()
{
    QFETCH(QByteArray, secuencia);
    for (int antes = 0; antes < 72; ++antes) {
        for (const QByteArray &despues : {QByteArray(), QByteArray(45, 'z')}) {
            const QByteArray texto = QByteArray(antes, 'a') + secuencia + despues;
            const bool esperado = Texto::utf8Estricto(texto).has_value();
            Texto::ValidadorUtf8 entero;
            QCOMPARE(entero.anadir(texto.constData(), texto.size()) && entero.valido(), esperado);
            Texto::ValidadorUtf8 aTrozos;
            bool bien = true;
            for (qsizetype i = 0; i < texto.size(); i += 7)
                bien = aTrozos.anadir(texto.constData() + i, qMin<qsizetype>(7, texto.size() - i)) && bien;
            QCOMPARE(bien && aTrozos.valido(), esperado);
        }
    }
}

// CRC-32C bit by bit, as a file of the kept form ends with it: a change made
// here with its checksum made again shows the layout's own checks.
quint32 crc32cLento(QByteArrayView bytes)
{
    quint32 c = ~0u;
    for (const char b : bytes) {
        c ^= quint8(b);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    }
    return ~c;
}

// A kept form of another version of this class, damaged, or cut short is
// refused as a whole (the index is then read again); one as written loads
// and finds what it found.
void TestBuscar::formaGuardadaQueNoSeLee_data()
{
    QTest::addColumn<QString>("cambio");
    QTest::addColumn<bool>("sumaRehecha");
    QTest::addColumn<bool>("carga");
    QTest::newRow("como se escribió") << "nada" << false << true;
    QTest::newRow("nada cambiado y la suma hecha otra vez") << "nada" << true << true;
    QTest::newRow("de la versión anterior") << "versión 1" << true << false;
    QTest::newRow("de una versión posterior") << "versión 3" << true << false;
    QTest::newRow("un byte de los textos cambiado") << "texto" << false << false;
    QTest::newRow("el nombre de una foto cambiado") << "nombre" << false << false;
    QTest::newRow("un registro de más en la cabecera") << "registros" << true << false;
    QTest::newRow("un texto más allá de los textos") << "inicio" << true << false;
    QTest::newRow("un registro sin bytes") << "largo" << true << false;
    QTest::newRow("cortado") << "cortado" << false << false;
    QTest::newRow("cortado, la suma hecha otra vez") << "cortado" << true << false;
}

void TestBuscar::formaGuardadaQueNoSeLee()
{
    QFETCH(QString, cambio);
    QFETCH(bool, sumaRehecha);
    QFETCH(bool, carga);
    QTemporaryDir otra;
    const QString ruta = otra.filePath(QStringLiteral(".indice-fotos.json"));
    QFile indice(ruta);
    QVERIFY(indice.open(QIODevice::WriteOnly));
    indice.write(indiceDe({registro("/f/a.jpg", "una casa"), registro("/f/b.jpg", "", "\"Playa\""),
                           registro("/g/c.jpg", "casa grande")}));
    indice.close();
    const QStringList consultas{QStringLiteral("casa"), QStringLiteral("playa")};
    const Recorrido r = recorrer(ruta, consultas);
    QCOMPARE(r.fichas.size(), 3);
    const QString guardado = otra.filePath(QStringLiteral("plegadas"));
    const QByteArray clave = "este \xc3\xadndice";
    QVERIFY(r.plegadas->guardarEn(guardado, clave));

    // The layout: a header of 32 bytes (its version at 8, the records'
    // count at 16), the key to eight bytes, 16 bytes a record (where its
    // bytes lie, how many, where its text starts, its photo's name), the
    // texts, and the checksum of all that.
    QFile f(guardado);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    const qsizetype fichas = 32 + ((clave.size() + 7) & ~7);
    QCOMPARE(bytes.size(), fichas + 3 * 16 + qsizetype(std::strlen("una casa") + 1 + std::strlen("mar") + 1
                                                         + 1 + std::strlen("playa") + 1
                                                         + std::strlen("casa grande") + 1 + std::strlen("mar") + 1)
                               + 4);
    auto poner = [&bytes](qsizetype donde, auto valor) { std::memcpy(bytes.data() + donde, &valor, sizeof valor); };
    if (cambio == QStringLiteral("versión 1"))
        poner(8, quint32(1));
    else if (cambio == QStringLiteral("versión 3"))
        poner(8, quint32(3));
    else if (cambio == QLatin1String("texto"))
        bytes[bytes.size() - 6] = 'X';
    else if (cambio == QLatin1String("nombre"))
        bytes[fichas + 12] = char(bytes.at(fichas + 12) ^ 1);
    else if (cambio == QLatin1String("registros"))
        poner(16, quint64(4));
    else if (cambio == QLatin1String("inicio"))
        poner(fichas + 2 * 16 + 8, quint32(1000));
    else if (cambio == QLatin1String("largo"))
        poner(fichas + 4, quint32(0));
    else if (cambio == QLatin1String("cortado"))
        bytes.remove(fichas + 16, 16);
    if (sumaRehecha)
        poner(bytes.size() - 4, crc32cLento(QByteArrayView(bytes).chopped(4)));
    escribir(guardado, QString());
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();

    const std::shared_ptr<const FotosPlegadas> cargada = FotosPlegadas::cargar(guardado, clave);
    QCOMPARE(bool(cargada), carga);
    if (!cargada)
        return;
    QCOMPARE(cargada->registros(), r.plegadas->registros());
    for (qsizetype i = 0; i < cargada->registros(); ++i) {
        QCOMPARE(cargada->desde(i), r.plegadas->desde(i));
        QCOMPARE(cargada->hasta(i), r.plegadas->hasta(i));
        QCOMPARE(cargada->nombre(i), r.plegadas->nombre(i));
    }
    QCOMPARE(cargada->nombre(0), FotosPlegadas::huellaDeNombre("a.jpg"));
    QCOMPARE(cargada->nombre(2), 0u);
    for (qsizetype q = 0; q < consultas.size(); ++q) {
        QList<qsizetype> hallados;
        QVERIFY(cargada->buscar(consultas.at(q), [&hallados](qsizetype i) {
            hallados << i;
            return true;
        }));
        QList<qsizetype> esperados;
        for (qsizetype i = 0; i < r.hallados.size(); ++i) {
            if (r.hallados.at(i).at(q))
                esperados << i;
        }
        QCOMPARE(hallados, esperados);
    }
}

void TestBuscar::loGuardadoNoPisaLoAjeno_data()
{
    QTest::addColumn<int>("clase");   // -1: a link to a file of the person's
    QTest::newRow("enlace a un fichero de la persona") << -1;
    QTest::newRow(NoFichero::nombre(NoFichero::tuberia)) << int(NoFichero::tuberia);
    QTest::newRow(NoFichero::nombre(NoFichero::enlaceATuberia)) << int(NoFichero::enlaceATuberia);
}

// Where the kept form of the index goes lies something that is not a file
// of ours: the search finds the same and leaves it as it was, never writing
// through a link into the person's file.
void TestBuscar::loGuardadoNoPisaLoAjeno()
{
    QFETCH(int, clase);
    QTemporaryDir otra;
    const QString carpeta = otra.path();
    const QString ruta = carpeta + QStringLiteral("/.indice-fotos.json");
    QJsonArray fichas;
    for (const QString &nombre : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}) {
        escribir(carpeta + QLatin1Char('/') + nombre, QStringLiteral("jpg"));
        fichas.append(FichaFoto{carpeta + QLatin1Char('/') + nombre, {QStringLiteral("perro")}, QString(), 0, false,
                                std::nullopt}
                          .json());
    }
    escribir(ruta, QString::fromUtf8(QJsonDocument(fichas).toJson()));
    const QString guardado = Entorno::cache() + QStringLiteral("/fotos-plegadas");
    QFile::remove(guardado);
    auto quitar = qScopeGuard([&] { QFile::remove(guardado); });
    const QString mio = otra.filePath(QStringLiteral("mío.txt"));
    const QByteArray suyo("lo que la persona escribió");
    QFile f(mio);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(suyo) == suyo.size());
    f.close();
    if (clase < 0)
        QVERIFY(QFile::link(mio, guardado));
    else
        QVERIFY(NoFichero::poner(guardado, NoFichero::Clase(clase)));
    struct stat antes {};
    QCOMPARE(::lstat(QFile::encodeName(guardado).constData(), &antes), 0);

    timespec luego;
    ::clock_gettime(CLOCK_REALTIME, &luego);
    luego.tv_sec += 3600;
    for (int vez = 0; vez < 2; ++vez) {
        BuscadorGlobal::olvidarIndice();
        QCOMPARE(BuscadorGlobal::buscarFotos(QStringLiteral("perro"), ruta, luego).size(), 2);
    }
    struct stat despues {};
    QCOMPARE(::lstat(QFile::encodeName(guardado).constData(), &despues), 0);
    QCOMPARE(despues.st_mode & S_IFMT, antes.st_mode & S_IFMT);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), suyo);
}

QTEST_GUILESS_MAIN(TestBuscar)
#include "tst_buscar.moc"
