/*
 * Exercises a report sheet built from an Informe: its cards, its rows of bars, its note and its
 * buttons. Pure calculations such as fill width, colour and column count are checked through data
 * tables. The rest builds real widgets, lays them out and inspects positions, names and painted
 * pixels. The tests share one Modelo, created once over a bench of fake command-line tools, while
 * the fake desktop that records open requests is installed afresh around each test. The last test
 * connects a fake iPhone and has the model produce the report itself, so the earlier ones run with
 * no phone connected.
 */
#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "EscritorioFalso.h"

#include "core/Llavero.h"
#include "core/Modelo.h"
#include "core/Paleta.h"
#include "insight/vistas/FilaBarra.h"
#include "insight/vistas/TarjetaInforme.h"
#include "insight/vistas/VistaInforme.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Colores.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

// QTest columns and QFETCH carry values through Qt's meta-type system, so the optional colour
// column in colores_data() relies on this declaration. It must stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// A report with all its parts present, whose counts and order other tests rely on: four cards, the
// last without a colour, and blocks of four and three bars. Proportions are shares of the largest
// bar in the block, so 40 of 160 photos gives 0.25 and 720 MB of 1.2 GB gives 0.6. One bar name is
// deliberately too long for its column, and abrir() needs the report path to be one that does not
// exist.
Informe completo()
{
    using T = Informe::Tarjeta;
    using B = Informe::Barra;
    return Informe(QStringLiteral("Mis fotos"), QStringLiteral("De lo que ya está copiado en el ordenador"),
                   {T(QStringLiteral("4210"), QStringLiteral("Fotos y vídeos"), QStringLiteral("photo.stack"), 0),
                    T(QStringLiteral("18,3 GB"), QStringLiteral("Ocupan"), QStringLiteral("internaldrive"), 1),
                    T(QStringLiteral("4,3 MB"), QStringLiteral("Cada una"), QStringLiteral("scalemass"), 2),
                    T(QStringLiteral("14"), QStringLiteral("Meses"), QStringLiteral("calendar"))},
                   {Informe::BloqueBarras(QStringLiteral("Los últimos 4 meses con fotos"),
                                          QStringLiteral("Cuántas hiciste cada mes"),
                                          {B(QStringLiteral("ene 2024"), 0.25, QStringLiteral("40 fotos")),
                                           B(QStringLiteral("feb 2024"), 1.0, QStringLiteral("160 fotos")),
                                           B(QStringLiteral("mar 2024"), 0.0, QStringLiteral("0 fotos")),
                                           B(QStringLiteral("abr 2024"), 0.5, QStringLiteral("80 fotos"))}),
                    Informe::BloqueBarras(QStringLiteral("Las que más ocupan"),
                                          QStringLiteral("Borrando estas es como más espacio se gana"),
                                          {B(QStringLiteral("IMG_0001_con_un_nombre_muy_largo_que_no_cabe.MOV"), 1.0,
                                             QStringLiteral("1,2 GB"), 1),
                                           B(QStringLiteral("IMG_0002.MOV"), 0.6, QStringLiteral("720 MB"), 1),
                                           B(QStringLiteral("IMG_0003.HEIC"), 0.3, QStringLiteral("360 MB"))})},
                   QStringLiteral("Las fotos son 4210 archivos. Si las copias al ordenador y luego usas «Liberar espacio», "
                                  "recuperas esos 18,3 GB en el iPhone.\n\nTu copia tiene 40 días. Conviene repetirla."),
                   QStringLiteral("/tmp/no-existe/informe.txt"), QStringLiteral("/tmp/no-existe/Informes"));
}

// The filled span of `color` along the track's middle line, in pixels.
int anchoPintado(const QImage &imagen, const QRectF &pista, const QColor &color, qreal escala)
{
    // The track is in logical pixels and the image in device pixels, so coordinates are multiplied
    // by the scale here and the result is divided by it at the end. At scale 2, a span of 200
    // image pixels is returned as 100.
    const int y = int(pista.center().y() * escala);
    int primero = -1;
    int ultimo = -1;
    for (int x = int(pista.left() * escala); x < int(pista.right() * escala); ++x) {
        const QColor c = imagen.pixelColor(x, y);
        if (std::abs(c.red() - color.red()) < 8 && std::abs(c.green() - color.green()) < 8
            && std::abs(c.blue() - color.blue()) < 8) {
            // The first match is kept while the last one keeps moving, so the result is the
            // distance between the two ends. Unmatched pixels in between count as filled, and no
            // match at all gives 0.
            if (primero < 0)
                primero = x;
            ultimo = x;
        }
    }
    return primero < 0 ? 0 : int(std::lround((ultimo - primero + 1) / escala));
}

// Texts of the push buttons in child order, which partes() compares as a whole list. The cross is
// a QToolButton and therefore never appears here.
QStringList botones(const VistaInforme &v)
{
    QStringList r;
    for (const QPushButton *b : v.findChildren<QPushButton *>())
        r << b->text();
    return r;
}

} // namespace

// QtTest runs the private slots in declaration order, and a slot named with the suffix _data
// supplies the rows for the test of the same name. Moving pintarChequeo() earlier would leave its
// iPhone connected for the tests after it.
class PruebaVistaInforme : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Built in initTestCase() rather than with the class, because the fake tools and the in-memory
    // store have to be in place first. Each VistaInforme receives it by dereference, so it must
    // outlive the views.
    std::unique_ptr<Modelo> m;
    // The desktop fake for the current test; its pedidos list holds the requests as text, a verb
    // followed by a path or URL.
    std::shared_ptr<EscritorioFalso> escritorio;

private Q_SLOTS:
    // Order matters: the bench and its fake tools come before the model, so that the model's first
    // search finds those and no phones. Waiting for busquedaTerminada keeps that search from
    // finishing in the middle of a later test. A failed check here makes QtTest skip the test
    // functions.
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
        QVERIFY(esperar(espia));
    }

    // Undoes the setup with the model first, while the store and the bench it was built on still
    // exist, and the bench last.
    void cleanupTestCase()
    {
        m.reset();
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // Runs before each test function and each data row. abrir() and cerrar() check for an empty
    // request list, so requests must not carry over from one test to the next.
    void init() { escritorio = EscritorioFalso::instalar(); }
    void cleanup() { Escritorio::poner(nullptr); }

    // Expected widths for a track of 400. The share is limited to the range 0 to 1 and the fill
    // never drops below 4: 0.005 would give 2 and becomes 4, 1.7 stops at 400, and NaN is treated
    // like zero.
    void relleno_data()
    {
        QTest::addColumn<double>("proporcion");
        QTest::addColumn<double>("ancho");
        QTest::newRow("negativa") << -0.5 << 4.0;
        QTest::newRow("cero") << 0.0 << 4.0;
        QTest::newRow("menos que un hilo") << 0.005 << 4.0;
        QTest::newRow("un cuarto") << 0.25 << 100.0;
        QTest::newRow("mitad") << 0.5 << 200.0;
        QTest::newRow("entera") << 1.0 << 400.0;
        QTest::newRow("de más") << 1.7 << 400.0;
        QTest::newRow("no es un número") << std::numeric_limits<double>::quiet_NaN() << 4.0;
    }

    void relleno()
    {
        QFETCH(double, proporcion);
        QFETCH(double, ancho);
        QCOMPARE(FilaBarra::anchoRelleno(400, proporcion), ancho);
    }

    // What is painted follows the rule, at the width the row is given.
    void rellenoPintado_data() { relleno_data(); }

    void rellenoPintado()
    {
        QFETCH(double, proporcion);
        FilaBarra fila(Informe::Barra(QStringLiteral("Fotos"), proporcion, QStringLiteral("1 GB"), 2), true);
        // The row is made exactly as wide as its name column, its text column, two gaps and 400,
        // so the track gets 400 and the table of relleno() applies unchanged.
        fila.resize(FilaBarra::anchoNombre + FilaBarra::anchoTexto + 2 * FilaBarra::espacio + 400, fila.sizeHint().height());
        QCOMPARE(fila.pista().width(), 400.0);
        const QImage imagen = fila.grab().toImage();
        const int pintado = anchoPintado(imagen, fila.pista(), fila.colorRelleno(), imagen.devicePixelRatio());
        // Two pixels of slack allow for rounding and for blended edge pixels that fall outside the
        // colour match.
        QVERIFY2(std::abs(pintado - FilaBarra::anchoRelleno(400, proporcion)) <= 2, qPrintable(QString::number(pintado)));
    }

    // Colour positions wrap around a series of three, so 3 lands on 0 and 5 on 2. Rows without a
    // colour expect -1, which the test reads differently for cards and for bars.
    void colores_data()
    {
        QTest::addColumn<std::optional<int>>("color");
        QTest::addColumn<bool>("oscuro");
        QTest::addColumn<int>("posicion");   // -1: the ordinary text colour (cards only)
        QTest::newRow("sin color, claro") << std::optional<int>() << false << -1;
        QTest::newRow("sin color, oscuro") << std::optional<int>() << true << -1;
        QTest::newRow("0 claro") << std::optional<int>(0) << false << 0;
        QTest::newRow("1 oscuro") << std::optional<int>(1) << true << 1;
        QTest::newRow("2 claro") << std::optional<int>(2) << false << 2;
        QTest::newRow("3 es 0") << std::optional<int>(3) << true << 0;
        QTest::newRow("5 es 2") << std::optional<int>(5) << false << 2;
    }

    void colores()
    {
        QFETCH(std::optional<int>, color);
        QFETCH(bool, oscuro);
        QFETCH(int, posicion);
        const TarjetaInforme tarjeta(Informe::Tarjeta(QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("calendar"), color),
                                     oscuro);
        QCOMPARE(tarjeta.colorValor(), posicion < 0 ? Colores::texto() : Paleta::serie(posicion, oscuro));
        const FilaBarra fila(Informe::Barra(QStringLiteral("x"), 0.5, QStringLiteral("y"), color), oscuro);
        // A bar without a colour takes the first of the series.
        QCOMPARE(fila.colorRelleno(), Paleta::serie(std::max(posicion, 0), oscuro));
    }

    // The limits fit cards 185 wide with gaps of 12: two need 2*185 + 12 = 382, and four need
    // 4*185 + 3*12 = 776, so 775 still gives three. A width too small for even one card gives one
    // column, never zero.
    void columnas_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        QTest::newRow("estrecha") << 100 << 1;
        QTest::newRow("dos justas") << 382 << 2;
        QTest::newRow("la hoja") << 668 << 3;
        QTest::newRow("casi cuatro") << 775 << 3;
        QTest::newRow("cuatro") << 776 << 4;
    }

    void columnas()
    {
        QFETCH(int, ancho);
        QFETCH(int, columnas);
        QCOMPARE(VistaInforme::columnasPara(ancho), columnas);
    }

    // In the sheet: three cards a row, in order, each coloured by its position.
    void tarjetasEnLaHoja()
    {
        VistaInforme v(completo(), *m, {});
        v.show();
        // Positions are compared next, and they are only settled once the window has been shown
        // and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        const QList<TarjetaInforme *> tarjetas = v.findChildren<TarjetaInforme *>();
        // The indexes below follow findChildren, which walks children in order, so these checks
        // also tie the order of creation to the order on screen.
        QCOMPARE(tarjetas.size(), 4);
        QCOMPARE(tarjetas[0]->tarjeta().etiqueta, QStringLiteral("Fotos y vídeos"));
        QCOMPARE(tarjetas[1]->y(), tarjetas[0]->y());
        QCOMPARE(tarjetas[2]->y(), tarjetas[0]->y());
        QVERIFY(tarjetas[1]->x() > tarjetas[0]->x() && tarjetas[2]->x() > tarjetas[1]->x());
        QVERIFY(tarjetas[3]->y() > tarjetas[0]->y());
        QCOMPARE(tarjetas[3]->x(), tarjetas[0]->x());
        QVERIFY(tarjetas[0]->width() >= TarjetaInforme::anchoMinimo);
        QVERIFY(v.oscuro());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(tarjetas[i]->colorValor(), Paleta::serie(i, true));
        QCOMPARE(tarjetas[3]->colorValor(), Colores::texto());

        const QList<FilaBarra *> filas = v.findChildren<FilaBarra *>();
        // Four bars from the first block and three from the second. Index 4 is therefore the first
        // bar of the second block, with colour 1, and index 6 is the one without a colour, which
        // falls back to position 0.
        QCOMPARE(filas.size(), 7);
        QCOMPARE(filas[0]->accessibleName(), QStringLiteral("ene 2024: 40 fotos"));
        QCOMPARE(filas[4]->colorRelleno(), Paleta::serie(1, true));
        QCOMPARE(filas[6]->colorRelleno(), Paleta::serie(0, true));
    }

    // Only what the report holds is shown; no cards leaves no grid.
    void partes_data()
    {
        QTest::addColumn<bool>("fichero");
        QTest::addColumn<bool>("carpeta");
        QTest::addColumn<QStringList>("botones");
        QTest::newRow("nada") << false << false << QStringList{"Cerrar"};
        QTest::newRow("carpeta") << false << true << QStringList{"Abrir la carpeta", "Cerrar"};
        QTest::newRow("fichero") << true << false << QStringList{"Abrir el informe completo", "Cerrar"};
        QTest::newRow("los dos") << true << true << QStringList{"Abrir el informe completo", "Abrir la carpeta", "Cerrar"};
    }

    void partes()
    {
        QFETCH(bool, fichero);
        QFETCH(bool, carpeta);
        QFETCH(QStringList, botones);
        // The title holds markup on purpose: it must reach the label as plain text, with the tags
        // visible instead of bold type.
        Informe i(QStringLiteral("<b>Solo</b> el título"));
        if (fichero)
            i.fichero = QStringLiteral("/tmp/x.txt");
        if (carpeta)
            i.carpeta = QStringLiteral("/tmp/x");
        // A block without bars must add no rows, which the count of FilaBarra below confirms.
        i.bloques.append(Informe::BloqueBarras(QStringLiteral("Vacío"), QStringLiteral("Sin barras"), {}));
        VistaInforme v(i, *m, {});
        // The fetched list hides the helper of the same name, hence the leading :: to reach the
        // function.
        QCOMPARE(::botones(v), botones);
        QVERIFY(!v.findChild<QWidget *>(QStringLiteral("tarjetas")));
        QVERIFY(!v.findChild<QLabel *>(QStringLiteral("subtitulo")));
        QVERIFY(!v.findChild<QLabel *>(QStringLiteral("nota")));
        QCOMPARE(v.findChildren<FilaBarra *>().size(), 0);
        auto *titulo = v.findChild<QLabel *>(QStringLiteral("titulo"));
        QCOMPARE(titulo->textFormat(), Qt::PlainText);
        QCOMPARE(titulo->text(), QStringLiteral("<b>Solo</b> el título"));
        // The size is the same however little the report holds, and it is already set before the
        // view is shown.
        QCOMPARE(v.size(), QSize(720, 620));
    }

    // Follows both open buttons through to the fake desktop. The first view has a missing report
    // file and a folder not yet created; the second is built once a real file has been written.
    void abrir()
    {
        Informe i = completo();
        const QString carpeta = banco->home() + QStringLiteral("/Brezal/iPhone/Informes");
        i.carpeta = carpeta;
        VistaInforme v(i, *m, {});
        // click() runs the handler before returning, so the alert has to open without blocking for
        // the checks that follow to be reached.
        auto pulsar = [&v](const QString &texto) {
            for (QPushButton *b : v.findChildren<QPushButton *>())
                if (b->text() == texto)
                    b->click();
        };
        // A report file that is not there is not handed to the desktop.
        pulsar(QStringLiteral("Abrir el informe completo"));
        QVERIFY(escritorio->pedidos.isEmpty());
        // And the button says so rather than doing nothing.
        auto *alerta = v.findChild<QMessageBox *>();
        QVERIFY(alerta);
        QCOMPARE(alerta->text(), VistaInforme::kSinFichero);
        alerta->accept();
        // The folder is absent before the press and present after it, so the button creates it
        // before asking the desktop to show it.
        QVERIFY(!QFileInfo::exists(carpeta));
        pulsar(QStringLiteral("Abrir la carpeta"));
        QCOMPARE(escritorio->pedidos, QStringList{QStringLiteral("mostrar ") + carpeta});
        QVERIFY(QFileInfo(carpeta).isDir());

        const QString fichero = carpeta + QStringLiteral("/estadisticas.txt");
        banco->escribirFichero(fichero, "4210 fotos");
        i.fichero = fichero;
        VistaInforme conFichero(i, *m, {});
        for (QPushButton *b : conFichero.findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Abrir el informe completo"))
                b->click();
        // Only the last request is compared, because the list already holds the one for the
        // folder. Files are passed as URLs, whereas the folder went as a plain path.
        QCOMPARE(escritorio->pedidos.last(), QStringLiteral("abrir ") + QUrl::fromLocalFile(fichero).toString());
    }

    // What the sheet shows for a report: cards three to a row in order, no
    // grid without cards, one row per bar, and each bar filled as its share
    // of the track says at the sheet's width.
    void hojaPorInforme_data()
    {
        QTest::addColumn<int>("tarjetas");
        QTest::addColumn<QList<double>>("proporciones");
        QTest::addColumn<int>("filasDeTarjetas");
        QTest::newRow("nada") << 0 << QList<double>{} << 0;
        QTest::newRow("solo barras") << 0 << QList<double>{0.0, 0.5, 1.0} << 0;
        QTest::newRow("una tarjeta") << 1 << QList<double>{} << 1;
        QTest::newRow("tres tarjetas, una fila") << 3 << QList<double>{0.25} << 1;
        QTest::newRow("cuatro tarjetas, dos filas") << 4 << QList<double>{-1.0, 2.0} << 2;
        QTest::newRow("siete tarjetas") << 7 << QList<double>{0.75, 0.1} << 3;
    }

    void hojaPorInforme()
    {
        QFETCH(int, tarjetas);
        QFETCH(QList<double>, proporciones);
        QFETCH(int, filasDeTarjetas);
        Informe i(QStringLiteral("Prueba"));
        // The number serves as value, label and colour, so the label proves the order and colours
        // above 2 go through the wrap-around.
        for (int n = 0; n < tarjetas; ++n)
            i.tarjetas.append(Informe::Tarjeta(QString::number(n), QStringLiteral("Tarjeta %1").arg(n), QStringLiteral("calendar"), n));
        QList<Informe::Barra> barras;
        for (double p : proporciones)
            barras.append(Informe::Barra(QStringLiteral("Barra"), p, QStringLiteral("x"), 1));
        if (!barras.isEmpty())
            i.bloques.append(Informe::BloqueBarras(QStringLiteral("Bloque"), std::nullopt, barras));
        VistaInforme v(i, *m, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));

        const QList<TarjetaInforme *> vistas = v.findChildren<TarjetaInforme *>();
        QCOMPARE(vistas.size(), tarjetas);
        // Distinct vertical positions, so its size is the number of card rows.
        QSet<int> filas;
        for (int n = 0; n < vistas.size(); ++n) {
            QCOMPARE(vistas[n]->tarjeta().etiqueta, QStringLiteral("Tarjeta %1").arg(n));
            filas.insert(vistas[n]->y());
            // Cards 0, 3 and 6 start a row; the others must share the previous card's height and
            // stand to its right.
            if (n % 3 > 0) {
                QCOMPARE(vistas[n]->y(), vistas[n - 1]->y());
                QVERIFY(vistas[n]->x() > vistas[n - 1]->x());
            }
        }
        QCOMPARE(filas.size(), filasDeTarjetas);
        QCOMPARE(v.findChild<QWidget *>(QStringLiteral("tarjetas")) != nullptr, tarjetas > 0);

        const QList<FilaBarra *> filasDeBarras = v.findChildren<FilaBarra *>();
        QCOMPARE(filasDeBarras.size(), proporciones.size());
        if (tarjetas == 0 && !filasDeBarras.isEmpty()) {
            // The first block stands at the top of the scroll area.
            auto *bloque = v.findChild<QWidget *>(QStringLiteral("bloque"));
            // A position of 0 shows that a report without cards leaves no empty space above its
            // first block.
            QCOMPARE(bloque->y(), 0);
        }
        for (FilaBarra *f : filasDeBarras) {
            const QImage imagen = f->grab().toImage();
            const qreal ancho = f->pista().width();
            // On a track this wide even the 0.1 row fills more than 20 pixels, well clear of the
            // minimum of 4, so the two cannot be confused.
            QVERIFY(ancho > 200);
            const int pintado = anchoPintado(imagen, f->pista(), f->colorRelleno(), imagen.devicePixelRatio());
            QVERIFY2(std::abs(pintado - FilaBarra::anchoRelleno(ancho, f->barra().proporcion)) <= 2,
                     qPrintable(QStringLiteral("%1 de %2").arg(pintado).arg(ancho)));
        }
    }

    // The cross, "Cerrar" and Return each close, once, through the caller.
    void cerrar()
    {
        int cerradas = 0;
        QDialog hoja;
        auto *caja = new QVBoxLayout(&hoja);
        // The layout hands the view to the dialog, which deletes it. The callback only counts and
        // leaves the dialog open, so all three ways of closing can be tried in turn on one view,
        // and a double call would show in the count.
        auto *v = new VistaInforme(completo(), *m, [&] { ++cerradas; });
        caja->addWidget(v);
        hoja.show();
        QApplication::setActiveWindow(&hoja);
        QVERIFY(QTest::qWaitForWindowActive(&hoja, kEsperaMaxima));
        auto *cruz = v->findChild<QToolButton *>(QStringLiteral("cruz"));
        QCOMPARE(cruz->accessibleName(), QStringLiteral("Cerrar"));
        cruz->click();
        QCOMPARE(cerradas, 1);
        v->findChild<QPushButton *>(QStringLiteral("cerrar"))->click();
        QCOMPARE(cerradas, 2);
        // The key is sent to the dialog, not to the view, so the sheet's close button has to
        // answer as the default button of whatever dialog holds it.
        QTest::keyClick(&hoja, Qt::Key_Return);
        QCOMPARE(cerradas, 3);
        QVERIFY(escritorio->pedidos.isEmpty());
    }

    void larga()
    {
        Informe i = completo();
        QString nota;
        // Forty paragraphs are far more than a sheet 620 high can show, which forces the body to
        // scroll while the window keeps its size.
        for (int n = 0; n < 40; ++n)
            nota += QStringLiteral("Párrafo %1 de una nota muy larga.\n\n").arg(n);
        i.nota = nota.trimmed();
        VistaInforme v(i, *m, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        auto *etiqueta = v.findChild<QLabel *>(QStringLiteral("nota"));
        // The note is never cut: it is as tall as its text, and the body scrolls.
        QVERIFY(etiqueta->height() >= etiqueta->heightForWidth(etiqueta->width()));
        auto *cuerpo = v.findChild<QScrollArea *>(QStringLiteral("cuerpo"));
        QVERIFY(cuerpo->verticalScrollBar()->maximum() > 0);
        QCOMPARE(v.size(), QSize(720, 620));
    }

    // Saves a picture of the sheet for a person to look at. The test checks only that the file
    // could be written and compares no pixels.
    void pintar()
    {
        VistaInforme v(completo(), *m, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("informe-hoja.png"))));
    }

    // A report the model built for an iPhone of the fake tools.
    void pintarChequeo()
    {
        IPhoneFalso i;
        i.udid = QStringLiteral("00008110-000A1B2C3D4E5F60");
        i.nombre = QStringLiteral("iPhone de Ana");
        banco->conectarIPhones({i});
        // The spy is attached before the refresh is requested, so the end of the search cannot be
        // missed. The phone must then be selected, since the report is requested for it.
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        m->refrescar(true);
        QVERIFY(esperar(espia));
        QVERIFY(m->seleccionado());
        std::optional<Informe> hecho;
        m->informeDelMes([&](const Informe &r) { hecho = r; });
        // The report arrives through the callback, so the event loop is kept running until it
        // does, for at most ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(hecho.has_value(), 10000);
        VistaInforme v(*hecho, *m, {});
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v, kEsperaMaxima));
        QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("informe-chequeo.png"))));
        // The model's task may still be running after the report has been delivered. Waiting for
        // it here matters because cleanupTestCase() destroys the model straight afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(!m->tarea().enMarcha(), 15000);
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(PruebaVistaInforme)
#include "tst_vistainforme.moc"
