/*
 * Drives the summary page against a fake phone and a small tree of copied files, and checks its
 * pure helpers with plain numbers. A page test connects the phone, lets the model finish its
 * search, writes files under the bench's home, then puts the page in a frame, shows it and waits
 * for its change signal before reading labels and totals. The bench is shared through a member
 * that is rebuilt around each test, so the files of one test never count in another. The last
 * tests call static functions and need no phone or page.
 */
#include "Capturas.h"
#include "Banco.h"

#include "core/Modelo.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/vistas/Tema.h"
#include "ui/vistas/paginas/ConQuienHablas.h"
#include "ui/vistas/paginas/VistaResumen.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

const QString kA = QStringLiteral("00008110-000A1B2C3D4E5F60");

// Collects label texts by object name, at any depth. Visibility is asked relative to the given
// widget, so labels in a part the page has hidden are left out even though they still exist as
// children.
QStringList textosDe(const QWidget *w, const QString &nombre)
{
    QStringList r;
    for (const QLabel *l : w->findChildren<QLabel *>(nombre)) {
        if (l->isVisibleTo(w))
            r << l->text();
    }
    return r;
}

} // namespace

class PruebaVistaResumen : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;

    // The phone is connected before the model exists, so that the model's search can find it.
    // Returns null if the search does not end in time, which is why callers check the pointer
    // before using it.
    std::unique_ptr<Modelo> modelo()
    {
        IPhoneFalso i;
        i.udid = kA;
        i.nombre = QStringLiteral("Ana");
        banco->conectarIPhones({i});
        auto m = std::make_unique<Modelo>();
        QSignalSpy espia(m.get(), &Modelo::busquedaTerminada);
        if (!esperar(espia))
            return nullptr;
        return m;
    }

    // The path is relative to the copy folder of the phone named Ana, the name set in modelo().
    // Change one and the other must follow, or the page would count an empty folder.
    void fichero(const QString &ruta, const QByteArray &contenido = "x")
    {
        banco->escribirFichero(banco->home() + QStringLiteral("/Brezal/Ana/") + ruta, contenido);
    }

    // A page inside a frame of the window's colour, as wide as the window's detail column.
    static std::unique_ptr<QWidget> enMarco(VistaResumen *&vista, Modelo &m, int ancho = 760)
    {
        auto marco = std::make_unique<QWidget>();
        marco->setAutoFillBackground(true);
        auto *pila = new QVBoxLayout(marco.get());
        pila->setContentsMargins(28, 28, 28, 28);
        // The layout hands the page to the frame as its child, so the caller's raw pointer is
        // valid just as long as the returned frame lives.
        vista = new VistaResumen(m);
        pila->addWidget(vista);
        marco->resize(ancho, 600);
        return marco;
    }

private Q_SLOTS:
    void initTestCase() { Tema::aplicar(*qApp); }

    void init()
    {
        // The bench comes first because the fake tools are installed into it, and the task log is
        // emptied so that nothing from an earlier test shows up here.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
    }

    void cleanup()
    {
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    void primeraVezCuentaYLuegoMuestra()
    {
        auto m = modelo();
        QVERIFY(m);
        // These files give the expected cards: two photos and one video despite mixed-case
        // extensions, 2 + 5 + 1 = 8 messages in three chats, and one contact, since the CSV
        // heading is not counted. Notes and appointments stay at 0.
        fichero(QStringLiteral("Fotos/2024/IMG_0001.JPG"));
        fichero(QStringLiteral("Fotos/a.heic"));
        fichero(QStringLiteral("Fotos/clip.MOV"));
        fichero(QStringLiteral("Mis datos/Mensajes/Ana.txt"), "[1] a\n[2] b\n");
        fichero(QStringLiteral("Mis datos/WhatsApp/Chats/Ana.txt"), "[1] a\n[2] b\n[3] c\n[4] d\n[5] e\n");
        fichero(QStringLiteral("Mis datos/WhatsApp/Chats/Luis.txt"), "[1] a\n");
        fichero(QStringLiteral("Mis datos/Contactos.csv"), "Nombre;Tipo;Valor\nAna;tel;1\n");

        VistaResumen *v = nullptr;
        auto marco = enMarco(v, *m);
        // A new page already counts as calculating before it is shown, so it cannot flash empty
        // figures first.
        QVERIFY(v->calculando());
        QCOMPARE(v->estado(), VistaResumen::Estado::contando);
        QSignalSpy cambios(v, &VistaResumen::cambiado);
        marco->show();
        QVERIFY(v->findChild<QWidget *>(QStringLiteral("contando"))->isVisible());
        QVERIFY(esperar(cambios));
        QVERIFY(!v->calculando());
        QCOMPARE(v->estado(), VistaResumen::Estado::cifras);
        QVERIFY(!v->findChild<QWidget *>(QStringLiteral("contando"))->isVisible());
        // The last card is the size on disk. Its text is taken from the page's own formatter, so
        // the test does not depend on the exact bytes written above.
        QCOMPARE(textosDe(v, QStringLiteral("valor")),
                 (QStringList{"2", "1", "8", "3", "1", "0", "0", v->cifras(v->r()).last().valor}));
        // Ana has a chat in two apps and they are merged by name: 2 + 5 = 7 messages. So three
        // conversations give two people in the ranking.
        QCOMPARE(v->r().top.size(), 2);
        QCOMPARE(v->r().top.first().nombre, QStringLiteral("Ana"));
        QCOMPARE(v->r().top.first().mensajes, 7);
        QVERIFY(v->findChild<ConQuienHablas *>()->isVisible());
        QCOMPARE(textosDe(v, QStringLiteral("cuenta")), (QStringList{"7", "1"}));

        // Shown again: the figures stay while the new count runs, and it
        // replaces them when it ends.
        fichero(QStringLiteral("Fotos/b.png"));
        marco->hide();
        marco->show();
        QVERIFY(!v->calculando());
        QCOMPARE(v->estado(), VistaResumen::Estado::cifras);
        QCOMPARE(v->r().fotos, 2);
        QVERIFY(esperar(cambios));
        QCOMPARE(v->r().fotos, 3);

        // Grows the frame to its full wanted height, so the saved picture holds the whole page,
        // and lets the new layout settle before grabbing it.
        marco->resize(760, marco->sizeHint().height());
        QApplication::processEvents();
        QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("pagina-numeros.png"))));
    }

    void soloVideosEsNadaCopiado()
    {
        auto m = modelo();
        QVERIFY(m);
        fichero(QStringLiteral("Fotos/clip.mov"), QByteArray(5000, 'v'));
        fichero(QStringLiteral("Mis datos/Notas.txt"), "── Una nota\n");
        VistaResumen *v = nullptr;
        auto marco = enMarco(v, *m);
        QSignalSpy cambios(v, &VistaResumen::cambiado);
        marco->show();
        QVERIFY(esperar(cambios));
        // The video is counted and has bytes, yet the page still takes the empty state: a video
        // and a note alone are not enough to show figures.
        QCOMPARE(v->r().videos, 1);
        QVERIFY(v->r().bytesTotales > 0);
        QCOMPARE(v->estado(), VistaResumen::Estado::nadaCopiado);
        QVERIFY(v->findChild<QWidget *>(QStringLiteral("vacio"))->isVisible());
        QVERIFY(!v->findChild<QWidget *>(QStringLiteral("cifras"))->isVisible());
        QApplication::processEvents();
        QVERIFY(marco->grab().save(Capturas::ruta(QStringLiteral("pagina-numeros-vacia.png"))));
    }

    void sinChatsNoHayRanking()
    {
        auto m = modelo();
        QVERIFY(m);
        fichero(QStringLiteral("Fotos/a.jpg"));
        VistaResumen *v = nullptr;
        auto marco = enMarco(v, *m);
        QSignalSpy cambios(v, &VistaResumen::cambiado);
        marco->show();
        QVERIFY(esperar(cambios));
        QCOMPARE(v->estado(), VistaResumen::Estado::cifras);
        // With no chats the ranking is hidden, while the eight cards stay, zeros included.
        QVERIFY(!v->findChild<ConQuienHablas *>()->isVisible());
        QCOMPARE(textosDe(v, QStringLiteral("valor")).size(), 8);
    }

    void tarjetas()
    {
        // The arguments run photos, videos, conversations, messages, notes, contacts,
        // appointments, bytes, which is not the order of the cards. Distinct values make a swapped
        // pair visible. 1610612736 bytes read as 1,61 GB because units are decimal.
        const ResumenDatos r(1234567, 2, 3, 4000, 5, 6, 7, 1610612736, {});
        const QList<Cifra> c = VistaResumen::cifras(r);
        QStringList filas;
        for (const Cifra &x : c)
            filas << QStringLiteral("%1|%2|%3|%4").arg(x.icono, x.valor, x.etiqueta, x.color.name());
        QCOMPARE(filas, (QStringList{
                            "photo.fill|1.234.567|fotos|#2a78d6",
                            "video.fill|2|vídeos|#eb6834",
                            "bubble.left.and.bubble.right.fill|4.000|mensajes|#1baf7a",
                            "person.2.fill|3|conversaciones|#8b5cf6",
                            "person.crop.circle.fill|6|contactos|#0ea5e9",
                            "note.text|5|notas|#eda100",
                            "calendar|7|citas|#ef4444",
                            "internaldrive.fill|1,61 GB|copiado en el ordenador|#64748b",
                        }));
        // Each card is a new one.
        QVERIFY(c.first().id != VistaResumen::cifras(r).first().id);
    }

    void barras_data()
    {
        QTest::addColumn<int>("mensajes");
        QTest::addColumn<int>("maximo");
        QTest::addColumn<qreal>("ancho");
        // Bars scale to the largest count: 300 * 20 / 40 = 150. One in 1000 would give 0.3, so it
        // is raised to the minimum of 6, and a maximum of 0 must not divide.
        QTest::newRow("el primero llena") << 40 << 40 << 300.0;
        QTest::newRow("la mitad") << 20 << 40 << 150.0;
        QTest::newRow("cero: el mínimo") << 0 << 40 << 6.0;
        QTest::newRow("todos a cero") << 0 << 0 << 6.0;
        QTest::newRow("muy poco: el mínimo") << 1 << 1000 << 6.0;
    }

    void barras()
    {
        QFETCH(int, mensajes);
        QFETCH(int, maximo);
        QTEST(ConQuienHablas::anchoBarra(300, mensajes, maximo), "ancho");
    }

    void columnas_data()
    {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<int>("columnas");
        // The limits fit columns of at least 150 with gaps of 14: 2 * 150 + 14 = 314 and 3 * 150 +
        // 2 * 14 = 478. Below 150 there is still one column. 704 is the 760 frame less its two
        // margins of 28.
        QTest::newRow("estrecho") << 100 << 1;
        QTest::newRow("justo dos") << 314 << 2;
        QTest::newRow("casi tres") << 477 << 2;
        QTest::newRow("tres") << 478 << 3;
        QTest::newRow("ventana") << 704 << 4;
    }

    void columnas()
    {
        QFETCH(int, ancho);
        QTEST(VistaResumen::columnasPara(ancho), "columnas");
    }
};

QTEST_MAIN(PruebaVistaResumen)
#include "tst_vistaresumen.moc"
