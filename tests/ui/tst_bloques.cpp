/*
 * Checks the pieces the pages are built from (fonts, colours, symbols, tiles, their grid, notice
 * strips, gauges and the brand mark) by reading their geometry and counting pixels in rendered
 * images. Qt Test runs the private slots in the order they are declared, feeding each from the
 * slot of the same name ending in `_data` where there is one. The tests share the theme set on the
 * application, a test bench holding the resources folder, and the logo that `Marca` keeps in
 * memory, so a test that depends on the logo installs its own first. Order matters at the start:
 * the clear button must be tested before any picture is read, and the new window before a larger
 * one exists. The last test checks little and saves pictures instead.
 */
#include "Capturas.h"
#include "Banco.h"
#include "Esperas.h"
#include "GrupoComunOcupado.h"

#include "platform/Entorno.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/Marca.h"
#include "ui/Simbolos.h"
#include "ui/vistas/BotonGrande.h"
#include "ui/vistas/LienzoNuevo.h"
#include "ui/vistas/LogoGrande.h"
#include "ui/vistas/MarcaBrezal.h"
#include "ui/vistas/Medidor.h"
#include "ui/vistas/Rejilla.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/TiraAviso.h"

#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QCheckBox>
#include <QDialog>
#include <QDirIterator>
#include <QEnterEvent>
#include <QFontInfo>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// grab() sends pending resizes and lays the widget out before painting, so this also works on a
// widget that was not shown. It includes the window background, unlike `capturaSola`.
QImage captura(QWidget *w)
{
    // One fixed format, so that two captures can be compared pixel by pixel with pixel().
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// What the widget itself draws, on a transparent ground.
QImage capturaSola(QWidget *w)
{
    // Premultiplied is the format QPainter composes transparency in. The conversion at the end
    // gives back plain colour and alpha, which is what the tests read.
    QImage i(w->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds whatever was in its memory: without this fill, the alpha of pixels the
    // widget leaves alone would mean nothing.
    i.fill(Qt::transparent);
    // Passing DrawChildren alone drops DrawWindowBackground from the default flags. With it the
    // window colour would fill the image and every pixel would be opaque.
    w->render(&i, QPoint(), QRegion(), QWidget::DrawChildren);
    return i.convertToFormat(QImage::Format_ARGB32);
}

// The widget inside an opaque frame of the window colour, so that what it
// draws with transparency can be measured against a known background.
std::unique_ptr<QWidget> enMarco(QWidget *hijo, int ancho)
{
    // The frame owns the child: adding it to the layout makes the frame its parent. A caller has
    // to keep the returned pointer for as long as it uses the child. With margins of 10, a frame
    // 720 wide leaves the child 700.
    auto marco = std::make_unique<QWidget>();
    marco->setAutoFillBackground(true);
    auto *pila = new QVBoxLayout(marco.get());
    pila->setContentsMargins(10, 10, 10, 10);
    pila->addWidget(hijo);
    pila->addStretch();
    marco->resize(ancho, 10);
    // heightForWidth() gives -1 when nothing in the layout has a height that depends on its width,
    // and then the size hint decides.
    marco->resize(ancho, marco->heightForWidth(ancho) > 0 ? marco->heightForWidth(ancho) : marco->sizeHint().height());
    // Showing the frame settles its layout, so the child's geometry can be read as soon as this
    // function returns.
    marco->show();
    return marco;
}

// The tolerance applies to each channel on its own and alpha is ignored. With 3, a red of 75
// matches 78 but not 79, however close green and blue are.
bool parecido(const QColor &a, const QColor &b, int tolerancia)
{
    return std::abs(a.red() - b.red()) <= tolerancia && std::abs(a.green() - b.green()) <= tolerancia
           && std::abs(a.blue() - b.blue()) <= tolerancia;
}

QColor mezcla(const QColor &arriba, const QColor &abajo)
{
    const qreal a = arriba.alphaF();
    return QColor::fromRgbF(float(arriba.redF() * a + abajo.redF() * (1 - a)),
                            float(arriba.greenF() * a + abajo.greenF() * (1 - a)),
                            float(arriba.blueF() * a + abajo.blueF() * (1 - a)));
}

// Pixels of `imagen` inside `zona` whose colour is near `color`.
int cuantosParecidos(const QImage &imagen, const QRect &zona, const QColor &color, int tolerancia = 40)
{
    // `zona` must lie within the image, since pixelColor() gives an invalid colour outside it.
    // QRect's bottom() and right() are the last row and column inside, hence the <= in both loops.
    int n = 0;
    for (int y = zona.top(); y <= zona.bottom(); ++y)
        for (int x = zona.left(); x <= zona.right(); ++x)
            if (parecido(imagen.pixelColor(x, y), color, tolerancia))
                ++n;
    return n;
}

// The strongest alpha found, from 0 to 255, used to tell whether anything was drawn. A fully
// transparent image gives 0, and so does an empty one, as the loops do not run.
int alfaMaximo(const QImage &imagen)
{
    int maximo = 0;
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x)
            maximo = std::max(maximo, qAlpha(imagen.pixel(x, y)));
    return maximo;
}

// The image reader's plugins mapped in this process.
QStringList lectoresDeImagenes()
{
    // The kernel lists here each file mapped into the process, one line per segment, with the path
    // at the end. What Qt has loaded shows up whichever way it was asked for.
    QFile mapas(QStringLiteral("/proc/self/maps"));
    if (!mapas.open(QIODevice::ReadOnly))
        return {QStringLiteral("/proc/self/maps no se deja leer")};
    // The fields before the path hold no slash, so the first one starts it. A library is mapped in
    // several segments and would be listed several times without removeDuplicates().
    QStringList r;
    for (const QByteArray &l : mapas.readAll().split('\n'))
        if (l.contains("/imageformats/"))
            r << QString::fromUtf8(l.mid(l.indexOf('/')));
    r.removeDuplicates();
    return r;
}

// The project's root, two folders above the resources folder that the build passes in. cleanPath()
// resolves the ".." in the text alone, without looking at the disk. The scan for symbol names
// starts from here.
QString fuenteDelProyecto()
{
    return QDir::cleanPath(QStringLiteral(BREZAL_RECURSOS_FUENTE) + QStringLiteral("/../.."));
}

} // namespace

// Holds all the tests. Expected sizes, margins and colours are mostly written as plain numbers and
// not taken from the widgets, so a change of design has to be repeated here on purpose.
class PruebaBloques : public QObject
{
    Q_OBJECT

private:
    // Made in `initTestCase` and dropped in `cleanupTestCase`: no test may run without it, as
    // `ponerLogo` writes into its resources folder.
    std::unique_ptr<Banco> banco;

    // Installs a logo for the next reader. A null array means no logo file at all. An array with
    // bytes that are not a picture is written as it is, which is how the unreadable case is made.
    void ponerLogo(const QByteArray &contenido)
    {
        const QString ruta = banco->recursos() + QStringLiteral("/logo.png");
        // The file left by an earlier test goes first, otherwise a null array would leave the old
        // logo in place.
        QFile::remove(ruta);
        if (!contenido.isNull())
            banco->escribirFichero(ruta, contenido);
        // The logo is kept in memory once read, so it must be forgotten after the file has
        // changed. Otherwise the next Marca::logo() would answer with what an earlier test
        // installed.
        Marca::olvidarLogo();
    }

    // The picture from the source tree. If it cannot be opened the result is null, which
    // `ponerLogo` takes as no logo. A test that needs the real one should check for that, as
    // `marcaConLogo` does.
    QByteArray logoDelProyecto()
    {
        QFile f(QStringLiteral(BREZAL_RECURSOS_FUENTE) + QStringLiteral("/logo.png"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

private Q_SLOTS:
    void initTestCase()
    {
        banco = std::make_unique<Banco>();
        // Style and palette are set on the application, so widgets created from here on inherit
        // them. The colour and theme tests read them back from qApp.
        Tema::aplicar(*qApp);
        // A failure in initTestCase keeps Qt Test from running the other tests. Without the font
        // the symbol and tile tests would all fail for this one reason.
        QVERIFY2(!Simbolos::familia().isEmpty(), "la fuente de los símbolos no está instalada");
    }

    void cleanupTestCase()
    {
        // What was read from the bench's folder is dropped before the bench itself goes.
        Marca::olvidarLogo();
        banco.reset();
    }

    // A search field's clear button is the symbols' cross: Fusion's picture
    // of it is a file, which had Qt's image reader load its plugins on the
    // window's thread as each viewer was built. First of the tests, before
    // any reads a picture.
    void botonDeBorrarSinLectoresDeImagenes()
    {
        // Plugins stay mapped once loaded, so if something brought them in earlier there is no way
        // to tell whether the field did. An unreadable map also comes back as a non-empty list and
        // ends here, not as a pass.
        if (!lectoresDeImagenes().isEmpty())
            QSKIP("los lectores de imágenes ya estaban cargados");
        QLineEdit campo;
        campo.setClearButtonEnabled(true);
        campo.resize(300, 34);
        campo.show();
        // The button shows only while the field holds text, so this is what brings it up.
        campo.setText(QStringLiteral("zarza"));
        // It fades in, at the field's right end, unlike the field around it.
        auto seVe = [&campo] {
            const QImage imagen = campo.grab().toImage();
            // A point near the top edge, halfway along, stands for the field's own colour. It is
            // read again at each attempt, from the same picture as the pixels it is compared with.
            const QColor fondo = imagen.pixelColor(campo.width() / 2, 2);
            // Counts the pixels of the last 30 columns whose lightness is more than 60 away from
            // the field's. Asking for more than 10 of them rules out a thin trace at the edge.
            int distintos = 0;
            for (int y = 0; y < imagen.height(); ++y)
                for (int x = imagen.width() - 30; x < imagen.width(); ++x)
                    distintos += std::abs(imagen.pixelColor(x, y).lightness() - fondo.lightness()) > 60;
            return distintos > 10;
        };
        // Waits first, so that the button has really been drawn when the plugins are looked up.
        // Checked earlier, the list could be empty only because nothing had been painted.
        QVERIFY(esperar(seVe));
        // Compared with an empty list, and not tested with isEmpty(), so that a failure names the
        // plugins that were loaded.
        QCOMPARE(lectoresDeImagenes(), QStringList());
    }

    // A window shown after the first frame is painted the first time into a
    // backing store whose pages are already in: the window's thread took
    // none of their faults.
    void ventanaNuevaConSusPaginas()
    {
        // A window that measures its own backing store when it is first painted. It has to look
        // from inside paintEvent(), before it draws: once the paint is over, its own writes have
        // brought the pages in.
        class Lienzo : public QWidget
        {
        public:
            Lienzo()
            {
                // Nothing but its own paint writes the backing store.
                setAttribute(Qt::WA_OpaquePaintEvent);
                // Together with the attribute above, keeps Qt from filling the window with its
                // background before paintEvent(). That fill would touch the pages that are about
                // to be measured.
                setAttribute(Qt::WA_NoSystemBackground);
            }
            // Share of the backing store's pages already in memory, from 0 to 1. The -1 means not
            // painted yet, and both the wait in the test and the check in paintEvent() rely on it.
            double dentro = -1;
            // The running count as it stood before the window was shown. Only the difference
            // belongs to this window.
            qint64 leidasAntes = 0;
            // First a number of pages and then, divided by the pages of the backing store, a share
            // like `dentro`.
            double leidas = -1;

        protected:
            void paintEvent(QPaintEvent *) override
            {
                // Only the first paint counts. A later one would find the pages brought in by the
                // fillRect() below and replace the result with a better one.
                if (dentro >= 0)
                    return;
                leidas = double(LienzoNuevo::paginasLeidas() - leidasAntes);
                const QPaintDevice *d = backingStore()->paintDevice();
                // The cast below holds only for a backing store kept in a QImage. On failure
                // QVERIFY leaves paintEvent() and not the test, `dentro` stays at -1, and the wait
                // in the test ends without success.
                QVERIFY(d && d->devType() == QInternal::Image);
                const QImage *imagen = static_cast<const QImage *>(d);
                const quintptr pagina = quintptr(sysconf(_SC_PAGESIZE));
                // mincore() wants an address at the start of a page, so the start is rounded down
                // by clearing its low bits. With pages of 4096, an image at 4112 is measured from
                // 4096.
                const quintptr desde = quintptr(imagen->constBits()) & ~(pagina - 1);
                const quintptr hasta = quintptr(imagen->constBits()) + quintptr(imagen->sizeInBytes());
                // One byte per page, rounding up so that the last, partly used page has its own.
                // An image of 1500 by 1100 at 4 bytes a pixel takes 6,600,000 bytes. Starting 16
                // bytes into a page makes 6,600,016, or 1612 pages of 4096. With one byte too few,
                // mincore() would write past the vector.
                std::vector<unsigned char> residentes((hasta - desde + pagina - 1) / pagina);
                // mincore() reports which pages are in memory without touching them, so measuring
                // does not change the result.
                QCOMPARE(mincore(reinterpret_cast<void *>(desde), hasta - desde, residentes.data()), 0);
                // Only the lowest bit of each byte says whether the page is resident. The other
                // bits are reserved and have to be masked off.
                dentro = double(std::count_if(residentes.begin(), residentes.end(), [](unsigned char r) { return r & 1; }))
                         / double(residentes.size());
                leidas /= double(residentes.size());
                // Drawn last, after both measurements are taken, because this write touches the
                // pages itself.
                QPainter(this).fillRect(rect(), Qt::white);
            }
        };
        // As the application does once its first frame is on screen. On a
        // busy machine the worker may come after the bound, and the window
        // is then rightly painted without waiting for it: here the bound is
        // the test kit's, and what is tested is what the first paint finds
        // once the pages came.
        LienzoNuevo::instalar(*qApp);
        LienzoNuevo::ponerEspera(kEsperaMaxima);
        // Sets the wait back to 0 however the test ends. A failed QVERIFY returns at once and
        // would skip a plain call at the bottom, leaving the long wait on for the tests that
        // follow.
        const auto comoEra = qScopeGuard([] { LienzoNuevo::ponerEspera(0); });
        // Larger than any backing store before it in this process: memory
        // no one has written yet.
        Lienzo ventana;
        ventana.resize(1500, 1100);
        // Taken before show(), as the backing store and its first paint come after it. Taken
        // later, pages already read for this window would be left out of the difference.
        ventana.leidasAntes = LienzoNuevo::paginasLeidas();
        ventana.show();
        // The paint comes through the event loop, so the test waits for the mark that paintEvent()
        // leaves instead of reading it straight after show().
        QVERIFY(esperar([&] { return ventana.dentro >= 0; }));
        QVERIFY2(ventana.dentro > 0.95, qPrintable(QString::number(ventana.dentro)));
        // Present is not enough in a virtual machine: the program's own
        // first touch of each page stops for the host. The window's thread
        // has read each page, in slices, before its first paint.
        QVERIFY2(ventana.leidas > 0.95, qPrintable(QString::number(ventana.leidas)));
    }

    // A plain line across a frame, the dividers of every page: the pixels
    // Fusion drew, at one and two device pixels a point, and painting it
    // hands nothing to Qt's shared pool, which on a busy machine held the
    // window while the pieces waited for a processor.
    void rayaComoLaDeFusion_data()
    {
        QTest::addColumn<int>("forma");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<qreal>("densidad");
        for (const qreal d : {1.0, 2.0}) {
            // The density goes into the name so that the two passes do not give rows the same
            // name: "vertical, separador a 1" and "vertical, separador a 2".
            const QByteArray n = " a " + QByteArray::number(d);
            QTest::newRow("horizontal, separador" + n) << int(QFrame::HLine) << Colores::separador() << d;
            QTest::newRow("horizontal, opaca" + n) << int(QFrame::HLine) << QColor(0x33, 0x66, 0x99) << d;
            QTest::newRow("vertical, separador" + n) << int(QFrame::VLine) << Colores::separador() << d;
        }
    }

    void rayaComoLaDeFusion()
    {
        QFETCH(int, forma);
        QFETCH(QColor, color);
        QFETCH(qreal, densidad);
        // A frame drawn by the given style, or by the application's when it is null. setStyle()
        // does not take the style over, so the style has to outlive the frame.
        auto raya = [&](QStyle *estilo) {
            auto *f = new QFrame;
            if (estilo)
                f->setStyle(estilo);
            f->setFrameShape(QFrame::Shape(forma));
            f->setFrameShadow(QFrame::Plain);
            QPalette p = f->palette();
            // A plain line is drawn in the palette's WindowText colour, so this is what gives the
            // frame the row's colour.
            p.setColor(QPalette::WindowText, color);
            f->setPalette(p);
            f->resize(forma == QFrame::HLine ? QSize(900, 3) : QSize(3, 700));
            return std::unique_ptr<QFrame>(f);
        };
        auto pintar = [&](QWidget &w) {
            // The image is sized in device pixels and the ratio lets the painter work in points: a
            // frame of 900 by 3 at density 2 is drawn into 1800 by 6.
            QImage img(w.size() * densidad, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(densidad);
            // An opaque grey under the line, so that a translucent colour is compared as it looks
            // once blended.
            img.fill(QColor(0x80, 0x80, 0x80));
            QPainter p(&img);
            w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
            return img;
        };
        // Declared before the frame that uses it, and so destroyed after it.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        const auto nuestra = raya(nullptr);
        const auto suya = raya(fusion.get());
        const QImage esperada = pintar(*suya);
        QImage fondo(esperada.size(), esperada.format());
        fondo.setDevicePixelRatio(densidad);
        fondo.fill(QColor(0x80, 0x80, 0x80));
        // Makes sure Fusion did draw something. Without this, two frames that left the grey
        // untouched would be equal and the comparison below would pass.
        QVERIFY(esperada != fondo);
        QCOMPARE(pintar(*nuestra), esperada);
        QVERIFY(pintadaSinElGrupoComun(*nuestra).has_value());
    }

    // The sizes and weights are stated here as numbers, so a change to the type scale in `Letra`
    // shows up as a failed row.
    void letra_data()
    {
        QTest::addColumn<QFont>("fuente");
        QTest::addColumn<int>("pixeles");
        QTest::addColumn<int>("peso");
        QTest::addColumn<bool>("monoespaciada");
        QTest::newRow("titulo") << Letra::titulo() << 28 << int(QFont::Bold) << false;
        QTest::newRow("seccion") << Letra::seccion() << 20 << int(QFont::DemiBold) << false;
        QTest::newRow("normal") << Letra::normal() << 17 << int(QFont::Normal) << false;
        QTest::newRow("boton") << Letra::boton() << 17 << int(QFont::DemiBold) << false;
        QTest::newRow("pequena") << Letra::pequena() << 14 << int(QFont::Normal) << false;
        QTest::newRow("registro") << Letra::registro() << 13 << int(QFont::Normal) << true;
    }

    void letra()
    {
        QFETCH(QFont, fuente);
        QFETCH(int, pixeles);
        QFETCH(int, peso);
        QFETCH(bool, monoespaciada);
        QCOMPARE(fuente.pixelSize(), pixeles);
        QCOMPARE(int(fuente.weight()), peso);
        // QFontInfo tells which font was really found, where QFont only repeats what was asked
        // for. The log's row fails here if the system answers with a proportional font.
        QCOMPARE(QFontInfo(fuente).fixedPitch(), monoespaciada);
        // The size holds on screens of any density: it is logical pixels.
        QCOMPARE(QFontInfo(fuente).pixelSize(), pixeles);
    }

    void colores_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QRgb>("esperado");
        QTest::newRow("azul") << Marca::azul() << QRgb(0xFF4B86FF);
        QTest::newRow("violeta") << Marca::violeta() << QRgb(0xFF9166FF);
        QTest::newRow("fondo") << Marca::fondo() << QRgb(0xFF05060D);
        // Read from the application's palette and not from `Marca`: it shows that the theme really
        // carries the brand's blue into the highlight.
        QTest::newRow("resaltado del tema") << qApp->palette().color(QPalette::Highlight) << QRgb(0xFF4B86FF);
        QTest::newRow("acento") << Colores::acento() << QRgb(0xFF4B86FF);
        QTest::newRow("rojo de aviso") << Colores::rojoAviso() << QRgb(0xFFE34948);
    }

    void colores()
    {
        QFETCH(QColor, color);
        QFETCH(QRgb, esperado);
        // rgba() includes alpha and the expected values start with FF, so a colour that had turned
        // translucent fails too.
        QCOMPARE(color.rgba(), esperado);
    }

    // The menu bar's overflow arrows are read when first drawn, and then
    // look exactly as Fusion's own.
    void flechasDeLaBarraDeMenus_data()
    {
        QTest::addColumn<QStyle::StandardPixmap>("cual");
        QTest::newRow("horizontal") << QStyle::SP_ToolBarHorizontalExtensionButton;
        QTest::newRow("vertical") << QStyle::SP_ToolBarVerticalExtensionButton;
    }

    void flechasDeLaBarraDeMenus()
    {
        QFETCH(QStyle::StandardPixmap, cual);
        // The comparison needs both sides: the application's style as widgets see it, and the
        // style wrapped inside it. The cast gives null if the style is not a proxy, and then there
        // is nothing to compare.
        const auto *proxy = qobject_cast<QProxyStyle *>(qApp->style());
        QVERIFY(proxy);
        const QIcon nuestra = qApp->style()->standardIcon(cual);
        const QIcon deFusion = proxy->baseStyle()->standardIcon(cual);
        QVERIFY(!nuestra.isNull());
        for (const int lado : {16, 32}) {
            const QImage esperada = deFusion.pixmap(lado).toImage();
            // Two empty images compare equal, so the picture taken as the model must hold
            // something first.
            QVERIFY(!esperada.isNull());
            QCOMPARE(nuestra.pixmap(lado).toImage(), esperada);
            // On a screen of double density.
            QCOMPARE(nuestra.pixmap(QSize(lado, lado), 2.0).toImage(), deFusion.pixmap(QSize(lado, lado), 2.0).toImage());
            QCOMPARE(nuestra.actualSize(QSize(lado, lado)), deFusion.actualSize(QSize(lado, lado)));
        }
        QCOMPARE(nuestra.availableSizes(), deFusion.availableSizes());
    }

    void temaOscuro()
    {
        // Fusion, maybe behind a proxy that changes how it is loaded, not how it looks.
        const auto *proxy = qobject_cast<QProxyStyle *>(qApp->style());
        // Accepts both arrangements: behind a proxy the wrapped style is asked for its name,
        // otherwise the application's own. The name is lowered because only the style matters
        // here, not its capitals.
        QCOMPARE((proxy ? proxy->baseStyle() : qApp->style())->name().toLower(), QStringLiteral("fusion"));
        const QPalette p = qApp->palette();
        // Lightness goes from 0 to 255. The limits leave room to adjust the shades, but not to end
        // up with dark text on a dark ground or with a light theme.
        QVERIFY(p.color(QPalette::Window).lightness() < 60);
        QVERIFY(p.color(QPalette::Base).lightness() < 60);
        QVERIFY(p.color(QPalette::WindowText).lightness() > 200);
        QVERIFY(p.color(QPalette::Text).lightness() > 200);
        QVERIFY(p.color(QPalette::Disabled, QPalette::WindowText).lightness()
                < p.color(QPalette::Active, QPalette::WindowText).lightness());
        // A new widget picks the tint up without being told.
        QWidget w;
        QCOMPARE(w.palette().color(QPalette::Highlight).rgb(), QRgb(0xFF4B86FF));
    }

    // Every symbol of the table must be one glyph of the icon font: a name the
    // font does not know would be shaped as letters and drawn as a word.
    void simbolosSonGlifos()
    {
        const QFont fuente = Simbolos::fuente(48);
        // Asks for the family really found. Had Qt put another font in its place, the glyphs below
        // would be those of the wrong one.
        QCOMPARE(QFontInfo(fuente).family(), Simbolos::familia());
        QStringList fallan;
        for (const QString &nombre : Simbolos::nombres()) {
            QTextLayout disposicion(Simbolos::ligadura(nombre), fuente);
            // The text is shaped only between beginLayout() and endLayout(), and without a line
            // created there would be no glyph runs to read.
            disposicion.beginLayout();
            disposicion.createLine();
            disposicion.endLayout();
            QList<quint32> glifos;
            for (const QGlyphRun &tramo : disposicion.glyphRuns()) {
                // A run in another font means the icon font lacked something. The added 0 makes
                // the check below fail, since one foreign glyph gives a list of two.
                if (tramo.rawFont().familyName() != Simbolos::familia())
                    glifos << 0;
                glifos << tramo.glyphIndexes();
            }
            // Glyph 0 is the one a font shows for a missing character. A name not joined into a
            // symbol gives one glyph per letter, five for a word of five letters, and fails on the
            // count.
            if (glifos.size() != 1 || glifos.first() == 0)
                fallan << nombre + QStringLiteral(" → ") + Simbolos::ligadura(nombre);
        }
        QVERIFY2(fallan.isEmpty(), qPrintable(fallan.join(QStringLiteral(", "))));
    }

    void simbolosSeDibujan()
    {
        QStringList vacios;
        for (const QString &nombre : Simbolos::nombres()) {
            const QImage i = Simbolos::imagen(nombre, Qt::white, 24, 1).toImage();
            QCOMPARE(i.size(), QSize(24, 24));
            // White at full strength should come close to 255 somewhere in the drawing. The limit
            // of 200 allows for strokes so thin that smoothing weakens them.
            if (alfaMaximo(i) < 200)
                vacios << nombre;
        }
        QVERIFY2(vacios.isEmpty(), qPrintable(vacios.join(QStringLiteral(", "))));

        // The glyph sits inside its square: nothing drawn on the outer rows.
        const QImage candado = Simbolos::imagen(QStringLiteral("lock.fill"), Qt::white, 48, 1).toImage();
        // The first and last two rows of 48. Under 16 of 255 lets through a faint smoothed edge
        // and nothing more.
        QVERIFY(alfaMaximo(candado.copy(0, 0, 48, 2)) < 16);
        QVERIFY(alfaMaximo(candado.copy(0, 46, 48, 2)) < 16);
        // The middle must have ink, otherwise an empty picture would satisfy the two checks above.
        QVERIFY(alfaMaximo(candado.copy(12, 12, 24, 24)) > 200);
    }

    void simboloDesconocidoNoDibuja()
    {
        // Has to be set up before the call that warns. It also makes the warning compulsory: the
        // test fails if this exact text does not arrive.
        QTest::ignoreMessage(QtWarningMsg, "Símbolo sin dibujo: no.existe.nada");
        QVERIFY(!Simbolos::conocido(QStringLiteral("no.existe.nada")));
        QCOMPARE(alfaMaximo(Simbolos::imagen(QStringLiteral("no.existe.nada"), Qt::white, 24, 1).toImage()), 0);
        // Asked again, it is not reported a second time.
        QCOMPARE(alfaMaximo(Simbolos::imagen(QStringLiteral("no.existe.nada"), Qt::white, 24, 1).toImage()), 0);
    }

    void iconoSeAtenuaInactivo()
    {
        const QIcon icono = Simbolos::icono(QStringLiteral("trash"), Qt::white);
        const QImage activo = icono.pixmap(QSize(32, 32), 1.0, QIcon::Normal).toImage();
        const QImage inactivo = icono.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage();
        QVERIFY(alfaMaximo(activo) > 240);
        // Held between 40 and 130 of 255: clearly weaker than the active icon, yet still there to
        // be seen.
        QVERIFY(alfaMaximo(inactivo) < 130);
        QVERIFY(alfaMaximo(inactivo) > 40);
        // The size asked for is in points, so 32 at a density of 2 must come as 64 real pixels and
        // not as 32 to be stretched.
        const QImage doble = icono.pixmap(QSize(32, 32), 2.0).toImage();
        QCOMPARE(doble.size(), QSize(64, 64));
    }

    // Symbol names written in the code must all be in the table: dotted names
    // anywhere, and single words where they are handed to a symbol taker.
    void simbolosDelCodigoEstanEnLaTabla()
    {
        // A quoted text that is entirely lower-case letters and digits in pieces joined by dots.
        // It takes "lock.fill" and "battery.100.bolt", but not "trash", which has no dot and is
        // left to the next expression.
        static const QRegularExpression punteado(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)+)\""));
        // The name of something that takes a symbol, then an opening or an equals sign, then the
        // first quoted text. BotonGrande(QStringLiteral("trash") gives trash. What lies between
        // may not hold a semicolon or a quote, nor exceed 120 characters, which keeps the match
        // inside one statement and on its first text.
        static const QRegularExpression entregado(QStringLiteral(
            "(?:Simbolos::\\w+|BotonGrande|Medidor|simbolo\\w*|icono\\w*)\\s*(?:\\(|\\{|=)\\s*[^;\"]{0,120}?"
            "(?:QStringLiteral\\(|u)?\"([a-z][a-z0-9.]*)\""));
        // File names are dotted lower-case texts as well. A dotted text whose last piece is in
        // this list is taken for one. A symbol ending in such a piece would go unseen by the
        // dotted search.
        static const QStringList extensiones = {
            QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("heic"),
            QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("json"), QStringLiteral("txt"),
            QStringLiteral("html"), QStringLiteral("db"), QStringLiteral("log"), QStringLiteral("plist"),
            QStringLiteral("sh"), QStringLiteral("py"), QStringLiteral("zip"), QStringLiteral("csv"),
            QStringLiteral("vcf"), QStringLiteral("pdf"), QStringLiteral("mov"), QStringLiteral("mp4"),
            QStringLiteral("m4v"), QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("wav"),
            QStringLiteral("sqlite"), QStringLiteral("xml"), QStringLiteral("svg"), QStringLiteral("ttf"),
            QStringLiteral("service"), QStringLiteral("timer"), QStringLiteral("env"), QStringLiteral("desktop")};
        // Beginnings of reversed domain names and other dotted identifiers that are not symbols.
        static const QStringList prefijos = {QStringLiteral("es."), QStringLiteral("com."), QStringLiteral("org."),
                                             QStringLiteral("net."), QStringLiteral("io."),
                                             // our logging categories, and mvt's loggers
                                             QStringLiteral("brezal."), QStringLiteral("mvt."),
                                             // extended attributes' names
                                             QStringLiteral("user.")};
        // Looks at the last piece, then at the beginning. "logo.png" is set aside for its "png",
        // while "externaldrive.badge.timemachine" passes both and counts as a symbol.
        auto pareceFichero = [](const QString &s) {
            if (extensiones.contains(s.section(QLatin1Char('.'), -1)))
                return true;
            return std::any_of(prefijos.begin(), prefijos.end(), [&](const QString &p) { return s.startsWith(p); });
        };

        QStringList sinDibujo;
        int vistos = 0;
        QDirIterator it(fuenteDelProyecto() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString ruta = it.next();
            if (ruta.endsWith(QStringLiteral("/Simbolos.cpp")))
                continue;
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString codigo = QString::fromUtf8(f.readAll());
            // One set per file, so a name used many times in a file is reported and counted once
            // for it.
            QSet<QString> nombres;
            for (const auto &m : punteado.globalMatch(codigo)) {
                // A function built for a processor's instructions names them
                // dotted too: target("sse4.2").
                const bool instrucciones = QStringView(codigo).left(m.capturedStart()).endsWith(u"target(");
                if (!instrucciones && !pareceFichero(m.captured(1)))
                    nombres.insert(m.captured(1));
            }
            // Not passed through the file-name filter: whatever is handed to a symbol taker has to
            // be a symbol, whatever it looks like.
            for (const auto &m : entregado.globalMatch(codigo))
                nombres.insert(m.captured(1));
            for (const QString &n : nombres) {
                ++vistos;
                if (!Simbolos::conocido(n))
                    sinDibujo << QFileInfo(ruta).fileName() + QStringLiteral(": ") + n;
            }
        }
        // The blocks themselves name symbols; finding none means the scan is blind.
        QVERIFY(vistos >= 3);
        QVERIFY2(sinDibujo.isEmpty(), qPrintable(sinDibujo.join(QStringLiteral(", "))));
    }

    void rejillaColumnas_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        // The widths sit on both sides of each change. With tiles of at least 250 and gaps of 14,
        // n columns need 250n + 14(n - 1): 514 for two, 778 for three, 1042 for four. One pixel
        // less must drop a column, and below 250 one column remains.
        QTest::newRow("muy estrecha") << 200 << 1;
        QTest::newRow("una justa") << 250 << 1;
        QTest::newRow("casi dos") << 513 << 1;
        QTest::newRow("dos justas") << 514 << 2;
        QTest::newRow("casi tres") << 777 << 2;
        QTest::newRow("tres justas") << 778 << 3;
        QTest::newRow("cuatro") << 1042 << 4;
        QTest::newRow("ancha") << 1400 << 5;
    }

    void rejillaColumnas()
    {
        QFETCH(int, ancho);
        QFETCH(int, columnas);
        Rejilla rejilla(QStringLiteral("Traer y ordenar"));
        QList<BotonGrande *> botones;
        for (int i = 0; i < 6; ++i) {
            botones << new BotonGrande(QStringLiteral("photo"), QStringLiteral("Fotos %1").arg(i),
                                       QStringLiteral("Una línea"), {});
            rejilla.anadir(botones.last());
        }
        // No layout holds the grid here, so the test gives it the height that it asks for at this
        // width.
        rejilla.resize(ancho, rejilla.heightForWidth(ancho));
        rejilla.show();
        QCOMPARE(rejilla.columnas(), columnas);

        // The first row holds `columnas` tiles of equal width that fill the
        // width with 14 pixels between them; the next row starts 14 below.
        QSet<int> xs;
        // Tiles in the same column share their x, so the number of different values is the number
        // of columns really laid out, apart from what columnas() says.
        for (BotonGrande *b : botones)
            xs.insert(b->x());
        QCOMPARE(int(xs.size()), std::min(columnas, 6));
        int suma = 0;
        for (int i = 0; i < columnas; ++i) {
            // Widths may differ by one pixel because the division is seldom exact. At 1400, five
            // columns share 1400 - 56 = 1344, which is 268.8 each: some get 268 and some 269, and
            // the sum below must still come out exact.
            QVERIFY(std::abs(botones[i]->width() - botones[0]->width()) <= 1);
            QCOMPARE(botones[i]->y(), botones[0]->y());
            suma += botones[i]->width();
        }
        QCOMPARE(suma + (columnas - 1) * 14, ancho);
        // The tile at index `columnas` is the first of the second row. bottom() is the last row
        // inside a rectangle, y + height - 1, so 1 is added before the gap.
        if (columnas < 6)
            QCOMPARE(botones[columnas]->y(), botones[0]->geometry().bottom() + 1 + 14);
        // The height given by heightForWidth() must have been enough to hold the last row whole.
        QVERIFY(botones.last()->geometry().bottom() < rejilla.height());
    }

    // A tile whose caption takes two lines does not stand taller than the
    // tiles beside it: the row's tiles share its height, the next row's their own.
    void rejillaFilaDeUnAlto()
    {
        Rejilla rejilla;
        const QString corto = QStringLiteral("Una línea");
        const QString largo = QStringLiteral("Un pie que no cabe en una línea de una baldosa estrecha y baja a la segunda");
        QList<BotonGrande *> botones;
        // At three columns this makes a first row with the long caption in the middle, and a
        // second with one short caption and two tiles without any.
        for (const QString &pie : {corto, largo, corto, corto, QString(), QString()}) {
            botones << new BotonGrande(QStringLiteral("photo"), QStringLiteral("Fotos"), pie, {});
            rejilla.anadir(botones.last());
        }
        // Three columns of exactly 250: 778 less two gaps of 14 leaves 750.
        const int ancho = 778;
        rejilla.resize(ancho, rejilla.heightForWidth(ancho));
        rejilla.show();
        QCOMPARE(rejilla.columnas(), 3);
        // Makes sure that the long caption does wrap at this width. If it fitted on one line, the
        // tiles would be equal anyway and the checks below would show nothing.
        QVERIFY(botones[1]->heightForWidth(botones[1]->width()) > botones[0]->heightForWidth(botones[0]->width()));
        for (int i : {0, 2}) {
            QCOMPARE(botones[i]->y(), botones[1]->y());
            QCOMPARE(botones[i]->height(), botones[1]->height());
        }
        QCOMPARE(botones[1]->height(), botones[1]->heightForWidth(botones[1]->width()));
        // The second row is as tall as its own tallest tile.
        QCOMPARE(botones[3]->height(), botones[3]->heightForWidth(botones[3]->width()));
        QCOMPARE(botones[4]->height(), botones[3]->height());
        // By itself this tile would be lower, so its height comes from the row and not from its
        // own text.
        QVERIFY(botones[4]->heightForWidth(botones[4]->width()) < botones[3]->height());
    }

    void rejillaTitulo()
    {
        Rejilla conTitulo(QStringLiteral("Con cuidado"));
        auto *uno = new BotonGrande(QStringLiteral("trash"), QStringLiteral("Borrar"), QString(), {});
        conTitulo.anadir(uno);
        conTitulo.resize(600, conTitulo.heightForWidth(600));
        conTitulo.show();
        // The label is found by its object name, which the grid has to keep.
        auto *cabecera = conTitulo.findChild<QLabel *>(QStringLiteral("titulo"));
        QVERIFY(cabecera);
        QCOMPARE(cabecera->text(), QStringLiteral("Con cuidado"));
        QCOMPARE(cabecera->font(), Letra::seccion());
        // As plain text a title holding < or & is shown as written. Left to guess, a QLabel could
        // take it for markup.
        QCOMPARE(cabecera->textFormat(), Qt::PlainText);
        QCOMPARE(uno->y(), cabecera->geometry().bottom() + 1 + 11);

        Rejilla sinTitulo;
        auto *dos = new BotonGrande(QStringLiteral("trash"), QStringLiteral("Borrar"), QString(), {});
        sinTitulo.anadir(dos);
        sinTitulo.resize(600, sinTitulo.heightForWidth(600));
        sinTitulo.show();
        // The search goes down into the tiles too: neither the grid nor the tile holds a label, as
        // the tile paints its own texts.
        QVERIFY(!sinTitulo.findChild<QLabel *>());
        QCOMPARE(dos->y(), 0);
        // No room is kept for the missing title.
        QCOMPARE(sinTitulo.heightForWidth(600), dos->height());
    }

    void botonAltura()
    {
        // The height for a width of 420, asked of a tile that is neither shown nor kept. This way
        // each check below compares two texts with nothing else changed.
        auto alto = [](const QString &titulo, const QString &pie) {
            return BotonGrande(QStringLiteral("photo.stack"), titulo, pie, {}).heightForWidth(420);
        };
        const QString corto = QStringLiteral("Copiar fotos");
        const QString largo = QStringLiteral("Un título larguísimo que de ninguna manera cabe en una sola línea");
        const QString unaLinea = QStringLiteral("Al ordenador");
        const QString dosLineas = QStringLiteral("Borra del iPhone lo que ya está en el ordenador y deja intacto lo demás");
        const QString muchas = dosLineas + QStringLiteral(", lo que no esté copiado todavía, para que nunca pierdas "
                                                          "una foto por el camino ni un vídeo de los que importan");
        QCOMPARE(alto(corto, QString()), 62);
        QVERIFY(alto(corto, unaLinea) > 62);
        const int linea = QFontMetrics(Letra::pequena()).lineSpacing();
        // One more line of caption costs one line of its font. A pixel of slack covers the
        // rounding of text heights.
        QVERIFY(std::abs(alto(corto, dosLineas) - alto(corto, unaLinea) - linea) <= 1);
        // The caption is cut after its third line.
        QVERIFY(std::abs(alto(corto, muchas) - alto(corto, dosLineas) - linea) <= 1);
        // Doubling a caption that already fills its lines must add nothing, which would not hold
        // if it were only wrapped and not cut.
        QCOMPARE(alto(corto, muchas + muchas), alto(corto, muchas));
        // A long title takes a second line, and no more.
        const int lineaTitulo = QFontMetrics(Letra::boton()).lineSpacing();
        QVERIFY(std::abs(alto(largo, unaLinea) - alto(corto, unaLinea) - lineaTitulo) <= 1);
        QCOMPARE(alto(largo + largo, unaLinea), alto(largo, unaLinea));
        // A wider tile never needs more room.
        BotonGrande b(QStringLiteral("photo.stack"), corto, muchas, {});
        QVERIFY(b.heightForWidth(900) <= b.heightForWidth(420));
    }

    // A title too long for one line is drawn whole on two; only one too long
    // for two ends in "…". Either way no text passes the right margin.
    void botonTituloEnDosLineas()
    {
        const QString titulo = QStringLiteral("Devolver la copia al iPhone");
        const int natural = QFontMetrics(Letra::boton()).horizontalAdvance(titulo);
        // Left margin 17, symbol 32, gap 13, right margin 17, and 0.7 of what the title takes on
        // one line. If it takes 200, the text gets 140 and the tile is 219 wide: two lines offer
        // 280, enough for one title but not for the three joined together, which need over 600.
        const int ancho = 17 + 32 + 13 + 17 + int(natural * 0.7);
        BotonGrande dos(QStringLiteral("film"), titulo, QString(), {});
        BotonGrande corta(QStringLiteral("film"), titulo + QLatin1Char(' ') + titulo + QLatin1Char(' ') + titulo,
                          QString(), {});
        for (BotonGrande *b : {&dos, &corta}) {
            b->resize(ancho, b->heightForWidth(ancho));
            // Removing the effect leaves only what the tile paints itself. Its shadow would get
            // into the captures.
            b->setGraphicsEffect(nullptr);
        }
        QVERIFY(!dos.recortado());
        QVERIFY(corta.recortado());
        QVERIFY(dos.height() > 62);
        BotonGrande unaSola(QStringLiteral("film"), titulo, QString(), {});
        unaSola.resize(900, unaSola.heightForWidth(900));
        QVERIFY(!unaSola.recortado());
        QCOMPARE(unaSola.height(), 62);

        // Searches from the right edge inwards for the first light pixel. The theme is dark and
        // its text light, so that is where the text ends.
        auto ultimaColumnaDeTexto = [](const QImage &i) {
            for (int x = i.width() - 1; x >= 0; --x)
                for (int y = 0; y < i.height(); ++y)
                    if (i.pixelColor(x, y).lightness() > 150)
                        return x;
            return -1;
        };
        // The last 17 columns are the right margin, counted in the width worked out above.
        QVERIFY(ultimaColumnaDeTexto(captura(&dos)) < ancho - 17);
        QVERIFY(ultimaColumnaDeTexto(captura(&corta)) < ancho - 17);
    }

    void botonIntro_data()
    {
        // The word chooses which widget the test builds. "apagada" is the same tile as "baldosa",
        // disabled, and any word not listed there gives a check box.
        QTest::addColumn<QString>("clase");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("modificadores");
        QTest::addColumn<bool>("pulsa");
        QTest::newRow("baldosa, Intro") << "baldosa" << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("baldosa, Intro del teclado numérico")
            << "baldosa" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("botón, Intro") << "boton" << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("botón de herramienta, Intro") << "herramienta" << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("baldosa, Ctrl+Intro") << "baldosa" << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
        QTest::newRow("baldosa apagada") << "apagada" << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
        QTest::newRow("casilla") << "casilla" << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    }

    // Return presses the focused button as Space does, in a sheet too, where
    // it presses the focused choice rather than the sheet's default button.
    void botonIntro()
    {
        QFETCH(QString, clase);
        QFETCH(int, tecla);
        QFETCH(int, modificadores);
        QFETCH(bool, pulsa);
        QDialog hoja;
        auto *porDefecto = new QPushButton(QStringLiteral("Vale"), &hoja);
        // The rival of the tested button. In a dialog, a Return that the focused widget does not
        // use presses the default button, and the accepted() signal tells that this happened.
        porDefecto->setDefault(true);
        connect(porDefecto, &QPushButton::clicked, &hoja, &QDialog::accept);
        QAbstractButton *b = nullptr;
        if (clase == QLatin1String("baldosa") || clase == QLatin1String("apagada"))
            b = new BotonGrande(QStringLiteral("photo"), QStringLiteral("Traer fotos"), QString(), {}, &hoja);
        else if (clase == QLatin1String("boton"))
            b = new QPushButton(QStringLiteral("Empezar"), &hoja);
        else if (clase == QLatin1String("herramienta"))
            b = new QToolButton(&hoja);
        else
            b = new QCheckBox(QStringLiteral("Cifrar"), &hoja);
        auto *pila = new QVBoxLayout(&hoja);
        pila->addWidget(b);
        pila->addWidget(porDefecto);
        b->setEnabled(clase != QLatin1String("apagada"));
        QSignalSpy pulsado(b, &QAbstractButton::clicked);
        QSignalSpy aceptada(&hoja, &QDialog::accepted);
        hoja.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hoja, kEsperaMaxima));
        // Keyboard focus belongs to the active window, so the sheet has to be exposed and
        // activated before setFocus() can have any effect.
        hoja.activateWindow();
        b->setFocus(Qt::TabFocusReason);
        // A disabled button cannot take the focus, so for that row the wait is over at once.
        QTRY_VERIFY(b->hasFocus() || !b->isEnabled());
        QTest::keyClick(b, Qt::Key(tecla), Qt::KeyboardModifiers(modificadores));
        if (pulsa) {
            // Waited for, because a press made from the keyboard may be completed later by the
            // event loop. The next line then checks that the same key did not press the default as
            // well.
            QTRY_COMPARE(pulsado.size(), 1);
            QCOMPARE(aceptada.size(), 0);
        } else {
            // Nothing comes later either: the press would be under way by now.
            QTest::qWait(300);
            QCOMPARE(pulsado.size(), 0);
        }
        if (clase == QLatin1String("casilla")) {
            // The switch is not toggled, and Return reaches the sheet's default.
            QVERIFY(!b->isChecked());
            QCOMPARE(aceptada.size(), 1);
        }
    }

    void botonPeligroso()
    {
        // Both tiles carry the same symbol and texts and differ only in the flag, so any
        // difference between the two captures comes from it.
        BotonGrande normal(QStringLiteral("trash"), QStringLiteral("Liberar espacio"), QStringLiteral("Borra del iPhone"), {});
        BotonGrande peligroso(QStringLiteral("trash"), QStringLiteral("Liberar espacio"), QStringLiteral("Borra del iPhone"),
                              true, {});
        QVERIFY(!normal.peligroso());
        QVERIFY(peligroso.peligroso());
        for (BotonGrande *b : {&normal, &peligroso}) {
            b->resize(320, b->heightForWidth(320));
            b->setGraphicsEffect(nullptr);
        }
        const QImage a = captura(&normal);
        const QImage b = captura(&peligroso);
        // The comparison below reads both images with the same coordinates, so they have to be of
        // one size.
        QCOMPARE(a.size(), b.size());

        // Only the symbol's box differs.
        const QRect caja(17, 0, 32, a.height());
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (!caja.contains(x, y) && a.pixel(x, y) != b.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("difieren fuera del símbolo en %1,%2").arg(x).arg(y)));
        // Each tile must have its own colour and none of the other's, which also catches a symbol
        // tinted only in part.
        QVERIFY(cuantosParecidos(a, caja, Marca::azul()) > 40);
        QCOMPARE(cuantosParecidos(a, caja, Colores::rojo()), 0);
        QVERIFY(cuantosParecidos(b, caja, Colores::rojo()) > 40);
        QCOMPARE(cuantosParecidos(b, caja, Marca::azul()), 0);
    }

    void botonEncima()
    {
        BotonGrande b(QStringLiteral("map"), QStringLiteral("Mapa de mis fotos"), QStringLiteral("Dónde hiciste cada una"), {});
        b.resize(300, 70);
        b.show();
        // Looked up once and read after each event, so the tile has to change this same effect. If
        // it put a new one in its place, the old one would be deleted and this pointer left
        // hanging.
        auto *sombra = qobject_cast<QGraphicsDropShadowEffect *>(b.graphicsEffect());
        QVERIFY(sombra);
        auto comprobar = [&](bool encima, qreal opacidad, qreal radio) {
            QCOMPARE(b.encima(), encima);
            QCOMPARE(sombra->blurRadius(), radio);
            // Opacity is compared with some slack because a colour does not hold it exactly: 0.06
            // in steps of 255 would be 15, which reads back as 0.0588.
            QVERIFY(std::abs(sombra->color().alphaF() - opacidad) < 0.005);
            QCOMPARE(sombra->color().rgb() & 0xFFFFFF, QRgb(0));
            QCOMPARE(sombra->offset(), QPointF(0, 2));
        };
        comprobar(false, 0.06, 3);
        // The events are sent by hand, so the result does not depend on where the real pointer
        // happens to be.
        QEnterEvent entra(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(&b, &entra);
        comprobar(true, 0.14, 7);
        QEvent sale(QEvent::Leave);
        QApplication::sendEvent(&b, &sale);
        comprobar(false, 0.06, 3);

        // A tile switched off while the pointer is over it drops the deep shadow
        // and does not take it up again.
        QApplication::sendEvent(&b, &entra);
        b.setEnabled(false);
        comprobar(false, 0.06, 3);
        QApplication::sendEvent(&b, &entra);
        comprobar(false, 0.06, 3);
    }

    void botonAccion()
    {
        // Counted through a reference captured by the action. The later check for 1 therefore
        // means that the click on the disabled tile added nothing.
        int veces = 0;
        BotonGrande b(QStringLiteral("folder"), QStringLiteral("Abrir"), QStringLiteral("La carpeta"), [&] { ++veces; });
        b.resize(300, 70);
        b.show();
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(150, 35));
        QCOMPARE(veces, 1);
        // The click does not take the focus; Tab still can.
        QVERIFY(!b.hasFocus());
        QCOMPARE(b.focusPolicy(), Qt::TabFocus);

        // Switched off, it neither acts nor looks as bright.
        b.setGraphicsEffect(nullptr);
        const QImage encendido = captura(&b);
        b.setEnabled(false);
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(150, 35));
        QCOMPARE(veces, 1);
        const QImage apagado = captura(&b);
        const QRect simbolo(17, 0, 32, 70);
        // Confirms that the blue is there while enabled. Without it, finding no blue in the
        // disabled tile would prove nothing.
        QVERIFY(cuantosParecidos(encendido, simbolo, Marca::azul(), 30) > 40);
        QCOMPARE(cuantosParecidos(apagado, simbolo, Marca::azul(), 30), 0);

        // Without an action a click is harmless.
        BotonGrande sinAccion(QStringLiteral("folder"), QStringLiteral("Nada"), QString(), {});
        sinAccion.resize(300, 70);
        sinAccion.show();
        QTest::mouseClick(&sinAccion, Qt::LeftButton, {}, QPoint(150, 35));
    }

    void botonAccesible()
    {
        BotonGrande b(QStringLiteral("tag"), QStringLiteral("Prepararlo para vender"), QStringLiteral("Los pasos, en orden"), {});
        b.show();
        // The interface belongs to Qt, which deletes it along with the widget, so the test must
        // not.
        QAccessibleInterface *ai = QAccessible::queryAccessibleInterface(&b);
        QVERIFY(ai);
        QCOMPARE(ai->text(QAccessible::Name), QStringLiteral("Prepararlo para vender"));
        QCOMPARE(ai->text(QAccessible::Description), QStringLiteral("Los pasos, en orden"));
        QCOMPARE(ai->role(), QAccessible::Button);
        // The texts are given as the button's name and description. Children here would have a
        // screen reader go through them again one by one.
        QCOMPARE(ai->childCount(), 0);
        b.setTitulo(QStringLiteral("Otro"));
        // Asked through the same interface obtained before the change, so the name has to be read
        // from the tile each time and not copied.
        QCOMPARE(ai->text(QAccessible::Name), QStringLiteral("Otro"));
    }

    void tiraAviso_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QColor>("dado");
        QTest::addColumn<QColor>("esperado");
        // An invalid QColor stands for no colour given, and the test then uses the constructor
        // without one, which must choose this orange.
        QTest::newRow("sin color, naranja") << QStringLiteral("La última copia de seguridad es de hace 20 días.")
                                            << QColor() << QColor(QRgb(0xFF9F0A));
        QTest::newRow("verde") << QStringLiteral("Todo en orden.") << Colores::verde() << Colores::verde();
        // It holds a tag and an ampersand, which must reach the label untouched and be shown as
        // they are.
        QTest::newRow("texto que no es marcado")
            << QStringLiteral("<b>El iPhone</b> no me deja entrar & no sé por qué") << Colores::rojo() << Colores::rojo();
    }

    void tiraAviso()
    {
        QFETCH(QString, texto);
        QFETCH(QColor, dado);
        QFETCH(QColor, esperado);
        auto *tira = dado.isValid() ? new TiraAviso(texto, dado) : new TiraAviso(texto);
        auto marco = enMarco(tira, 720);
        QCOMPARE(tira->texto(), texto);
        QCOMPARE(tira->color(), esperado);
        auto *etiqueta = tira->findChild<QLabel *>();
        QVERIFY(etiqueta);
        QCOMPARE(etiqueta->textFormat(), Qt::PlainText);
        QCOMPARE(etiqueta->text(), texto);
        QCOMPARE(etiqueta->font(), Letra::normal());
        QCOMPARE(etiqueta->palette().color(QPalette::WindowText), esperado);
        QCOMPARE(etiqueta->geometry().top(), 12);
        // The frame's 720 less its two margins of 10: the strip fills the width that it is
        // offered.
        QCOMPARE(tira->width(), 700);
        // One line of text, and the strip no taller than it and its margins.
        QVERIFY(tira->hasHeightForWidth());
        QVERIFY(etiqueta->height() < 2 * QFontMetrics(Letra::normal()).height());
        // The 24 are the margins of 12 above and below the text.
        QCOMPARE(tira->height(), etiqueta->height() + 24);

        const QImage i = captura(tira);
        // The background is the colour at 12 % over what lies beneath.
        QColor palido = esperado;
        // The opacity is set on a copy: `esperado` is needed at full strength further down, to
        // look for the sign.
        palido.setAlphaF(0.12f);
        const QColor fondo = mezcla(palido, marco->palette().color(QPalette::Window));
        // Taken close to the right edge, away from the sign and the text. The tolerance of 3
        // covers the rounding of the blend.
        QVERIFY2(parecido(i.pixelColor(i.width() - 6, i.height() / 2), fondo, 3),
                 qPrintable(i.pixelColor(i.width() - 6, i.height() / 2).name()));
        // The sign is drawn in the strip's colour in front of the text.
        const QRect signo(16, 12, etiqueta->x() - 16, QFontMetrics(Letra::normal()).height());
        QVERIFY(cuantosParecidos(i, signo, esperado, 30) > 30);
    }

    void tiraAvisoParte()
    {
        auto *tira = new TiraAviso(QStringLiteral("Ojo: aquí se ven tus contraseñas de verdad. No lo enseñes por "
                                                  "ahí, ni en una videollamada ni a quien tengas al lado."));
        // At this width the text needs at least two lines, and the strip has to grow with them
        // while keeping the same margins.
        auto marco = enMarco(tira, 300);
        auto *etiqueta = tira->findChild<QLabel *>();
        QVERIFY(etiqueta->height() >= 2 * QFontMetrics(Letra::normal()).height());
        QCOMPARE(tira->height(), etiqueta->height() + 24);
    }

    void medidor_data()
    {
        QTest::addColumn<std::optional<double>>("proporcion");
        QTest::addColumn<bool>("conBarra");
        QTest::addColumn<int>("valor");
        // No proportion is not the same as 0: the first hides the bar, the second shows it empty.
        QTest::newRow("sin proporcion") << std::optional<double>() << false << 0;
        QTest::newRow("vacio") << std::optional<double>(0.0) << true << 0;
        QTest::newRow("mitad") << std::optional<double>(0.5) << true << 500;
        QTest::newRow("lleno") << std::optional<double>(1.0) << true << 1000;
        // The bar works in thousandths, so 0.5 is 500, and what lies outside is brought to the
        // nearest end: 1.7 gives 1000 and -0.2 gives 0.
        QTest::newRow("por encima de 1") << std::optional<double>(1.7) << true << 1000;
        QTest::newRow("por debajo de 0") << std::optional<double>(-0.2) << true << 0;
        // Not a number has to be dealt with apart, as it compares false with both ends and would
        // pass through an ordinary clamp. Converting it to an integer is undefined.
        QTest::newRow("no es un numero") << std::optional<double>(std::nan("")) << true << 0;
        QTest::newRow("infinito") << std::optional<double>(INFINITY) << true << 1000;
    }

    void medidor()
    {
        QFETCH(std::optional<double>, proporcion);
        QFETCH(bool, conBarra);
        QFETCH(int, valor);
        auto *m = new Medidor(QStringLiteral("internaldrive"), QStringLiteral("Libre en el iPhone"),
                              QStringLiteral("12,3 GB"), proporcion, QColor(), QStringLiteral("de 128 GB"));
        auto marco = enMarco(m, 400);
        auto *barra = m->findChild<QProgressBar *>();
        // The bar exists even in the gauge that does not show it: it is hidden, not missing.
        QVERIFY(barra);
        // Asked relative to the gauge, so the answer does not depend on whether the window around
        // it is on screen.
        QCOMPARE(barra->isVisibleTo(m), conBarra);
        // The caller's text is shown as given, whatever the bar shows.
        QCOMPARE(m->texto(), QStringLiteral("12,3 GB"));
        QVERIFY(m->findChildren<QLabel *>().size() >= 3);
        if (conBarra) {
            QCOMPARE(barra->value() - barra->minimum(), valor);
            QCOMPARE(barra->maximum() - barra->minimum(), 1000);
            QCOMPARE(barra->width(), 190);
            // The gauge was given an invalid colour, and the brand's blue is what it uses then.
            QCOMPARE(barra->palette().color(QPalette::Highlight), Marca::azul());
        }
    }

    void medidorOrden()
    {
        auto *m = new Medidor(QStringLiteral("battery.100.bolt"), QStringLiteral("Batería"), QStringLiteral("87 %"));
        auto marco = enMarco(m, 400);
        QLabel *cifra = nullptr;
        QLabel *nota = nullptr;
        // The labels are told apart by their text. The footnote has none yet, so it is looked for
        // again once it has been set.
        for (QLabel *l : m->findChildren<QLabel *>()) {
            if (l->text() == QStringLiteral("87 %"))
                cifra = l;
            if (l->text() == QStringLiteral("Cargando"))
                nota = l;
        }
        QVERIFY(cifra);
        QCOMPARE(cifra->font().pixelSize(), 25);
        QCOMPARE(int(cifra->font().weight()), int(QFont::DemiBold));
        // The value keeps the normal text colour; the gauge's colour is the bar's.
        m->setColor(Colores::verde());
        QCOMPARE(cifra->palette().color(QPalette::WindowText), qApp->palette().color(QPalette::WindowText));
        QCOMPARE(m->findChild<QProgressBar *>()->palette().color(QPalette::Highlight), Colores::verde());

        // Without a bar the footnote comes straight under the value.
        m->setPie(QStringLiteral("Cargando"));
        marco->resize(400, marco->sizeHint().height());
        // Lets the layout take in the new footnote and size before any position is read.
        QApplication::processEvents();
        for (QLabel *l : m->findChildren<QLabel *>())
            if (l->text() == QStringLiteral("Cargando"))
                nota = l;
        QVERIFY(nota && nota->isVisible());
        QCOMPARE(nota->font(), Letra::pequena());
        QCOMPARE(nota->y(), cifra->geometry().bottom() + 1 + 6);

        // Giving a proportion later must bring the bar in between the value and the footnote, each
        // 6 pixels below the one before.
        m->setProporcion(0.25);
        marco->resize(400, marco->sizeHint().height());
        QApplication::processEvents();
        auto *barra = m->findChild<QProgressBar *>();
        QCOMPARE(barra->y(), cifra->geometry().bottom() + 1 + 6);
        QCOMPARE(nota->y(), barra->geometry().bottom() + 1 + 6);

        m->setPie(std::nullopt);
        // The label is hidden and not deleted, since the same pointer is still asked here.
        QVERIFY(!nota->isVisibleTo(m));
    }

    void marcaSinLogo()
    {
        // With no file the brand is drawn by the code, without a glow and at a smaller size, and
        // the blue pixels counted below show that something stands in its place.
        ponerLogo(QByteArray());
        QVERIFY(!Marca::logo());

        LogoGrande grande;
        QVERIFY(!grande.graphicsEffect());
        QCOMPARE(grande.sizeHint(), QSize(77, 77));
        grande.resize(grande.sizeHint());
        const QImage g = captura(&grande);
        QVERIFY(cuantosParecidos(g, g.rect(), Marca::azul(), 10) > 200);

        MarcaBrezal marca;
        marca.resize(marca.sizeHint());
        const QImage m = captura(&marca);
        QVERIFY(cuantosParecidos(m, QRect(0, 0, 26, m.height()), Marca::azul(), 10) > 60);
    }

    void marcaLogoIlegible()
    {
        // The file exists but does not decode, and the outcome must be the same as with no file.
        ponerLogo("esto no es una imagen");
        QVERIFY(!Marca::logo());
        LogoGrande grande;
        QVERIFY(!grande.graphicsEffect());
    }

    void marcaConLogo()
    {
        const QByteArray png = logoDelProyecto();
        // Without this, an unreadable source picture would be installed as no logo and the failure
        // would point at `Marca`.
        QVERIFY(!png.isEmpty());
        ponerLogo(png);
        QVERIFY(Marca::logo());

        LogoGrande grande;
        QCOMPARE(grande.sizeHint(), QSize(96, 96));
        auto *brillo = qobject_cast<QGraphicsDropShadowEffect *>(grande.graphicsEffect());
        QVERIFY(brillo);
        QCOMPARE(brillo->color().rgb(), Marca::azul().rgb());
        // Opacity is compared with slack, because a colour stores it in steps and does not return
        // exactly 0.45.
        QVERIFY(std::abs(brillo->color().alphaF() - 0.45) < 0.005);
        QCOMPARE(brillo->blurRadius(), 24.0);
        QCOMPARE(brillo->offset(), QPointF(0, 8));

        // The file is read once: removed afterwards, the logo stays.
        QFile::remove(banco->recursos() + QStringLiteral("/logo.png"));
        QVERIFY(Marca::logo());
    }

    void marcaEsquinas_data()
    {
        // Both radii are 0.24 of the side. The centre of pixel (2,2) is at 2.5, so for 6.24 it
        // lies 3.74 × 1.414 = 5.29 from the corner's centre, inside. For 9.6 it lies 7.1 × 1.414 =
        // 10.04 away, just outside.
        QTest::addColumn<qreal>("tamano");
        QTest::addColumn<bool>("esquinaLlena");
        // At (2,2) the corner of radius 6.24 is already inside the square;
        // that of radius 9.6 is not yet.
        QTest::newRow("26") << qreal(26) << true;
        QTest::newRow("40") << qreal(40) << false;
    }

    void marcaEsquinas()
    {
        QFETCH(qreal, tamano);
        QFETCH(bool, esquinaLlena);
        ponerLogo(logoDelProyecto());
        MarcaBrezal marca(tamano, tamano == 26 ? 15 : 22);
        marca.resize(marca.sizeHint());
        QCOMPARE(marca.height(), int(tamano));
        // Drawn on nothing, so that alpha tells the rounded corner from the square. With a
        // background each pixel would be opaque.
        const QImage i = capturaSola(&marca);
        // Where a centred square would begin. The height has just been checked to equal the side,
        // so here it is 0.
        const int arriba = (i.height() - int(tamano)) / 2;
        QVERIFY(qAlpha(i.pixel(0, arriba)) < 30);
        QVERIFY(qAlpha(i.pixel(int(tamano) / 2, arriba + int(tamano) / 2)) == 255);
        QCOMPARE(qAlpha(i.pixel(2, arriba + 2)) > 200, esquinaLlena);
        // Nothing drawn in the 9-pixel gap between the square and the name.
        QCOMPARE(alfaMaximo(i.copy(int(tamano) + 1, 0, 7, i.height())), 0);
    }

    void marcaGradiente()
    {
        ponerLogo(QByteArray());
        // The name is set large so that its strokes hold fully opaque pixels, which `colorEn`
        // needs.
        MarcaBrezal marca(26, 40);
        marca.resize(marca.sizeHint());
        const QImage i = capturaSola(&marca);
        // Square of 26, gap of 9 and the width of "Bre" in the font of the name: the x where "zal"
        // begins.
        const int inicioZal = 26 + 9 + QFontMetrics(Letra::sistema(40, QFont::Medium)).horizontalAdvance(QStringLiteral("Bre"));
        // "zal" runs from blue at its left to violet at its right.
        auto colorEn = [&](bool izquierda) {
            for (int k = 0; k < i.width() - inicioZal; ++k) {
                const int x = izquierda ? inicioZal + k : i.width() - 1 - k;
                for (int y = 0; y < i.height(); ++y)
                    if (qAlpha(i.pixel(x, y)) == 255)
                        return i.pixelColor(x, y);
            }
            return QColor();
        };
        const QColor izquierda = colorEn(true);
        const QColor derecha = colorEn(false);
        // The two colours are told apart by which channel leads. The blue is 4B86FF, with more
        // green than red, and the violet 9166FF, with more red than green. Blue is at its highest
        // in both.
        QVERIFY2(izquierda.green() > izquierda.red(), qPrintable(izquierda.name()));
        QVERIFY2(derecha.red() > derecha.green(), qPrintable(derecha.name()));
        QVERIFY(izquierda.blue() > 200 && derecha.blue() > 200);
        // "Bre" is plain text colour.
        QVERIFY(cuantosParecidos(i, QRect(26 + 9, 0, inicioZal - 35, i.height()),
                                 Colores::texto(), 40) > 10);
    }

    // Renders every block into /tmp for a person to look at.
    void capturas()
    {
        // Installed before the widgets are built, since they take their size and glow from whether
        // there is a logo.
        ponerLogo(logoDelProyecto());
        QWidget pagina;
        pagina.setAutoFillBackground(true);
        auto *pila = new QVBoxLayout(&pagina);
        pila->setContentsMargins(24, 24, 24, 24);
        pila->setSpacing(18);
        auto *titulo = new QLabel(QStringLiteral("Fotos"));
        titulo->setFont(Letra::titulo());
        pila->addWidget(titulo);
        pila->addWidget(new TiraAviso(QStringLiteral("La última copia de seguridad es de hace 20 días.")));
        pila->addWidget(new TiraAviso(QStringLiteral("Todo en orden: la copia es de hoy y está cifrada."), Colores::verde()));
        auto *rejilla = new Rejilla(QStringLiteral("Traer y ordenar"));
        rejilla->anadir(new BotonGrande(QStringLiteral("arrow.down.circle"), QStringLiteral("Copiar fotos al ordenador"),
                                        QStringLiteral("Solo las que aún no tienes"), {}));
        rejilla->anadir(new BotonGrande(QStringLiteral("checklist"), QStringLiteral("Elegir fotos a mano"),
                                        QStringLiteral("Marcar cuáles traer, una a una o por días, meses y años"), {}));
        rejilla->anadir(new BotonGrande(QStringLiteral("calendar"), QStringLiteral("Ordenar por año y mes"),
                                        QStringLiteral("Y los retoques aparte"), {}));
        rejilla->anadir(new BotonGrande(QStringLiteral("trash"), QStringLiteral("Liberar espacio en el iPhone ahora mismo"),
                                        QStringLiteral("Borra del iPhone lo que ya está en el ordenador. Deja intacto lo que "
                                                       "no esté copiado, aunque tarde un poco más"),
                                        true, {}));
        // Shown disabled among the others, so that its dimmed look can be compared in the same
        // picture.
        auto *apagado = new BotonGrande(QStringLiteral("lock.fill"), QStringLiteral("BORRAR TODAS las fotos"),
                                        QStringLiteral("Necesita una copia"), true, {});
        apagado->setEnabled(false);
        rejilla->anadir(apagado);
        rejilla->anadir(new BotonGrande(QStringLiteral("map"), QStringLiteral("Mapa de mis fotos"), QString(), {}));
        pila->addWidget(rejilla);
        auto *medidores = new QHBoxLayout;
        medidores->setSpacing(40);
        medidores->addWidget(new Medidor(QStringLiteral("internaldrive"), QStringLiteral("Libre en el iPhone"),
                                         QStringLiteral("12,3 GB"), 0.27, QColor(), QStringLiteral("de 128 GB")),
                             0, Qt::AlignTop);
        // A proportion over 1, to see the bar full and not overflowing.
        medidores->addWidget(new Medidor(QStringLiteral("battery.100.bolt"), QStringLiteral("Batería"),
                                         QStringLiteral("87 %"), 1.7, Colores::verde()),
                             0, Qt::AlignTop);
        medidores->addWidget(new Medidor(QStringLiteral("externaldrive.badge.timemachine"), QStringLiteral("Última copia"),
                                         QStringLiteral("Hoy"), std::nullopt, QColor(), QStringLiteral("Cifrada")),
                             0, Qt::AlignTop);
        medidores->addStretch();
        pila->addLayout(medidores);
        auto *marcas = new QHBoxLayout;
        marcas->addWidget(new MarcaBrezal);
        marcas->addSpacing(30);
        marcas->addWidget(new MarcaBrezal(40, 22));
        marcas->addStretch();
        pila->addLayout(marcas);
        pila->addStretch();
        pagina.resize(900, pagina.heightForWidth(900) > 0 ? pagina.heightForWidth(900) : 900);
        pagina.show();
        QApplication::processEvents();
        QEnterEvent entra(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // The third tile is given the pointer's arrival by hand, once the page is laid out, so
        // that the deeper shadow appears in the picture.
        QApplication::sendEvent(rejilla->findChildren<BotonGrande *>().at(2), &entra);
        QApplication::processEvents();
        const QImage p = pagina.grab().toImage();
        // The test fails if the picture cannot be written, otherwise an old one could be taken for
        // new.
        QVERIFY(p.save(Capturas::ruta(QStringLiteral("bloques-pagina.png"))));

        QWidget cierre;
        // A copy of the palette with the brand's background as window colour. It is used again for
        // the page without a logo, so that both can be compared on the same ground.
        QPalette negro = cierre.palette();
        negro.setColor(QPalette::Window, Marca::fondo());
        cierre.setPalette(negro);
        cierre.setAutoFillBackground(true);
        auto *centro = new QVBoxLayout(&cierre);
        centro->setContentsMargins(60, 50, 60, 60);
        centro->setSpacing(20);
        centro->addWidget(new LogoGrande, 0, Qt::AlignHCenter);
        centro->addWidget(new MarcaBrezal(32, 24), 0, Qt::AlignHCenter);
        cierre.resize(360, 300);
        cierre.show();
        QVERIFY(cierre.grab().toImage().save(Capturas::ruta(QStringLiteral("bloques-logo.png"))));

        // Only after the pictures with the logo are saved, and before the next brand widgets are
        // built, which then find none.
        ponerLogo(QByteArray());
        QWidget sinLogo;
        sinLogo.setPalette(negro);
        sinLogo.setAutoFillBackground(true);
        auto *otra = new QVBoxLayout(&sinLogo);
        otra->setContentsMargins(60, 50, 60, 60);
        otra->setSpacing(20);
        otra->addWidget(new LogoGrande, 0, Qt::AlignHCenter);
        otra->addWidget(new MarcaBrezal, 0, Qt::AlignHCenter);
        sinLogo.resize(360, 300);
        sinLogo.show();
        QVERIFY(sinLogo.grab().toImage().save(Capturas::ruta(QStringLiteral("bloques-sin-logo.png"))));

        QWidget tabla;
        tabla.setAutoFillBackground(true);
        auto *rejillaSimbolos = new QGridLayout(&tabla);
        const QStringList nombres = Simbolos::nombres();
        for (int i = 0; i < nombres.size(); ++i) {
            auto *l = new QLabel;
            l->setPixmap(Simbolos::imagen(nombres[i], Colores::texto(), 28));
            l->setToolTip(nombres[i]);
            // Sixteen symbols to a row: the one at index 35 goes to row 2, column 3, both counted
            // from 0.
            rejillaSimbolos->addWidget(l, i / 16, i % 16);
        }
        tabla.show();
        QVERIFY(tabla.grab().toImage().save(Capturas::ruta(QStringLiteral("bloques-simbolos.png"))));
    }
};

// Creates the QApplication and then runs the tests. The moc output is included after it because
// the class is defined in this .cpp, and that code needs to see its definition.
QTEST_MAIN(PruebaBloques)
#include "tst_bloques.moc"
