#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "EscritorioFalso.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "insight/vistas/ChipPermiso.h"
#include "insight/vistas/FilaApp.h"
#include "insight/vistas/FlujoChips.h"
#include "insight/vistas/FlujoSimple.h"
#include "insight/vistas/VistaPermisos.h"
#include "tasks/Diario.h"
#include "ui/Colores.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/ajustes/Interruptor.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <climits>
#include <memory>

using Tamanos = QList<QSize>;
using Sitios = QList<QRect>;
Q_DECLARE_METATYPE(Tamanos)
Q_DECLARE_METATYPE(Sitios)

namespace {

// A child that wants exactly its size, as a chip does.
class Caja : public QWidget
{
public:
    Caja(QSize t, QWidget *padre) : QWidget(padre), tam(t) {}
    QSize sizeHint() const override { return tam; }

private:
    QSize tam;
};

AppConPermisos app(const QString &id, const QString &nombre, int permisos, int delicados = 0, bool rastrea = false,
                   qint64 dominios = 0, QStringList servidores = {})
{
    static const QStringList todas{"Cámara", "Micrófono", "Ubicación", "Contactos", "Tus fotos", "Calendario",
                                   "Bluetooth", "NFC", "Siri"};
    return AppConPermisos{id, nombre, todas.mid(0, permisos), todas.mid(0, delicados), rastrea, dominios, servidores};
}

InformePermisos informe(std::optional<QString> fichero = std::nullopt)
{
    return InformePermisos{{app("es.red", "Red <b>Social</b>", 7, 4, true, 3, {"ads.uno.example", "<i>t.dos</i>"}),
                            app("es.vacia", "Vacía", 0),
                            app("es.espia", "Espía", 0, 0, true),
                            app("es.notas", "notas", 2, 1),
                            app("es.cal", "Agenda", 1)},
                           2,
                           3,
                           {{"Calendario", 9}, {"Cámara", 3}, {"Micrófono", 5}},
                           fichero};
}

QStringList textosDeChips(const QWidget &w)
{
    QStringList r;
    for (const QAbstractButton *b : w.findChild<QWidget *>(QStringLiteral("chips"))->findChildren<QAbstractButton *>())
        r << (qobject_cast<const ChipPermiso *>(b) ? static_cast<const ChipPermiso *>(b)->permiso() : b->text());
    return r;
}

QStringList filasVisibles(const VistaPermisos &v)
{
    QStringList r;
    for (const FilaApp *f : v.findChildren<FilaApp *>()) {
        if (f->isVisibleTo(&v))
            r << f->app().id;
    }
    return r;
}

FilaApp *fila(const VistaPermisos &v, const QString &id)
{
    return v.findChild<FilaApp *>(QStringLiteral("fila:") + id);
}

} // namespace

class PruebaVistaPermisos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    std::unique_ptr<Modelo> m;
    std::shared_ptr<EscritorioFalso> escritorio;

private Q_SLOTS:
    void initTestCase()
    {
        Tema::aplicar(*qApp);
        banco = std::make_unique<Banco>();
        Llavero::ponerAlmacen(std::make_shared<AlmacenEnMemoria>());
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({});
        m = std::make_unique<Modelo>();
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        QVERIFY(espia.wait(15000));
    }

    void cleanupTestCase()
    {
        m.reset();
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void init() { escritorio = EscritorioFalso::instalar(); }
    void cleanup() { Escritorio::poner(nullptr); }

    // --- Flow layout ------------------------------------------------------------

    void flujo_data()
    {
        QTest::addColumn<Tamanos>("tamanos");
        QTest::addColumn<int>("x0");       // left edge of the granted bounds
        QTest::addColumn<int>("ancho");    // -1: none offered
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<Sitios>("sitios");
        const QSize c(100, 20);
        QTest::newRow("sin elementos") << Tamanos{} << 0 << 312 << QSize(312, 0) << Sitios{};
        QTest::newRow("sin ancho ofrecido mide contra 600")
            << Tamanos{c, c} << 0 << -1 << QSize(600, 20) << Sitios{{0, 0, 100, 20}, {106, 0, 100, 20}};
        QTest::newRow("el tercero acaba justo en el borde y se queda")
            << Tamanos{c, c, c, c} << 0 << 312 << QSize(312, 46)
            << Sitios{{0, 0, 100, 20}, {106, 0, 100, 20}, {212, 0, 100, 20}, {0, 26, 100, 20}};
        QTest::newRow("uno más ancho que la línea sobresale y no se encoge")
            << Tamanos{{500, 20}, c} << 0 << 300 << QSize(300, 46) << Sitios{{0, 0, 500, 20}, {0, 26, 100, 20}};
        QTest::newRow("ancho cero: cada uno en su línea")
            << Tamanos{c, {80, 30}, {50, 10}} << 0 << 0 << QSize(0, 72)
            << Sitios{{0, 0, 100, 20}, {0, 26, 80, 30}, {0, 62, 50, 10}};
        QTest::newRow("ancho sin fin: todo en una línea")
            << Tamanos{c, {80, 30}, {50, 10}} << 0 << INT_MAX << QSize(INT_MAX, 30)
            << Sitios{{0, 0, 100, 20}, {106, 0, 80, 30}, {192, 0, 50, 10}};
        QTest::newRow("la línea mide lo que el más alto")
            << Tamanos{{40, 20}, {40, 30}, {40, 10}} << 0 << 90 << QSize(90, 46)
            << Sitios{{0, 0, 40, 20}, {46, 0, 40, 30}, {0, 36, 40, 10}};
        QTest::newRow("borde izquierdo en 14")
            << Tamanos{c, c, c} << 14 << 212 << QSize(212, 46)
            << Sitios{{14, 0, 100, 20}, {120, 0, 100, 20}, {14, 26, 100, 20}};
    }

    void flujo()
    {
        QFETCH(Tamanos, tamanos);
        QFETCH(int, x0);
        QFETCH(int, ancho);
        QFETCH(QSize, tamano);
        QFETCH(Sitios, sitios);
        const std::optional<int> ofrecido = ancho < 0 ? std::nullopt : std::optional(ancho);
        QCOMPARE(FlujoSimple::medir(tamanos, ofrecido, 6), tamano);
        const int limite = ancho < 0 ? FlujoSimple::anchoSinPropuesta : ancho;
        QCOMPARE(FlujoSimple::colocar(tamanos, QRect(x0, 0, limite, 1000), 6), sitios);
    }

    void flujoComoDisposicion()
    {
        // The same walk drives real widgets; hidden ones take no place.
        QWidget w;
        auto *flujo = new FlujoSimple(&w, 6);
        QList<Caja *> cajas;
        for (int i = 0; i < 5; ++i) {
            cajas << new Caja(QSize(100, 20), &w);
            flujo->addWidget(cajas.last());
        }
        cajas.at(1)->hide();
        QVERIFY(flujo->hasHeightForWidth());
        QCOMPARE(flujo->heightForWidth(312), 46);
        flujo->setGeometry(QRect(0, 0, 312, 46));
        QCOMPARE(cajas.at(0)->geometry(), QRect(0, 0, 100, 20));
        QCOMPARE(cajas.at(2)->geometry(), QRect(106, 0, 100, 20));
        QCOMPARE(cajas.at(3)->geometry(), QRect(212, 0, 100, 20));
        QCOMPARE(cajas.at(4)->geometry(), QRect(0, 26, 100, 20));
    }

    // --- Chips and app cards ----------------------------------------------------

    void chip_data()
    {
        QTest::addColumn<QString>("permiso");
        QTest::addColumn<bool>("activo");
        QTest::addColumn<QString>("simbolo");
        QTest::addColumn<QColor>("texto");
        QTest::addColumn<QColor>("fondo");
        QTest::addColumn<bool>("seminegrita");
        const QColor neutro = Colores::conOpacidad(Colores::texto(), 0.07);
        const QColor naranja = Colores::conOpacidad(Colores::naranja(), 0.14);
        QTest::newRow("corriente") << "Calendario" << false << "calendar" << Colores::textoSecundario() << neutro << false;
        QTest::newRow("delicada en naranja") << "Cámara" << false << "camera.fill" << Colores::naranja() << naranja << true;
        QTest::newRow("activa y delicada") << "Micrófono" << true << "mic.fill" << QColor(Qt::white) << Colores::acento()
                                           << true;
        QTest::newRow("activa corriente") << "NFC" << true << "wave.3.right" << QColor(Qt::white) << Colores::acento()
                                          << false;
        QTest::newRow("con su cuenta no es la etiqueta")
            << "Cámara (3)" << false << "questionmark.circle" << Colores::textoSecundario() << neutro << false;
        QTest::newRow("minúsculas") << "cámara" << false << "questionmark.circle" << Colores::textoSecundario() << neutro
                                    << false;
    }

    void chip()
    {
        QFETCH(QString, permiso);
        QFETCH(bool, activo);
        QFETCH(QString, simbolo);
        QFETCH(QColor, texto);
        QFETCH(QColor, fondo);
        QFETCH(bool, seminegrita);
        ChipPermiso c(permiso, activo);
        QCOMPARE(c.simbolo(), simbolo);
        QCOMPARE(c.colorTexto(), texto);
        QCOMPARE(c.colorFondo(), fondo);
        QCOMPARE(c.fuenteTexto().weight() == QFont::DemiBold, seminegrita);
    }

    void chipConAccion()
    {
        int pulsado = 0;
        ChipPermiso conAccion(QStringLiteral("NFC"), false, [&] { ++pulsado; });
        conAccion.resize(conAccion.sizeHint());
        QTest::mouseClick(&conAccion, Qt::LeftButton);
        QCOMPARE(pulsado, 1);
        ChipPermiso sinAccion(QStringLiteral("NFC"));
        QVERIFY(sinAccion.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void filaApp_data()
    {
        QTest::addColumn<AppConPermisos>("datos");
        QTest::addColumn<bool>("abierta");
        QTest::addColumn<int>("chips");
        QTest::addColumn<QString>("mas");         // empty: no such line
        QTest::addColumn<QString>("rastreo");     // empty: no tracking line
        QTest::addColumn<QString>("insignia");    // empty: no badge
        QTest::addColumn<bool>("borde");
        QTest::addColumn<int>("servidores");      // -1: no servers block
        QTest::addColumn<bool>("identificador");
        QTest::newRow("seis caben cerrada") << app("a", "A", 6) << false << 6 << "" << "" << "" << false << -1 << false;
        QTest::newRow("siete cerrada: seis y una más")
            << app("a", "A", 7) << false << 6 << "y 1 más…" << "" << "" << false << -1 << false;
        QTest::newRow("siete abierta: todas") << app("a", "A", 7) << true << 7 << "" << "" << "" << false << -1 << true;
        QTest::newRow("rastrea sin servidores contados")
            << app("a", "A", 1, 0, true, 0) << false << 1 << "" << "Te rastrea para publicidad" << "" << false << -1
            << false;
        QTest::newRow("rastrea con cinco servidores y ninguno listado, abierta")
            << app("a", "A", 1, 0, true, 5) << true << 1 << "" << "Te rastrea · 5 servidores de publicidad" << "" << false
            << -1 << true;
        QTest::newRow("no rastrea aunque cuente servidores")
            << app("a", "A", 1, 0, false, 5, {"x.example"}) << true << 1 << "" << "" << "" << false << 1 << true;
        QTest::newRow("servidores listados solo abierta")
            << app("a", "A", 1, 0, true, 1, {"x.example", "y.example"}) << false << 1 << ""
            << "Te rastrea · 1 servidores de publicidad" << "" << false << -1 << false;
        QTest::newRow("servidores abierta")
            << app("a", "A", 1, 0, true, 1, {"x.example", "y.example"}) << true << 1 << ""
            << "Te rastrea · 1 servidores de publicidad" << "" << false << 2 << true;
        QTest::newRow("tres delicadas: insignia sin borde") << app("a", "A", 3, 3) << false << 3 << "" << "" << "3" << false
                                                           << -1 << false;
        QTest::newRow("cuatro delicadas: insignia y borde") << app("a", "A", 4, 4) << false << 4 << "" << "" << "4" << true
                                                            << -1 << false;
        QTest::newRow("sin permisos") << app("a", "A", 0, 0, true) << false << 0 << "" << "Te rastrea para publicidad" << ""
                                      << false << -1 << false;
    }

    void filaApp()
    {
        QFETCH(AppConPermisos, datos);
        QFETCH(bool, abierta);
        QFETCH(int, chips);
        QFETCH(QString, mas);
        QFETCH(QString, rastreo);
        QFETCH(QString, insignia);
        QFETCH(bool, borde);
        QFETCH(int, servidores);
        QFETCH(bool, identificador);
        FilaApp f(datos, banco->raiz(), abierta, {});
        QCOMPARE(f.findChildren<ChipPermiso *>().size(), chips);
        auto texto = [&f](const char *nombre) {
            const QLabel *l = f.findChild<QLabel *>(QLatin1String(nombre));
            return l ? l->text() : QString();
        };
        QCOMPARE(texto("mas"), mas);
        QCOMPARE(texto("rastreo"), rastreo);
        QCOMPARE(texto("insignia"), insignia);
        if (!insignia.isEmpty())
            QCOMPARE(f.findChild<QLabel *>("insignia")->toolTip(), insignia + " permisos de los que dan más poder");
        QCOMPARE(f.conBorde(), borde);
        const QWidget *bloque = f.findChild<QWidget *>("servidores");
        QCOMPARE(bloque ? int(bloque->findChildren<QLabel *>("servidor").size()) : -1, servidores);
        QCOMPARE(texto("identificador"), identificador ? datos.id : QString());
        QCOMPARE(f.findChild<QLabel *>("chevron")->property("simbolo").toString(),
                 abierta ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    }

    // --- The sheet ----------------------------------------------------------------

    void tarjetasYOrdenDeChips()
    {
        VistaPermisos v(informe(), *m, {});
        auto valor = [&v](const QString &titulo) {
            return v.findChild<QWidget *>("tarjeta:" + titulo)->findChild<QLabel *>("valor");
        };
        QCOMPARE(valor("Apps")->text(), "5");
        QCOMPARE(valor("Quieren rastrearte")->text(), "2");
        QCOMPARE(valor("Quieren rastrearte")->palette().color(QPalette::WindowText), Colores::naranja());
        QCOMPARE(valor("Piden micrófono")->text(), "5");
        QCOMPARE(valor("Piden micrófono")->palette().color(QPalette::WindowText), Colores::texto());
        QCOMPARE(valor("Ubicación siempre")->text(), "0");
        QCOMPARE(valor("Ubicación siempre")->palette().color(QPalette::WindowText), Colores::texto());
        QCOMPARE(textosDeChips(v),
                 (QStringList{"Todos los permisos", "Micrófono (5)", "Cámara (3)", "Calendario (9)"}));
        // The count in the text makes every filter chip a plain one.
        for (const ChipPermiso *c : v.findChildren<ChipPermiso *>("chip:Cámara"))
            QCOMPARE(c->simbolo(), "questionmark.circle");
        // The app that asks for nothing and does not track is counted, not listed.
        QCOMPARE(v.findChild<QLabel *>("cuenta")->text(), "4");
        QCOMPARE(filasVisibles(v), (QStringList{"es.red", "es.espia", "es.notas", "es.cal"}));
    }

    void chipsFiltran()
    {
        VistaPermisos v(informe(), *m, {});
        v.resize(VistaPermisos::ancho, VistaPermisos::alto);
        v.show();
        auto *camara = v.findChild<ChipPermiso *>("chip:Cámara");
        auto *todos = v.findChild<QPushButton *>("todos");
        QVERIFY(todos->property("activo").toBool());

        QTest::mouseClick(camara, Qt::LeftButton);
        QCOMPARE(v.filtro(), std::optional<QString>("Cámara"));
        QVERIFY(camara->activo());
        QVERIFY(!todos->property("activo").toBool());
        QCOMPARE(filasVisibles(v), (QStringList{"es.red", "es.notas", "es.cal"}));
        QCOMPARE(v.findChild<QLabel *>("cuenta")->text(), "3");

        QTest::mouseClick(camara, Qt::LeftButton);
        QCOMPARE(v.filtro(), std::nullopt);
        QCOMPARE(filasVisibles(v).size(), 4);

        QTest::mouseClick(v.findChild<ChipPermiso *>("chip:Calendario"), Qt::LeftButton);
        QCOMPARE(filasVisibles(v), QStringList{"es.red"});
        QTest::mouseClick(todos, Qt::LeftButton);
        QCOMPARE(v.filtro(), std::nullopt);
        QVERIFY(todos->property("activo").toBool());
        QCOMPARE(filasVisibles(v).size(), 4);

        // Tracking only, with a label chosen: both must hold.
        v.findChild<Interruptor *>("soloRastreo")->click();
        QVERIFY(v.soloRastreo());
        QCOMPARE(filasVisibles(v), (QStringList{"es.red", "es.espia"}));
        QTest::mouseClick(v.findChild<ChipPermiso *>("chip:Micrófono"), Qt::LeftButton);
        QCOMPARE(filasVisibles(v), QStringList{"es.red"});

        // Typing narrows further; nothing left shows the empty state.
        QTest::keyClicks(v.findChild<QLineEdit *>("buscador"), "zzz");
        QCOMPARE(v.busqueda(), "zzz");
        QVERIFY(filasVisibles(v).isEmpty());
        QVERIFY(v.findChild<QWidget *>("vacio")->isVisible());
        QCOMPARE(v.findChild<QLabel *>("cuenta")->text(), "0");
    }

    void unaTarjetaAbiertaALaVez()
    {
        VistaPermisos v(informe(), *m, {});
        v.show();
        auto cabecera = [&v](const QString &id) { return fila(v, id)->findChild<QPushButton *>("cabecera"); };
        QTest::mouseClick(cabecera("es.red"), Qt::LeftButton);
        QVERIFY(fila(v, "es.red")->abierta());
        QCOMPARE(fila(v, "es.red")->findChildren<ChipPermiso *>().size(), 7);
        QTest::mouseClick(cabecera("es.notas"), Qt::LeftButton);
        QVERIFY(!fila(v, "es.red")->abierta());
        QVERIFY(fila(v, "es.notas")->abierta());
        QCOMPARE(v.abierta(), std::optional<QString>("es.notas"));

        // Leaving the list and coming back keeps the card open.
        v.ponerBusqueda(QStringLiteral("Agenda"));
        QVERIFY(!fila(v, "es.notas")->isVisible());
        v.ponerBusqueda(QString());
        QVERIFY(fila(v, "es.notas")->isVisible());
        QVERIFY(fila(v, "es.notas")->abierta());

        QTest::mouseClick(cabecera("es.notas"), Qt::LeftButton);
        QCOMPARE(v.abierta(), std::nullopt);
        QVERIFY(!fila(v, "es.notas")->abierta());
    }

    void textoDeFueraComoTextoPlano()
    {
        VistaPermisos v(informe(), *m, {});
        v.ponerAbierta(QStringLiteral("es.red"));
        const FilaApp *f = fila(v, "es.red");
        const QLabel *nombre = f->findChild<QLabel *>("nombre");
        QCOMPARE(nombre->text(), "Red <b>Social</b>");
        QCOMPARE(nombre->textFormat(), Qt::PlainText);
        QStringList servidores;
        for (const QLabel *l : f->findChildren<QLabel *>("servidor")) {
            QCOMPARE(l->textFormat(), Qt::PlainText);
            servidores << l->text();
        }
        QCOMPARE(servidores, (QStringList{"· ads.uno.example", "· <i>t.dos</i>"}));
        for (const QLabel *l : v.findChildren<QLabel *>())
            QVERIFY2(l->textFormat() == Qt::PlainText || l->text().isEmpty(), qPrintable(l->text()));
    }

    void informeSinAppsNiReparto()
    {
        VistaPermisos v(InformePermisos{}, *m, {});
        v.show();
        QCOMPARE(textosDeChips(v), QStringList{"Todos los permisos"});
        QVERIFY(v.findChild<QWidget *>("vacio")->isVisible());
        QCOMPARE(v.findChild<QWidget *>("tarjeta:Piden micrófono")->findChild<QLabel *>("valor")->text(), "0");
        QVERIFY(!v.findChild<QPushButton *>("guardar"));
    }

    void guardarAbreElFicheroYCerrarCierra()
    {
        const QString ruta = banco->raiz() + QStringLiteral("/permisos.txt");
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("informe\n");
        f.close();

        QDialog hoja;
        int cerrada = 0;
        auto *v = new VistaPermisos(informe(ruta), *m, [&] { ++cerrada; hoja.accept(); }, &hoja);
        (new QVBoxLayout(&hoja))->addWidget(v);
        hoja.show();
        QTest::mouseClick(v->findChild<QPushButton *>("guardar"), Qt::LeftButton);
        QCOMPARE(escritorio->pedidos, QStringList{"abrir " + QUrl::fromLocalFile(ruta).toString()});
        QCOMPARE(cerrada, 0);

        // A file that has gone opens nothing.
        QVERIFY(QFile::remove(ruta));
        QTest::mouseClick(v->findChild<QPushButton *>("guardar"), Qt::LeftButton);
        QCOMPARE(escritorio->pedidos.size(), 1);

        QTest::keyClick(v->findChild<QLineEdit *>("buscador"), Qt::Key_Return);
        QCOMPARE(cerrada, 1);
        v->findChild<QToolButton *>("cruz")->click();
        QCOMPARE(cerrada, 2);
    }

    void pintar()
    {
        VistaPermisos v(informe(QStringLiteral("/tmp/permisos.txt")), *m, {});
        v.resize(VistaPermisos::ancho, VistaPermisos::alto);
        v.show();
        v.ponerAbierta(QStringLiteral("es.red"));
        QTest::qWait(50);
        const QImage imagen = v.grab().toImage();
        QCOMPARE(imagen.size(), QSize(VistaPermisos::ancho, VistaPermisos::alto) * v.devicePixelRatio());
        imagen.save(QDir::temp().filePath(QStringLiteral("brezal-permisos.png")));
    }
};

QTEST_MAIN(PruebaVistaPermisos)
#include "tst_vistapermisos.moc"
