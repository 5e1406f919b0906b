#include "Banco.h"
#include "CopiaDePrueba.h"

#include "backupdata/CarpetaRelevada.h"
#include "backupdata/Extraccion.h"
#include "backupdata/Lectores.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>

// A new reading of the chats over the folder an earlier one left: the chats
// of the earlier reading that this one does not write again go, what the
// person keeps there stays, and a reading killed at any moment leaves the
// earlier chats or the new ones, never a mix.

using Ficheros = QMap<QString, QByteArray>;

namespace {

const char *const kHijo = "BREZAL_RELEVO_HIJO";

// Every file below the folder (hidden ones included) with its contents.
QMap<QString, QByteArray> contenido(const QString &carpeta)
{
    QMap<QString, QByteArray> r;
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        QFile f(ruta);
        r.insert(QDir(carpeta).relativeFilePath(ruta), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return r;
}

// The chat files alone, as every reader of the folder sees them.
QMap<QString, QByteArray> chats(const QString &carpeta)
{
    QMap<QString, QByteArray> r = contenido(carpeta);
    r.removeIf([](const auto &par) { return !par.key().endsWith(QLatin1String(".txt")) || par.key().contains(QLatin1Char('/')); });
    return r;
}

bool escribir(const QString &ruta, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A Messages database of `chats` 1:1 chats, each with a few messages that
// carry `marca`, so that two readings of two such databases give files of
// the same names and different contents.
QStringList baseDeChats(int chats, const QByteArray &marca, int desde = 1)
{
    QStringList filas = CopiaDePrueba::kMensajes;
    filas << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                            "INSERT INTO handle (ROWID, id) SELECT i, '+34600' || i FROM n")
                 .arg(desde)
                 .arg(desde + chats - 1);
    filas << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO message (text, handle_id, date, is_from_me) "
                            "SELECT '%2 ' || i, %3 + i % %4, 726000000 + i, i % 2 FROM n")
                 .arg(chats * 5)
                 .arg(QString::fromUtf8(marca))
                 .arg(desde)
                 .arg(chats);
    return filas;
}

} // namespace

class PruebaRelevo : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    QString datos() const { return banco->raiz() + QStringLiteral("/Mis datos"); }
    QString mensajes() const { return datos() + QStringLiteral("/Mensajes"); }
    QString copia(const QString &n) const { return banco->raiz() + QLatin1Char('/') + n; }
    // What "Mis datos" holds besides its folders' names: nothing hidden.
    QStringList enMisDatos() const
    {
        return QDir(datos()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private Q_SLOTS:
    void initTestCase() { CopiaDePrueba::horaDeMadrid(); }

    void init() { banco = std::make_unique<Banco>(); }

    void cleanup() { banco.reset(); }

    // A folder left by an older version, which kept no list of what it
    // wrote: its chat files go when a new reading does not write them again;
    // the person's own files and folders stay, and a chat whose name the
    // person took is written beside it.
    void releerSobreUnaCarpetaAntigua()
    {
        QVERIFY(escribir(mensajes() + QStringLiteral("/Desconocido.txt"), "[05/03/2024 18:42] Desconocido: viejo"));
        QVERIFY(escribir(mensajes() + QStringLiteral("/Grupo viejo.txt"), "[] YO: hola\n[05/03/2024 18:42] Ana: ey"));
        QVERIFY(escribir(mensajes() + QStringLiteral("/mi lista.txt"), "comprar pan\n"));
        QVERIFY(escribir(mensajes() + QStringLiteral("/[corchetes].txt"), "[nota] sin fecha\n"));
        QVERIFY(escribir(mensajes() + QStringLiteral("/apuntes/nota.txt"), "[05/03/2024 18:42] Yo: guardado a mano"));
        QVERIFY(escribir(mensajes() + QStringLiteral("/.oculto"), "x"));
        QVERIFY(escribir(mensajes() + QStringLiteral("/+346002.txt"), "mi diario"));
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), baseDeChats(2, "nuevo")));

        QCOMPARE(Extraccion::mensajes(copia(QStringLiteral("una")), datos()),
                 std::optional<QString>(QStringLiteral("Mensajes: 10 en 2 conversaciones (carpeta Mensajes)")));
        const QMap<QString, QByteArray> hay = contenido(mensajes());
        QCOMPARE(QStringList(hay.keys()), (QStringList{"+346001.txt", "+346002 (2).txt", "+346002.txt", ".brezal-escritos",
                                                       ".oculto", "[corchetes].txt", "apuntes/nota.txt", "mi lista.txt"}));
        QCOMPARE(hay.value(QStringLiteral("+346002.txt")), QByteArray("mi diario"));
        QVERIFY(hay.value(QStringLiteral("+346002 (2).txt")).contains("nuevo"));
        QCOMPARE(hay.value(QStringLiteral("mi lista.txt")), QByteArray("comprar pan\n"));
        QCOMPARE(enMisDatos(), QStringList{"Mensajes"});
    }

    // Over a folder of this version: a chat of the first reading that the
    // second does not write (renamed, gone) goes; what the person added in
    // between stays, also under a chat's name.
    void releerQuitaLosChatsQueYaNoEstan()
    {
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), baseDeChats(3, "primera")));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("una")), datos()));
        QCOMPARE(QStringList(chats(mensajes()).keys()), (QStringList{"+346001.txt", "+346002.txt", "+346003.txt"}));

        QVERIFY(escribir(mensajes() + QStringLiteral("/+346004.txt"), "lo escribí yo"));
        QVERIFY(escribir(mensajes() + QStringLiteral("/notas.txt"), "[05/03/2024 18:42] Ana: copiado por mí"));
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), baseDeChats(2, "segunda", 3)));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("otra")), datos()));

        const QMap<QString, QByteArray> hay = chats(mensajes());
        QCOMPARE(QStringList(hay.keys()), (QStringList{"+346003.txt", "+346004 (2).txt", "+346004.txt", "notas.txt"}));
        QVERIFY(hay.value(QStringLiteral("+346003.txt")).contains("segunda"));
        QVERIFY(!hay.value(QStringLiteral("+346003.txt")).contains("primera"));
        QCOMPARE(hay.value(QStringLiteral("+346004.txt")), QByteArray("lo escribí yo"));
        QCOMPARE(enMisDatos(), QStringList{"Mensajes"});
    }

    // A reading that finds nothing, or is cancelled, leaves the earlier
    // chats as they were and nothing beside them.
    void sinDatosNadaCambia()
    {
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), baseDeChats(2, "primera")));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("una")), datos()));
        const QMap<QString, QByteArray> antes = contenido(mensajes());
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("vacia/sms.db")), CopiaDePrueba::kMensajes));
        QCOMPARE(Extraccion::mensajes(copia(QStringLiteral("vacia")), datos()), std::nullopt);
        QCOMPARE(contenido(mensajes()), antes);

        Extraccion::Vigia vigia;
        vigia.seguir->store(false);
        {
            const Extraccion::ConVigia con(vigia);
            QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), baseDeChats(2, "segunda")));
            QCOMPARE(Extraccion::mensajes(copia(QStringLiteral("otra")), datos()), std::nullopt);
        }
        QCOMPARE(contenido(mensajes()), antes);
        QCOMPARE(enMisDatos(), QStringList{"Mensajes"});
    }

    // What a reading killed at each step leaves beside the folder, and what
    // the next reading makes of it: the earlier set, or the new one with the
    // person's files, and nothing left over.
    void recuperarTrasMorir_data()
    {
        QTest::addColumn<Ficheros>("quedo");
        QTest::addColumn<QStringList>("chatsFinales");

        const QByteArray lista("+346001.txt\0+346002.txt\0", 24);
        const QByteArray nuevos("+346009.txt\0", 12);
        using M = QMap<QString, QByteArray>;
        const M viejo = {{"Mensajes/+346001.txt", "[] A: viejo"},
                         {"Mensajes/+346002.txt", "[] B: viejo"},
                         {"Mensajes/.brezal-escritos", lista},
                         {"Mensajes/mío.txt", "mío"}};
        M escribiendo = viejo;
        escribiendo.insert(M{{".Mensajes.nueva/.brezal-nuevos", ""}, {".Mensajes.nueva/+346009.txt", "[] C: nuevo"}});
        QTest::newRow("escribiendo la nueva")
            << escribiendo << QStringList{"+346001.txt", "+346002.txt", "mío.txt"};
        QTest::newRow("con la nueva escrita")
            << M{{"Mensajes/+346001.txt", "[] A: viejo"},
                 {"Mensajes/mío.txt", "mío"},
                 {"Mensajes/.brezal-escritos", lista},
                 {".Mensajes.nueva/.brezal-nuevos", nuevos},
                 {".Mensajes.nueva/+346009.txt", "[] C: nuevo"}}
            << QStringList{"+346001.txt", "mío.txt"};
        QTest::newRow("recién cambiadas")
            << M{{"Mensajes/+346009.txt", "[] C: nuevo"},
                 {"Mensajes/.brezal-nuevos", nuevos},
                 {".Mensajes.nueva/+346001.txt", "[] A: viejo"},
                 {".Mensajes.nueva/.brezal-escritos", lista},
                 {".Mensajes.nueva/mío.txt", "mío"}}
            << QStringList{"+346009.txt", "mío.txt"};
        QTest::newRow("vaciando la anterior")
            << M{{"Mensajes/+346009.txt", "[] C: nuevo"},
                 {"Mensajes/.brezal-escritos", nuevos},
                 {".Mensajes.anterior/+346002.txt", "[] B: viejo"},
                 {".Mensajes.anterior/.brezal-escritos", lista},
                 {".Mensajes.anterior/mío.txt", "mío"}}
            << QStringList{"+346009.txt", "mío.txt"};
        QTest::newRow("entre los dos nombres, sin cambio en un paso")
            << M{{".Mensajes.anterior/+346001.txt", "[] A: viejo"},
                 {".Mensajes.anterior/.brezal-escritos", lista},
                 {".Mensajes.anterior/mío.txt", "mío"},
                 {".Mensajes.nueva/.brezal-nuevos", nuevos},
                 {".Mensajes.nueva/+346009.txt", "[] C: nuevo"}}
            << QStringList{"+346001.txt", "mío.txt"};
    }

    void recuperarTrasMorir()
    {
        QFETCH(Ficheros, quedo);
        QFETCH(QStringList, chatsFinales);
        for (auto it = quedo.cbegin(); it != quedo.cend(); ++it)
            QVERIFY(escribir(datos() + QLatin1Char('/') + it.key(), it.value()));
        CarpetaRelevada::recuperar(mensajes());
        QCOMPARE(QStringList(chats(mensajes()).keys()), chatsFinales);
        QCOMPARE(enMisDatos(), QStringList{"Mensajes"});
        QVERIFY(QFileInfo::exists(mensajes() + QStringLiteral("/.brezal-escritos")));
        QCOMPARE(contenido(mensajes()).value(QStringLiteral("mío.txt")), QByteArray("mío"));

        // The next reading writes its own over it as usual, and still knows
        // which files are ours.
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), baseDeChats(1, "siguiente", 5)));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("otra")), datos()));
        QCOMPARE(QStringList(chats(mensajes()).keys()), (QStringList{"+346005.txt", "mío.txt"}));
        QCOMPARE(enMisDatos(), QStringList{"Mensajes"});
    }

    // The reading killed (kill -9) at moments spread over its whole run: the
    // folder holds the earlier chats or the new ones, whole, and after the
    // next reading's recovery nothing else is left beside it.
    void matadaEnCualquierMomento()
    {
        constexpr int kChats = 400;
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("una/sms.db")), baseDeChats(kChats, "primera")));
        QVERIFY(CopiaDePrueba::crear(copia(QStringLiteral("otra/sms.db")), baseDeChats(kChats, "segunda")));
        QVERIFY(Extraccion::mensajes(copia(QStringLiteral("una")), datos()));
        QVERIFY(escribir(mensajes() + QStringLiteral("/mío.txt"), "mío"));
        // The person's file moves from the old folder to the new one just
        // after the swap: the sets compared are the chats alone.
        auto nuestros = [this] {
            QMap<QString, QByteArray> r = chats(mensajes());
            r.remove(QStringLiteral("mío.txt"));
            return r;
        };
        const QMap<QString, QByteArray> viejo = nuestros();

        auto hijo = [this](QProcess &p) {
            QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
            entorno.insert(QString::fromLatin1(kHijo), banco->raiz());
            p.setProcessEnvironment(entorno);
            p.start(QCoreApplication::applicationFilePath(), {});
            return p.waitForStarted();
        };
        // How long a whole reading takes here, to spread the kills over it.
        QProcess entero;
        QElapsedTimer reloj;
        reloj.start();
        QVERIFY(hijo(entero));
        QVERIFY(entero.waitForFinished(kEsperaMaxima));
        QCOMPARE(entero.exitCode(), 0);
        const qint64 dura = std::max<qint64>(reloj.elapsed(), 20);
        const QMap<QString, QByteArray> nuevo = nuestros();
        QVERIFY(nuevo != viejo);
        QCOMPARE(chats(mensajes()).value(QStringLiteral("mío.txt")), QByteArray("mío"));

        int vistosViejo = 0, vistosNuevo = 0;
        for (int vuelta = 0; vuelta < 12; ++vuelta) {
            // Each round reads the other database over what the last left.
            const QString cual = vuelta % 2 ? QStringLiteral("otra") : QStringLiteral("una");
            QVERIFY(escribir(banco->raiz() + QStringLiteral("/cual"), cual.toUtf8()));
            QProcess p;
            QVERIFY(hijo(p));
            QThread::usleep(ulong(QRandomGenerator::global()->bounded(dura * 1000 * 5 / 4)));
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(kEsperaMaxima));
            const QMap<QString, QByteArray> ahora = nuestros();
            QVERIFY2(ahora == viejo || ahora == nuevo, qPrintable(QStringLiteral("vuelta %1: una mezcla").arg(vuelta)));
            CarpetaRelevada::recuperar(mensajes());
            QCOMPARE(nuestros(), ahora);
            QCOMPARE(chats(mensajes()).value(QStringLiteral("mío.txt")), QByteArray("mío"));
            QCOMPARE(enMisDatos(), QStringList{"Mensajes"});
            (ahora == viejo ? vistosViejo : vistosNuevo) += 1;
        }
        qInfo("tras matarla: %d veces la anterior, %d la nueva", vistosViejo, vistosNuevo);
    }
};

// The child: one reading of the database named in the file "cual" (the
// first by default) into the folder of the test that started it.
int leerComoHijo(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString raiz = qEnvironmentVariable(kHijo);
    Banco banco(raiz);
    CopiaDePrueba::horaDeMadrid();
    QFile cual(raiz + QStringLiteral("/cual"));
    const QString base = cual.open(QIODevice::ReadOnly) ? QString::fromUtf8(cual.readAll()) : QStringLiteral("otra");
    return Extraccion::mensajes(raiz + QLatin1Char('/') + base, raiz + QStringLiteral("/Mis datos")) ? 0 : 1;
}

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty(kHijo))
        return leerComoHijo(argc, argv);
    QCoreApplication app(argc, argv);
    PruebaRelevo prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_relevo.moc"
