/*
 * Tests the battery reading from the engine's output to the screen. Scripted engine runs go
 * through Tarea, and the figures and history that come back are compared with the expected ones.
 * Hand-built DatosBateria values are then fed straight to the glyph and the sheet, first to their
 * static calculations and afterwards to the widgets as shown and painted. The last test joins both
 * ends: it clicks the control panel's tile and follows the two runs that click causes. The fake
 * programs and the folder for the files come from a Banco made anew for every test.
 */
#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "CorridaDePrueba.h"
#include "EsperaDelModelo.h"

#include "core/Color.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "insight/vistas/DibujoBateria.h"
#include "insight/vistas/VistaBateria.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/LineaRecortada.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/TiraAviso.h"
#include "ventana/paginas/PanelControl.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(DatosBateria::Historial)

namespace {

const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");
using C = CorridaDePrueba;

// Builds a reading from the figures the tests vary. The two fixed ones show up in the cells as
// 31,5 °C and 3,87 V: temperature is in hundredths of a degree and voltage in thousandths of a
// volt. Fields not set here keep their defaults, which the cell tests rely on for no remaining
// minutes and no disconnections.
DatosBateria lectura(qint64 maxima, qint64 disenio, qint64 ciclos = 300, qint64 actual = 64)
{
    DatosBateria d;
    d.maxima = maxima;
    d.disenio = disenio;
    d.ciclos = ciclos;
    d.actual = actual;
    d.temperatura = 3150;
    d.voltaje = 3870;
    return d;
}

// The notice the scripted engine gives for one reading. The nominal capacity differs from the
// maximum so that a health worked out from the wrong one is noticed: 2900 of 3200 gives 91%, while
// 3100 of 3200 would give 97%.
QJsonObject avisoBateria()
{
    return {{"tipo", "bateria"}, {"ciclos", 512},     {"maxima", 2900},     {"disenio", 3200},        {"nominal", 3100},
            {"actual", 64},      {"temperatura", 3150}, {"voltaje", 3870},  {"cargando", true},       {"enchufado", true},
            {"llena", false},    {"minutos_restantes", 125}, {"desconexiones", 2}, {"critica", false}};
}

} // namespace

// Qt Test runs the slots in the order declared. A slot ending in _data fills the rows for the one
// of the same name, and init and cleanup run around every row, so a row starts with a new bench, a
// restarted Diario and an empty store of its own.
class PruebaBateria : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

private Q_SLOTS:
    // Done once and before any widget is made, since the application object outlasts all the
    // tests.
    void initTestCase() { Tema::aplicar(*qApp); }

    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        Llavero::ponerAlmacen(std::make_shared<AlmacenEnMemoria>());
    }

    void cleanup()
    {
        // Undone in the reverse order of init, with the bench last, so that what was set up after
        // it is let go first.
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // --- The reading --------------------------------------------------------

    void mirar_data()
    {
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<int>("llamadas");    // to the result
        QTest::addColumn<bool>("bien");
        QTest::newRow("lectura") << QJsonArray{C::aviso(avisoBateria())} << 0 << 1 << true;
        // An exit status other than 0 makes the run a failed one but does not withhold the reading
        // it gave: one call, and still not bien.
        QTest::newRow("lectura y fallo al salir") << QJsonArray{C::aviso(avisoBateria())} << 3 << 1 << false;
        QTest::newRow("en fichero de datos") << QJsonArray{C::conFichero("bateria", avisoBateria())} << 0 << 1 << true;
        QTest::newRow("solo un error")
            << QJsonArray{C::aviso({{"tipo", "error"}, {"motivo", "bloqueado"}}), C::linea("algo suelto")} << 1 << 0 << false;
    }

    // Plays each script through a Tarea and checks separately how the run was started, how it
    // ended and what reached the callback. The lambda given to jugar is what starts the reading,
    // and the record it returns holds the arguments, title, detail and log of that run.
    void mirar()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(int, llamadas);
        QFETCH(bool, bien);
        banco->instalarFalsos({QStringLiteral("motor")});
        const QString fichero = banco->raiz() + QStringLiteral("/Informes/bateria.json");
        // Two of these three entries are to survive: the one without a date is dropped, and 93.6
        // is cut down to 93, not rounded to 94.
        banco->escribirFichero(fichero, R"([{"fecha": "1 de mayo", "salud": 93.6}, {"salud": 90},
                                            {"fecha": "1 de junio", "salud": 91}])");
        Tarea t;
        QList<std::pair<DatosBateria, std::optional<DatosBateria::Historial>>> recibidas;
        const C c = C::jugar(*banco, t, pasos, estado, [&] {
            return t.mirarBateria(kA, fichero, [&](const DatosBateria &d, const std::optional<DatosBateria::Historial> &h) {
                recibidas.append({d, h});
            });
        });
        QVERIFY(c.empezo);
        QVERIFY(c.acabo);
        // The history is read in the background: its answer may come after the run's end.
        if (llamadas > 0)
            QTRY_COMPARE(recibidas.size(), llamadas);
        QCOMPARE(c.argv, (QStringList{"bateria", kA}));
        QVERIFY(!c.confirmado);
        QCOMPARE(c.titulo, QStringLiteral("Mirando la batería"));
        QCOMPARE(c.bien, std::optional<bool>(bien));
        // In the row with only an error nothing was waited for above, so it is here that a call
        // already made would be noticed.
        QCOMPARE(recibidas.size(), llamadas);
        if (llamadas == 0) {
            QCOMPARE(c.registro.contains(QStringLiteral("algo suelto")), true);
            return;
        }
        // 2900 of 3200 is 90.6%, shown rounded as 91. The row that leaves with status 3 must have
        // this detail as well.
        QCOMPARE(c.detalle, QStringLiteral("91% de salud · 512 ciclos"));
        // These repeat the figures of avisoBateria, so a change there has to be made here too, and
        // in the detail above if it touches the health or the cycles.
        DatosBateria esperada;
        esperada.ciclos = 512;
        esperada.maxima = 2900;
        esperada.disenio = 3200;
        esperada.nominal = 3100;
        esperada.actual = 64;
        esperada.temperatura = 3150;
        esperada.voltaje = 3870;
        esperada.cargando = true;
        esperada.enchufado = true;
        esperada.minutosRestantes = 125;
        esperada.desconexiones = 2;
        QCOMPARE(recibidas.first().first, esperada);
        QCOMPARE(recibidas.first().second, std::optional(DatosBateria::Historial{{"1 de mayo", 93}, {"1 de junio", 91}}));
    }

    // A history "file" that never ends (a pipe nobody writes to) is not
    // read, and no reading of it waits on the GUI thread.
    void historialQueNoEsUnFichero()
    {
        banco->instalarFalsos({QStringLiteral("motor")});
        const QString fichero = banco->raiz() + QStringLiteral("/Informes/tuberia.json");
        QDir().mkpath(QFileInfo(fichero).path());
        // Opening a pipe to read normally blocks until somebody opens it to write, so a reader
        // that did not look at the kind of file first would hang.
        QVERIFY(::mkfifo(QFile::encodeName(fichero).constData(), 0600) == 0);
        Tarea t;
        QList<std::optional<DatosBateria::Historial>> recibidas;
        const QJsonArray pasos{C::aviso(avisoBateria())};
        // The unreadable history must not hold back the reading: the run ends and the callback
        // still comes once, with no history in it.
        const C c = C::jugar(*banco, t, pasos, 0, [&] {
            return t.mirarBateria(kA, fichero, [&](const DatosBateria &, const std::optional<DatosBateria::Historial> &h) { recibidas << h; });
        });
        QVERIFY(c.acabo);
        QTRY_COMPARE(recibidas.size(), 1);
        // Not read is not known, never an empty history.
        QVERIFY(!recibidas.first());
        // Called directly on this thread, where a blocking open would stall the test itself.
        QVERIFY(!DatosBateria::leerHistorial(fichero));
    }

    // No fake engine is installed here, so the start is refused: mirarBateria returns false, the
    // task is not left running, its result is a definite false and not an unset one, and the log
    // says why. The callback stays silent, as there is no reading to give.
    void mirarSinMotor()
    {
        Tarea t;
        bool oida = false;
        QVERIFY(!t.mirarBateria(kA, QStringLiteral("/nada"), [&](const DatosBateria &, const std::optional<DatosBateria::Historial> &) { oida = true; }));
        QVERIFY(!t.enMarcha());
        QCOMPARE(t.terminadaBien(), std::optional<bool>(false));
        QVERIFY(t.registro().contains(QStringLiteral("No encuentro el motor del iPhone dentro de la app.")));
        QVERIFY(!oida);
    }

    // The padding is blank space inside the array, which JSON allows, so the text is well formed
    // and only its size can be the reason to refuse it. The spaces alone fill kMaximoHistorial,
    // and the entry and brackets take it over.
    void historialDemasiadoGrande()
    {
        const QString fichero = banco->raiz() + QStringLiteral("/bateria.json");
        QByteArray enorme = R"([{"fecha": "hoy", "salud": 90})";
        enorme += QByteArray(DatosBateria::kMaximoHistorial, ' ');
        enorme += "]";
        banco->escribirFichero(fichero, enorme);
        QVERIFY(!DatosBateria::leerHistorial(fichero));
    }

    // --- The glyph -----------------------------------------------------------

    void glifo_data()
    {
        // The bar is 0.92 of the width times the percentage, so 50% of 200 gives 92. At that width
        // it gets no narrower than 6, as 3% would be 5.52, but nothing caps it above: 150% gives
        // 276, wider than the glyph's body. The outline is 0.017 of the width, 3.4 at 200, and at
        // least 2, as a width of 50 would give 0.85.
        QTest::addColumn<double>("ancho");
        QTest::addColumn<qint64>("porcentaje");
        QTest::addColumn<double>("barra");
        QTest::addColumn<double>("grosor");
        QTest::newRow("0 a 200") << 200.0 << qint64(0) << 6.0 << 3.4;
        QTest::newRow("1 a 200") << 200.0 << qint64(1) << 6.0 << 3.4;
        QTest::newRow("3 a 200") << 200.0 << qint64(3) << 6.0 << 3.4;
        QTest::newRow("negativo") << 200.0 << qint64(-20) << 6.0 << 3.4;
        QTest::newRow("mitad") << 200.0 << qint64(50) << 92.0 << 3.4;
        QTest::newRow("llena") << 200.0 << qint64(100) << 184.0 << 3.4;
        QTest::newRow("de más") << 200.0 << qint64(150) << 276.0 << 3.4;
        QTest::newRow("pequeña: grosor mínimo") << 50.0 << qint64(100) << 46.0 << 2.0;
        QTest::newRow("sin ancho dado") << 190.0 << qint64(100) << 174.8 << 3.23;
    }

    void glifo()
    {
        QFETCH(double, ancho);
        QFETCH(qint64, porcentaje);
        QFETCH(double, barra);
        QFETCH(double, grosor);
        QCOMPARE(DibujoBateria::anchoCarga(ancho, porcentaje), barra);
        QVERIFY(std::abs(DibujoBateria::grosorContorno(ancho) - grosor) < 1e-9);
        DibujoBateria g(porcentaje, false, Qt::green, ancho);
        g.resize(g.sizeHint());
        // The parts have to add up. The body is the given width, the gap 0.03 of it and the
        // terminal 0.028, which make 1.058; at 200 that is 211.6, rounded up to 212 so that the
        // terminal is not cut. The bar lies 0.04 inside the body, so of the height of 0.46 it is
        // left 0.38.
        QCOMPARE(g.sizeHint(), QSize(int(std::ceil(1.058 * ancho)), int(std::ceil(0.46 * ancho))));
        QVERIFY(std::abs(g.barra().left() - g.cuerpo().left() - 0.04 * ancho) < 1e-9);
        QCOMPARE(g.barra().width(), barra);
        QVERIFY(std::abs(g.barra().height() - 0.38 * ancho) < 1e-9);
        QVERIFY(std::abs(g.terminal().width() - 0.028 * ancho) < 1e-9);
        QVERIFY(std::abs(g.terminal().left() - g.cuerpo().right() - 0.03 * ancho) < 1e-9);
    }

    // What is painted follows the geometry: the green fill along the middle line.
    void glifoPintado_data()
    {
        QTest::addColumn<qint64>("porcentaje");
        QTest::newRow("mínimo") << qint64(2);
        QTest::newRow("mitad") << qint64(50);
        QTest::newRow("llena") << qint64(100);
    }

    // Counts the pixels of the bar's middle row that have exactly the fill colour and compares
    // them with the width the geometry gives. Pixels blended with their surroundings at the two
    // ends do not match and are not counted, hence the allowance of 2.5.
    void glifoPintado()
    {
        QFETCH(qint64, porcentaje);
        const QColor verde(0, 200, 0);
        DibujoBateria g(porcentaje, false, verde, 200);
        g.resize(g.sizeHint());
        const QImage imagen = g.grab().toImage();
        // The grabbed image is in device pixels, while the geometry is in logical ones. At a ratio
        // of 2 the row lies twice as far down and twice as many pixels are painted, so y is
        // multiplied by the ratio and the count divided by it.
        const qreal escala = imagen.devicePixelRatio();
        const int y = int(g.barra().center().y() * escala);
        int pintados = 0;
        for (int x = 0; x < imagen.width(); ++x)
            if (imagen.pixelColor(x, y) == verde)
                ++pintados;
        QVERIFY2(std::abs(pintados / escala - g.barra().width()) <= 2.5, qPrintable(QString::number(pintados)));
    }

    // The accessible name is what a screen reader speaks, so it has the number in plain digits:
    // 1500, without a thousands separator, and it mentions charging only when it is so.
    void etiqueta_data()
    {
        QTest::addColumn<qint64>("porcentaje");
        QTest::addColumn<bool>("cargando");
        QTest::addColumn<QString>("texto");
        QTest::newRow("cargando") << qint64(64) << true << "Batería al 64 por ciento, cargando";
        QTest::newRow("sin cargar") << qint64(100) << false << "Batería al 100 por ciento";
        QTest::newRow("sin agrupar") << qint64(1500) << false << "Batería al 1500 por ciento";
    }

    void etiqueta()
    {
        QFETCH(qint64, porcentaje);
        QFETCH(bool, cargando);
        QFETCH(QString, texto);
        QCOMPARE(DibujoBateria(porcentaje, cargando, Qt::red).accessibleName(), texto);
    }

    // --- The sheet -------------------------------------------------------------

    void colores_data()
    {
        // The charge is judged first: at 20 the glyph is red although the health is 97%, and 21 is
        // already past that limit. The health decides next, green at 90% and amber at 83% (2500 of
        // 3000). The cycles turn from blue to amber between 800 and 801. An empty reading counts
        // as a charge of 0, so its glyph is red.
        QTest::addColumn<DatosBateria>("d");
        QTest::addColumn<quint32>("glifo");
        QTest::addColumn<quint32>("ciclos");
        QTest::newRow("carga 20: rojo aunque esté sana") << lectura(2900, 3000, 300, 20) << 0xE34948u << 0x2A78D6u;
        QTest::newRow("carga 21, salud 90: verde") << lectura(2700, 3000, 300, 21) << 0x1BAF7Au << 0x2A78D6u;
        QTest::newRow("800 ciclos: azul") << lectura(2500, 3000, 800) << 0xEDA100u << 0x2A78D6u;
        QTest::newRow("801 ciclos: ámbar") << lectura(2500, 3000, 801) << 0xEDA100u << 0xEDA100u;
        QTest::newRow("sin datos") << DatosBateria() << 0xE34948u << 0x2A78D6u;
    }

    void colores()
    {
        QFETCH(DatosBateria, d);
        QFETCH(quint32, glifo);
        QFETCH(quint32, ciclos);
        QCOMPARE(VistaBateria::colorGlifo(d), Color::hex(glifo));
        QCOMPARE(VistaBateria::colorCiclos(d), Color::hex(ciclos));
    }

    void estadoCarga_data()
    {
        // Charging wins over full, and full counts only while plugged in: a full battery off its
        // cable is described as simply running on battery.
        QTest::addColumn<bool>("cargando");
        QTest::addColumn<bool>("llena");
        QTest::addColumn<bool>("enchufado");
        QTest::addColumn<QString>("texto");
        QTest::newRow("cargando") << true << true << true << "Cargando";
        QTest::newRow("llena y enchufada") << false << true << true << "Llena y enchufada";
        QTest::newRow("llena sin enchufar") << false << true << false << "Con batería";
        QTest::newRow("enchufada") << false << false << true << "Enchufada";
        QTest::newRow("con batería") << false << false << false << "Con batería";
    }

    void estadoCarga()
    {
        QFETCH(bool, cargando);
        QFETCH(bool, llena);
        QFETCH(bool, enchufado);
        QFETCH(QString, texto);
        DatosBateria d;
        d.cargando = cargando;
        d.llena = llena;
        d.enchufado = enchufado;
        QCOMPARE(VistaBateria::estadoCarga(d), texto);
    }

    void celdas_data()
    {
        // Values and notes are listed in the order of the cells. The first six notes are shared by
        // the rows and the last one is about lost contact; between them goes the remaining time,
        // when there is one to show. That makes seven cells or eight.
        QTest::addColumn<DatosBateria>("d");
        QTest::addColumn<QStringList>("valores");
        QTest::addColumn<QStringList>("notas");
        const QStringList notasNormales{"Cada vez que gastas el equivalente a una carga entera",
                                        "Lo que admite ahora",
                                        "Lo que admitía de nueva",
                                        "La diferencia entre las dos",
                                        "Normal",
                                        "Lo normal es entre 3,6 y 4,4"};
        QTest::newRow("todo a cero") << DatosBateria()
                                     << QStringList{"0", "0 mAh", "0 mAh", "0 mAh", "0,0 °C", "0,00 V", "0"}
                                     << notasNormales + QStringList{"Ninguno: la batería hace buen contacto"};
        // Here 125 minutes become 2 h 5 min, the 300 mAh are 3200 less 2900, and the 1234 cycles
        // are written without a thousands separator.
        DatosBateria d = lectura(2900, 3200, 1234);
        d.minutosRestantes = 125;
        d.desconexiones = 3;
        QTest::newRow("con horas y fallos")
            << d << QStringList{"1234", "2900 mAh", "3200 mAh", "300 mAh", "31,5 °C", "3,87 V", "2 h 5 min", "3"}
            << notasNormales + QStringList{"Al ritmo de uso de ahora", "Ha perdido contacto alguna vez"};
        // Started over from lectura, which puts the cycles back to 300 and clears the three
        // disconnections. A temperature of 4000 is exactly 40 degrees and still normal.
        d = lectura(2900, 3200);
        d.minutosRestantes = 45;
        d.temperatura = 4000;
        QTest::newRow("45 minutos, 40 grados")
            << d << QStringList{"300", "2900 mAh", "3200 mAh", "300 mAh", "40,0 °C", "3,87 V", "0 h 45 min", "0"}
            << notasNormales + QStringList{"Al ritmo de uso de ahora", "Ninguno: la batería hace buen contacto"};
        // 10000 minutes, almost seven days, are not shown, so the cell goes away as it does with
        // 0. 4001 is hot although it is printed as 40,0 like 4000 is: the note goes by the figure
        // itself and not by its rounded text. The rows already added hold their own copies of d.
        d.minutosRestantes = 10000;
        d.temperatura = 4001;
        QStringList calientes = notasNormales;
        // Index 4 is the temperature's note, the fifth of the shared ones.
        calientes[4] = QStringLiteral("Está caliente");
        QTest::newRow("demasiados minutos, caliente")
            << d << QStringList{"300", "2900 mAh", "3200 mAh", "300 mAh", "40,0 °C", "3,87 V", "0"}
            << calientes + QStringList{"Ninguno: la batería hace buen contacto"};
    }

    void celdas()
    {
        QFETCH(DatosBateria, d);
        QFETCH(QStringList, valores);
        QFETCH(QStringList, notas);
        QStringList v, n, t;
        for (const VistaBateria::Celda &c : VistaBateria::celdas(d)) {
            v << c.valor;
            n << c.nota;
            t << c.titulo;
        }
        QCOMPARE(v, valores);
        QCOMPARE(n, notas);
        QCOMPARE(t.first(), QStringLiteral("Ciclos de carga"));
        QCOMPARE(t.last(), QStringLiteral("Fallos de conexión"));
        // Ties the title to the count: the eighth cell has to be the remaining time, and with
        // seven cells it must not be there.
        QCOMPARE(t.contains(QStringLiteral("Aguantaría")), valores.size() == 8);
    }

    void barras_data()
    {
        // The values are fractions of the 330 that barras passes, so 0.8 gives 264. The result
        // stays between 5 and the whole width: 0.01 would be 3.3 and becomes 5, and 1.5 becomes
        // 330. A NaN compares false with everything and can pass through a plain clamp, so it has
        // a row of its own and must give the minimum.
        QTest::addColumn<double>("valor");
        QTest::addColumn<double>("ancho");
        QTest::newRow("cero: muñón") << 0.0 << 5.0;
        QTest::newRow("negativo") << -1.0 << 5.0;
        QTest::newRow("poco") << 0.01 << 5.0;
        QTest::newRow("0.8") << 0.8 << 264.0;
        QTest::newRow("entera") << 1.0 << 330.0;
        QTest::newRow("de más") << 1.5 << 330.0;
        QTest::newRow("no es un número") << std::nan("") << 5.0;
    }

    void barras()
    {
        QFETCH(double, valor);
        QFETCH(double, ancho);
        QCOMPARE(VistaBateria::anchoBarra(330, valor), ancho);
    }

    void avisoYHistoria()
    {
        // 2370 of 3000 is 79% and brings the warning, while 2400 is exactly 80% and does not. A
        // reading without capacities must not be taken for a worn battery.
        QCOMPARE(VistaBateria::textoAviso(lectura(2370, 3000)),
                 QStringLiteral("Por debajo del 80% Apple considera que la batería está agotada y la cambia. La tuya está al 79%."));
        QVERIFY(VistaBateria::textoAviso(lectura(2400, 3000)).isEmpty());
        QVERIFY(VistaBateria::textoAviso(DatosBateria()).isEmpty());

        // One entry more than the twelve that are kept: the first, día 0, is dropped and the
        // others stay in their order.
        DatosBateria::Historial trece;
        for (int i = 0; i < 13; ++i)
            trece.append({QStringLiteral("día %1").arg(i), 100 - i});
        const DatosBateria::Historial doce = VistaBateria::ultimos(trece);
        QCOMPARE(doce.size(), 12);
        QCOMPARE(doce.first().first, QStringLiteral("día 1"));
        QCOMPARE(doce.last().first, QStringLiteral("día 12"));
        // The width is the percentage of the space given, 85% of 200 being 170, held between 0 and
        // the whole of it.
        QCOMPARE(VistaBateria::anchoHistorial(200, 85), 170.0);
        QCOMPARE(VistaBateria::anchoHistorial(200, 130), 200.0);
        QCOMPARE(VistaBateria::anchoHistorial(200, -4), 0.0);
    }

    void hoja_data()
    {
        // In the first row 2300 of 3000 is 77%, so the warning is there, the 90 minutes add the
        // eighth cell, and thirteen points leave twelve rows. A single point is not drawn as a
        // history: the hint takes its place, as it does with none.
        QTest::addColumn<DatosBateria>("d");
        QTest::addColumn<int>("puntos");
        QTest::addColumn<bool>("aviso");
        QTest::addColumn<int>("celdas");
        QTest::addColumn<int>("filas");      // history rows; 0: the hint
        QTest::addColumn<QString>("png");
        DatosBateria gastada = lectura(2300, 3000, 820, 15);
        gastada.minutosRestantes = 90;
        QTest::newRow("gastada, trece puntos") << gastada << 13 << true << 8 << 12 << Capturas::ruta(QStringLiteral("vista-bateria.png"));
        DatosBateria sana = lectura(2950, 3100, 120, 88);
        sana.cargando = true;
        QTest::newRow("sana, un punto") << sana << 1 << false << 7 << 0 << Capturas::ruta(QStringLiteral("vista-bateria-sana.png"));
        QTest::newRow("sin datos") << DatosBateria() << 0 << false << 7 << 0 << Capturas::ruta(QStringLiteral("vista-bateria-vacia.png"));
    }

    // Shows the whole sheet and looks up its parts by object name, so a name changed in
    // VistaBateria has to be changed here. Expected texts and colours come from the same functions
    // that earlier tests check against fixed values; what this adds is that each one reaches its
    // widget.
    void hoja()
    {
        QFETCH(DatosBateria, d);
        QFETCH(int, puntos);
        QFETCH(bool, aviso);
        QFETCH(int, celdas);
        QFETCH(int, filas);
        QFETCH(QString, png);
        DatosBateria::Historial historial;
        for (int i = 0; i < puntos; ++i)
            historial.append({QStringLiteral("%1 de marzo").arg(i + 1), 95 - i});
        int cerrada = 0;
        VistaBateria v(d, historial, [&cerrada] { ++cerrada; });
        v.resize(840, 720);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("veredicto"))->text(), d.veredicto());
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("salud"))->text(), QString::number(d.salud()) + QStringLiteral("%"));
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("estado"))->text(), VistaBateria::estadoCarga(d));
        QCOMPARE(v.findChild<TiraAviso *>() != nullptr, aviso);
        QCOMPARE(v.findChildren<QWidget *>(QStringLiteral("celda")).size(), celdas);
        QCOMPARE(v.findChildren<QWidget *>(QStringLiteral("punto")).size(), filas);
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("sinHistoria")) != nullptr, filas == 0);
        auto *glifo = v.findChild<DibujoBateria *>();
        QCOMPARE(glifo->porcentaje(), d.actual);
        QCOMPARE(glifo->cargando(), d.cargando);
        QCOMPARE(glifo->color(), VistaBateria::colorGlifo(d));
        QVERIFY(v.grab().save(png));
        // Invoked by the slot's name, so the button's class need not be known here. One click must
        // call the sheet's callback exactly once.
        QMetaObject::invokeMethod(v.findChild<QObject *>(QStringLiteral("cruz")), "click");
        QCOMPARE(cerrada, 1);
    }

    // A history file that is there and could not be read is said as such,
    // where the history would be, never as "none yet".
    void hojaConHistorialIlegible()
    {
        // The missing history is passed as nullopt. An empty Historial is a different case, tested
        // in hoja, and gives the sinHistoria hint.
        VistaBateria v(lectura(2900, 3200, 512), std::nullopt, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        auto *aviso = v.findChild<QLabel *>(QStringLiteral("historiaIlegible"));
        QVERIFY(aviso);
        QVERIFY(aviso->text().startsWith(QStringLiteral("No he podido leer el historial de salud de la batería")));
        QVERIFY(!v.findChild<QLabel *>(QStringLiteral("sinHistoria")));
        QVERIFY(v.findChildren<QWidget *>(QStringLiteral("punto")).isEmpty());
        for (const QSize tamano : {QSize(940, 700), QSize(1400, 1000)}) {
            v.resize(tamano);
            QVERIFY(aviso->isVisible());
            QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("vista-bateria-ilegible-%1.png").arg(tamano.width()))));
        }
    }

    // Figures of any size and long dates are cut with "…": the grid and the
    // history stay inside the sheet at its smallest.
    void valoresAbsurdos()
    {
        // 9e15 is just under 2^53, about 9.007e15, so these figures are still exact as doubles and
        // it is the layout that is put to the test, not a loss of digits.
        DatosBateria d = lectura(9'000'000'000'000'000, 3000, 9'000'000'000'000'000, 9'000'000'000'000);
        d.temperatura = 9e15;
        d.voltaje = 9e15;
        d.minutosRestantes = 9'000'000'000'000'000;
        const QString fecha = QStringLiteral("miércoles, 31 de diciembre de 2025 a las 23:59:59 (hora de verano)");
        VistaBateria v(d, DatosBateria::Historial{{fecha, 9'000'000'000'000}, {QStringLiteral("1 de marzo"), 90}}, {});
        // If the contents asked for more than anchoMinimo, the window could not be made that
        // narrow and the first size below would not be reached.
        QVERIFY(v.minimumSizeHint().width() <= VistaBateria::anchoMinimo);
        for (const QSize tamano : {QSize(VistaBateria::anchoMinimo, 700), QSize(940, 700), QSize(1400, 1000)}) {
            v.resize(tamano);
            v.show();
            QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
            QTRY_COMPARE(v.width(), tamano.width());
            auto *cuerpo = v.findChild<QScrollArea *>(QStringLiteral("cuerpo"));
            // The right edge of what can be seen of the scrolled body. Each cell's own right edge
            // is mapped to the same coordinates, so one that went past it would be partly hidden.
            const int derecha = cuerpo->viewport()->width();
            for (const QWidget *c : v.findChildren<QWidget *>(QStringLiteral("celda")))
                QVERIFY2(c->mapTo(cuerpo->viewport(), QPoint(c->width(), 0)).x() <= derecha, qPrintable(c->accessibleName()));
            // If no value were cut, the figures would have fitted by themselves and the check of
            // the cells would say nothing about long ones.
            bool algunaRecortada = false;
            for (const LineaRecortada *l : v.findChildren<LineaRecortada *>(QStringLiteral("valor")))
                algunaRecortada = algunaRecortada || l->recortada();
            QVERIFY(algunaRecortada);
            const auto *dia = v.findChild<LineaRecortada *>(QStringLiteral("fecha"));
            QVERIFY(dia->recortada());
            QVERIFY(dia->visible().endsWith(QChar(0x2026)));
            QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("vista-bateria-absurda-%1.png").arg(tamano.width()))));
        }
    }

    // --- The battery tile ---------------------------------------------------------

    // The tile writes one measurement into the history, and the reading that
    // opens the sheet starts only after that run has ended.
    void baldosa()
    {
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), QStringLiteral("motor")});
        IPhoneFalso i;
        i.udid = kA;
        i.nombre = QStringLiteral("Ana");
        banco->conectarIPhones({i});
        // The first run gives its notice and then sleeps before leaving, which holds open the gap
        // between the result and the end of the run. A reading started on the notice would fall
        // into that gap, find the task busy and leave kYaHayAlgo in the log, which is checked at
        // the end.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"bateria-historial"}},
                                                {"pasos", QJsonArray{C::aviso({{"tipo", "historial"}, {"salud", 91}, {"ciclos", 512}}),
                                                                     QJsonObject{{"dormir", 0.6}}}}},
                                    QJsonObject{{"prefijo", QJsonArray{"bateria"}}, {"pasos", QJsonArray{C::aviso(avisoBateria())}}}});
        // Made after the fake programs and the phone are in place, as the search waited for next
        // has to find them.
        Modelo m;
        QVERIFY(EsperaDelModelo::trasBusqueda(m));
        // The scripted run only gives a notice, so the history the sheet is to show is written
        // here by hand, in the folder the model names.
        QDir().mkpath(m.carpetaBase() + QStringLiteral("/Informes"));
        banco->escribirFichero(m.carpetaBase() + QStringLiteral("/Informes/bateria.json"),
                               R"([{"fecha": "1 de mayo", "salud": 93}, {"fecha": "1 de junio", "salud": 91}])");
        // Forgets the calls made so far, the search's among them, so that the list compared below
        // starts with the click.
        banco->olvidarLlamadas();
        Cerradura cerradura;
        PanelControl p(m, cerradura, {});
        BotonGrande *tile = nullptr;
        for (BotonGrande *b : p.findChildren<BotonGrande *>())
            if (b->titulo() == QStringLiteral("Salud de la batería"))
                tile = b;
        QVERIFY(tile && tile->isEnabled());
        tile->click();
        QTRY_VERIFY_WITH_TIMEOUT(m.verBateria(), 15000);
        QVERIFY(m.bateria());
        QCOMPARE(m.bateria()->ciclos, qint64(512));
        QCOMPARE(m.bateriaHistorial(), std::optional(DatosBateria::Historial{{"1 de mayo", 93}, {"1 de junio", 91}}));
        QStringList subordenes;
        for (const QJsonObject &l : banco->llamadas(QStringLiteral("motor")))
            subordenes << l.value("argv").toArray().first().toString();
        // Calls to red are not what is being checked; without them the list can be compared
        // exactly, one measurement and then one reading.
        subordenes.removeAll(QStringLiteral("red"));
        QCOMPARE(subordenes, (QStringList{"bateria-historial", "bateria"}));
        QVERIFY(!m.tarea().registro().contains(Tarea::kYaHayAlgo));
        // The model has to be at rest before it and the panel are destroyed at the end of this
        // test and the bench goes in cleanup.
        QVERIFY(EsperaDelModelo::enCalma(m));
    }
};

QTEST_MAIN(PruebaBateria)
#include "tst_bateria.moc"
