/*
 * Checks how Motor turns an output line of the engine into a notice, how a notice's values are
 * read, and which program Motor picks to launch. The parsing tests hand Motor::interpretar a line
 * and compare the optional notice it returns. The launch tests lay out files and links under the
 * folders Banco and Entorno name, call Motor::olvidar() so the answer comes from that layout, and
 * then ask. The last test joins both halves: it runs the program Motor chose and feeds its output
 * back through the parser.
 */
#include "Banco.h"
#include "EntornoFijo.h"

#include "core/Ejecutor.h"
#include "core/Motor.h"
#include "platform/Entorno.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// BREZAL_FALSOS has to be a string literal from the build, since it is joined to the next literal
// at compile time. The tests link interpreter names to this script, so a link counts as runnable
// through its target's permissions.
const QString kFalso = QStringLiteral(BREZAL_FALSOS "/falso.py");

// Compact output holds no line breaks, and interpretar takes one line at a time; the indented form
// would split the object over several.
QString linea(const QJsonObject &objeto)
{
    return QString::fromUtf8(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
}

// TMPDIR is there before any thread, empty when the run has none (read as
// none); a test only replaces its value.
void variablesDeLaPrueba()
{
    EntornoFijo::crear({"TMPDIR"});
}
// Runs variablesDeLaPrueba while the program's static objects are set up, before main and so
// before the application object exists.
Q_CONSTRUCTOR_FUNCTION(variablesDeLaPrueba)

// Points the system temporary folder into the test's own tree for its life:
// the test's home lies under the real one, and must count as outside it.
class TemporalDelSistema
{
public:
    // The old value is read in the initialiser list, before the body replaces it; reading it in
    // the body after qputenv would save the test's own folder.
    explicit TemporalDelSistema(const QString &carpeta)
        : previo(qgetenv("TMPDIR"))
    {
        // The folder is made before TMPDIR names it, so whoever resolves the variable finds a real
        // directory.
        QDir().mkpath(carpeta);
        qputenv("TMPDIR", QFile::encodeName(carpeta));
    }
    // qgetenv gives an empty array for an unset variable, so this puts back an empty value and
    // does not remove the name from the environment.
    ~TemporalDelSistema() { qputenv("TMPDIR", previo); }

private:
    QByteArray previo;
};

} // namespace

// QtTest runs a slot once for each row of the slot with the same name plus "_data". The column
// names given to addColumn must match the QFETCH variables and the QTEST strings, types included,
// or the run stops at the lookup.
class PruebaMotor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A line is a notice when it is one JSON object from its first character on and its "tipo" is
    // a string. The rows vary one of those conditions at a time; anything else is ordinary text
    // from the engine and gives no notice.
    void interpretar_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::addColumn<bool>("esAviso");
        QTest::addColumn<QString>("tipo");

        QTest::newRow("texto suelto") << QStringLiteral("Copiando IMG_0001.HEIC") << false << QString();
        QTest::newRow("vacia") << QString() << false << QString();
        // Leading spaces spoil a notice, while the row with spaces after the object is accepted:
        // the brace has to be the first character.
        QTest::newRow("espacios antes de la llave") << QStringLiteral("  {\"tipo\":\"fin\"}") << false << QString();
        QTest::newRow("empieza por llave pero no es JSON") << QStringLiteral("{\"tipo\": \"fin\"") << false << QString();
        QTest::newRow("llave y texto") << QStringLiteral("{ esto no es json }") << false << QString();
        QTest::newRow("lista JSON") << QStringLiteral("[{\"tipo\":\"fin\"}]") << false << QString();
        // A number, a null, an object or no "tipo" at all are refused alike; nothing is converted
        // to text.
        QTest::newRow("tipo numerico") << QStringLiteral("{\"tipo\":3,\"n\":1}") << false << QString();
        QTest::newRow("tipo nulo") << QStringLiteral("{\"tipo\":null}") << false << QString();
        QTest::newRow("tipo como objeto") << QStringLiteral("{\"tipo\":{\"a\":\"fin\"}}") << false << QString();
        QTest::newRow("sin tipo") << QStringLiteral("{\"n\":5}") << false << QString();
        // Each half would be good alone. Together they are not one JSON document, so neither is
        // taken.
        QTest::newRow("dos objetos en una linea") << QStringLiteral("{\"tipo\":\"a\"}{\"tipo\":\"b\"}") << false << QString();
        QTest::newRow("bueno") << QStringLiteral("{\"tipo\":\"total\",\"n\":5}") << true << QStringLiteral("total");
        QTest::newRow("espacios tras el objeto") << QStringLiteral("{\"tipo\":\"fin\"}  ") << true << QStringLiteral("fin");
        QTest::newRow("con acentos")
            << QStringLiteral("{\"tipo\":\"fallo\",\"fichero\":\"Año/canción.m4a\",\"motivo\":\"sin conexión\"}") << true
            << QStringLiteral("fallo");
        // A "fichero_datos" that is not text does not spoil the notice. It is passed over as a
        // payload name and stays in the data as the number 5.
        QTest::newRow("fichero_datos que no es texto")
            << QStringLiteral("{\"tipo\":\"inventario\",\"fichero_datos\":5}") << true << QStringLiteral("inventario");
    }

    void interpretar()
    {
        QFETCH(QString, linea);
        QFETCH(bool, esAviso);
        Banco banco;
        const auto aviso = Motor::interpretar(linea);
        QCOMPARE(bool(aviso), esAviso);
        // Rows without a notice stop here, since reading through an empty optional is undefined.
        if (!aviso)
            return;
        QTEST(aviso->tipo, "tipo");
        // Without a usable payload file the data is the whole line, "tipo" included.
        QCOMPARE(aviso->datos, QJsonDocument::fromJson(linea.toUtf8()).object());
        QCOMPARE(aviso->datos.value(QStringLiteral("tipo")).toString(), aviso->tipo);
    }

    // "lugar" is a keyword that ficheroDeDatos turns into paths, and "leido" says whether the
    // file's content replaces the line's data. A false row still yields a notice, with the data of
    // the line itself.
    void ficheroDeDatos_data()
    {
        QTest::addColumn<QString>("lugar");
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<bool>("leido");

        // This content has no "tipo" and its "n" is 1, while the line naming the file has a "tipo"
        // and an "n" of 7. The two sources can't be mistaken for each other.
        const QByteArray bueno = R"({"fotos": [{"nombre": "IMG_0001.HEIC", "bytes": 2048}], "n": 1})";
        QTest::newRow("en la carpeta privada") << QStringLiteral("privado") << bueno << true;
        QTest::newRow("en la carpeta temporal del sistema") << QStringLiteral("sistema") << bueno << true;
        // From here three rows use an accepted place and bad content, so what is refused is the
        // content: not JSON, empty, or an array where an object is needed.
        QTest::newRow("no es JSON") << QStringLiteral("privado") << QByteArray("fotos: 1") << false;
        QTest::newRow("vacio") << QStringLiteral("privado") << QByteArray() << false;
        QTest::newRow("JSON que no es objeto") << QStringLiteral("privado") << QByteArray("[1, 2, 3]") << false;
        // From here the content is good and the name is at fault, so a refusal can only come from
        // the path checks.
        QTest::newRow("fuera de las carpetas temporales") << QStringLiteral("home") << bueno << false;
        QTest::newRow("sale de la carpeta con ..") << QStringLiteral("escapa") << bueno << false;
        QTest::newRow("enlace simbolico") << QStringLiteral("enlace") << bueno << false;
        QTest::newRow("enlace simbolico a casa") << QStringLiteral("enlaceACasa") << bueno << false;
        QTest::newRow("carpeta enlazada fuera") << QStringLiteral("carpetaEnlazada") << bueno << false;
        QTest::newRow("ruta relativa") << QStringLiteral("relativa") << bueno << false;
        QTest::newRow("no existe") << QStringLiteral("falta") << bueno << false;
    }

    // Works out two paths, where the bytes lie and what the line calls them, writes the file and
    // parses the line. A payload that is read is also deleted; one that is refused stays
    // untouched.
    void ficheroDeDatos()
    {
        QFETCH(QString, lugar);
        QFETCH(QByteArray, contenido);
        QFETCH(bool, leido);
        Banco banco;
        const TemporalDelSistema sistema(banco.raiz() + QStringLiteral("/sistema"));
        // Asked for once TMPDIR already points into the test's tree. The object that changed it is
        // declared after banco, so the variable is restored before banco is destroyed.
        const QString privado = Entorno::temporalPrivado();
        const QString hogar = banco.home();

        QString fichero;      // where the bytes really are
        QString nombrado;     // what the engine names
        // "falta" gets the same acceptable path as "privado"; the only difference is that the file
        // is not written.
        if (lugar == QLatin1String("privado") || lugar == QLatin1String("falta")) {
            fichero = nombrado = privado + QStringLiteral("/datos-1.json");
        } else if (lugar == QLatin1String("sistema")) {
            fichero = nombrado = Entorno::temporalSistema() + QStringLiteral("/datos-1.json");
        } else if (lugar == QLatin1String("home")) {
            fichero = nombrado = hogar + QStringLiteral("/datos-1.json");
        } else if (lugar == QLatin1String("escapa")) {
            fichero = hogar + QStringLiteral("/datos-1.json");
            // The text begins with the private folder, yet the path resolves to the home one.
            // Comparing prefixes without resolving ".." would accept it.
            nombrado = privado + QStringLiteral("/../home/datos-1.json");
        } else if (lugar == QLatin1String("enlace") || lugar == QLatin1String("enlaceACasa")) {
            // In "enlace" the target lies inside the private folder, so the refusal is for being a
            // link and not for where it leads. In "enlaceACasa" the target is outside as well.
            fichero = (lugar == QLatin1String("enlace") ? privado : hogar) + QStringLiteral("/destino.json");
            nombrado = privado + QStringLiteral("/datos-1.json");
            // The link is made before its target exists, which a symbolic link allows; the file is
            // written through its real path further down.
            QVERIFY(QFile::link(fichero, nombrado));
        } else if (lugar == QLatin1String("carpetaEnlazada")) {
            fichero = hogar + QStringLiteral("/datos-1.json");
            // Here the last part of the name is an ordinary file and the link is the folder above
            // it, so testing only the file for being a link would miss it.
            QVERIFY(QFile::link(hogar, privado + QStringLiteral("/casa")));
            nombrado = privado + QStringLiteral("/casa/datos-1.json");
        } else if (lugar == QLatin1String("relativa")) {
            fichero = privado + QStringLiteral("/datos-1.json");
            nombrado = QStringLiteral("datos-1.json");
        }
        // Written under its real path, not the name the line uses, so a row's link or ".." plays
        // no part in the setup.
        if (lugar != QLatin1String("falta"))
            banco.escribirFichero(fichero, contenido);
        // Guards the setup: an absolute name must lead to a file in the rows that have one, or a
        // refusal would prove nothing. The relative name is exempt because the current folder has
        // not been changed yet.
        QVERIFY(QFileInfo(nombrado).isRelative() || QFileInfo::exists(nombrado) == (lugar != QLatin1String("falta")));

        const QJsonObject objetoLinea{{QStringLiteral("tipo"), QStringLiteral("listado")},
                                      {QStringLiteral("n"), 7},
                                      {QStringLiteral("fichero_datos"), nombrado}};
        const QString anterior = QDir::currentPath();
        // A relative name would be found from here, were relative names read at all.
        QDir::setCurrent(privado);
        const auto aviso = Motor::interpretar(linea(objetoLinea));
        // The current folder belongs to the whole process, and a failing check returns from the
        // test at once, so it is restored before the first check.
        QDir::setCurrent(anterior);

        // A notice comes back in the refused rows too: a bad payload costs the payload, not the
        // notice.
        QVERIFY(aviso);
        QCOMPARE(aviso->tipo, QStringLiteral("listado"));
        if (leido) {
            QCOMPARE(aviso->datos, QJsonDocument::fromJson(contenido).object());
            QVERIFY(!aviso->datos.contains(QStringLiteral("tipo")));
            QVERIFY(!QFileInfo::exists(fichero));
        } else {
            // On a refusal the data is the line's object complete, "fichero_datos" included, and
            // the file is still where it was.
            QCOMPARE(aviso->datos, objetoLinea);
            QCOMPARE(QFileInfo::exists(fichero), lugar != QLatin1String("falta"));
        }
        // On a link, exists() answers for the target, so this shows that the linked file survived.
        if (QFileInfo(nombrado).isSymLink())
            QVERIFY(QFileInfo(nombrado).exists());
    }

    // An invalid QVariant in a column stands for "no value", which lets one table describe both
    // readings, entero and texto, of the same JSON value. In no row do both give something.
    void entero_data()
    {
        QTest::addColumn<QJsonValue>("valor");
        QTest::addColumn<QVariant>("entero");
        QTest::addColumn<QVariant>("texto");

        // The fraction is dropped, not rounded: 2.9 gives 2, and -2.9 gives -2 where rounding down
        // would give -3.
        QTest::newRow("fraccion se corta") << QJsonValue(2.9) << QVariant(qint64(2)) << QVariant();
        QTest::newRow("negativa se corta hacia cero") << QJsonValue(-2.9) << QVariant(qint64(-2)) << QVariant();
        QTest::newRow("entero") << QJsonValue(42) << QVariant(qint64(42)) << QVariant();
        // 256000000000 does not fit in 32 bits, whose largest unsigned value is 4294967295, so a
        // narrower type on the way would change it.
        QTest::newRow("tamaño grande") << QJsonValue(qint64(256000000000)) << QVariant(qint64(256000000000)) << QVariant();
        QTest::newRow("verdadero") << QJsonValue(true) << QVariant(qint64(1)) << QVariant();
        QTest::newRow("falso") << QJsonValue(false) << QVariant(qint64(0)) << QVariant();
        // Text holding a digit stays text: "5" is read by texto and gives nothing as a number.
        QTest::newRow("texto con cifra") << QJsonValue(QStringLiteral("5")) << QVariant() << QVariant(QStringLiteral("5"));
        // Empty text is still a value, told apart from the null and absent rows below, which give
        // none.
        QTest::newRow("texto vacio") << QJsonValue(QString()) << QVariant() << QVariant(QString());
        QTest::newRow("nulo") << QJsonValue() << QVariant() << QVariant();
        QTest::newRow("ausente") << QJsonValue(QJsonValue::Undefined) << QVariant() << QVariant();
        QTest::newRow("lista") << QJsonValue(QJsonArray{1}) << QVariant() << QVariant();
        QTest::newRow("objeto") << QJsonValue(QJsonObject{{QStringLiteral("n"), 1}}) << QVariant() << QVariant();
        // No whole number of 64 bits holds these; none rather than a made-up count.
        QTest::newRow("demasiado grande") << QJsonValue(1e300) << QVariant() << QVariant();
        QTest::newRow("demasiado pequeño") << QJsonValue(-1e300) << QVariant() << QVariant();
    }

    void entero()
    {
        QFETCH(QJsonValue, valor);
        QJsonObject datos{{QStringLiteral("tipo"), QStringLiteral("fin")}};
        // The "ausente" row leaves the key out, so the reading meets an object without it and not
        // one holding a null.
        if (!valor.isUndefined())
            datos.insert(QStringLiteral("clave"), valor);
        const Motor::Aviso aviso{QStringLiteral("fin"), datos};
        const auto n = aviso.entero(QStringLiteral("clave"));
        const auto t = aviso.texto(QStringLiteral("clave"));
        // The optional is wrapped so that an empty one becomes an invalid QVariant, the table's
        // mark for none.
        QTEST(n ? QVariant(*n) : QVariant(), "entero");
        QTEST(t ? QVariant(*t) : QVariant(), "texto");
    }

    // The four flags say what is installed and "programa" what must be launched. "interprete" is
    // what Motor::python() reports by itself, which can differ: with everything in place the
    // packaged engine is launched and python3 is still reported.
    void lanzamiento_data()
    {
        QTest::addColumn<bool>("empaquetado");
        QTest::addColumn<bool>("python3");
        QTest::addColumn<bool>("python");
        QTest::addColumn<bool>("guion");
        QTest::addColumn<QString>("programa");   // "motor", "python3", "python" or none
        QTest::addColumn<QString>("interprete");

        QTest::newRow("solo el motor empaquetado") << true << false << false << false << QStringLiteral("motor") << QString();
        QTest::newRow("interprete de pipx y guion")
            << false << true << false << true << QStringLiteral("python3") << QStringLiteral("python3");
        QTest::newRow("el empaquetado manda")
            << true << true << false << true << QStringLiteral("motor") << QStringLiteral("python3");
        QTest::newRow("nada") << false << false << false << false << QString() << QString();
        // An interpreter has nothing to run without the script, so there is no launch, though
        // python() still names it.
        QTest::newRow("interprete sin guion") << false << true << true << false << QString() << QStringLiteral("python3");
        QTest::newRow("guion sin interprete") << false << false << false << true << QString() << QString();
        QTest::newRow("python3 antes que python")
            << false << true << true << true << QStringLiteral("python3") << QStringLiteral("python3");
        QTest::newRow("solo python") << false << false << true << true << QStringLiteral("python") << QStringLiteral("python");
    }

    void lanzamiento()
    {
        QFETCH(bool, empaquetado);
        QFETCH(bool, python3);
        QFETCH(bool, python);
        QFETCH(bool, guion);
        QFETCH(QString, programa);
        QFETCH(QString, interprete);
        Banco banco;
        // Asked before anything is installed, when venvsPipx() names the first place it would
        // look; the links below are then made in that same place.
        const QString venv = Entorno::venvsPipx() + QStringLiteral("/pymobiledevice3/bin/");
        const QString script = banco.recursos() + QStringLiteral("/motor.py");
        if (python3 && guion) {
            banco.instalarPythonPipx();
        } else {
            // QFile::link does not create folders, so the bin folder has to be there before the
            // links, including the "python" one made after this block.
            QDir().mkpath(venv);
            if (python3)
                QVERIFY(QFile::link(kFalso, venv + QStringLiteral("python3")));
            if (guion)
                banco.escribirFichero(script, "# motor\n");
        }
        if (python)
            QVERIFY(QFile::link(kFalso, venv + QStringLiteral("python")));
        if (empaquetado)
            banco.instalarFalsos({QStringLiteral("motor")});
        // Comes after the whole layout is in place; a reading kept from an earlier row would
        // otherwise answer for this one.
        Motor::olvidar();

        const auto l = Motor::lanzamiento();
        QCOMPARE(bool(l), !programa.isEmpty());
        if (programa == QLatin1String("motor")) {
            // The packaged engine is started with no leading arguments, while the interpreter
            // needs the script as its first.
            QCOMPARE(l->first, banco.recursos() + QStringLiteral("/motor/motor"));
            QCOMPARE(l->second, QStringList());
        } else if (!programa.isEmpty()) {
            QCOMPARE(l->first, venv + programa);
            QCOMPARE(l->second, QStringList{script});
        }
        // The synchronous readings take the interpreter and script whatever else is there.
        QCOMPARE(Motor::python().value_or(QString()), interprete.isEmpty() ? QString() : venv + interprete);
        QCOMPARE(Motor::guion().value_or(QString()), guion ? script : QString());
    }

    // Files stand in the right places but merely exist, and none of the readings accepts them.
    // Being found is not enough: the program has to be executable.
    void soloEjecutables()
    {
        Banco banco;
        const QString venv = Entorno::venvsPipx() + QStringLiteral("/pymobiledevice3/bin/");
        banco.escribirFichero(banco.recursos() + QStringLiteral("/motor/motor"), "#!/bin/sh\n");
        banco.escribirFichero(venv + QStringLiteral("python3"), "#!/bin/sh\n");
        banco.escribirFichero(banco.recursos() + QStringLiteral("/motor.py"), "# motor\n");
        Motor::olvidar();
        QVERIFY(!Motor::binarioEmpaquetado());
        QVERIFY(!Motor::python());
        QVERIFY(!Motor::lanzamiento());

        // The unusable python3 is still there, so this also shows that it is passed over in favour
        // of the next name and does not end the search.
        QVERIFY(QFile::link(kFalso, venv + QStringLiteral("python")));
        Motor::olvidar();
        QCOMPARE(Motor::lanzamiento()->first, venv + QStringLiteral("python"));
    }

    // Where each pipx release puts the venvs; the interpreter is taken from the
    // first place that holds it, PIPX_HOME first when set.
    void interpretePipx_data()
    {
        QTest::addColumn<bool>("conPipxHome");
        QTest::addColumn<QStringList>("donde");
        QTest::addColumn<QString>("esperado");
        // These paths are relative to the bench's root; the test adds the root in front and the
        // rest of the path to the interpreter behind.
        const QString propio = QStringLiteral("pipx-propio/venvs");
        const QString datos = QStringLiteral("home/.local/share/pipx/venvs");
        const QString debian = QStringLiteral("home/.local/pipx/venvs");
        QTest::newRow("pipx 1.1 de Debian 12") << false << QStringList{debian} << debian;
        QTest::newRow("pipx 1.3 o posterior") << false << QStringList{datos} << datos;
        QTest::newRow("PIPX_HOME") << true << QStringList{propio} << propio;
        // The row lists its places in the opposite order to the expected preference, so the order
        // of installing can't explain the result.
        QTest::newRow("PIPX_HOME antes que las demás") << true << QStringList{debian, datos, propio} << propio;
        QTest::newRow("la de datos antes que la de Debian") << false << QStringList{debian, datos} << datos;
        // PIPX_HOME goes first but is not exclusive: with no interpreter under it, the search goes
        // on to the usual places.
        QTest::newRow("PIPX_HOME sin intérprete") << true << QStringList{debian} << debian;
        // The interpreter exists, but that folder is only known through the variable, so nothing
        // is found.
        QTest::newRow("PIPX_HOME con él pero sin fijar") << false << QStringList{propio} << QString();
        QTest::newRow("en ninguna") << true << QStringList{} << QString();
    }

    void interpretePipx()
    {
        QFETCH(bool, conPipxHome);
        QFETCH(QStringList, donde);
        QFETCH(QString, esperado);
        Banco banco;
        const QString raiz = banco.raiz() + QLatin1Char('/');
        if (conPipxHome)
            qputenv("PIPX_HOME", QFile::encodeName(raiz + QStringLiteral("pipx-propio")));
        // Emptied, as the bench leaves it: read as unset.
        const auto quitar = qScopeGuard([] { qputenv("PIPX_HOME", QByteArray()); });
        for (const QString &venvs : donde) {
            const QString bin = raiz + venvs + QStringLiteral("/pymobiledevice3/bin/");
            QVERIFY(QDir().mkpath(bin));
            QVERIFY(QFile::link(kFalso, bin + QStringLiteral("python3")));
        }
        banco.escribirFichero(banco.recursos() + QStringLiteral("/motor.py"), "# motor\n");
        Motor::olvidar();

        // An empty "esperado" means no interpreter at all, and the branch ends the test because
        // the path checks below need one.
        if (esperado.isEmpty()) {
            QCOMPARE(Entorno::pythonPipx(), QString());
            QVERIFY(!Motor::python());
            QVERIFY(!Motor::lanzamiento());
            // With none installed it names the first place looked in.
            QCOMPARE(Entorno::venvsPipx(), conPipxHome ? raiz + QStringLiteral("pipx-propio/venvs")
                                                       : raiz + QStringLiteral("home/.local/share/pipx/venvs"));
            return;
        }
        const QString python = raiz + esperado + QStringLiteral("/pymobiledevice3/bin/python3");
        // With an interpreter installed, venvsPipx() names the folder that holds it, which may not
        // be the first one searched.
        QCOMPARE(Entorno::venvsPipx(), raiz + esperado);
        QCOMPARE(Entorno::pythonPipx(), python);
        QCOMPARE(Motor::python().value_or(QString()), python);
        // value_or turns a missing launch into an empty path, so the test fails with a readable
        // comparison instead of reading an empty optional.
        QCOMPARE(Motor::lanzamiento().value_or(std::pair<QString, QStringList>()).first, python);
    }

    // The fake engine run as the application runs it: its notices come back
    // through the parser, the payload file included, and the file is gone.
    void motorDeVerdad()
    {
        Banco banco;
        banco.instalarPythonPipx();
        // The payload has no "tipo", so finding exactly this object in the notice shows that the
        // data came from the file and not from the line.
        const QJsonObject carga{{QStringLiteral("apps"), QJsonArray{QStringLiteral("es.ejemplo.uno")}}};
        banco.escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{
            {QStringLiteral("prefijo"), QJsonArray{QStringLiteral("inventario-mac"), QStringLiteral("x")}},
            {QStringLiteral("pasos"), QJsonArray{
                QJsonObject{{QStringLiteral("linea"), QStringLiteral("Leyendo la carpeta")}},
                QJsonObject{{QStringLiteral("json"), QJsonObject{{QStringLiteral("tipo"), QStringLiteral("total")},
                                                                 {QStringLiteral("n"), 3}}}},
                QJsonObject{{QStringLiteral("datos"), carga},
                            {QStringLiteral("aviso"), QJsonObject{{QStringLiteral("tipo"), QStringLiteral("inventario")}}}}}}}});

        const auto l = Motor::lanzamiento();
        QVERIFY(l);
        // The launch's own arguments go first: the interpreter takes the script as its first
        // argument and hands the rest to it.
        const QString salida = Ejecutor::rapido(l->first, l->second + QStringList{QStringLiteral("inventario-mac"), QStringLiteral("x")}, 20);
        QList<Motor::Aviso> avisos;
        for (const QString &s : salida.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Three steps are played but only two lines are notices; "Leyendo la carpeta" is plain
            // text and drops out here.
            if (const auto a = Motor::interpretar(s))
                avisos << *a;
        }
        QCOMPARE(avisos.size(), 2);
        QCOMPARE(avisos[0].tipo, QStringLiteral("total"));
        QCOMPARE(avisos[0].entero(QStringLiteral("n")), std::optional<qint64>(3));
        QCOMPARE(avisos[1].tipo, QStringLiteral("inventario"));
        QCOMPARE(avisos[1].datos, carga);
        // No file left in the private folder means the payload was removed once parsed.
        QCOMPARE(QDir(Entorno::temporalPrivado()).entryList(QDir::Files), QStringList());
        const auto llamadas = banco.llamadas(QStringLiteral("motor"));
        QCOMPARE(llamadas.size(), 1);
        // What the engine records begins after the script's own path, so these are the bare
        // arguments of the request.
        QCOMPARE(llamadas[0].value(QStringLiteral("argv")).toArray(),
                 (QJsonArray{QStringLiteral("inventario-mac"), QStringLiteral("x")}));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(PruebaMotor)
#include "tst_motor.moc"
