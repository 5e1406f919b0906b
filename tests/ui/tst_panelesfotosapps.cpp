/*
 * Drives the photos page, the photo-folder box and the apps page the way a user would, by clicking
 * their buttons, while scripted fakes stand in for the engine, the file chooser and the desktop. A
 * test scripts the engine's answers, builds a model that has finished its first search, puts a
 * panel on that model and clicks. It then reads the outcome from the command lines the fake engine
 * logged, the model's task, the notices the panel sent back and the questions the fakes recorded.
 * The order matters: the scenario and the connected iPhones must be in place before the model
 * exists, and the log is emptied after the first search so that it holds only what the click
 * caused.
 */
#include "Capturas.h"
#include "Banco.h"
#include "ElegidorFalso.h"
#include "EscritorioFalso.h"

#include "core/Modelo.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/paginas/CajaCarpetaFotos.h"
#include "ui/vistas/paginas/PanelApps.h"
#include "ventana/paginas/PanelFotos.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Two different UDIDs, so that a test can switch the selection from one iPhone to the other. kA is
// the one modelo() connects and the one "U" stands for in the tables of expected arguments.
const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString kB = QStringLiteral("00008120-000B2C3D4E5F6071");

// Wraps one engine message as a scenario step: {"tipo": "red"} becomes {"json": {"tipo": "red"}}.
QJsonObject json(const QJsonObject &o) { return {{QStringLiteral("json"), o}}; }

// Builds one scenario entry: the leading arguments it answers to and the steps it then plays.
QJsonObject caso(const QStringList &prefijo, const QJsonArray &pasos)
{
    QJsonObject c{{QStringLiteral("pasos"), pasos}};
    // An entry without the key matches any command line, which is why motor() puts its own one
    // last.
    if (!prefijo.isEmpty())
        c.insert(QStringLiteral("prefijo"), QJsonArray::fromStringList(prefijo));
    return c;
}

// Sets only the identity; the other fields keep the defaults of IPhoneFalso.
IPhoneFalso iphone(const QString &udid, const QString &nombre)
{
    IPhoneFalso i;
    i.udid = udid;
    i.nombre = nombre;
    return i;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of its _data slot, with init() and
// cleanup() around every row. A row therefore starts with a fresh bench, fresh fakes and no
// notices, and can't lean on what an earlier one left behind.
class PruebaPanelesFotosApps : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Both fakes are also held here after being installed, so that a test can set their answers
    // beforehand and read afterwards what they were asked.
    std::shared_ptr<EscritorioFalso> escritorio;
    std::shared_ptr<ElegidorFalso> elegidor;
    // Notices in the order the panel sent them. They are appended, not overwritten, so comparing
    // the size also catches a notice sent twice.
    QStringList avisos;

    // "@" is ~/Brezal, "U" the iPhone's UDID.
    QString en(QString t) const
    {
        // Only an argument that is exactly "U" turns into the bare UDID; inside a path the marker
        // is "/U", handled below.
        if (t == QLatin1String("U"))
            return kA;
        t.replace(QStringLiteral("@"), banco->home() + QStringLiteral("/Brezal"));
        // "@/Ana/Copias de seguridad/U" ends as ~/Brezal/Ana/Copias de seguridad/ followed by kA,
        // with the home folder written in full. Every "/U" in the text is replaced, so expected
        // paths must not use folder names that begin with a capital U.
        t.replace(QStringLiteral("/U"), QLatin1Char('/') + kA);
        return t;
    }
    QStringList en(const QStringList &l) const
    {
        QStringList r;
        for (const QString &t : l)
            r << en(t);
        return r;
    }

    // The engine's scenario: the network reading after each search answers at
    // once, then the cases given, then anything else prints nothing.
    void motor(const QJsonArray &casos = {})
    {
        // init() calls this with no cases. A test that needs an answer calls it again with its
        // own, before it builds the model.
        QJsonArray todos{caso({QStringLiteral("red")}, {json({{"tipo", "red"}, {"operador", "Movistar"}})})};
        for (const auto &c : casos)
            todos.append(c);
        todos.append(caso({}, {}));
        banco->escenario(QStringLiteral("motor"), todos);
    }

    // A model that has merged its first search and whose own task is over.
    std::unique_ptr<Modelo> modelo(bool conIPhone)
    {
        // Connected before the model is built, so that its first search already sees the right set
        // of iPhones.
        banco->conectarIPhones(conIPhone ? QList<IPhoneFalso>{iphone(kA, QStringLiteral("Ana"))} : QList<IPhoneFalso>{});
        auto m = std::make_unique<Modelo>();
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        // Failure is reported as null, because QVERIFY returns without a value and can't be used
        // in a function that returns one. Each caller checks the pointer before going on.
        if (!esperar(espia))
            return nullptr;
        // Tests look at the task straight after a click. If the model's own task were still
        // running, they would take it for the one the tile started.
        if (!esperar([&] { return !m->tarea().enMarcha(); }))
            return nullptr;
        // Drops the engine runs made by the search itself, so that corridas() starts empty for the
        // test.
        banco->olvidarLlamadas();
        return m;
    }

    // The engine's command lines since the last olvidarLlamadas.
    QList<QStringList> corridas() const
    {
        QList<QStringList> r;
        // The logged argv begins with the sub-command, without the program's name, so a run
        // compares directly with a list such as {"copiar", "U", folder}.
        for (const QJsonObject &l : banco->llamadas(QStringLiteral("motor")))
            r << textos(l.value(QStringLiteral("argv")).toArray());
        return r;
    }

    // A failed check returns from this helper only: the test is marked as failed, but the lines
    // after the call still run.
    static void pulsar(BotonGrande *b)
    {
        QVERIFY(b);
        QVERIFY(b->isEnabled());
        b->click();
    }

    // True at once if nothing is running, so it only makes sense after a click that has already
    // started the task before returning.
    static bool esperarFin(Tarea &t) { return esperar([&] { return !t.enMarcha(); }); }

    std::function<void(const QString &)> alAvisar()
    {
        // The callback holds a pointer to this object and writes into its list; the panels that
        // receive it are locals of the tests, so they go first.
        return [this](const QString &t) { avisos << t; };
    }

private Q_SLOTS:
    void initTestCase() { Tema::aplicar(*qApp); }

    void init()
    {
        // The bench comes first because the steps below install their programs and the scenario
        // into it. The default scenario goes last, so a test that never calls motor() still has an
        // engine that answers.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), QStringLiteral("motor")});
        escritorio = EscritorioFalso::instalar();
        elegidor = ElegidorFalso::instalar();
        avisos.clear();
        motor();
    }

    void cleanup()
    {
        // Takes the fakes out of their global slots. The members here keep their own share until
        // the next init() replaces them. The bench is released last, after the diary has been
        // reset.
        Elegidor::poner(nullptr);
        Escritorio::poner(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // --- Photos page: which tile starts what ---------------------------------------

    void fotosBotones_data()
    {
        // Each tile is tried with and without an iPhone. Copying and sending need the device, so
        // they carry its UDID and do nothing without it. The rest work on a folder, carry a
        // literal "x" in that place and run either way.
        QTest::addColumn<QString>("boton");
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<QString>("titulo");      // the task's title; empty: nothing runs
        QTest::addColumn<QStringList>("argv");
        // The folder takes the iPhone's name, or plain "iPhone" when none is connected: sorting
        // gives organizar x ~/Brezal/Ana/Fotos in one case and organizar x ~/Brezal/iPhone/Fotos
        // in the other.
        const QString f = QStringLiteral("@/Ana/Fotos");
        const QString g = QStringLiteral("@/iPhone/Fotos");
        // The row name joins the tile and the iPhone's state, so the two rows of one tile stay
        // distinct and either can be run alone.
        const auto fila = [](const QString &boton, bool con, const QString &titulo, const QStringList &argv) {
            QTest::newRow(qPrintable(boton + (con ? QStringLiteral(", con iPhone") : QStringLiteral(", sin iPhone"))))
                << boton << con << titulo << argv;
        };
        fila("Copiar fotos y vídeos", true, "Copiando fotos y vídeos", {"copiar", "U", f});
        fila("Copiar fotos y vídeos", false, "", {});
        fila("Ordenar por año y mes", true, "Ordenando tus fotos", {"organizar", "x", f});
        fila("Ordenar por año y mes", false, "Ordenando tus fotos", {"organizar", "x", g});
        fila("Buscar repetidas", true, "Buscando fotos repetidas", {"duplicados", "x", f});
        fila("Buscar repetidas", false, "Buscando fotos repetidas", {"duplicados", "x", g});
        fila("Separar los vídeos", true, "Separando los vídeos", {"separar", "x", f});
        fila("Separar los vídeos", false, "Separando los vídeos", {"separar", "x", g});
        fila("Encoger los vídeos", true, "Encogiendo los vídeos", {"encoger", "x", f});
        fila("Encoger los vídeos", false, "Encogiendo los vídeos", {"encoger", "x", g});
        fila("Fotos en vivo", true, "Buscando fotos en vivo", {"live-photos", "x", f});
        fila("Fotos en vivo", false, "Buscando fotos en vivo", {"live-photos", "x", g});
        // Bursts, unusable pictures and the map take one more argument, the file to write. It lies
        // in Informes, beside Fotos, and the test checks that this folder exists.
        fila("Fotos en ráfaga", true, "Buscando fotos en ráfaga", {"rafagas", "x", f, "@/Ana/Informes/rafagas.txt"});
        fila("Fotos en ráfaga", false, "Buscando fotos en ráfaga", {"rafagas", "x", g, "@/iPhone/Informes/rafagas.txt"});
        fila("Fotos que no valen", true, "Buscando fotos que a lo mejor no valen",
             {"borrosas", "x", f, "@/Ana/Informes/fotos-que-no-valen.txt"});
        fila("Fotos que no valen", false, "Buscando fotos que a lo mejor no valen",
             {"borrosas", "x", g, "@/iPhone/Informes/fotos-que-no-valen.txt"});
        fila("Convertir a JPG", true, "Convirtiendo a JPG", {"convertir", "x", f});
        fila("Convertir a JPG", false, "Convirtiendo a JPG", {"convertir", "x", g});
        fila("Quitar la localización", true, "Quitando la localización", {"sin-gps", "x", f});
        fila("Quitar la localización", false, "Quitando la localización", {"sin-gps", "x", g});
        fila("Mandar fotos al iPhone", true, "Mandando archivos al iPhone", {"enviar", "U", "/fuera/a.jpg", "/fuera/b.mov"});
        fila("Mandar fotos al iPhone", false, "", {});
        fila("Mapa de mis fotos", true, "Dibujando el mapa de tus fotos", {"mapa", "x", f, "@/Ana/Informes/mapa.html"});
        fila("Mapa de mis fotos", false, "Dibujando el mapa de tus fotos", {"mapa", "x", g, "@/iPhone/Informes/mapa.html"});
    }

    void fotosBotones()
    {
        QFETCH(QString, boton);
        QFETCH(bool, conIPhone);
        QFETCH(QString, titulo);
        QFETCH(QStringList, argv);
        auto m = modelo(conIPhone);
        QVERIFY(m);
        // Set for every row, though only the sending tile has a use for it.
        elegidor->ficherosElegidos = {QStringLiteral("/fuera/a.jpg"), QStringLiteral("/fuera/b.mov")};
        PanelFotos p(*m, alAvisar());
        // The title left by the model's own task. When a tile must start nothing, this has to stay
        // as it was.
        const QString antes = m->tarea().titulo();

        pulsar(p.boton(boton));
        if (titulo.isEmpty()) {
            QVERIFY(!m->tarea().enMarcha());
            QCOMPARE(m->tarea().titulo(), antes);
            // An absence can't be waited for, so a process started late gets 200 ms to reach the
            // log before it is checked to be empty.
            QTest::qWait(200);
            QVERIFY(corridas().isEmpty());
            // Without an iPhone nobody is asked which files to send.
            QVERIFY(elegidor->preguntas.isEmpty());
            return;
        }
        QVERIFY(esperarFin(m->tarea()));
        QCOMPARE(m->tarea().titulo(), titulo);
        // The whole list is compared, so a second run or an extra argument fails as surely as a
        // wrong one.
        QCOMPARE(corridas(), QList<QStringList>{en(argv)});
        // The reports folder is made before the engine is told to write there.
        for (const QString &a : en(argv)) {
            if (a.contains(QStringLiteral("/Informes/")))
                QVERIFY(QFileInfo(a).absoluteDir().exists());
        }
    }

    // The chooser offers every picture and movie the system knows, whatever
    // the case of its name, and nothing else.
    void filtroParaMandar_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<bool>("ofrecido");
        // Mixed spellings such as "Jpeg" and "Mp4" are here because an upper-case and a lower-case
        // pattern alone would miss them.
        QTest::newRow("jpg") << QStringLiteral("IMG_0001.jpg") << true;
        QTest::newRow("JPG") << QStringLiteral("IMG_0001.JPG") << true;
        QTest::newRow("Jpeg") << QStringLiteral("playa.Jpeg") << true;
        QTest::newRow("HEIC") << QStringLiteral("IMG_0002.HEIC") << true;
        QTest::newRow("mov") << QStringLiteral("video.mov") << true;
        QTest::newRow("Mp4") << QStringLiteral("video.Mp4") << true;
        QTest::newRow("webp") << QStringLiteral("pegatina.webp") << true;
        QTest::newRow("texto") << QStringLiteral("notas.txt") << false;
        QTest::newRow("pdf") << QStringLiteral("factura.PDF") << false;
        // A file named just "jpg" has no extension; a pattern like *.jpg needs the dot, so it must
        // not match.
        QTest::newRow("sin extensión") << QStringLiteral("jpg") << false;
    }

    void filtroParaMandar()
    {
        QFETCH(QString, nombre);
        QFETCH(bool, ofrecido);
        const QStringList filtros = PanelFotos::filtrosParaMandar();
        QCOMPARE(filtros.size(), 1);
        const QString filtro = filtros[0];
        QVERIFY(filtro.startsWith(QStringLiteral("Fotos y vídeos (")));
        // Takes the patterns out of the brackets: "Fotos y vídeos (*.jpg *.mov)" is cut after "(",
        // loses its last character and splits into "*.jpg" and "*.mov".
        const QStringList patrones = filtro.mid(filtro.indexOf(QLatin1Char('(')) + 1).chopped(1).split(QLatin1Char(' '));
        bool casa = false;
        for (const QString &p : patrones) {
            // As the file chooser matches on this system: case by case.
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p));
            casa = casa || re.match(nombre).hasMatch();
        }
        QCOMPARE(casa, ofrecido);
    }

    // No files are set on the fake chooser, which stands for a dialog that was cancelled. The
    // question must have been asked, and nothing may run after it.
    void mandarCancelado()
    {
        auto m = modelo(true);
        QVERIFY(m);
        PanelFotos p(*m, alAvisar());
        pulsar(p.boton(QStringLiteral("Mandar fotos al iPhone")));
        // The fake notes each question as its kind, the title, a bar and the label of the accept
        // button.
        QCOMPARE(elegidor->preguntas,
                 QStringList{QStringLiteral("ficheros ¿Qué fotos o vídeos quieres mandar al iPhone?|Mandar")});
        QVERIFY(!m->tarea().enMarcha());
        QTest::qWait(200);
        QVERIFY(corridas().isEmpty());
    }

    void elegirAManoSinIPhone()
    {
        auto m = modelo(false);
        QVERIFY(m);
        PanelFotos p(*m, alAvisar());
        p.show();
        // Fourteen tiles, in three grids.
        QCOMPARE(p.findChildren<BotonGrande *>().size(), 14);
        // With no iPhone the picker still opens, on an empty roll, and reads nothing.
        pulsar(p.boton(QStringLiteral("Elegir fotos a mano")));
        // The state changes with the click itself, while the sheet may appear a little later and
        // is therefore polled for.
        QVERIFY(p.eligiendo());
        QTRY_VERIFY(p.hojaElegir());
        auto *vacio = p.hojaElegir()->findChild<QWidget *>(QStringLiteral("vacio"));
        QVERIFY(vacio);
        QTRY_VERIFY(vacio->isVisible());
        QTest::qWait(200);
        QVERIFY(corridas().isEmpty());
        // Closes the sheet as a cancel would; the page must then leave its choosing state, which
        // may also take a turn of the event loop.
        p.hojaElegir()->reject();
        QTRY_VERIFY(!p.eligiendo());
    }

    void estadisticasAlInforme()
    {
        banco->instalarPythonPipx();
        // The fake answers with three photos, all in May 2024, which is enough for a report to be
        // made.
        motor({caso({QStringLiteral("estadisticas")},
                    {json({{"tipo", "estadisticas"}, {"total", 3}, {"meses", QJsonObject{{"2024-05", 3}}}})})});
        auto m = modelo(true);
        QVERIFY(m);
        PanelFotos p(*m, alAvisar());
        pulsar(p.boton(QStringLiteral("Cuántas fotos hago")));
        // Waits for the report and not for the end of a task, since the report is the last thing
        // to appear.
        QTRY_VERIFY_WITH_TIMEOUT(m->informe().has_value(), 15000);
        QCOMPARE(m->informe()->titulo, QStringLiteral("Mis fotos"));
        QList<QStringList> estadisticas;
        for (const QStringList &c : corridas()) {
            // Other engine runs are tolerated, but the statistics must be asked for exactly once.
            if (c.value(0) == QLatin1String("estadisticas"))
                estadisticas << c;
        }
        QCOMPARE(estadisticas.size(), 1);
        // Only the sub-command, the "x" and the folder are fixed here; any arguments after them
        // are left open.
        QCOMPARE(estadisticas.first().mid(0, 3), en(QStringList{"estadisticas", "x", "@/Ana/Fotos"}));
        QVERIFY(avisos.isEmpty());
    }

    // --- Photos page: what comes back ---------------------------------------------------

    void repetidas_data()
    {
        QTest::addColumn<int>("cuantas");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("aviso");
        // The column holds qint64, and Qt Test insists on the exact type, hence the explicit
        // conversions. The expected texts use decimal units and a comma: 1500000 bytes read as 1,5
        // MB and 2500000000 as 2,5 GB, while the count 12345 has no thousands separator.
        QTest::newRow("ninguna") << 0 << qint64(0) << QStringLiteral("No hay ninguna foto repetida.");
        QTest::newRow("tres") << 3 << qint64(1500000)
                              << QStringLiteral("Hay 3 archivos repetidos, ocupando 1,5 MB de más.");
        QTest::newRow("muchas") << 12345 << qint64(2500000000)
                                << QStringLiteral("Hay 12345 archivos repetidos, ocupando 2,5 GB de más.");
    }

    void repetidas()
    {
        QFETCH(int, cuantas);
        QFETCH(qint64, bytes);
        motor({caso({QStringLiteral("duplicados")},
                    {json({{"tipo", "duplicados"}, {"repetidos", cuantas}, {"bytes", bytes}})})});
        auto m = modelo(true);
        QVERIFY(m);
        PanelFotos p(*m, alAvisar());
        pulsar(p.boton(QStringLiteral("Buscar repetidas")));
        QVERIFY(esperarFin(m->tarea()));
        // With no notice at all, value(0) gives an empty string, so the comparison fails cleanly
        // where first() would be out of range.
        QTEST(avisos.value(0), "aviso");
        QCOMPARE(avisos.size(), 1);
    }

    void resumenesAlAviso_data()
    {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("subcomando");
        QTest::addColumn<QJsonObject>("aviso");
        QTest::addColumn<QString>("empieza");
        // Only the start of each notice is compared. The text depends on the engine's numbers:
        // zero bytes before and after means there was nothing to shrink, zero groups means no
        // bursts, and 2 found is repeated in the sentence.
        QTest::newRow("encoger") << "Encoger los vídeos" << "encoger"
                                 << QJsonObject{{"tipo", "fin"}, {"antes", 0}, {"despues", 0}}
                                 << "No había vídeos que encoger.";
        QTest::newRow("ráfagas") << "Fotos en ráfaga" << "rafagas" << QJsonObject{{"tipo", "rafagas"}, {"grupos", 0}}
                                 << "No he encontrado fotos hechas en ráfaga.";
        QTest::newRow("que no valen") << "Fotos que no valen" << "borrosas"
                                      << QJsonObject{{"tipo", "borrosas"}, {"encontradas", 2}} << "He señalado 2 fotos";
    }

    void resumenesAlAviso()
    {
        QFETCH(QString, boton);
        QFETCH(QString, subcomando);
        QFETCH(QJsonObject, aviso);
        QFETCH(QString, empieza);
        motor({caso({subcomando}, {json(aviso)})});
        // These tiles work on a folder, so no iPhone is needed to get their summary.
        auto m = modelo(false);
        QVERIFY(m);
        PanelFotos p(*m, alAvisar());
        pulsar(p.boton(boton));
        QVERIFY(esperarFin(m->tarea()));
        QCOMPARE(avisos.size(), 1);
        QVERIFY2(avisos.first().startsWith(empieza), qPrintable(avisos.first()));
    }

    // With zero pairs there is nothing to decide: the user gets a notice, and no question is
    // opened or left pending.
    void liveSinParejas()
    {
        motor({caso({QStringLiteral("live-photos")}, {json({{"tipo", "live_plan"}, {"parejas", 0}, {"bytes", 0}})})});
        auto m = modelo(true);
        QVERIFY(m);
        PanelFotos p(*m, alAvisar());
        pulsar(p.boton(QStringLiteral("Fotos en vivo")));
        QVERIFY(esperarFin(m->tarea()));
        QCOMPARE(avisos, QStringList{QStringLiteral("No hay fotos en vivo en esta carpeta.")});
        QVERIFY(!p.confirmandoLive());
        QVERIFY(!p.preguntaLive());
    }

    void liveConParejas_data()
    {
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<bool>("aparta");
        QTest::newRow("apartarlos") << "Apartarlos a su carpeta" << true;
        QTest::newRow("dejarlo") << "Dejarlo como está" << false;
    }

    // Two runs of one sub-command. The first only counts, and its plan opens a question; the
    // second happens only if the user agrees. Refusing must leave the engine untouched and send no
    // notice.
    void liveConParejas()
    {
        QFETCH(QString, respuesta);
        QFETCH(bool, aparta);
        // The same sub-command looks, or moves when confirmed.
        motor({QJsonObject{{"prefijo", QJsonArray{"live-photos"}},
                           {"pasos", QJsonArray{json({{"tipo", "live_plan"}, {"parejas", 4}, {"bytes", 6000000}})}}}});
        auto m = modelo(true);
        QVERIFY(m);
        PanelFotos p(*m, alAvisar());
        pulsar(p.boton(QStringLiteral("Fotos en vivo")));
        QVERIFY(esperarFin(m->tarea()));
        // The question is raised after the looking run has ended, so it is polled for and not
        // expected at once.
        QTRY_VERIFY(p.confirmandoLive());
        QVERIFY(p.planLive());
        QCOMPARE(p.planLive()->parejas, 4);
        QMessageBox *d = p.preguntaLive();
        QVERIFY(d);
        QCOMPARE(d->text(), QStringLiteral("¿Apartar los vídeos de las fotos en vivo?"));
        QCOMPARE(d->informativeText(),
                 QStringLiteral("Tienes 4 fotos en vivo. Cada una lleva un vídeo de segundo y medio, y entre todos ocupan "
                                "6 MB.\n\nNO se borra nada: los vídeos se mueven a su propia carpeta para que los veas y "
                                "decidas. Las fotos se quedan donde están."));
        const auto botones = d->buttons();
        QCOMPARE(botones.size(), 2);
        QCOMPARE(botones.at(0)->text(), QStringLiteral("Apartarlos a su carpeta"));
        QCOMPARE(botones.at(1)->text(), QStringLiteral("Dejarlo como está"));
        // QMessageBox takes the only button in the reject role as its escape button, so pressing
        // Escape counts as leaving things alone.
        QCOMPARE(d->buttonRole(botones.at(1)), QMessageBox::RejectRole);
        QVERIFY(avisos.isEmpty());

        // Swapped in before the click, so that the same sub-command now answers with the result of
        // moving: 4 videos and 6000000 bytes, shown as 6 MB.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{caso({QStringLiteral("live-photos")},
                                         {json({{"tipo", "fin"}, {"apartados", 4}, {"bytes", 6000000}})})});
        // Forgets the looking run, so that the single call expected below can only be the
        // confirmed one.
        banco->olvidarLlamadas();
        for (QAbstractButton *b : botones) {
            if (b->text() == respuesta)
                b->click();
        }
        QTRY_VERIFY(!p.confirmandoLive());
        if (!aparta) {
            QVERIFY(!m->tarea().enMarcha());
            QTest::qWait(200);
            QVERIFY(corridas().isEmpty());
            QVERIFY(avisos.isEmpty());
            return;
        }
        QVERIFY(esperarFin(m->tarea()));
        // Reads the raw log because corridas() keeps only the arguments and the environment is
        // needed too.
        const auto llamadas = banco->llamadas(QStringLiteral("motor"));
        QCOMPARE(llamadas.size(), 1);
        QCOMPARE(textos(llamadas.first().value("argv").toArray()), en(QStringList{"live-photos", "x", "@/Ana/Fotos"}));
        // The arguments are the same as for looking; this variable alone tells the engine that it
        // may move files.
        QCOMPARE(llamadas.first().value("entorno").toObject().value("CONFIRMADO").toString(), QStringLiteral("SI"));
        QCOMPARE(avisos.size(), 1);
        QVERIFY(avisos.first().startsWith(QStringLiteral("He apartado 4 vídeos de fotos en vivo, 6 MB en total.")));
    }

    // --- Photo-folder box -------------------------------------------------------------------

    void cajaCarpeta()
    {
        auto m = modelo(true);
        QVERIFY(m);
        CajaCarpetaFotos caja(*m);
        // isVisible() is false for every child of a window that isn't shown, so without this the
        // checks for a hidden button would pass by themselves.
        caja.show();
        // Finds the button by its text, as it has no accessor here; null if the text is absent,
        // which the check below catches.
        auto *porDefecto = [&] {
            for (auto *b : caja.findChildren<QPushButton *>())
                if (b->text() == QLatin1String("Por defecto"))
                    return b;
            return static_cast<QPushButton *>(nullptr);
        }();
        QVERIFY(porDefecto);
        QCOMPARE(caja.rutaMostrada(), QStringLiteral("~/Brezal/Ana/Fotos"));
        // The way back is offered only while the folder differs from the usual one.
        QVERIFY(!porDefecto->isVisible());

        // A folder outside the home folder shows whole.
        const QString fuera = banco->raiz() + QStringLiteral("/disco/Fotos de Ana");
        QDir().mkpath(fuera);
        elegidor->carpetaElegida = fuera;
        for (auto *b : caja.findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Cambiar"))
                b->click();
        // The question also carries the folder in use, full and not abbreviated, as its last part.
        QCOMPARE(elegidor->preguntas,
                 QStringList{QStringLiteral("carpeta ¿Dónde quieres guardar las fotos de este iPhone?|Usar esta carpeta|")
                             + banco->home() + QStringLiteral("/Brezal/Ana/Fotos")});
        QCOMPARE(m->carpetaFotos(), fuera);
        QCOMPARE(caja.rutaMostrada(), fuera);
        QVERIFY(porDefecto->isVisible());
        // The choice is stored under a key that ends in the UDID, so each iPhone keeps its own
        // folder.
        QCOMPARE(QSettings().value(QStringLiteral("carpetaFotos-") + kA).toString(), fuera);

        porDefecto->click();
        QCOMPARE(caja.rutaMostrada(), QStringLiteral("~/Brezal/Ana/Fotos"));
        QVERIFY(!porDefecto->isVisible());

        // Cancelled: nothing changes.
        elegidor->carpetaElegida.reset();
        for (auto *b : caja.findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Cambiar"))
                b->click();
        QVERIFY(m->carpetaFotosEsLaDeSiempre());
    }

    void abreviar_data()
    {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("texto");
        // Only the home folder at the start is shortened: /home/ana/Brezal/Ana/Fotos becomes
        // ~/Brezal/Ana/Fotos, and /home/ana alone becomes ~. /home/anabel begins with the same
        // letters but is another folder, so a plain prefix test isn't enough: the match must end
        // at a slash or at the end of the path.
        QTest::newRow("dentro") << "/home/ana/Brezal/Ana/Fotos" << "~/Brezal/Ana/Fotos";
        QTest::newRow("la misma") << "/home/ana" << "~";
        QTest::newRow("otro disco") << "/media/ana/Fotos" << "/media/ana/Fotos";
        QTest::newRow("nombre que empieza igual") << "/home/anabel/Fotos" << "/home/anabel/Fotos";
    }

    void abreviar()
    {
        QFETCH(QString, ruta);
        QTEST(CajaCarpetaFotos::abreviar(ruta, QStringLiteral("/home/ana")), "texto");
    }

    // --- Apps page ---------------------------------------------------------------------------------

    void appsBotones_data()
    {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<bool>("hayIconos");
        QTest::addColumn<QStringList>("corridas");   // each run's argv joined by "|"
        const QString iconos = QStringLiteral("iconos|U|@/Ana/Iconos de apps");
        // The search for unused apps reads the backup folder of this iPhone, whose last component
        // is the UDID.
        const QString dormidas = QStringLiteral("apps-sin-usar|U|@/Ana/Copias de seguridad/U");
        QTest::newRow("iconos, con iPhone") << "Traer los iconos" << true << false << QStringList{iconos};
        QTest::newRow("iconos, sin iPhone") << "Traer los iconos" << false << false << QStringList{};
        // The search needs icons on disk first, so one click causes two runs in this order; with
        // an icon already there, only the second remains.
        QTest::newRow("dormidas sin iconos: primero los iconos")
            << "Apps que no abres" << true << false << QStringList{iconos, dormidas};
        QTest::newRow("dormidas con iconos: solo la búsqueda") << "Apps que no abres" << true << true << QStringList{dormidas};
        QTest::newRow("dormidas, sin iPhone") << "Apps que no abres" << false << false << QStringList{};
    }

    void appsBotones()
    {
        QFETCH(QString, boton);
        QFETCH(bool, conIPhone);
        QFETCH(bool, hayIconos);
        QFETCH(QStringList, corridas);
        motor({caso({QStringLiteral("iconos")}, {json({{"tipo", "fin"}, {"iconos", 2}})}),
               caso({QStringLiteral("apps-sin-usar")},
                    {json({{"tipo", "apps_sin_usar"}, {"dormidas", 1}, {"total", 3}, {"con_tamanos", true}, {"sin_dato", 2},
                           {"lista", QJsonArray{QJsonObject{{"id", "es.ejemplo.app"}, {"nombre", "Ejemplo"}, {"dias", 200}}}}})})});
        auto m = modelo(conIPhone);
        QVERIFY(m);
        // One file in the icons folder is enough for the page to skip fetching them. The path
        // comes from the model, so this can't be done any earlier.
        if (hayIconos)
            banco->escribirFichero(m->carpetaIconos() + QStringLiteral("/es.ejemplo.app.png"), "png");
        PanelApps p(*m, {}, alAvisar(), {true, true});

        pulsar(p.boton(boton));
        if (corridas.isEmpty()) {
            QVERIFY(!m->tarea().enMarcha());
            QTest::qWait(200);
            // The local column "corridas" hides the method of the same name, hence the explicit
            // this.
            QVERIFY(this->corridas().isEmpty());
            QVERIFY(!m->verDormidas());
            return;
        }
        // Counts the runs before waiting for the task. Between the icons and the search the task
        // may be idle for a moment, and waiting only for its end could stop after the first run.
        QTRY_COMPARE_WITH_TIMEOUT(this->corridas().size(), corridas.size(), 15000);
        QVERIFY(esperarFin(m->tarea()));
        QList<QStringList> esperadas;
        for (const QString &c : corridas)
            esperadas << en(c.split(QLatin1Char('|')));
        QCOMPARE(this->corridas(), esperadas);
        // The chained run must not leave the kYaHayAlgo message in the task's log, as it would if
        // it were started on top of the first.
        QVERIFY(!m->tarea().registro().contains(Tarea::kYaHayAlgo));
        if (boton == QLatin1String("Apps que no abres")) {
            QTRY_VERIFY(m->verDormidas());
            // The figures are the ones scripted above: one app in the list and 2 without data. The
            // result is tied to the UDID of the selected iPhone, which the next test depends on.
            QCOMPARE(m->dormidas().size(), 1);
            QVERIFY(m->dormidasConTamanos());
            QCOMPARE(m->dormidasSinDato(), 2);
            QCOMPARE(m->dormidasUdid(), m->seleccionado()->id);
        }
    }

    // The user changes iPhone while the search is running. Its answer belongs to the previous one,
    // so the list must not open.
    void dormidasDeOtroIPhoneNoSeMuestran()
    {
        motor({caso({QStringLiteral("apps-sin-usar")},
                    {QJsonObject{{"dormir", 1}},
                     json({{"tipo", "apps_sin_usar"}, {"dormidas", 0}, {"total", 0}, {"lista", QJsonArray{}}})})});
        // The waiting steps are repeated here because modelo() connects at most one iPhone.
        banco->conectarIPhones({iphone(kA, QStringLiteral("Ana")), iphone(kB, QStringLiteral("Berta"))});
        Modelo m;
        QSignalSpy espia(&m, &Modelo::busquedaTerminada);
        QVERIFY(esperar(espia));
        QVERIFY(esperar([&] { return !m.tarea().enMarcha(); }));
        // An icon on disk skips the fetch, so the only run is the slow one.
        banco->escribirFichero(m.carpetaIconos() + QStringLiteral("/x.png"), "png");
        PanelApps p(m, {}, alAvisar(), {true, true});
        pulsar(p.boton(QStringLiteral("Apps que no abres")));
        // Makes sure that the switch really happens in the middle of the run; otherwise the test
        // would prove nothing.
        QVERIFY(m.tarea().enMarcha());
        m.elegir(kB);
        QVERIFY(esperarFin(m.tarea()));
        // Leaves time for a list that opens late, after the task has ended.
        QTest::qWait(100);
        QVERIFY(!m.verDormidas());
    }

    void verMisApps_data()
    {
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<bool>("yaLeidas");
        QTest::addColumn<bool>("lee");
        // The tile starts a reading only with an iPhone connected and no apps read yet, which is
        // the first row alone.
        QTest::newRow("sin leer") << true << false << true;
        QTest::newRow("ya leídas") << true << true << false;
        QTest::newRow("sin iPhone") << false << false << false;
    }

    void verMisApps()
    {
        QFETCH(bool, conIPhone);
        QFETCH(bool, yaLeidas);
        QFETCH(bool, lee);
        auto m = modelo(conIPhone);
        QVERIFY(m);
        // Gives the model a list by hand, so that the page finds the apps already read.
        if (yaLeidas) {
            AppIPhone a;
            a.id = QStringLiteral("es.ejemplo.app");
            a.nombre = QStringLiteral("Ejemplo");
            m->ponerApps({a});
        }
        // Records each request to show the apps sheet. It is asked for once in every row, even
        // without an iPhone, where the model gives the reason instead of a list.
        QList<bool> pedidas;
        PanelApps p(*m, [&pedidas](bool v) { pedidas << v; }, alAvisar(), {true, true});
        pulsar(p.boton(QStringLiteral("Ver mis apps")));
        QCOMPARE(pedidas, QList<bool>{true});
        QCOMPARE(m->cargandoApps(), lee);
        if (!conIPhone)
            QCOMPARE(m->motivoApps(), std::optional<QString>(QStringLiteral("No hay ningún iPhone seleccionado.")));
        // Lets a reading that has begun finish before the panel and the model are destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!m->cargandoApps(), 15000);
    }

    void hojasQueFaltan()
    {
        auto m = modelo(true);
        QVERIFY(m);
        // The last argument says which sheets exist. With none, the two tiles that open a sheet
        // are disabled, while the two that need no sheet still work.
        PanelApps p(*m, {}, alAvisar(), {});
        QVERIFY(!p.boton(QStringLiteral("Ver mis apps"))->isEnabled());
        QVERIFY(!p.boton(QStringLiteral("Apps que no abres"))->isEnabled());
        QVERIFY(p.boton(QStringLiteral("Traer los iconos"))->isEnabled());
        QVERIFY(p.boton(QStringLiteral("Guardar la lista"))->isEnabled());
    }

    void guardarLista_data()
    {
        QTest::addColumn<bool>("conIPhone");
        QTest::addColumn<bool>("conApps");
        QTest::newRow("sin leer") << true << false;
        QTest::newRow("leídas") << true << true;
        QTest::newRow("sin iPhone") << false << false;
    }

    void guardarLista()
    {
        QFETCH(bool, conIPhone);
        QFETCH(bool, conApps);
        auto m = modelo(conIPhone);
        QVERIFY(m);
        if (conApps) {
            AppIPhone a;
            a.id = QStringLiteral("es.ejemplo.app");
            a.nombre = QStringLiteral("Ejemplo");
            m->ponerApps({a});
        }
        PanelApps p(*m, {}, alAvisar(), {});
        pulsar(p.boton(QStringLiteral("Guardar la lista")));
        // Saving doesn't read the apps by itself: without a list it only tells the user where to
        // begin, and neither writes nor shows a file.
        if (!conApps) {
            QCOMPARE(avisos, QStringList{QStringLiteral("Primero abre «Ver mis apps» para que las lea.")});
            QVERIFY(escritorio->pedidos.isEmpty());
            return;
        }
        QVERIFY(avisos.isEmpty());
        QCOMPARE(escritorio->pedidos.size(), 1);
        // The fake desktop notes a request as "mostrar " and the path, so cutting off the prefix
        // leaves the file that was saved.
        const QString fichero = escritorio->pedidos.first().mid(QStringLiteral("mostrar ").size());
        QVERIFY(escritorio->pedidos.first().startsWith(QStringLiteral("mostrar ")));
        QVERIFY(QFileInfo(fichero).isFile());
        // The list goes into the iPhone's own folder, here ~/Brezal/Ana. Only the start of its
        // name is checked, as the rest is left open.
        QCOMPARE(QFileInfo(fichero).absolutePath(), en(QStringLiteral("@/Ana")));
        QVERIFY(QFileInfo(fichero).fileName().startsWith(QStringLiteral("Mis apps ")));
    }

    // --- Pictures to look at -----------------------------------------------------------------------

    void capturas()
    {
        // Draws the two pages into pictures for a person to look at. The only check is that each
        // picture could be saved, not how it looks.
        auto m = modelo(true);
        QVERIFY(m);
        for (int i = 0; i < 2; ++i) {
            // A new frame each time round; it owns its panel through the layout and is destroyed
            // at the end of the turn, while the model still lives.
            QWidget marco;
            marco.setAutoFillBackground(true);
            auto *pila = new QVBoxLayout(&marco);
            pila->setContentsMargins(28, 28, 28, 28);
            if (i == 0)
                pila->addWidget(new PanelFotos(*m, alAvisar()));
            else
                pila->addWidget(new PanelApps(*m, {}, alAvisar(), {}));
            pila->addStretch();
            // The width is set first and the layout left to settle, because the height the page
            // needs depends on it; the frame then grows or shrinks to its size hint, so the
            // picture holds the full page.
            marco.resize(860, 400);
            marco.show();
            QApplication::processEvents();
            marco.resize(860, marco.sizeHint().height());
            QApplication::processEvents();
            const QString ruta = i == 0 ? Capturas::ruta(QStringLiteral("pagina-fotos.png")) : Capturas::ruta(QStringLiteral("pagina-apps.png"));
            QVERIFY(marco.grab().save(ruta));
        }
    }
};

// Makes the application object and runs the slots. The class is declared in a .cpp, so its moc
// output has to be included below, after the class.
QTEST_MAIN(PruebaPanelesFotosApps)
#include "tst_panelesfotosapps.moc"
