#include "Capturas.h"
#include "Banco.h"
#include "ElegidorFalso.h"
#include "EscritorioFalso.h"
#include "GrupoComunOcupado.h"
#include "VentanaSinProcesador.h"

#include "backupdata/viewers/GuardarCopia.h"
#include "backupdata/vistas/ModeloMensajes.h"
#include "backupdata/vistas/ModeloResultados.h"
#include "backupdata/vistas/Visores.h"
#include "backupdata/vistas/VistaBuscadorGlobal.h"
#include "backupdata/vistas/VistaConversaciones.h"
#include "backupdata/vistas/VistaTabla.h"
#include "backupdata/vistas/VistaTexto.h"
#include "core/Modelo.h"
#include "core/SegundoPlano.h"
#include "platform/Entorno.h"
#include "photoanalysis/FichaFoto.h"
#include "tasks/Diario.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/PinturasEmoji.h"
#include "ui/vistas/DisposicionConEmoji.h"
#include "ui/TextoConEmoji.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QThreadPool>
#include <QRawFont>
#include <QScrollBar>
#include <QTableView>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextBoundaryFinder>
#include <QRegularExpression>
#include <QtMath>
#include <QtTest>

#include <atomic>
#include <limits>

#include <sys/stat.h>

Q_DECLARE_METATYPE(QList<Texto::Tramo>)

namespace {

void escribir(const QString &ruta, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray leer(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no se pudo leer)");
}

// Qt's own text area set as the viewer's area, with its text.
void comoElArea(QPlainTextEdit &qt, const QPlainTextEdit &area)
{
    qt.setReadOnly(true);
    qt.setTextInteractionFlags(area.textInteractionFlags());
    qt.setFrameShape(area.frameShape());
    qt.setFont(area.font());
    qt.document()->setDocumentMargin(area.document()->documentMargin());
    // The text with its emoji, which the area holds as objects.
    QTextCursor todo(area.document());
    todo.select(QTextCursor::Document);
    qt.setPlainText(TextoConEmoji::seleccionado(todo));
    qt.resize(area.size());
    qt.show();
}

void pintar(QWidget &w, const QString &nombre)
{
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(Capturas::ruta(QStringLiteral("brezal-") + nombre + QStringLiteral(".png")));
}

QString deCodigos(std::initializer_list<char32_t> cs)
{
    QString t;
    for (char32_t c : cs)
        t += QString::fromUcs4(&c, 1);
    return t;
}

Mensaje deAna(const QString &texto, bool mio = false)
{
    Mensaje m;
    m.quien = QStringLiteral("Ana");
    m.mio = mio;
    m.cuando = QStringLiteral("05/03/2024 18:42");
    m.texto = texto;
    return m;
}

// A view of bubbles, 600 by 400.
struct Burbujas
{
    Burbujas()
    {
        vista.resize(600, 400);
        vista.setModel(&modelo);
    }
    ModeloMensajes modelo;
    QListView vista;
};

// The one file of kept emoji pictures in `carpeta`; none while there is none
// or more than one.
QStringList pinturasGuardadasEn(const QString &carpeta)
{
    // Not the one being written, which has a name of its own until it is whole.
    static const QRegularExpression nombre(QStringLiteral("^emoji-[0-9a-f]{32}$"));
    QStringList r;
    for (const QString &f : QDir(carpeta).entryList(QDir::Files | QDir::System)) {
        if (nombre.match(f).hasMatch())
            r.append(QDir(carpeta).filePath(f));
    }
    return r;
}

QByteArray bytesDe(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pictures of `grafemas` made by a PinturasEmoji of their own, which is
// then let go, as a viewer that closes.
QHash<QString, PinturasEmoji::Pintura> hacerPinturas(const QFont &letra, const QStringList &grafemas, qreal proporcion)
{
    PinturasEmoji p(letra);
    p.adelantar(grafemas, proporcion);
    QHash<QString, PinturasEmoji::Pintura> r;
    if (!esperar([&] { return !p.pendiente(); }))
        return r;
    for (const QString &g : grafemas)
        r.insert(g, p.pintura(g, proporcion));
    return r;
}

// The first `cuantos` different emoji `letra` draws in colour; fewer where
// the colour font has fewer.
QStringList emojiDistintos(const QFont &letra, qsizetype cuantos)
{
    const TextoConEmoji::Letras letras = TextoConEmoji::letras(letra);
    QStringList r;
    for (char32_t c = 0x1F300; c < 0x1FAFF && r.size() < cuantos; ++c) {
        const QString g = QString::fromUcs4(&c, 1);
        if (TextoConEmoji::esEmoji(g, letras))
            r.append(g);
    }
    return r;
}

bool hayLetraDeEmojiEnColor()
{
    return QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"));
}

// Some pixel far from grey: drawn in colour.
bool tieneColor(const QImage &imagen)
{
    for (int y = 0; y < imagen.height(); ++y) {
        for (int x = 0; x < imagen.width(); ++x) {
            const QRgb a = imagen.pixel(x, y);
            if (qAlpha(a) > 0 && (qAbs(qRed(a) - qGreen(a)) > 60 || qAbs(qGreen(a) - qBlue(a)) > 60))
                return true;
        }
    }
    return false;
}

// Some line laid out so far holds glyphs of a font drawn from colour
// pictures: the layout measured them by unpacking those pictures.
bool dispuestoConGlifosEnColor(const QTextDocument &doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            for (const QGlyphRun &t : b.layout()->lineAt(i).glyphRuns()) {
                const QList<quint32> glifos = t.glyphIndexes();
                if (!glifos.isEmpty()
                    && t.rawFont().alphaMapForGlyph(glifos.first()).format() == QImage::Format_ARGB32_Premultiplied)
                    return true;
            }
        }
    }
    return false;
}

template<typename T>
T *contenidoDe(QDialog *d)
{
    return d ? d->findChild<T *>() : nullptr;
}

}

class TestVisores : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void textoMarcas_data();
    void textoMarcas();
    void textoIlegibleYCopiar();
    void textoSeVeComoLoDibujaQt_data();
    void textoSeVeComoLoDibujaQt();
    void textoLargoTerminaComoEnQt_data();
    void textoLargoTerminaComoEnQt();
    void textoConEmojiCopiaYMarca_data();
    void textoConEmojiCopiaYMarca();
    void emojiEnColor_data();
    void emojiEnColor();
    void carasEnColorEnElMensajeEntero();
    void pinturasDeEmojiLleganYSeGuardan();
    void pintoresCedenALaVentana();
    void unaPinturaQueDisponeLineasNoPideOtra();
    void emojiSinPinturaEsUnaCaja();
    void primeraPintadaSinCajas_data();
    void primeraPintadaSinCajas();
    void pinturasVuelvenDeLaCache();
    void cacheDePinturasNoSeFia_data();
    void cacheDePinturasNoSeFia();
    void fueraDePantallaDespues();
    void pantallaNuevaAntesQueLaAnterior();
    void pinturasHechasDeAntemano();
    void pinturasDeLaLetraSonLasDeQt_data();
    void pinturasDeLaLetraSonLasDeQt();
    void tabla_data();
    void tabla();
    void celdasDeVariasLineas_data();
    void celdasDeVariasLineas();
    void guardarCopiaNuncaBorraAntes();
    void guardarDesdeElVisor();
    void lectorCargaElPrimeroYFiltra();
    void lectorCopiaGuardaYExporta();
    void lectorLargoAbreEnSeguida();
    void mensajeLargoSeLeeEntero();
    void mensajeEnteroEnSusParrafos_data();
    void mensajeEnteroEnSusParrafos();
    void pdfDeUnoEnUnoYCancelable();
    void burbujaNoPintaFueraDeSuFila();
    void burbujaConEmojiComoQt_data();
    void burbujaConEmojiComoQt();
    void burbujaDeCarasEnColor();
    void paginaBuscaYAbre();
    void paginaDiceElIndiceIlegible();
    void paginaNoBuscaConUnaLetraNiAbreFotosDeFuera();
    void paginaConMuchosAciertos();

private:
    QString conModelo();
    QString chats();

    QTemporaryDir dir;
    // Where each test keeps its emoji pictures, never the person's cache.
    std::unique_ptr<QTemporaryDir> cache;
    std::unique_ptr<Banco> banco;
    std::unique_ptr<Modelo> m;
    std::shared_ptr<ElegidorFalso> elegidor;
    std::shared_ptr<EscritorioFalso> escritorio;
};

void TestVisores::initTestCase()
{
    Tema::aplicar(*qApp);
}

void TestVisores::init()
{
    elegidor = ElegidorFalso::instalar();
    escritorio = EscritorioFalso::instalar();
    cache = std::make_unique<QTemporaryDir>();
    Entorno::ponerCache(cache->path());
}

void TestVisores::cleanup()
{
    Elegidor::poner(nullptr);
    Escritorio::poner(nullptr);
    m.reset();
    banco.reset();
    // Only windows of their own: a sheet goes with the window it hangs on.
    QList<QPointer<QWidget>> solas;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->parentWidget())
            solas << w;
    }
    for (const auto &w : solas)
        delete w.data();
}

QString TestVisores::chats()
{
    const QString c = dir.filePath(QStringLiteral("Mensajes"));
    escribir(c + QStringLiteral("/Ana.txt"),
             "[05/03/2024 18:42] YO: hola\n[05/03/2024 18:43] Ana: qué tal\nsegunda línea");
    escribir(c + QStringLiteral("/Mariana.txt"), "[05/03/2024 18:42] Mariana: hola Mariana");
    escribir(c + QStringLiteral("/ANA PÉREZ.txt"), "[x] ANA PÉREZ: buenas");
    escribir(c + QStringLiteral("/Ána.txt"), "[x] Ána: buenas");
    escribir(c + QStringLiteral("/María.txt"), "[x] María: buenas");
    return c;
}

void TestVisores::textoMarcas_data()
{
    QTest::addColumn<QByteArray>("contenido");
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<QList<Texto::Tramo>>("marcas");

    using T = QList<Texto::Tramo>;
    QTest::newRow("aa en aaaa") << QByteArray("aaaa") << "aa" << T{{0, 2}, {2, 2}};
    QTest::newRow("aa en aaa") << QByteArray("aaa") << "aa" << T{{0, 2}};
    QTest::newRow("tilde en mayúsculas sí, sin tilde no")
        << QString::fromUtf8("CAMIÓN\ncamion\ncamión").toUtf8() << QStringLiteral("camión") << T{{0, 6}, {14, 6}};
    QTest::newRow("tilde combinada") << QStringLiteral("un camio\u0301n").toUtf8() << QStringLiteral("camión")
                                     << T{{3, 7}};
    QTest::newRow("vacía no marca") << QByteArray("abc") << "" << T{};
}

void TestVisores::textoMarcas()
{
    QFETCH(QByteArray, contenido);
    QFETCH(QString, busqueda);
    const QString ruta = dir.filePath(QStringLiteral("Notas.txt"));
    escribir(ruta, contenido);
    VistaTexto v(ruta, QStringLiteral("Notas"), {});
    QTRY_VERIFY(v.cargado());
    v.ponerBusqueda(busqueda);
    QTEST(v.marcados(), "marcas");
    v.ponerBusqueda(QString());
    QVERIFY(v.marcados().isEmpty());
}

void TestVisores::textoIlegibleYCopiar()
{
    const QString latin = dir.filePath(QStringLiteral("latin.txt"));
    escribir(latin, "ca\xf1\xf3n");
    VistaTexto v(latin, QStringLiteral("latin"), {});
    QTRY_VERIFY(v.cargado());
    QCOMPARE(v.texto(), QStringLiteral("No se pudo leer."));
    v.copiarTodo();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("No se pudo leer."));

    const QString notas = dir.filePath(QStringLiteral("Notas.txt"));
    escribir(notas, "TUS NOTAS\n\n── Compras  (01/01/2024 10:00)\nleche, pan y café\n\n");
    bool cerrado = false;
    QDialog *d = Visores::abrirTexto(nullptr, notas, [&] { cerrado = true; });
    auto *t = contenidoDe<VistaTexto>(d);
    QVERIFY(t);
    QCOMPARE(t->findChild<QLabel *>(QStringLiteral("titulo"))->text(), QStringLiteral("Notas"));
    QTRY_VERIFY(t->cargado());
    t->ponerBusqueda(QStringLiteral("café"));
    pintar(*d, QStringLiteral("visor-texto"));
    t->copiarTodo();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(leer(notas)));
    t->findChild<QPushButton *>(QStringLiteral("cerrar"))->click();
    QVERIFY(cerrado);
}

void TestVisores::textoSeVeComoLoDibujaQt_data()
{
    QTest::addColumn<QString>("contenido");
    QTest::addColumn<bool>("seleccion");
    QTest::addColumn<bool>("enColor");
    auto emoji = [](std::initializer_list<char32_t> cs, int veces) {
        QString t;
        for (int i = 0; i < veces; ++i)
            for (char32_t c : cs)
                t += QString::fromUcs4(&c, 1);
        return t;
    };
    // Emoji the desktop's text letter lacks, drawn from colour pictures.
    const QString color = emoji({0x1F64F, 0x1F389, 0x1F525, 0x1F44D, 0x1F680}, 1);
    QTest::newRow("solo letras") << QStringLiteral("TUS NOTAS\n\nla lista de la compra, zarzamora y pan") << false << false;
    QTest::newRow("emoji entre letras") << QStringLiteral("hola ") + color + QStringLiteral(" adiós\nsin nada\n") + color
                                        << false << true;
    QTest::newRow("una línea de emoji que se parte") << emoji({0x1F64F, 0x1F389, 0x1F525, 0x1F680, 0x1F44D}, 60)
                                                     << false << true;
    QTest::newRow("emoji seleccionados") << QStringLiteral("a") + color + QStringLiteral("\nb") + color << true << true;
    // Sequences drawn as one picture, and a symbol the letter shows as text.
    // (Qt draws some sequences the font joins, as the rainbow flag, as two
    // pictures, and breaks a line inside a family; the area draws each as one
    // and keeps it whole, so they cannot be compared.)
    const QString juntos = emoji({0x1F1EA, 0x1F1F8}, 1) + emoji({0x1F44D, 0x1F3FD}, 1) + emoji({0x263A, 0x1F389}, 1)
                           + emoji({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}, 1) + QLatin1Char(' ');
    QTest::newRow("familias, banderas y tonos entre letras")
        << QStringLiteral("mira ") + juntos + QStringLiteral(" qué bien\n") + (juntos + QStringLiteral("texto ")).repeated(5)
        << false << true;
    QTest::newRow("familias, banderas y tonos seleccionados") << juntos + QStringLiteral(" a") << true << true;
}

// The area draws lines of colour emoji itself: what it shows is what Qt's own
// text area shows, pixel for pixel.
void TestVisores::textoSeVeComoLoDibujaQt()
{
    QFETCH(QString, contenido);
    QFETCH(bool, seleccion);
    QFETCH(bool, enColor);
    if (enColor && !hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const QString ruta = dir.filePath(QStringLiteral("Emoji.txt"));
    escribir(ruta, contenido.toUtf8());
    VistaTexto v(ruta, QStringLiteral("Emoji"), {});
    v.resize(700, 560);
    v.show();
    QTRY_VERIFY(v.cargado());
    auto *area = v.findChild<QPlainTextEdit *>(QStringLiteral("texto"));
    QVERIFY(area);
    QPlainTextEdit qt;
    comoElArea(qt, *area);
    if (seleccion) {
        area->selectAll();
        qt.selectAll();
    }
    QCoreApplication::processEvents();
    // The emoji's pictures come from another thread: once they are all in.
    int distintos = -1;
    bool colores = false;
    esperar([&] {
        const QImage nuestra = area->viewport()->grab().toImage();
        const QImage deQt = qt.viewport()->grab().toImage();
        if (nuestra.size() != deQt.size())
            return false;
        distintos = 0;
        colores = false;
        for (int y = 0; y < nuestra.height(); ++y) {
            for (int x = 0; x < nuestra.width(); ++x) {
                const QRgb a = nuestra.pixel(x, y);
                distintos += a != deQt.pixel(x, y);
                colores = colores || qAbs(qRed(a) - qGreen(a)) > 60 || qAbs(qGreen(a) - qBlue(a)) > 60;
            }
        }
        return distintos == 0;
    });
    QCOMPARE(distintos, 0);
    // Without colour the case would not reach the area's own drawing.
    QCOMPARE(colores, enColor);
}

void TestVisores::textoLargoTerminaComoEnQt_data()
{
    QTest::addColumn<QString>("contenido");
    QString notas;
    for (int i = 0; i < 3000; ++i)
        notas += QStringLiteral("── Nota %1\nla lista de la compra\n\n").arg(i);
    // Emoji the viewer's letter lacks, which Qt's own area draws in colour.
    const QRawFont propia = QRawFont::fromFont(Letra::sistema(15));
    QList<char32_t> ajenos;
    for (char32_t c = 0x1F300; ajenos.size() < 80 && c < 0x1F6FF; ++c) {
        if (!propia.supportsCharacter(c) && QChar::category(c) == QChar::Symbol_Other)
            ajenos.append(c);
    }
    QString emoji;
    for (int i = 0; i < 400 * 50; ++i) {
        emoji += QString::fromUcs4(&ajenos.at(i % ajenos.size()), 1);
        if (i % 50 == 49)
            emoji += QLatin1Char('\n');
    }
    QTest::newRow("notas") << notas;
    QTest::newRow("líneas de emoji") << emoji;
}

// The end of a long text is laid out bit by bit after it arrives; then the
// scroll bar reaches exactly as far as in Qt's own text area, no further, and
// the end looks the same.
void TestVisores::textoLargoTerminaComoEnQt()
{
    QFETCH(QString, contenido);
    const QString ruta = dir.filePath(QStringLiteral("Largo.txt"));
    escribir(ruta, contenido.toUtf8());
    VistaTexto v(ruta, QStringLiteral("Largo"), {});
    v.resize(700, 560);
    v.show();
    QTRY_VERIFY(v.cargado());
    auto *area = v.findChild<QPlainTextEdit *>(QStringLiteral("texto"));
    QVERIFY(area);
    QTRY_VERIFY(!area->centerOnScroll());
    // Painted a turn at a time: the lines in view are all in when two paints
    // agree.
    auto pintada = [](QPlainTextEdit &a) {
        QImage antes;
        return esperar([&] {
            QCoreApplication::processEvents();
            const QImage ahora = a.viewport()->grab().toImage();
            const bool igual = ahora == antes;
            antes = ahora;
            return igual;
        });
    };
    QVERIFY(pintada(*area));
    QPlainTextEdit qt;
    comoElArea(qt, *area);
    QCoreApplication::processEvents();
    QCOMPARE(area->verticalScrollBar()->maximum(), qt.verticalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    qt.verticalScrollBar()->setValue(qt.verticalScrollBar()->maximum());
    QVERIFY(pintada(*area));
    QTRY_COMPARE(area->viewport()->grab().toImage(), qt.viewport()->grab().toImage());

    // Wider, the end laid out again the same way.
    v.resize(860, 560);
    QTRY_VERIFY(area->width() > qt.width());
    qt.resize(area->size());
    QTRY_VERIFY(!area->centerOnScroll());
    QVERIFY(pintada(*area));
    QCoreApplication::processEvents();
    QCOMPARE(area->verticalScrollBar()->maximum(), qt.verticalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    qt.verticalScrollBar()->setValue(qt.verticalScrollBar()->maximum());
    QVERIFY(pintada(*area));
    QTRY_COMPARE(area->viewport()->grab().toImage(), qt.viewport()->grab().toImage());
}

void TestVisores::textoConEmojiCopiaYMarca_data()
{
    QTest::addColumn<QString>("contenido");
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<QList<Texto::Tramo>>("marcas");

    using T = QList<Texto::Tramo>;
    const QString fiesta = deCodigos({0x1F389});
    const QString fuego = deCodigos({0x1F525});
    const QString familia = deCodigos({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
    const QString bandera = deCodigos({0x1F1EA, 0x1F1F8});
    const QString pulgar = deCodigos({0x1F44D, 0x1F3FD});
    QTest::newRow("palabra entre emoji") << QStringLiteral("hola ") + fiesta + QStringLiteral(" fiesta ") + fuego
                                         << QStringLiteral("fiesta") << T{{8, 6}};
    QTest::newRow("un emoji, tres veces, dos juntas")
        << QStringLiteral("a") + fuego + QStringLiteral("b") + fuego + fuego << fuego << T{{1, 2}, {4, 2}, {6, 2}};
    QTest::newRow("familia, bandera y tono de piel, en dos líneas")
        << familia + QStringLiteral(" y ") + bandera + QStringLiteral("\n") + pulgar + QStringLiteral(" vale") << bandera
        << T{{11, 4}};
    QTest::newRow("después de una familia, en la línea siguiente")
        << familia + QStringLiteral("\n") + familia + QStringLiteral(" vale") << QStringLiteral("vale") << T{{18, 4}};
    // A person sees one emoji: the mark takes all of it.
    QTest::newRow("parte de un emoji con tono") << pulgar + QStringLiteral(" y ") + pulgar << deCodigos({0x1F44D})
                                                << T{{0, 4}, {7, 4}};
    // A face the letter has in outline is a colour emoji all the same; a
    // symbol it shows as text is the letter's text, as any other.
    QTest::newRow("cara que la letra tiene") << deCodigos({0x1F600}) + QStringLiteral(" hola ") + fiesta
                                             << QStringLiteral("hola") << T{{3, 4}};
    QTest::newRow("símbolo de la letra") << deCodigos({0x263A}) + QStringLiteral(" hola ") + fiesta
                                         << QStringLiteral("hola") << T{{2, 4}};
}

// The emoji stand in the view's document as objects: what is copied from it
// and what a search finds and marks are the text with its emoji, and no line
// is laid out with the colour font's glyphs.
void TestVisores::textoConEmojiCopiaYMarca()
{
    QFETCH(QString, contenido);
    QFETCH(QString, busqueda);
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const QString ruta = dir.filePath(QStringLiteral("Emoji.txt"));
    escribir(ruta, contenido.toUtf8());
    VistaTexto v(ruta, QStringLiteral("Emoji"), {});
    v.resize(700, 560);
    v.show();
    QTRY_VERIFY(v.cargado());
    auto *area = v.findChild<QPlainTextEdit *>(QStringLiteral("texto"));
    QVERIFY(area);
    area->viewport()->grab();
    QVERIFY(area->document()->firstBlock().layout()->lineCount() > 0);
    QVERIFY(!dispuestoConGlifosEnColor(*area->document()));

    area->selectAll();
    area->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), contenido);
    // From the second character of the text as shown (an emoji is one) to
    // the end.
    QTextCursor c = area->textCursor();
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::NextCharacter);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    area->setTextCursor(c);
    area->copy();
    QTextBoundaryFinder primero(QTextBoundaryFinder::Grapheme, contenido);
    QCOMPARE(QGuiApplication::clipboard()->text(), contenido.mid(primero.toNextBoundary()));

    v.ponerBusqueda(busqueda);
    QTRY_VERIFY(!v.marcando());
    QTEST(v.marcados(), "marcas");
    v.ponerBusqueda(QString());
    QTRY_VERIFY(!v.marcando());
    QVERIFY(v.marcados().isEmpty());
}

void TestVisores::emojiEnColor_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QStringList>("enColor");
    const QString cara = deCodigos({0x1F600});
    const QString fuego = deCodigos({0x1F525});
    QTest::newRow("caras que la letra tiene en línea") << cara + QStringLiteral(" hola ") + deCodigos({0x1F60D})
                                                       << QStringList{cara, deCodigos({0x1F60D})};
    QTest::newRow("emoji que la letra no tiene") << QStringLiteral("a") + fuego + fuego << QStringList{fuego};
    // Symbols shown as text unless a picture is asked for.
    QTest::newRow("símbolos de texto") << deCodigos({0x263A, 0x20, 0x2764, 0x20, 0x2122, 0x20, 0x2194}) << QStringList{};
    QTest::newRow("símbolos pedidos en color")
        << deCodigos({0x263A, 0xFE0F, 0x20, 0x2764, 0xFE0F, 0x20, 0x270C, 0x1F3FD})
        << QStringList{deCodigos({0x263A, 0xFE0F}), deCodigos({0x2764, 0xFE0F}), deCodigos({0x270C, 0x1F3FD})};
    QTest::newRow("cara pedida como texto") << deCodigos({0x1F600, 0xFE0E}) + QStringLiteral(" y ") + cara
                                            << QStringList{cara};
    QTest::newRow("teclas y cifras") << deCodigos({0x31, 0xFE0F, 0x20E3}) + QStringLiteral(" 1 # *")
                                     << QStringList{deCodigos({0x31, 0xFE0F, 0x20E3})};
    QTest::newRow("familia y bandera") << deCodigos({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x1F1EA, 0x1F1F8})
                                       << QStringList{deCodigos({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}),
                                                      deCodigos({0x1F1EA, 0x1F1F8})};
    QTest::newRow("letras, acentos y otras escrituras")
        << QStringLiteral("canción — «sí» 你好 Ωμέγα ─ →") << QStringList{};
    // Each is told apart by all of it, not by its first character: the same
    // character alone, asked for as a picture, with a skin tone, and again.
    QTest::newRow("el mismo carácter solo y en secuencias")
        << deCodigos({0x2764, 0x20, 0x2764, 0xFE0F, 0x1F44D, 0x1F44D, 0x1F3FD, 0x1F44D, 0x2764, 0xFE0F, 0x2764})
        << QStringList{deCodigos({0x2764, 0xFE0F}), deCodigos({0x1F44D}), deCodigos({0x1F44D, 0x1F3FD})};
    // The document keeps one line end for each pair: the emoji after them
    // stay at their places.
    QTest::newRow("líneas que acaban en retorno y salto")
        << deCodigos({0x1F525}) + QStringLiteral("\r\na\r\n\r\n") + deCodigos({0x1F389, 0x1F525})
               + QStringLiteral("b\r") + deCodigos({0x1F389})
        << QStringList{deCodigos({0x1F525}), deCodigos({0x1F389})};
}

// A person's emoji are drawn in colour wherever the colour font has them,
// as their phone shows them; symbols the text's letter shows as text stay
// its text.
void TestVisores::emojiEnColor()
{
    QFETCH(QString, texto);
    QFETCH(QStringList, enColor);
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const QFont letra = Letra::sistema(15);
    const TextoConEmoji::Letras letras = TextoConEmoji::letras(letra);
    QTextDocument doc;
    doc.setDefaultFont(letra);
    QCOMPARE(TextoConEmoji::llenar(&doc, texto, letras), enColor);
    QCOMPARE(TextoConEmoji::tieneEmoji(texto, letras), !enColor.isEmpty());
    // Those whose pictures a viewer asks for before it fills its document:
    // the same, up to as many as asked for.
    QCOMPARE(TextoConEmoji::primeros(texto, letras, 100), enColor);
    QCOMPARE(TextoConEmoji::primeros(texto, letras, 1), enColor.mid(0, 1));
    QTextCursor todo(&doc);
    todo.select(QTextCursor::Document);
    // As the document keeps line ends: one for a pair, one for a lone return.
    QCOMPARE(TextoConEmoji::seleccionado(todo),
             QString(texto).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

// The faces, which the text's letter has in outline, are drawn in the whole
// message's viewer as any other emoji: the same room, in colour.
void TestVisores::carasEnColorEnElMensajeEntero()
{
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const QString caras = deCodigos({0x1F600, 0x1F602, 0x1F60D});
    const QString otros = deCodigos({0x1F525, 0x1F389, 0x1F64F});
    std::unique_ptr<VistaTexto> v(VistaTexto::deTexto(caras + QStringLiteral(" hola\n") + otros
                                                          + QStringLiteral(" hola"),
                                                      QStringLiteral("Ana"), {}));
    v->resize(700, 560);
    v->show();
    QTRY_VERIFY(v->cargado());
    auto *area = v->findChild<QPlainTextEdit *>(QStringLiteral("texto"));
    QVERIFY(area);
    area->viewport()->grab();
    const QTextBlock deCaras = area->document()->firstBlock();
    const QTextBlock deOtros = deCaras.next();
    QVERIFY(deCaras.layout()->lineCount() == 1 && deOtros.layout()->lineCount() == 1);
    // "hola" starts as far along, on a line as tall.
    QCOMPARE(deCaras.layout()->lineAt(0).cursorToX(4), deOtros.layout()->lineAt(0).cursorToX(4));
    QCOMPARE(deCaras.layout()->lineAt(0).height(), deOtros.layout()->lineAt(0).height());
    // The faces' line, in colour once the pictures come.
    const QRect linea = area->cursorRect(QTextCursor(deCaras));
    QVERIFY(esperar([&] {
        return tieneColor(area->viewport()->grab().toImage().copy(
            QRect(0, linea.top(), area->viewport()->width(), linea.height())));
    }));
    QTextCursor todo(area->document());
    todo.select(QTextCursor::Document);
    QCOMPARE(TextoConEmoji::seleccionado(todo), v->texto());
}

// An emoji's picture is drawn on another thread: asked for, it is not there
// at once; it comes, in colour, and stays; for a screen of another density it
// is drawn again at that density.
void TestVisores::pinturasDeEmojiLleganYSeGuardan()
{
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const QFont letra = Letra::sistema(15);
    PinturasEmoji pinturas(TextoConEmoji::letraDeEmoji(TextoConEmoji::medir(letra)));
    QSignalSpy llegaron(&pinturas, &PinturasEmoji::llegaron);
    const QString fiesta = deCodigos({0x1F389});
    QVERIFY(pinturas.pintura(fiesta, 1).imagen.isNull());
    QVERIFY(pinturas.pendiente());
    QTRY_VERIFY(!pinturas.pintura(fiesta, 1).imagen.isNull());
    QVERIFY(llegaron.count() >= 1);
    const QImage una = pinturas.pintura(fiesta, 1).imagen;
    QVERIFY(tieneColor(una));
    // About the letter's height: an emoji at the text's size, not the font's
    // own large picture.
    const int alto = QFontMetrics(letra).height();
    QVERIFY2(una.height() > alto / 2 && una.height() < alto * 2, qPrintable(QString::number(una.height())));
    QVERIFY(!pinturas.pendiente());
    // Kept: the same picture, nothing asked for again.
    QCOMPARE(pinturas.pintura(fiesta, 1).imagen.cacheKey(), una.cacheKey());
    QVERIFY(!pinturas.pendiente());

    QVERIFY(pinturas.pintura(fiesta, 2).imagen.isNull());
    QTRY_VERIFY(!pinturas.pintura(fiesta, 2).imagen.isNull());
    const QImage doble = pinturas.pintura(fiesta, 2).imagen;
    QCOMPARE(doble.devicePixelRatio(), 2.0);
    QCOMPARE(doble.height(), 2 * una.height());

    // Asked for ahead, they come without being drawn; a sequence the font
    // joins is one picture, as wide as one emoji.
    const QStringList varios{deCodigos({0x1F525}), deCodigos({0x1F1EA, 0x1F1F8}),
                             deCodigos({0x1F3F3, 0xFE0F, 0x200D, 0x1F308}),
                             deCodigos({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467})};
    pinturas.adelantar(varios, 2);
    QTRY_VERIFY(!pinturas.pendiente());
    for (const QString &g : varios) {
        const QImage imagen = pinturas.pintura(g, 2).imagen;
        // (The font draws a family as grey figures.)
        const bool dibujado = std::any_of(imagen.constBits(), imagen.constBits() + imagen.sizeInBytes(),
                                          [](uchar b) { return b != 0; });
        QVERIFY2(dibujado, qPrintable(g));
        QVERIFY2(qAbs(imagen.width() - doble.width()) <= 4, qPrintable(g));
    }
}

// On a busy machine the window's thread, woken, waited for a processor
// behind the painters, which share the program's time with it: they stand
// aside while it waits for one, and all their pictures come once it sleeps.
void TestVisores::pintoresCedenALaVentana()
{
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const QFont letra = Letra::sistema(15);
    PinturasEmoji pinturas(TextoConEmoji::letraDeEmoji(TextoConEmoji::medir(letra)));
    // The kept pictures read (none): what is asked for next is drawn.
    pinturas.adelantar({}, 1);
    QTRY_VERIFY(!pinturas.pendiente());
    const QStringList todos = TextoConEmoji::todos(letra);
    QVERIFY(todos.size() > 500);
    const quint64 antes = SegundoPlano::cedidas();
    {
        VentanaSinProcesador ocupado;
        if (!ocupado.valida())
            QSKIP("la prueba solo puede usar un procesador");
        // All of them on screen, for the pools at the window's side.
        pinturas.adelantar(todos, 1, todos.size());
        QVERIFY(VentanaSinProcesador::ocupada([&] { return SegundoPlano::cedidas() > antes; }));
    }
    QTRY_VERIFY(!pinturas.pendiente());
    for (const QString &g : todos)
        QVERIFY2(pinturas.tiene(g, 1), qPrintable(g));
}

namespace {

class CuentaPeticiones : public QObject
{
public:
    int cuantas = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::UpdateRequest)
            ++cuantas;
        return false;
    }
};

}

// Lines a paint lays out for the first time change the document's size; the
// scroll bars, told at once, dirtied the window again, and a second paint ran
// straight after the first, before the event loop's timers: two paints in
// one stall on a busy machine. The bars hear it in the next turn.
void TestVisores::unaPinturaQueDisponeLineasNoPideOtra()
{
    QString texto;
    for (int i = 0; i < 3000; ++i)
        texto += QStringLiteral("línea %1: ").arg(i) + QStringLiteral("palabra y otra cosa más ").repeated(12)
                 + QLatin1Char('\n');
    std::unique_ptr<VistaTexto> v(VistaTexto::deTexto(texto, QStringLiteral("Texto"), {}));
    v->resize(900, 700);
    v->show();
    QVERIFY(QTest::qWaitForWindowExposed(v.get()));
    auto *area = v->findChild<QPlainTextEdit *>(QStringLiteral("texto"));
    QTRY_VERIFY_WITH_TIMEOUT(v->cargado() && !area->centerOnScroll(), kEsperaMaxima);
    QScrollBar *barra = area->verticalScrollBar();
    // Once the end is measured, nothing more laid out changes it by itself.
    QTest::qWait(50);
    CuentaPeticiones peticiones;
    v->installEventFilter(&peticiones);
    barra->setValue(barra->maximum() / 2);
    // The paint that shows the lines there, laying them out.
    const int maximoAntes = barra->maximum();
    QCoreApplication::sendPostedEvents(v.get(), QEvent::UpdateRequest);
    QCOMPARE(peticiones.cuantas, 1);
    QVERIFY(area->cursorForPosition(QPoint(0, 0)).block().layout()->lineCount() > 1);
    // No second paint waits behind it.
    QCoreApplication::sendPostedEvents(v.get(), QEvent::UpdateRequest);
    QCOMPARE(peticiones.cuantas, 1);
    // The bar learns of the wrapped lines all the same.
    QTRY_VERIFY_WITH_TIMEOUT(barra->maximum() > maximoAntes, kEsperaMaxima);
    v->removeEventFilter(&peticiones);
}

// Until its picture comes an emoji is a faint box of its size, never Qt's
// own drawing of it (which unpacks the picture where the text is drawn).
void TestVisores::emojiSinPinturaEsUnaCaja()
{
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const QFont letra = Letra::sistema(15);
    QTextDocument doc;
    doc.setDefaultFont(letra);
    const TextoConEmoji::Medidas medidas = TextoConEmoji::medir(letra);
    QVERIFY(medidas.enColor);
    auto *disposicion = new DisposicionConEmoji(&doc, medidas);
    doc.setDocumentLayout(disposicion);
    const QString fuego = deCodigos({0x1F525});
    QCOMPARE(TextoConEmoji::llenar(&doc, fuego + fuego + QStringLiteral(" a"), letra, medidas), QStringList{fuego});
    QCOMPARE(doc.characterCount(), 5);

    auto pintar = [&] {
        QImage imagen(120, 60, QImage::Format_ARGB32_Premultiplied);
        imagen.fill(Qt::white);
        QPainter p(&imagen);
        p.setPen(Qt::black);
        // As the text area draws it: line by line.
        disposicion->ensureBlockLayout(doc.firstBlock());
        doc.firstBlock().layout()->draw(&p, QPointF(0, 0));
        p.end();
        return imagen;
    };
    const QImage sinPinturas = pintar();
    QVERIFY(!tieneColor(sinPinturas));
    // The boxes are there: grey pixels where the two emoji stand.
    int grises = 0;
    for (int x = 0; x < int(2 * medidas.avance); ++x) {
        for (int y = 0; y < sinPinturas.height(); ++y)
            grises += qGray(sinPinturas.pixel(x, y)) < 250 && qGray(sinPinturas.pixel(x, y)) > 150;
    }
    QVERIFY(grises > int(medidas.avance));

    // In a bubble of one's own the ink is white: so are its boxes, after
    // boxes drawn in black.
    QImage enBlanco(120, 60, QImage::Format_ARGB32_Premultiplied);
    enBlanco.fill(Qt::black);
    {
        QPainter p(&enBlanco);
        p.setPen(Qt::white);
        doc.firstBlock().layout()->draw(&p, QPointF(0, 0));
    }
    int claros = 0;
    for (int x = 0; x < int(2 * medidas.avance); ++x) {
        for (int y = 0; y < enBlanco.height(); ++y)
            claros += qGray(enBlanco.pixel(x, y)) > 20 && qGray(enBlanco.pixel(x, y)) < 100;
    }
    QVERIFY(claros > int(medidas.avance));

    PinturasEmoji pinturas(TextoConEmoji::letraDeEmoji(medidas));
    disposicion->ponerPinturas(&pinturas);
    pintar();
    QTRY_VERIFY(!pinturas.pendiente());
    QVERIFY(tieneColor(pintar()));
}

// The first paint of a few emoji shows them all, with nothing kept from an
// earlier viewer: the paint draws a few pictures itself. A screen of many
// leaves most to the threads: no paint draws them all.
void TestVisores::primeraPintadaSinCajas_data()
{
    QTest::addColumn<int>("cuantos");
    QTest::addColumn<qreal>("proporcion");
    QTest::newRow("uno") << 1 << 1.0;
    QTest::newRow("los que la pintada dibuja siempre") << int(PinturasEmoji::kAquiAlMenos) << 1.0;
    QTest::newRow("en una pantalla de densidad doble") << int(PinturasEmoji::kAquiAlMenos) << 2.0;
    QTest::newRow("una pantalla llena") << 400 << 1.0;
}

void TestVisores::primeraPintadaSinCajas()
{
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    QFETCH(int, cuantos);
    QFETCH(qreal, proporcion);
    const QFont letra = Letra::sistema(15);
    const TextoConEmoji::Medidas medidas = TextoConEmoji::medir(letra);
    const QStringList distintos = emojiDistintos(letra, cuantos);
    QCOMPARE(distintos.size(), cuantos);
    QTextDocument doc;
    doc.setDefaultFont(letra);
    auto *disposicion = new DisposicionConEmoji(&doc, medidas);
    doc.setDocumentLayout(disposicion);
    doc.setTextWidth(880);
    TextoConEmoji::llenar(&doc, distintos.join(QString()) + QStringLiteral(" a"), letra, medidas);
    PinturasEmoji pinturas(TextoConEmoji::letraDeEmoji(medidas));
    disposicion->ponerPinturas(&pinturas);
    // As the text area draws it, on a screen of that density.
    auto pintar = [&] {
        disposicion->ensureBlockLayout(doc.firstBlock());
        const QRectF caja = disposicion->blockBoundingRect(doc.firstBlock());
        QImage imagen(QSize(900, qCeil(caja.height()) + 10) * proporcion, QImage::Format_ARGB32_Premultiplied);
        imagen.setDevicePixelRatio(proporcion);
        imagen.fill(Qt::white);
        QPainter p(&imagen);
        p.setPen(Qt::black);
        doc.firstBlock().layout()->draw(&p, QPointF(0, 0));
        p.end();
        return imagen;
    };

    const QImage primera = pintar();
    if (cuantos <= PinturasEmoji::kAquiAlMenos) {
        QCOMPARE(disposicion->huecos(), qint64(0));
        QVERIFY(tieneColor(primera));
    } else {
        // Some drawn there, the rest left to the threads for the next paints.
        QVERIFY2(disposicion->huecos() > 0 && disposicion->huecos() < cuantos,
                 qPrintable(QString::number(disposicion->huecos())));
    }
    // The rest come, and a later paint shows them all.
    QVERIFY(esperar([&] {
        const qint64 antes = disposicion->huecos();
        pintar();
        return !pinturas.pendiente() && disposicion->huecos() == antes;
    }));
}

// Pictures made once are kept in the cache folder: a later viewer (another
// start) takes them from there instead of drawing them again, each the same.
void TestVisores::pinturasVuelvenDeLaCache()
{
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const QFont letra = TextoConEmoji::letraDeEmoji(TextoConEmoji::medir(Letra::sistema(15)));
    const QStringList varios{deCodigos({0x1F525}), deCodigos({0x1F1EA, 0x1F1F8}),
                             deCodigos({0x1F3F3, 0xFE0F, 0x200D, 0x1F308}), deCodigos({0x1F389})};
    for (const qreal proporcion : {1.0, 2.0}) {
        const QHash<QString, PinturasEmoji::Pintura> antes = hacerPinturas(letra, varios, proporcion);
        QCOMPARE(antes.size(), varios.size());
        // On a busy machine a first part may be kept before the rest is
        // drawn, and the rest when the viewer closes: all of them in time.
        QVERIFY(PinturasEmoji::esperarGuardadas(kEsperaMaxima));
        // One file for each density.
        QVERIFY(esperar([&] { return pinturasGuardadasEn(cache->path()).size() == (proporcion == 1 ? 1 : 2); }));
        PinturasEmoji otra(letra);
        for (const QString &g : varios)
            otra.pintura(g, proporcion);
        QVERIFY(esperar([&] { return !otra.pendiente(); }));
        QCOMPARE(otra.dibujadas(), qint64(0));
        for (const QString &g : varios) {
            const PinturasEmoji::Pintura p = otra.pintura(g, proporcion);
            QCOMPARE(p.imagen, antes.value(g).imagen);
            QCOMPARE(p.imagen.devicePixelRatio(), proporcion);
            QCOMPARE(p.origen, antes.value(g).origen);
        }
    }
}

// A file of the cache folder is a file from outside: one that is not as
// written (damaged, cut, another's, not a file) is not read from; the
// pictures are drawn again, right, and kept anew.
void TestVisores::cacheDePinturasNoSeFia_data()
{
    QTest::addColumn<QString>("como");
    QTest::newRow("un byte de una pintura cambiado") << "byte";
    QTest::newRow("cortado") << "cortado";
    QTest::newRow("con bytes de más") << "largo";
    QTest::newRow("enorme") << "enorme";
    QTest::newRow("una tubería en su lugar") << "fifo";
    QTest::newRow("un enlace a uno bueno") << "enlace";
    QTest::newRow("el de otra densidad") << "otra";
}

void TestVisores::cacheDePinturasNoSeFia()
{
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    QFETCH(QString, como);
    const QFont letra = TextoConEmoji::letraDeEmoji(TextoConEmoji::medir(Letra::sistema(15)));
    const QStringList varios{deCodigos({0x1F525}), deCodigos({0x1F389}), deCodigos({0x1F64F})};
    const QHash<QString, PinturasEmoji::Pintura> buenas = hacerPinturas(letra, varios, 1);
    QVERIFY(esperar([&] { return pinturasGuardadasEn(cache->path()).size() == 1; }));
    QString fichero = pinturasGuardadasEn(cache->path()).constFirst();
    const QByteArray bien = bytesDe(fichero);
    QVERIFY(bien.size() > 1000);
    qreal proporcion = 1;
    QByteArray puesto;
    const QString fuera = dir.filePath(QStringLiteral("bueno-") + como);
    if (como == QLatin1String("byte")) {
        puesto = bien;
        puesto[puesto.size() / 2] = char(puesto.at(puesto.size() / 2) ^ 0x40);
    } else if (como == QLatin1String("cortado")) {
        puesto = bien.left(bien.size() - 1);
    } else if (como == QLatin1String("largo")) {
        puesto = bien + QByteArray(4, '\0');
    } else if (como == QLatin1String("otra")) {
        // The pictures of density 1 where those of density 2 go.
        hacerPinturas(letra, varios, 2);
        QVERIFY(esperar([&] { return pinturasGuardadasEn(cache->path()).size() == 2; }));
        for (const QString &f : pinturasGuardadasEn(cache->path())) {
            if (f != fichero)
                fichero = f;
        }
        puesto = bien;
        proporcion = 2;
    }
    QVERIFY(QFile::remove(fichero));
    if (como == QLatin1String("enorme")) {
        QFile f(fichero);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(bien) == bien.size());
        QVERIFY(f.resize(qint64(200) << 20));
    } else if (como == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(fichero).constData(), 0600), 0);
    } else if (como == QLatin1String("enlace")) {
        escribir(fuera, bien);
        QVERIFY(QFile::link(fuera, fichero));
    } else {
        escribir(fichero, puesto);
    }
    auto comoQuedo = [&] {
        const QFileInfo info(fichero);
        return info.isFile() && !info.isSymLink() && info.size() < (qint64(1) << 20) ? bytesDe(fichero) : QByteArray();
    };
    const QByteArray dejado = comoQuedo();

    {
        PinturasEmoji otra(letra);
        for (const QString &g : varios)
            otra.pintura(g, proporcion);
        QVERIFY(esperar([&] { return !otra.pendiente(); }));
        QCOMPARE(otra.dibujadas(), qint64(varios.size()));
        for (const QString &g : varios) {
            const PinturasEmoji::Pintura p = otra.pintura(g, proporcion);
            QVERIFY(tieneColor(p.imagen));
            QCOMPARE(p.imagen.devicePixelRatio(), proporcion);
            if (proporcion == 1)
                QCOMPARE(p.imagen, buenas.value(g).imagen);
        }
    }
    // Written anew in its place, and read from the next time; a file a link
    // led to is left as it was.
    QVERIFY(esperar([&] {
        const QByteArray ahora = comoQuedo();
        return !ahora.isEmpty() && ahora != dejado;
    }));
    if (como == QLatin1String("enlace"))
        QCOMPARE(bytesDe(fuera), bien);
    PinturasEmoji tercera(letra);
    for (const QString &g : varios)
        tercera.pintura(g, proporcion);
    QVERIFY(esperar([&] { return !tercera.pendiente(); }));
    QCOMPARE(tercera.dibujadas(), qint64(0));
}

// What is on screen is drawn before what was asked for ahead: no picture
// off screen comes while one on screen still waits.
void TestVisores::fueraDePantallaDespues()
{
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const QFont letra = Letra::sistema(15);
    const QStringList todos = emojiDistintos(letra, 200);
    QCOMPARE(todos.size(), 200);
    // The text's every emoji asked for ahead, as a viewer does when it
    // opens; then its first screen painted.
    const QStringList dentro = todos.mid(120, 60);
    PinturasEmoji pinturas(TextoConEmoji::letraDeEmoji(TextoConEmoji::medir(letra)));
    pinturas.adelantar(todos, 1);
    for (const QString &g : dentro)
        QVERIFY(pinturas.pintura(g, 1).imagen.isNull());
    QStringList antesQueDentro;
    connect(&pinturas, &PinturasEmoji::llegaron, this, [&] {
        if (std::all_of(dentro.cbegin(), dentro.cend(), [&](const QString &g) { return pinturas.tiene(g, 1); }))
            return;
        for (const QString &g : todos) {
            if (!dentro.contains(g) && pinturas.tiene(g, 1) && !antesQueDentro.contains(g))
                antesQueDentro.append(g);
        }
    });
    QVERIFY(esperar([&] { return !pinturas.pendiente(); }));
    QVERIFY2(antesQueDentro.isEmpty(), qPrintable(antesQueDentro.join(QLatin1Char(' '))));
    for (const QString &g : todos)
        QVERIFY(pinturas.tiene(g, 1));
}

// Calls `hacer` before each call handed over to this thread from another is
// run: after the one before it.
class EntreEntregas : public QObject
{
public:
    explicit EntreEntregas(std::function<void()> hacer) : hacer(std::move(hacer)) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MetaCall)
            hacer();
        return false;
    }

private:
    std::function<void()> hacer;
};

// The person scrolls on before the pictures of a screen of many new emoji
// are made: those of the screen now shown come first, the rest of the one
// left behind after them.
void TestVisores::pantallaNuevaAntesQueLaAnterior()
{
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const QFont letra = Letra::sistema(15);
    const QStringList todos = emojiDistintos(letra, 1100);
    QCOMPARE(todos.size(), 1100);
    // More than a paint draws itself in its turn.
    const QStringList anterior = todos.first(900);
    const QStringList nueva = todos.last(200);
    PinturasEmoji pinturas(TextoConEmoji::letraDeEmoji(TextoConEmoji::medir(letra)));
    auto pintarPantalla = [&](const QStringList &grafemas) {
        for (const QString &g : grafemas)
            pinturas.pintura(g, 1, true);
    };
    // The pool, of one thread, held until both screens have asked: what it
    // draws first is then what the order of the asks says, however fast a
    // picture is made or however late this thread looks.
    // Those kept in the cache folder are read first, in that pool.
    pinturas.adelantar({}, 1);
    QVERIFY(esperar([&] { return !pinturas.pendiente(); }));
    QThreadPool &vista = PinturasEmoji::grupoDeLaVista();
    const int hilos = vista.maxThreadCount();
    vista.setMaxThreadCount(1);
    const auto comoEra = qScopeGuard([&] { vista.setMaxThreadCount(hilos); });
    auto retenida = std::make_unique<GrupoComunOcupado>(&vista);
    QVERIFY(retenida->lleno());
    pintarPantalla(anterior);
    QCoreApplication::processEvents();
    pintarPantalla(nueva);
    QCoreApplication::processEvents();
    // Batches reach the pool through a thread of their own, in the order
    // asked: one handed over after them has them all in the pool.
    const auto marca = std::make_shared<QThreadPool>();
    auto pasaron = std::make_shared<std::atomic<bool>>(false);
    SegundoPlano::lanzar(marca, [pasaron] { pasaron->store(true); });
    QVERIFY(esperar([&] { return pasaron->load(); }));
    auto todas = [&](const QStringList &grafemas) {
        return std::all_of(grafemas.cbegin(), grafemas.cend(), [&](const QString &g) { return pinturas.tiene(g, 1); });
    };
    // What of the screen left behind is there when the new one is whole,
    // looked at between every two batches handed back to this thread.
    std::optional<bool> anteriorEntera;
    auto mirar = [&] {
        if (!anteriorEntera && todas(nueva))
            anteriorEntera = todas(anterior);
    };
    EntreEntregas entre(mirar);
    qApp->installEventFilter(&entre);
    retenida.reset();
    QVERIFY(esperar([&] { return !pinturas.pendiente(); }));
    qApp->removeEventFilter(&entre);
    mirar();
    QVERIFY(anteriorEntera.has_value());
    QVERIFY(!*anteriorEntera);
    QVERIFY(todas(anterior));
}

// The pictures the application makes ahead are those the viewers take: a
// text viewer's and a chat's draw none from the font afterwards. Made again,
// nothing is written: they are all kept already. Once they are made, the
// thread that made them keeps no face of the font open.
void TestVisores::pinturasHechasDeAntemano()
{
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const int abiertas = PinturasEmoji::carasAbiertas();
    PinturasEmoji::calentar({Letra::sistema(15), Letra::normal()}, 1);
    QVERIFY(PinturasEmoji::esperarGuardadas(kEsperaMaxima));
    // Its thread may be one whose earlier pictures had a face open already.
    QVERIFY2(PinturasEmoji::carasAbiertas() <= abiertas,
             qPrintable(QStringLiteral("%1 caras abiertas, antes %2").arg(PinturasEmoji::carasAbiertas()).arg(abiertas)));
    // A picture drawn here is taken from a face of the font, read through
    // its file, which this thread keeps open.
    const QString fuego = deCodigos({0x1F525});
    QVERIFY(tieneColor(PinturasEmoji::pintar(TextoConEmoji::letraDeEmoji(TextoConEmoji::medir(Letra::normal())), {fuego}, 1)
                           .value(fuego)
                           .imagen));
    QVERIFY(PinturasEmoji::carasAbiertas() > 0);
    const QStringList ficheros = [&] {
        QStringList r;
        for (const QFileInfo &f : QDir(cache->path()).entryInfoList(QDir::Files))
            r.append(f.filePath());
        return r;
    }();
    QVERIFY(!ficheros.isEmpty());
    QHash<QString, QDateTime> cuando;
    for (const QString &f : ficheros)
        cuando.insert(f, QFileInfo(f).lastModified());

    // The letters the text viewer and the chat's bubbles draw their text in,
    // each asked for pictures as a new viewer is (its first paint would
    // draw a few itself before the kept ones are read).
    std::unique_ptr<VistaTexto> texto(VistaTexto::deTexto(QStringLiteral("hola"), QStringLiteral("Ana"), {}));
    QVERIFY(esperar([&] { return texto->cargado(); }));
    const QStringList emoji{deCodigos({0x1F525}), deCodigos({0x1F389}), deCodigos({0x1F64F}), deCodigos({0x2B50}),
                            deCodigos({0x1F44D})};
    for (const QFont &deVisor :
         {texto->findChild<QPlainTextEdit *>(QStringLiteral("texto"))->document()->defaultFont(), Letra::normal()}) {
        PinturasEmoji pinturas(TextoConEmoji::letraDeEmoji(TextoConEmoji::medir(deVisor)));
        for (const QString &g : emoji)
            pinturas.pintura(g, 1);
        QVERIFY(esperar([&] { return !pinturas.pendiente(); }));
        QCOMPARE(pinturas.dibujadas(), qint64(0));
        for (const QString &g : emoji)
            QVERIFY(tieneColor(pinturas.pintura(g, 1).imagen));
    }

    PinturasEmoji::calentar({Letra::sistema(15), Letra::normal()}, 1);
    QVERIFY(PinturasEmoji::esperarGuardadas(kEsperaMaxima));
    for (const QString &f : ficheros)
        QCOMPARE(QFileInfo(f).lastModified(), cuando.value(f));
}

// The pictures taken from the colour font's own bitmaps, at the letters the
// text viewer and the chat draw in and at either density: the first one is
// found to be Qt's, so the rest are taken that way, and every one of them is
// what Qt draws, pixel for pixel and at the same place.
void TestVisores::pinturasDeLaLetraSonLasDeQt_data()
{
    QTest::addColumn<QFont>("letra");
    QTest::addColumn<qreal>("proporcion");
    QTest::newRow("texto, 1x") << Letra::sistema(15) << 1.0;
    QTest::newRow("texto, 2x") << Letra::sistema(15) << 2.0;
    QTest::newRow("mensajes, 1x") << Letra::normal() << 1.0;
    QTest::newRow("mensajes, 2x") << Letra::normal() << 2.0;
}

void TestVisores::pinturasDeLaLetraSonLasDeQt()
{
    QFETCH(QFont, letra);
    QFETCH(qreal, proporcion);
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    const QFont deEmoji = TextoConEmoji::letraDeEmoji(TextoConEmoji::medir(letra));
    // Single characters, each its own glyph in the font, across the font.
    QStringList emoji;
    const QStringList todos = TextoConEmoji::todos(letra);
    for (qsizetype i = 0; i < todos.size(); i += 7) {
        if (todos.at(i).toUcs4().size() == 1)
            emoji.append(todos.at(i));
    }
    QVERIFY(emoji.size() > 50);
    const QHash<QString, PinturasEmoji::Pintura> hechas = PinturasEmoji::pintar(deEmoji, emoji, proporcion);
    QCOMPARE(PinturasEmoji::comoQt(deEmoji, proporcion), std::optional<bool>(true));
    for (const QString &e : emoji) {
        // Qt's own drawing of it, around the box its glyph measures.
        QTextLayout disposicion(e, deEmoji);
        disposicion.beginLayout();
        const QTextLine linea = disposicion.createLine();
        disposicion.endLayout();
        const QPointF base(0, linea.ascent());
        QRectF caja;
        const QList<QGlyphRun> tramos = disposicion.glyphRuns();
        for (const QGlyphRun &t : tramos) {
            for (qsizetype i = 0; i < t.glyphIndexes().size(); ++i)
                caja |= t.rawFont().boundingRect(t.glyphIndexes().at(i)).translated(t.positions().at(i) - base);
        }
        const int margen = PinturasEmoji::kMargen;
        const QPoint origen(margen - qFloor(caja.left()), margen - qFloor(caja.top()));
        QImage deQt(QSize(qCeil(caja.right()) + origen.x() + margen, qCeil(caja.bottom()) + origen.y() + margen) * proporcion,
                    QImage::Format_ARGB32_Premultiplied);
        deQt.setDevicePixelRatio(proporcion);
        deQt.fill(Qt::transparent);
        QPainter pintor(&deQt);
        for (const QGlyphRun &t : tramos)
            pintor.drawGlyphRun(QPointF(origen) - base, t);
        pintor.end();
        const PinturasEmoji::Pintura p = hechas.value(e);
        QVERIFY2(p.origen == origen && p.imagen == deQt,
                 qPrintable(QStringLiteral("U+%1").arg(e.toUcs4().first(), 0, 16)));
    }
}

void TestVisores::tabla_data()
{
    QTest::addColumn<QByteArray>("contenido");
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<int>("columnas");
    QTest::addColumn<int>("filas");
    QTest::addColumn<int>("visibles");
    QTest::addColumn<int>("ancho");

    QTest::newRow("contactos con ;") << QByteArray("Nombre;Apellidos;Empresa;Teléfono o correo\nAna;López;;600\nLuis;Gil;Acme;611\n")
                                     << "" << 4 << 2 << 2 << 206;
    QTest::newRow("coma y ; en la cabecera: solo ;") << QByteArray("a,b;c\n1,2;3\n") << "" << 2 << 1 << 1 << 206;
    QTest::newRow("separada por comas") << QByteArray("a,b,c\n1,2,3\n4,5\n") << "" << 3 << 2 << 2 << 206;
    QTest::newRow("líneas vacías fuera, blancos dentro")
        << QByteArray("a;b\n1;2\n\n   \n3;4\n") << "" << 2 << 3 << 3 << 206;
    QTest::newRow("cinco columnas: más estrechas") << QByteArray("a;b;c;d;e\n1;2;3;4;5\n") << "" << 5 << 1 << 1 << 166;
    QTest::newRow("vacío: una columna sin nombre") << QByteArray("") << "" << 1 << 0 << 0 << 206;
    QTest::newRow("primera línea vacía: comas") << QByteArray("\nx,y\n") << "" << 1 << 1 << 1 << 206;
    QTest::newRow("filtro sin mayúsculas, con tildes")
        << QByteArray("n;a\nAna;LÓPEZ\nLuis;lopez\nEva;López\n") << "lópez" << 2 << 3 << 2 << 206;
    QTest::newRow("filtro en campos ocultos") << QByteArray("n\nAna;oculto\nLuis\n") << "oculto" << 1 << 2 << 1 << 206;
    QTest::newRow("filtro sin recortar") << QByteArray("n\nAna Gil\nAnabel\n") << "ana " << 1 << 2 << 1 << 206;
}

void TestVisores::tabla()
{
    QFETCH(QByteArray, contenido);
    QFETCH(QString, busqueda);
    const QString ruta = dir.filePath(QStringLiteral("Contactos.csv"));
    escribir(ruta, contenido);
    VistaTabla v(ruta, QStringLiteral("Contactos"), {});
    QTRY_VERIFY(v.cargada());
    v.ponerBusqueda(busqueda);
    QTRY_VERIFY(!v.filtrando());
    QTEST(v.columnas(), "columnas");
    QTEST(v.filas(), "filas");
    QTEST(v.visibles(), "visibles");
    QTEST(v.tabla()->columnWidth(0), "ancho");
    // One row is one: "1 fila".
    QCOMPARE(v.findChild<QLabel *>(QStringLiteral("total"))->text(),
             v.filas() == 1 ? QStringLiteral("1 fila") : QString::number(v.filas()) + QStringLiteral(" filas"));
    QCOMPARE(v.findChild<QLabel *>(QStringLiteral("cuenta"))->text(), QString::number(v.visibles()));
}

void TestVisores::celdasDeVariasLineas_data()
{
    QTest::addColumn<QByteArray>("contenido");
    QTest::addColumn<int>("lineas");
    const QByteArray larga = QByteArray("Cena de Navidad con toda la familia en casa de la abuela y ").repeated(4);
    QByteArray lejos = "Título;Notas\n";
    for (int i = 0; i < 50'000; ++i)
        lejos += "Cita " + QByteArray::number(i) + ";sí\n";
    QTest::newRow("cortas: una línea") << QByteArray("Título;Notas\nCena;sí\nComida;no\n") << 1;
    QTest::newRow("un campo largo: tres líneas") << "Título;Notas\nCena;" + larga + "\nComida;no\n" << 3;
    QTest::newRow("muchísimo texto: tres, no más") << "Título;Notas\nCena;" + larga.repeated(200) + "\n" << 3;
    QTest::newRow("largo fuera de las columnas: no cuenta") << "Título;Fecha\nCena;hoy;" + larga + "\n" << 1;
    QTest::newRow("el largo en la fila 50001") << lejos + "Cena;" + larga + "\n" << 3;
}

// Up to three lines of a long field show, in rows tall enough for them; a
// table of short fields keeps rows of one line.
void TestVisores::celdasDeVariasLineas()
{
    QFETCH(QByteArray, contenido);
    QFETCH(int, lineas);
    const QString ruta = dir.filePath(QStringLiteral("Calendario.csv"));
    escribir(ruta, contenido);
    VistaTabla v(ruta, QStringLiteral("Calendario"), {});
    v.resize(940, 700);
    v.show();
    QTRY_VERIFY(v.cargada());
    QCOMPARE(v.lineas(), lineas);
    QCOMPARE(v.tabla()->wordWrap(), lineas > 1);
    const QFontMetrics fm(v.tabla()->font());
    for (const int fila : {0, v.visibles() - 1}) {
        const int alto = v.tabla()->rowHeight(fila);
        QVERIFY2(alto >= fm.height() + (lineas - 1) * fm.lineSpacing(), qPrintable(QString::number(alto)));
        QVERIFY2(alto < fm.height() + lineas * fm.lineSpacing(), qPrintable(QString::number(alto)));
    }
    if (QByteArray(QTest::currentDataTag()) == "un campo largo: tres líneas") {
        for (const QSize tam : {QSize(940, 700), QSize(1400, 1000)}) {
            v.resize(tam);
            QCoreApplication::processEvents();
            QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("tabla-tres-lineas-%1.png").arg(tam.width()))));
        }
    }
}

void TestVisores::guardarCopiaNuncaBorraAntes()
{
    const QString origen = dir.filePath(QStringLiteral("origen.txt"));
    const QString destino = dir.filePath(QStringLiteral("destino.txt"));
    escribir(origen, "nuevo");
    escribir(destino, "viejo");
    QCOMPARE(GuardarCopia::copiar(dir.filePath(QStringLiteral("falta.txt")), destino), GuardarCopia::Resultado::fallo);
    QCOMPARE(leer(destino), QByteArray("viejo"));
    QCOMPARE(GuardarCopia::copiar(origen, dir.filePath(QStringLiteral("no-hay/destino.txt"))),
             GuardarCopia::Resultado::fallo);
    QCOMPARE(GuardarCopia::copiar(origen, origen), GuardarCopia::Resultado::mismoFichero);
    QCOMPARE(GuardarCopia::copiar(origen, dir.path() + QStringLiteral("/./origen.txt")),
             GuardarCopia::Resultado::mismoFichero);
    QCOMPARE(leer(origen), QByteArray("nuevo"));
    QCOMPARE(GuardarCopia::copiar(origen, destino), GuardarCopia::Resultado::hecho);
    QCOMPARE(leer(destino), QByteArray("nuevo"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("destino")),
             QStringList{QStringLiteral("destino.txt")});
}

void TestVisores::guardarDesdeElVisor()
{
    const QString csv = dir.filePath(QStringLiteral("Calendario.csv"));
    escribir(csv, "Título;Empieza\nCena;01/01/2024 10:00\n");
    VistaTabla v(csv, QStringLiteral("Calendario"), {});
    elegidor->guardarEn = std::nullopt;
    v.guardar();
    QCOMPARE(elegidor->preguntas, QStringList{QStringLiteral("guardar |Guardar|Calendario.csv")});
    QVERIFY(escritorio->pedidos.isEmpty());

    const QString destino = dir.filePath(QStringLiteral("copia.csv"));
    escribir(destino, "otra cosa");
    elegidor->guardarEn = destino;
    v.guardar();
    QTRY_COMPARE(escritorio->pedidos, QStringList{QStringLiteral("mostrar ") + destino});
    QCOMPARE(leer(destino), leer(csv));

    // Saving over the file itself is refused and said; the file stays whole.
    elegidor->guardarEn = csv;
    v.guardar();
    QTRY_VERIFY(v.findChild<QMessageBox *>());
    QCOMPARE(v.findChild<QMessageBox *>()->text(),
             GuardarCopia::explicar(GuardarCopia::Resultado::mismoFichero));
    QCOMPARE(leer(csv), QByteArray("Título;Empieza\nCena;01/01/2024 10:00\n"));
}

void TestVisores::lectorCargaElPrimeroYFiltra()
{
    VistaConversaciones v(chats(), QStringLiteral("Mensajes"), {});
    QCOMPARE(v.chats().size(), 5);
    QVERIFY(v.elegido());
    QCOMPARE(v.elegido()->nombre, QStringLiteral("ANA PÉREZ"));
    QTRY_VERIFY(v.elegido()->cargada);
    QCOMPARE(v.findChild<QLabel *>(QStringLiteral("numero"))->text(), QStringLiteral("1 mensaje"));

    v.elegir(v.chats().at(1).fichero);
    QCOMPARE(v.elegido()->nombre, QStringLiteral("Ana"));
    QTRY_VERIFY(v.elegido()->cargada);
    QCOMPARE(v.burbujas()->model()->rowCount(), 2);
    QCOMPARE(v.elegido()->mensajes.at(1).texto, QStringLiteral("qué tal\nsegunda línea"));

    v.ponerBusqueda(QStringLiteral("ana"));
    QStringList nombres;
    for (const auto &c : v.filtrados())
        nombres << c.nombre;
    QCOMPARE(nombres, (QStringList{QStringLiteral("ANA PÉREZ"), QStringLiteral("Ana"), QStringLiteral("Mariana")}));
    QCOMPARE(v.findChild<QLabel *>(QStringLiteral("cuenta"))->text(), QStringLiteral("3"));
    v.ponerBusqueda(QStringLiteral("maria"));
    QVERIFY(v.filtrados().isEmpty() == false);
    QCOMPARE(v.filtrados().first().nombre, QStringLiteral("Mariana"));
    QCOMPARE(v.filtrados().size(), 1);
    // The chosen chat stays on the right while the search hides it.
    QCOMPARE(v.elegido()->nombre, QStringLiteral("Ana"));
    QVERIFY(v.findChild<QListWidget *>(QStringLiteral("chats"))->selectedItems().isEmpty());

    v.ponerBusqueda(QString());
    v.elegir(std::nullopt);
    QVERIFY(!v.elegido());
    VistaConversaciones vacia(dir.filePath(QStringLiteral("no-existe")), QStringLiteral("WhatsApp"), {});
    QVERIFY(vacia.chats().isEmpty());
    QVERIFY(!vacia.elegido());
}

void TestVisores::lectorCopiaGuardaYExporta()
{
    bool cerrado = false;
    QDialog *d = Visores::abrirConversaciones(nullptr, chats(), QStringLiteral("Mensajes"), [&] { cerrado = true; });
    auto *v = contenidoDe<VistaConversaciones>(d);
    QVERIFY(v);
    v->elegir(v->chats().at(1).fichero);
    QTRY_VERIFY(v->elegido()->cargada);
    pintar(*d, QStringLiteral("lector"));

    v->copiarChat();
    QTRY_COMPARE(v->aviso(), QStringLiteral("Conversación copiada. Pégala donde quieras."));
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("05/03/2024 18:42 Yo: hola\n05/03/2024 18:43 Ana: qué tal\nsegunda línea"));

    elegidor->guardarEn = std::nullopt;
    v->guardarChat();
    QCOMPARE(elegidor->preguntas.last(), QStringLiteral("guardar |Guardar|Ana.txt"));
    QCOMPARE(v->aviso(), QStringLiteral("Conversación copiada. Pégala donde quieras."));

    const QString texto = dir.filePath(QStringLiteral("Ana copia.txt"));
    elegidor->guardarEn = texto;
    v->guardarChat();
    QTRY_COMPARE(v->aviso(), QStringLiteral("Guardado."));
    QCOMPARE(leer(texto), leer(v->elegido()->fichero));
    QCOMPARE(escritorio->pedidos.last(), QStringLiteral("mostrar ") + texto);

    const QString pdf = dir.filePath(QStringLiteral("Ana.pdf"));
    elegidor->guardarEn = pdf;
    v->exportarPDF();
    QTRY_COMPARE(v->aviso(), QStringLiteral("PDF guardado con formato de chat."));
    QCOMPARE(elegidor->preguntas.last(), QStringLiteral("guardar |Guardar|Ana.pdf|PDF (*.pdf)"));
    QVERIFY(leer(pdf).startsWith("%PDF"));
    // The chat is the person's: only its owner reads it, whatever the umask.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(pdf).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));

    elegidor->guardarEn = dir.filePath(QStringLiteral("no-hay/Ana.pdf"));
    v->exportarPDF();
    QTRY_COMPARE(v->aviso(), QStringLiteral("No pude guardar el PDF."));

    v->findChild<QPushButton *>(QStringLiteral("cerrar"))->click();
    QVERIFY(cerrado);
}

// A long chat's PDF takes a while: a second press does not start another, the
// button tells how far it is and cancels it, and a cancelled one asks nothing.
void TestVisores::pdfDeUnoEnUnoYCancelable()
{
    QByteArray largo;
    for (int i = 0; i < 20000; ++i)
        largo += "[05/03/2024 18:42] Ana: mensaje " + QByteArray::number(i) + " con algo de texto para medir\n";
    const QString c = dir.filePath(QStringLiteral("ParaPDF"));
    escribir(c + QStringLiteral("/Ana.txt"), largo);
    VistaConversaciones v(c, QStringLiteral("WhatsApp"), {});
    QTRY_VERIFY(v.elegido() && v.elegido()->cargada);
    auto *boton = v.findChild<QPushButton *>(QStringLiteral("pdf"));
    QVERIFY(boton);
    const qsizetype preguntas = elegidor->preguntas.size();

    boton->click();
    QVERIFY(v.haciendoPDF());
    QVERIFY2(boton->text().startsWith(QStringLiteral("Cancelar PDF (")), qPrintable(boton->text()));
    v.exportarPDF();   // ignored while the first one runs
    boton->click();    // cancels
    QTRY_VERIFY_WITH_TIMEOUT(!v.haciendoPDF(), 60000);
    QCOMPARE(boton->text(), QStringLiteral("PDF"));
    QCOMPARE(elegidor->preguntas.size(), preguntas);
    QVERIFY(v.aviso().isEmpty());
}

// Letters under a pile of combining marks reach far above their line: the
// bubble's paint stays inside its own row, never over its neighbours.
void TestVisores::burbujaNoPintaFueraDeSuFila()
{
    QListView vista;
    vista.resize(600, 400);
    ModeloMensajes modelo;
    vista.setModel(&modelo);
    DelegadoBurbuja delegado(&vista);
    vista.setItemDelegate(&delegado);
    QString zalgo;
    for (int i = 0; i < 6; ++i) {
        zalgo += QLatin1Char('Z');
        for (int k = 0; k < 40; ++k)
            zalgo += QChar(0x0300 + (k * 7 + i) % 0x70);
    }
    Mensaje antes, m;
    antes.quien = m.quien = QStringLiteral("Ana");
    antes.cuando = m.cuando = QStringLiteral("05/03/2024 18:42");
    antes.texto = QStringLiteral("hola");
    m.texto = zalgo;
    modelo.poner({antes, m});
    QStyleOptionViewItem opcion;
    opcion.rect = QRect(0, 300, 600, delegado.sizeHint(opcion, modelo.index(1)).height());
    QImage lienzo(600, 900, QImage::Format_ARGB32_Premultiplied);
    lienzo.fill(Qt::transparent);
    {
        QPainter p(&lienzo);
        delegado.paint(&p, opcion, modelo.index(1));
    }
    int fuera = 0;
    for (int y = 0; y < lienzo.height(); ++y) {
        for (int x = 0; x < lienzo.width(); ++x) {
            if (!opcion.rect.contains(x, y) && qAlpha(lienzo.pixel(x, y)) != 0)
                ++fuera;
        }
    }
    QCOMPARE(fuera, 0);
}

// A bubble's colour emoji are drawn from pictures made off the window's
// thread (the first paint draws some itself, as time allows, and a faint box
// for the rest until each comes); then the bubble is what Qt draws,
// pixel for pixel and of the same size, at either density, for the person's
// messages and the other party's, and again after the view narrows.
void TestVisores::burbujaConEmojiComoQt_data()
{
    QTest::addColumn<qreal>("escala");
    QTest::addColumn<bool>("mio");
    QTest::newRow("1x, suyo") << 1.0 << false;
    QTest::newRow("1x, mío") << 1.0 << true;
    QTest::newRow("2x, suyo") << 2.0 << false;
}

void TestVisores::burbujaConEmojiComoQt()
{
    QFETCH(qreal, escala);
    QFETCH(bool, mio);
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    Burbujas b;
    QListView &vista = b.vista;
    ModeloMensajes &modelo = b.modelo;
    Mensaje m = deAna(QString(), mio);
    // Emoji the text's letter lacks, which Qt draws in colour itself.
    const QList<char32_t> varios{0x1F389, 0x1F525, 0x1F680, 0x1F44D, 0x1F64F, 0x1F308, 0x1F355, 0x1F984};
    for (int i = 0; i < 300; ++i) {
        m.texto += QString::fromUcs4(&varios.at(i % varios.size()), 1);
        if (i % 7 == 0)
            m.texto += i % 2 ? QStringLiteral(" palabra\t") : QStringLiteral(" palabra") + QChar(0x0301) + QLatin1Char('\n');
    }
    m.texto += deCodigos({0x1F1EA, 0x1F1F8, 0x1F44D, 0x1F3FD}) + QStringLiteral(" fin");
    modelo.poner({m});
    const QModelIndex indice = modelo.index(0);
    DelegadoBurbuja delegado(&vista);
    auto pintar = [&](const QStyleOptionViewItem &opcion) {
        QImage lienzo(QSize(vista.viewport()->width(), opcion.rect.bottom() + 40) * escala,
                      QImage::Format_ARGB32_Premultiplied);
        lienzo.setDevicePixelRatio(escala);
        lienzo.fill(Colores::fondoVentana());  // as the view stands on the window
        QPainter p(&lienzo);
        delegado.paint(&p, opcion, indice);
        return lienzo;
    };
    vista.show();
    int antes = 0;
    for (int ancho : {600, 420}) {
        vista.resize(ancho, 400);
        QVERIFY(vista.viewport()->width() != antes);
        antes = vista.viewport()->width();
        QStyleOptionViewItem opcion;
        opcion.rect = QRect(0, 40, vista.viewport()->width(), delegado.sizeHint(opcion, indice).height());
        // The room Qt's drawing of the text takes.
        const QRect zona = delegado.zonaDeTexto(opcion.rect, indice);
        const QSize deQt = QFontMetrics(Letra::normal())
                               .boundingRect(QRect(0, 0, delegado.anchoDeTexto(), 1 << 24), Qt::TextWordWrap, m.texto)
                               .size();
        QCOMPARE(zona.size(), deQt);
        // The same bubble with its text drawn by Qt.
        QImage esperada = pintar(opcion);
        {
            QPainter p(&esperada);
            const QRect burbuja = delegado.burbuja(opcion.rect, indice);
            p.fillRect(zona, esperada.pixelColor(QPoint(burbuja.left() + 2, burbuja.center().y()) * escala));
            p.setFont(Letra::normal());
            p.setPen(mio ? QColor(Qt::white) : Colores::texto());
            p.drawText(zona, Qt::TextWordWrap, m.texto);
        }
        QVERIFY(tieneColor(esperada.copy(QRect(zona.topLeft() * escala, zona.size() * escala))));
        QVERIFY(esperar([&] { return pintar(opcion) == esperada; }));
    }
}

// The faces, which the text's letter has in outline, are colour emoji in a
// bubble too: the room and the colours of any emoji.
void TestVisores::burbujaDeCarasEnColor()
{
    if (!hayLetraDeEmojiEnColor())
        QSKIP("Este escritorio no tiene letra de emoji en color.");
    Burbujas b;
    QListView &vista = b.vista;
    ModeloMensajes &modelo = b.modelo;
    modelo.poner({deAna(deCodigos({0x1F600, 0x1F602, 0x1F60D}) + QStringLiteral(" hola")),
                  deAna(deCodigos({0x1F525, 0x1F525, 0x1F525}) + QStringLiteral(" hola"))});
    DelegadoBurbuja delegado(&vista);
    const QRect fila(0, 0, vista.viewport()->width(), 100);
    QCOMPARE(delegado.zonaDeTexto(fila, modelo.index(0)).size(), delegado.zonaDeTexto(fila, modelo.index(1)).size());
    QStyleOptionViewItem opcion;
    opcion.rect = QRect(QPoint(0, 0), delegado.sizeHint(opcion, modelo.index(0)));
    const QRect zona = delegado.zonaDeTexto(opcion.rect, modelo.index(0));
    QVERIFY(esperar([&] {
        QImage lienzo(opcion.rect.size(), QImage::Format_ARGB32_Premultiplied);
        lienzo.fill(Colores::fondoVentana());
        QPainter p(&lienzo);
        delegado.paint(&p, opcion, modelo.index(0));
        p.end();
        return tieneColor(lienzo.copy(zona));
    }));
}

void TestVisores::lectorLargoAbreEnSeguida()
{
    QByteArray largo;
    for (int i = 0; i < 20000; ++i)
        largo += QByteArray(i % 3 ? "[05/03/2024 18:42] Ana: " : "[05/03/2024 18:42] YO: ") + "mensaje "
                 + QByteArray::number(i) + (i % 7 ? "" : " con bastante más texto para que ocupe varias líneas en la burbuja y haya que partirlo") + '\n';
    const QString c = dir.filePath(QStringLiteral("Largo"));
    escribir(c + QStringLiteral("/Ana.txt"), largo);
    VistaConversaciones v(c, QStringLiteral("WhatsApp"), {});
    v.resize(1000, 720);
    QTRY_VERIFY(v.elegido() && v.elegido()->cargada);
    QCOMPARE(v.burbujas()->model()->rowCount(), 20000);
    v.show();
    QTest::qWait(300); // the first batch of bubbles is measured
    pintar(v, QStringLiteral("lector-largo"));
    // Own bubbles end at the right edge, the others' start at the left.
    auto *delegado = qobject_cast<DelegadoBurbuja *>(v.burbujas()->itemDelegate());
    QVERIFY(delegado);
    const QRect fila(0, 0, v.burbujas()->viewport()->width(), 100);
    const QRect mia = delegado->burbuja(fila, v.burbujas()->model()->index(0, 0));
    const QRect suya = delegado->burbuja(fila, v.burbujas()->model()->index(1, 0));
    QVERIFY(mia.right() > fila.width() * 3 / 4);
    QVERIFY(suya.left() < fila.width() / 4);
}

// A message too long for its bubble shows its start ending in "[…]" and a
// link under it; the link, or Enter on the bubble, opens the whole message in
// the text viewer. A message shown whole has no link and opens nothing.
void TestVisores::mensajeLargoSeLeeEntero()
{
    QString largo;
    for (int i = 0; i < 6000; ++i) {
        const char32_t cara = 0x1F600 + char32_t(i % 80);
        largo += QString::fromUcs4(&cara, 1);
    }
    largo += QStringLiteral(" y aquí acaba");
    const QString c = dir.filePath(QStringLiteral("Largos"));
    escribir(c + QStringLiteral("/Ana.txt"),
             QByteArray("[05/03/2024 18:42] Ana: ") + largo.toUtf8() + "\n[05/03/2024 18:43] Ana: corto\n");
    VistaConversaciones v(c, QStringLiteral("WhatsApp"), {});
    v.resize(1000, 720);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    QTRY_VERIFY(v.elegido() && v.elegido()->cargada);
    QListView *lista = v.burbujas();
    auto *delegado = qobject_cast<DelegadoBurbuja *>(lista->itemDelegate());
    QVERIFY(delegado);
    const QModelIndex cortado = lista->model()->index(0, 0);
    const QModelIndex entero = lista->model()->index(1, 0);
    QCOMPARE(cortado.data().toString(), largo);
    QVERIFY(DelegadoBurbuja::cortado(cortado));
    QVERIFY(!DelegadoBurbuja::cortado(entero));
    QTRY_VERIFY(lista->visualRect(entero).isValid());
    QVERIFY(delegado->enlace(lista->visualRect(entero), entero).isNull());
    const QRect fila = lista->visualRect(cortado);
    const QRect enlace = delegado->enlace(fila, cortado);
    QVERIFY(!enlace.isNull());
    QVERIFY(delegado->burbuja(fila, cortado).contains(enlace));
    QVERIFY(lista->viewport()->rect().contains(enlace));
    for (const QSize tam : {QSize(940, 700), QSize(1400, 1000)}) {
        v.resize(tam);
        // The faces in colour once their pictures come: all in when two
        // looks a while apart agree.
        QImage antes;
        QVERIFY(esperar([&] {
            const QImage ahora = lista->viewport()->grab().toImage().copy(
                delegado->zonaDeTexto(lista->visualRect(cortado), cortado));
            const bool quieto = ahora == antes && tieneColor(ahora);
            antes = ahora;
            QTest::qWait(200);
            return quieto;
        }));
        pintar(v, QStringLiteral("mensaje-largo-%1").arg(tam.width()));
    }
    v.resize(1000, 720);
    QTRY_COMPARE(lista->visualRect(cortado), fila);

    auto abierto = [&v]() -> VistaTexto * { return v.findChild<VistaTexto *>(); };
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, enlace.center());
    QTRY_VERIFY(abierto() && abierto()->cargado());
    QCOMPARE(abierto()->texto(), largo);
    // A message is no file of its own: nothing to save.
    QVERIFY(abierto()->findChild<QPushButton *>(QStringLiteral("guardar"))->isHidden());
    QVERIFY(esperar([&] {
        return tieneColor(abierto()->findChild<QPlainTextEdit *>(QStringLiteral("texto"))->viewport()->grab().toImage());
    }));
    pintar(*abierto()->window(), QStringLiteral("mensaje-largo-entero"));
    abierto()->window()->close();
    QTRY_VERIFY(!abierto());

    lista->setCurrentIndex(entero);
    QTest::keyClick(lista, Qt::Key_Return);
    QTest::qWait(50);
    QVERIFY(!abierto());
    lista->setCurrentIndex(cortado);
    QTest::keyClick(lista, Qt::Key_Return);
    QTRY_VERIFY(abierto() && abierto()->cargado());
    QCOMPARE(abierto()->texto(), largo);
}

void TestVisores::mensajeEnteroEnSusParrafos_data()
{
    QTest::addColumn<QSize>("ventana");
    QTest::addColumn<int>("largo");
    for (const QSize tam : {QSize(940, 700), QSize(1400, 1000)}) {
        // Paragraphs of the length of a long message, and one line of a
        // length no person types, which is laid out in pieces.
        QTest::addRow("párrafos %d", tam.width()) << tam << 4500;
        QTest::addRow("línea enorme %d", tam.width()) << tam << 160000;
    }
}

// "Ver el mensaje entero" shows the message as its own paragraphs: every
// shown line ends where the text may wrap, never inside a word, an emoji
// sequence (joined, a flag, a skin tone, a presentation selector) or before an
// accent; a paragraph of a length people write is laid out as one, with no
// break the message does not have.
void TestVisores::mensajeEnteroEnSusParrafos()
{
    QFETCH(QSize, ventana);
    QFETCH(int, largo);
    const QString familia = deCodigos({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
    const QString bandera = deCodigos({0x1F1EA, 0x1F1F8});
    const QString pulgar = deCodigos({0x1F44D, 0x1F3FD});
    const QString corazon = deCodigos({0x2764, 0xFE0F});
    const QStringList trozos{QStringLiteral("Este es un mensaje muy largo"), familia + bandera,
                             QStringLiteral("que escribe cafe\u0301 y"), pulgar + corazon + pulgar,
                             QStringLiteral("pingu\u0308ino sin cortar ninguna palabra.")};
    auto parrafo = [&](int n) {
        QString p;
        for (int i = 0; p.size() < n; ++i)
            p += trozos.at(i % trozos.size()) + (i % 7 == 6 ? QStringLiteral("  ") : QStringLiteral(" "));
        return p;
    };
    const QStringList parrafos{QStringLiteral("Hola, Ana."), parrafo(largo), QString(), parrafo(largo),
                               QStringLiteral("Un beso.")};
    const QString mensaje = parrafos.join(QLatin1Char('\n'));
    // Too long for its bubble: a message that is read this way.
    QVERIFY(Texto::hastaCoste(mensaje, 0, 20000) < mensaje.size());

    QWidget fondo;
    fondo.resize(ventana);
    fondo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fondo));
    QPointer<QDialog> hoja = Visores::abrirTextoDado(&fondo, mensaje, QStringLiteral("Ana"));
    QVERIFY(QTest::qWaitForWindowExposed(hoja.data()));
    auto *visor = hoja->findChild<VistaTexto *>();
    QVERIFY(visor);
    QTRY_VERIFY(visor->cargado());
    QCOMPARE(visor->texto(), mensaje);
    auto *area = visor->findChild<QPlainTextEdit *>(QStringLiteral("texto"));
    QVERIFY(area);
    QTextDocument *doc = area->document();

    // The document's lines gathered into the message's paragraphs, with
    // where each shown line ends in its paragraph.
    QStringList vistos;
    QList<QList<int>> finales;
    QList<int> inicios;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (!TextoConEmoji::continua(b) || vistos.isEmpty()) {
            vistos.append(QString());
            finales.append(QList<int>());
        }
        doc->documentLayout()->blockBoundingRect(b);
        const QString real = TextoConEmoji::real(b, &inicios);
        const QTextLayout *lineas = b.layout();
        QVERIFY(lineas->lineCount() > 0);
        for (int i = 0; i < lineas->lineCount(); ++i) {
            const QTextLine l = lineas->lineAt(i);
            QVERIFY2(l.naturalTextWidth() <= area->viewport()->width(), "una línea sale del área");
            finales.last().append(int(vistos.last().size()) + inicios.at(l.textStart() + l.textLength()));
        }
        vistos.last() += real;
    }
    QCOMPARE(vistos.size(), parrafos.size());
    QCOMPARE(vistos, parrafos);
    for (qsizetype n = 0; n < vistos.size(); ++n) {
        const QString &p = vistos.at(n);
        QTextBoundaryFinder ajustes(QTextBoundaryFinder::Line, p);
        for (int fin : std::as_const(finales.at(n))) {
            if (fin >= p.size())
                continue;
            ajustes.setPosition(fin);
            QVERIFY2(ajustes.isAtBoundary(),
                     qPrintable(QStringLiteral("una línea acaba en «%1|%2»")
                                    .arg(p.mid(std::max(0, fin - 20), std::min(fin, 20)), p.mid(fin, 20))));
        }
    }
    // A paragraph of the length of a long message is laid out whole.
    if (largo < 10000)
        QCOMPARE(doc->blockCount(), parrafos.size());
    else
        QVERIFY(doc->blockCount() > parrafos.size());
    // A selection over the pieces of a line, and the marks of a word, are of
    // the message as it is: no break where the pieces meet.
    QTextCursor todo(doc);
    todo.select(QTextCursor::Document);
    QCOMPARE(TextoConEmoji::seleccionado(todo), mensaje);
    const QString buscada = QStringLiteral("pingu\u0308ino");
    visor->ponerBusqueda(buscada);
    QTRY_VERIFY(!visor->marcando());
    const QList<Texto::Tramo> marcas = visor->marcados();
    QCOMPARE(marcas.size(), mensaje.count(buscada));
    for (const Texto::Tramo &t : marcas)
        QCOMPARE(mensaje.mid(t.inicio, t.largo), buscada);
    pintar(*hoja, QStringLiteral("mensaje-entero-%1-%2").arg(largo).arg(ventana.width()));
    hoja->reject();
}

// A model of a home without iPhones, whose photo folder is made and returned.
QString TestVisores::conModelo()
{
    banco = std::make_unique<Banco>();
    Diario::reiniciarParaPruebas();
    banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
    banco->conectarIPhones({});
    const QString fotos = QFileInfo(banco->home()).canonicalFilePath() + QStringLiteral("/Brezal/iPhone/Fotos");
    QDir().mkpath(fotos);
    m = std::make_unique<Modelo>();
    return fotos;
}

// A photo index that is there and damaged gives no photo hits, and the page
// says so beside what else it found: never as if there were no such photos.
void TestVisores::paginaDiceElIndiceIlegible()
{
    const QString fotos = conModelo();
    escribir(m->carpetaDatos() + QStringLiteral("/Notas.txt"), "TUS NOTAS\n\n── Cena  (01/01/2024 10:00)\nla cena\n\n");
    escribir(fotos + QStringLiteral("/cena.jpg"), "jpg");
    escribir(fotos + QStringLiteral("/.indice-fotos.json"), "{no es json");
    VistaBuscadorGlobal p(*m);
    auto *aviso = p.findChild<QLabel *>(QStringLiteral("avisoFotos"));
    QVERIFY(aviso);
    for (const QString &texto : {QStringLiteral("zarzamora"), QStringLiteral("cena")}) {
        p.ponerTexto(texto);
        p.buscar();
        QTRY_VERIFY(!p.buscando());
        QVERIFY(p.sinIndiceDeFotos());
        p.show();
        QVERIFY(aviso->isVisible());
        QVERIFY(aviso->text().startsWith(QStringLiteral("No he podido leer el índice de tus fotos analizadas")));
        for (const QSize tamano : {QSize(940, 700), QSize(1400, 1000)}) {
            p.resize(tamano);
            pintar(p, QStringLiteral("buscar-indice-ilegible-%1-%2").arg(texto).arg(tamano.width()));
        }
    }
    // The notes were found all the same; no photo was.
    QVERIFY(!p.resultados().isEmpty());
    QVERIFY(std::none_of(p.resultados().begin(), p.resultados().end(),
                         [](const ResultadoGlobal &r) { return r.tipo == QLatin1String("Foto"); }));
}

void TestVisores::paginaBuscaYAbre()
{
    const QString fotos = conModelo();
    const QString datos = m->carpetaDatos();
    escribir(datos + QStringLiteral("/Mensajes/Ana.txt"), "[x] YO: la cena con López\n[y] Ana: vale");
    escribir(datos + QStringLiteral("/WhatsApp/Chats/Grupo.txt"), "[x] Grupo: cena el viernes");
    escribir(datos + QStringLiteral("/Notas.txt"), "TUS NOTAS\n\n── Cena  (01/01/2024 10:00)\ncomprar para la cena\n\n");
    escribir(datos + QStringLiteral("/Contactos.csv"), "Nombre;Apellidos;Empresa;Teléfono o correo\nCena;Gil;;600\n");
    escribir(datos + QStringLiteral("/Calendario.csv"), "Título;Empieza;Termina;Dónde\nCena de empresa;01/01/2024 21:00;;\n");
    escribir(fotos + QStringLiteral("/cena.jpg"), "jpg");
    QJsonArray fichas{FichaFoto{fotos + QStringLiteral("/cena.jpg"), {QStringLiteral("comida")}, QStringLiteral("Cena"), 0,
                                false, std::nullopt}
                          .json()};
    escribir(fotos + QStringLiteral("/.indice-fotos.json"), QJsonDocument(fichas).toJson());

    VistaBuscadorGlobal p(*m);
    p.resize(700, 640);
    pintar(p, QStringLiteral("buscar-vacio"));
    p.ponerTexto(QStringLiteral("  cena "));
    p.buscar();
    QVERIFY(p.buscando());
    QTRY_VERIFY(!p.buscando());
    QCOMPARE(p.resultados().size(), 7);
    auto *modelo = p.modeloResultados();
    QStringList cabeceras;
    for (int i = 0; i < modelo->rowCount(); ++i) {
        if (!modelo->resultado(i))
            cabeceras << modelo->data(modelo->index(i), Qt::DisplayRole).toString();
    }
    QCOMPARE(cabeceras, (QStringList{QStringLiteral("Contactos (1)"), QStringLiteral("Mensajes (1)"),
                                     QStringLiteral("WhatsApp (1)"), QStringLiteral("Notas (2)"),
                                     QStringLiteral("Citas (1)"), QStringLiteral("Fotos (1)")}));
    QVERIFY(!p.sinIndiceDeFotos());
    QVERIFY(!p.findChild<QLabel *>(QStringLiteral("avisoFotos"))->isVisible());
    pintar(p, QStringLiteral("buscar-resultados"));

    auto abrirTipo = [&](const QString &tipo) -> QDialog * {
        for (const auto &r : p.resultados()) {
            if (r.tipo == tipo) {
                p.abrir(r);
                break;
            }
        }
        const auto abiertos = p.findChildren<QDialog *>();
        return abiertos.isEmpty() ? nullptr : abiertos.last();
    };
    auto titulo = [](QDialog *d) { return d->findChild<QLabel *>(QStringLiteral("titulo"))->text(); };
    QDialog *d = abrirTipo(QStringLiteral("Mensaje"));
    QVERIFY(contenidoDe<VistaConversaciones>(d));
    QCOMPARE(titulo(d), QStringLiteral("Mensajes"));
    d->close();
    QTRY_VERIFY(p.findChildren<QDialog *>().isEmpty());
    d = abrirTipo(QStringLiteral("WhatsApp"));
    QCOMPARE(titulo(d), QStringLiteral("WhatsApp"));
    d->close();
    QTRY_VERIFY(p.findChildren<QDialog *>().isEmpty());
    d = abrirTipo(QStringLiteral("Contacto"));
    QVERIFY(contenidoDe<VistaTabla>(d));
    QCOMPARE(titulo(d), QStringLiteral("Contactos"));
    d->close();
    QTRY_VERIFY(p.findChildren<QDialog *>().isEmpty());
    d = abrirTipo(QStringLiteral("Cita"));
    QCOMPARE(titulo(d), QStringLiteral("Calendario"));
    d->close();
    QTRY_VERIFY(p.findChildren<QDialog *>().isEmpty());
    d = abrirTipo(QStringLiteral("Nota"));
    QVERIFY(contenidoDe<VistaTexto>(d));
    QCOMPARE(titulo(d), QStringLiteral("Notas"));
    d->close();
    QTRY_VERIFY(p.findChildren<QDialog *>().isEmpty());
    // From the keyboard: Return on the hit in focus opens it.
    auto *lista = p.findChild<QListView *>(QStringLiteral("resultados"));
    QVERIFY(lista);
    p.show();
    p.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p, kEsperaMaxima));
    lista->setFocus();
    for (int i = 0; i < modelo->rowCount(); ++i) {
        if (modelo->resultado(i) && modelo->resultado(i)->tipo == QLatin1String("Cita"))
            lista->setCurrentIndex(modelo->index(i));
    }
    QTest::keyClick(lista, Qt::Key_Return);
    QTRY_VERIFY(!p.findChildren<QDialog *>().isEmpty());
    d = p.findChildren<QDialog *>().last();
    QCOMPARE(titulo(d), QStringLiteral("Calendario"));
    d->close();
    QTRY_VERIFY(p.findChildren<QDialog *>().isEmpty());
    QVERIFY(!abrirTipo(QStringLiteral("Foto")));
    QCOMPARE(escritorio->pedidos,
             QStringList{QStringLiteral("abrir ") + QUrl::fromLocalFile(fotos + QStringLiteral("/cena.jpg")).toString()});

    // Another search: the old hits stay until the new ones come.
    p.ponerTexto(QStringLiteral("nada de esto"));
    p.buscar();
    QCOMPARE(p.resultados().size(), 7);
    QTRY_VERIFY(!p.buscando());
    QVERIFY(p.resultados().isEmpty());
    QCOMPARE(p.findChild<QLabel *>(QStringLiteral("noEncontrado"))->text(), QStringLiteral("No he encontrado «nada de esto»"));
}

void TestVisores::paginaNoBuscaConUnaLetraNiAbreFotosDeFuera()
{
    const QString fotos = conModelo();
    VistaBuscadorGlobal p(*m);
    p.ponerTexto(QStringLiteral(" a "));
    p.buscar();
    QVERIFY(!p.buscando());

    const QString fuera = dir.filePath(QStringLiteral("secreto.jpg"));
    escribir(fuera, "jpg");
    ResultadoGlobal r;
    r.tipo = QStringLiteral("Foto");
    r.fichero = fuera;
    p.abrir(r);
    r.fichero = fotos + QStringLiteral("/../../../.bashrc");
    p.abrir(r);
    QVERIFY(escritorio->pedidos.isEmpty());
}

// More hits than the list shows of a group: every row it shows has its
// extract, the headers count them all, and the hits past the rows shown
// carry none (no search makes what nobody sees).
void TestVisores::paginaConMuchosAciertos()
{
    banco = std::make_unique<Banco>();
    Diario::reiniciarParaPruebas();
    banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
    banco->conectarIPhones({});
    m = std::make_unique<Modelo>();
    const QString datos = m->carpetaDatos();
    const int kMensajes = ModeloResultados::kFilasPorGrupo + 15, kWhatsApp = ModeloResultados::kFilasPorGrupo + 5;
    for (int i = 0; i < kMensajes; ++i)
        escribir(datos + QStringLiteral("/Mensajes/+34 6%1.txt").arg(i, 8, 10, QLatin1Char('0')),
                 "[01/03/2024 9:00] YO: hola\n[01/03/2024 9:01] Ana: mañana cenamos en casa de " + QByteArray::number(i)
                     + " 🏠\n");
    for (int i = 0; i < kWhatsApp; ++i)
        escribir(datos + QStringLiteral("/WhatsApp/Chats/Grupo %1.txt").arg(i, 3, 10, QLatin1Char('0')),
                 "[01/03/2024 9:00] Grupo: la casa " + QByteArray::number(i) + " está libre el sábado\n");

    VistaBuscadorGlobal p(*m);
    p.ponerTexto(QStringLiteral("casa"));
    p.buscar();
    QTRY_VERIFY(!p.buscando());
    QCOMPARE(p.resultados().size(), qsizetype(kMensajes + kWhatsApp));
    auto *modelo = p.modeloResultados();
    QStringList cabeceras;
    int filas = 0;
    for (int i = 0; i < modelo->rowCount(); ++i) {
        if (!modelo->resultado(i)) {
            cabeceras << modelo->data(modelo->index(i), Qt::DisplayRole).toString();
            continue;
        }
        ++filas;
        QVERIFY2(modelo->data(modelo->index(i), ModeloResultados::rolExtracto).toString().contains(QLatin1String("casa")),
                 qPrintable(modelo->resultado(i)->fichero));
    }
    QCOMPARE(cabeceras, (QStringList{QStringLiteral("Mensajes (%1)").arg(kMensajes), QStringLiteral("WhatsApp (%1)").arg(kWhatsApp)}));
    QCOMPARE(filas, 2 * ModeloResultados::kFilasPorGrupo);
    QHash<QString, int> delGrupo;
    for (const ResultadoGlobal &r : p.resultados()) {
        if (delGrupo[r.tipo]++ >= ModeloResultados::kFilasPorGrupo)
            QVERIFY2(r.extracto.isEmpty(), qPrintable(r.fichero));
    }
    auto *lista = p.findChild<QListView *>(QStringLiteral("resultados"));
    QVERIFY(lista);
    for (const QSize tam : {QSize(940, 700), QSize(1400, 1000)}) {
        p.resize(tam);
        lista->scrollToTop();
        pintar(p, QStringLiteral("buscar-muchos-%1").arg(tam.width()));
        lista->scrollToBottom();
        pintar(p, QStringLiteral("buscar-muchos-%1-final").arg(tam.width()));
    }
}

QTEST_MAIN(TestVisores)
#include "tst_visores.moc"
