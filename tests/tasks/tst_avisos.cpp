/*
 * Checks the activity log and the views that read it: the bell with its badge, the popover it
 * opens, and the list inside that popover. A test fills the log, builds a bell or a bare panel
 * over it, then compares texts, signals, geometry or the pixels of a grabbed image. The log is one
 * shared instance, so it is reset before and after each test, and entries must be started and
 * ended in the order the test expects to see them. Several tests also save their images as
 * screenshots.
 */
#include "Capturas.h"
#include "Banco.h"
#include "EscritorioFalso.h"

#include "core/Modelo.h"
#include "tasks/Diario.h"
#include "tasks/vistas/BotonAvisos.h"
#include "tasks/vistas/DelegadoAvisos.h"
#include "tasks/vistas/ModeloAvisos.h"
#include "tasks/vistas/PanelAvisos.h"
#include "ui/Colores.h"
#include "ui/Letra.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

// Compares channel by channel with an inclusive limit and ignores alpha: with the default 30, a
// red of 200 matches 230 but not 231. The slack lets pixels slightly blended at the edge of a
// shape still count.
bool parecido(const QColor &a, const QColor &b, int tolerancia = 30)
{
    return std::abs(a.red() - b.red()) <= tolerancia && std::abs(a.green() - b.green()) <= tolerancia
           && std::abs(a.blue() - b.blue()) <= tolerancia;
}

// The area is in image pixels and is clipped first, so pixelColor() is not asked for a point
// outside the image. An area that misses the image gives an empty rectangle, the loops do not run
// and the result is 0.
int cuantosParecidos(const QImage &imagen, const QRect &zona, const QColor &color)
{
    int n = 0;
    const QRect dentro = zona.intersected(imagen.rect());
    for (int y = dentro.top(); y <= dentro.bottom(); ++y)
        for (int x = dentro.left(); x <= dentro.right(); ++x)
            if (parecido(imagen.pixelColor(x, y), color))
                ++n;
    return n;
}

} // namespace

// Qt Test calls init() and cleanup() around each test, so the two members below are new every time
// and nothing carries over from one test to the next.
class PruebaAvisos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Declared after banco so that, even without cleanup(), the model would be destroyed first.
    std::unique_ptr<Modelo> m;

    // Asked for at each use instead of being kept, because tests reset the shared log halfway
    // through.
    Diario &diario() { return Diario::compartido(); }

    // Starts an entry and ends it at once as failed, with no folder attached. It adds one to
    // fallidas() until the failure is marked as seen.
    QUuid fallo(const QString &titulo)
    {
        const QUuid id = diario().empezar(titulo);
        diario().terminar(id, false, QStringLiteral("El iPhone se desconectó"), std::nullopt);
        return id;
    }

    // Entries in the log so that it counts these running runs and unseen failures.
    void llenar(int enMarcha, int fallidas)
    {
        // Two running entries only stand side by side when the first is the
        // oldest of the log, so the runs go in before the failures.
        for (int i = 0; i < enMarcha; ++i)
            diario().empezar(QStringLiteral("En marcha %1").arg(i));
        // When failures are wanted, callers ask for at most one running run: it is then the oldest
        // entry, which later starts leave running. A second one would end up cancelled, as
        // coloresPorEstado() shows, and enMarcha() would fall short.
        for (int i = 0; i < fallidas; ++i) {
            const QUuid id = QUuid::createUuid();
            Q_UNUSED(id)
            fallo(QStringLiteral("Fallo %1").arg(i));
        }
    }

    // The bell in a window of its own, as the header would hold it.
    std::unique_ptr<QWidget> enVentana(BotonAvisos *boton)
    {
        // The window owns the bell: adding it to the layout makes it a child, so tests create the
        // bell with new and do not delete it. It lives as long as the returned pointer.
        auto marco = std::make_unique<QWidget>();
        marco->setAutoFillBackground(true);
        auto *fila = new QHBoxLayout(marco.get());
        fila->setContentsMargins(20, 20, 20, 20);
        // The stretch pushes the bell to the right and leaves the left side empty, which gives
        // pulsarMarcaLoVisto() somewhere to click that is not the bell.
        fila->addStretch();
        fila->addWidget(boton);
        marco->resize(600, 80);
        marco->show();
        // On a timeout the window is destroyed together with the bell, so callers must check for
        // null before they touch the bell again.
        if (!QTest::qWaitForWindowExposed(marco.get(), kEsperaMaxima))
            return nullptr;
        return marco;
    }

    // Sends the click to the native window instead of straight to the widget, so Qt routes it as
    // it would a user's click and an open popup gets to react first. The window must already be
    // shown, or it has no window handle, and donde must be inside it.
    static void clicEnVentana(QWidget *marco, QWidget *donde)
    {
        const QPoint punto = donde->mapTo(marco, donde->rect().center());
        QTest::mouseClick(marco->windowHandle(), Qt::LeftButton, {}, punto);
        QApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Tema::aplicar(*qApp);
    }

    void init()
    {
        // Banco supplies the home folder and the clock used by the tests, so it is in place before
        // the log is reset and the model is built.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        // The fakes and the empty list of iPhones are set before the model exists, so it starts
        // with no device connected.
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->conectarIPhones({});
        m = std::make_unique<Modelo>();
    }

    void cleanup()
    {
        // The reverse of init(): the model goes while the log and Banco are still there, and Banco
        // goes last.
        m.reset();
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // Each row gives the two counts to put in the log and what the bell must show for them. The
    // colour is compared only in rows with a badge, so the first row can leave it invalid.
    void campana_data()
    {
        QTest::addColumn<int>("enMarcha");
        QTest::addColumn<int>("fallidas");
        QTest::addColumn<QString>("simbolo");
        QTest::addColumn<QString>("insignia");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("ayuda");

        QTest::newRow("nada") << 0 << 0 << "bell" << "" << QColor() << "Ver lo que ha pasado";
        QTest::newRow("una en marcha") << 1 << 0 << "bell.badge" << "1" << Colores::acento() << "1 en marcha";
        QTest::newRow("dos en marcha") << 2 << 0 << "bell.badge" << "2" << Colores::acento() << "2 en marcha";
        // Failures change the badge, never the bell.
        QTest::newRow("dos fallos sin ver") << 0 << 2 << "bell" << "2" << Colores::naranja() << "Ver lo que ha pasado";
        // The badge adds both counts, 1 + 1 = 2, and a single failure is enough to turn it orange.
        // The symbol and the tooltip follow the running count alone.
        QTest::newRow("una en marcha y un fallo") << 1 << 1 << "bell.badge" << "2" << Colores::naranja() << "1 en marcha";
    }

    void campana()
    {
        QFETCH(int, enMarcha);
        QFETCH(int, fallidas);
        QFETCH(QString, simbolo);
        QFETCH(QString, insignia);
        QFETCH(QColor, color);
        QFETCH(QString, ayuda);
        llenar(enMarcha, fallidas);
        // Checks the log before the view, so a mistake in llenar() shows up here and not as a
        // wrong badge.
        QCOMPARE(diario().enMarcha(), enMarcha);
        QCOMPARE(diario().fallidas(), fallidas);

        auto *boton = new BotonAvisos(diario(), *m);
        auto marco = enVentana(boton);
        QVERIFY(marco);
        QCOMPARE(boton->simbolo(), simbolo);
        QCOMPARE(boton->insignia(), insignia);
        QCOMPARE(boton->toolTip(), ayuda);
        QCOMPARE(boton->accessibleName(), QStringLiteral("Avisos. %1 en marcha, %2 con problemas").arg(enMarcha).arg(fallidas));

        // The badge is drawn in its colour at the bell's top-right corner,
        // and nothing of either badge colour shows without one.
        const QImage imagen = boton->grab().toImage();
        // The top-right quarter of the image: for one 40 wide and 30 high, it starts at x 20 and
        // is 20 wide and 15 high.
        const QRect esquina(imagen.width() / 2, 0, imagen.width() / 2, imagen.height() / 2);
        if (insignia.isEmpty()) {
            QCOMPARE(cuantosParecidos(imagen, imagen.rect(), Colores::naranja()), 0);
            QCOMPARE(cuantosParecidos(imagen, imagen.rect(), Colores::acento()), 0);
        } else {
            QCOMPARE(boton->colorInsignia(), color);
            QVERIFY(cuantosParecidos(imagen, esquina, color) > 20);
        }
    }

    // Follows one bell through the ways of opening and closing it. Only a press on the bell marks
    // failures as seen, so the badge goes 2, none, 1 after a new failure, none after the closing
    // press, then 1 again, and stays at 1 through the dismissal and the opening from code.
    void pulsarMarcaLoVisto()
    {
        llenar(0, 2);
        auto *boton = new BotonAvisos(diario(), *m);
        auto marco = enVentana(boton);
        QVERIFY(marco);
        QSignalSpy abierto(boton, &BotonAvisos::abiertoCambiado);
        QCOMPARE(boton->insignia(), QStringLiteral("2"));

        // A press opens the popover below the bell, and the badge goes at once.
        QTest::mouseClick(boton, Qt::LeftButton);
        QVERIFY(boton->abierto());
        QCOMPARE(abierto.size(), 1);
        // The signal carries the new state, true for open and false for closed.
        QCOMPARE(abierto.last().first().toBool(), true);
        QVERIFY(boton->panel());
        QCOMPARE(QApplication::activePopupWidget(), boton->panel());
        // Its top at the bell's bottom edge, centred under the bell; the
        // offscreen platform shifts every window by a 2-pixel frame of its own.
        const QPoint bajoLaCampana = boton->mapToGlobal(QPoint(15, boton->height()));
        QVERIFY(std::abs(boton->panel()->geometry().top() - bajoLaCampana.y()) <= 2);
        QVERIFY(std::abs(boton->panel()->geometry().center().x() - bajoLaCampana.x()) <= 3);
        QCOMPARE(boton->insignia(), QString());
        // The failed entries stay in the log; fallidas() drops to 0 because it counts just the
        // ones not yet seen.
        QCOMPARE(diario().fallidas(), 0);

        // A failure while it is open brings the badge back...
        fallo(QStringLiteral("Otra"));
        QCOMPARE(boton->insignia(), QStringLiteral("1"));
        // ...and the press on the bell that closes the popover marks it seen
        // too, without opening it again.
        clicEnVentana(marco.get(), boton);
        QVERIFY(!boton->abierto());
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(abierto.last().first().toBool(), false);
        QCOMPARE(boton->insignia(), QString());
        // One signal for opening and one for closing. If the press that closes the popup also
        // reached the bell as a fresh press, it would open again and a third signal would appear
        // here.
        QCOMPARE(abierto.size(), 2);

        // Dismissed by a click elsewhere: closed, and nothing marked seen.
        clicEnVentana(marco.get(), boton);
        QVERIFY(boton->abierto());
        fallo(QStringLiteral("Y otra"));
        // This point falls inside the window's 20-pixel margin, far from the bell, so the click
        // can only dismiss the popover.
        QTest::mouseClick(marco->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
        QVERIFY(!boton->abierto());
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(abierto.last().first().toBool(), false);
        QCOMPARE(boton->insignia(), QStringLiteral("1"));

        // The host opening it marks nothing either.
        boton->ponerAbierto(true);
        QVERIFY(boton->panel() && boton->panel()->isVisible());
        QCOMPARE(boton->insignia(), QStringLiteral("1"));
        boton->ponerAbierto(false);
        QApplication::processEvents();
        QVERIFY(!QApplication::activePopupWidget());
    }

    // With an empty log the panel keeps its fixed width and shows the empty state in place of the
    // list and the clear button. The panel has to be shown first, since isVisible() is false for
    // children of a hidden window.
    void vacio()
    {
        PanelAvisos panel(diario(), *m);
        panel.show();
        QCOMPARE(panel.width(), PanelAvisos::ancho);
        QVERIFY(panel.findChild<QWidget *>(QStringLiteral("vacio"))->isVisible());
        QVERIFY(!panel.lista()->isVisible());
        QVERIFY(!panel.findChild<QPushButton *>(QStringLiteral("vaciar"))->isVisible());
        bool frase = false;
        // Text and font must match on the same label; two labels that each meet one condition do
        // not pass.
        for (const QLabel *l : panel.findChildren<QLabel *>())
            frase = frase || (l->text() == QStringLiteral("Todavía no has hecho nada") && l->font() == Letra::normal());
        QVERIFY(frase);
    }

    // A log whose file could not be read is not "nothing done yet".
    void anteriorIlegible()
    {
        // The log's folder may not exist yet, and the broken file has to be written into it.
        QVERIFY(QDir().mkpath(QFileInfo(diario().ruta()).absolutePath()));
        Diario::reiniciarParaPruebas();
        // The text is JSON cut off in the middle of an object, so it cannot be parsed. Asking for
        // the path here already brings the shared log into use before the file is written, so it
        // is reset once more below; without that, the panel would show a log that never met the
        // broken file.
        banco->escribirFichero(Diario::compartido().ruta(), "[{\"id\": ");
        Diario::reiniciarParaPruebas();
        PanelAvisos panel(diario(), *m);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, kEsperaMaxima));
        auto *aviso = panel.findChild<QLabel *>(QStringLiteral("anteriorIlegible"));
        QVERIFY(aviso && aviso->isVisible());
        QVERIFY(aviso->text().startsWith(QStringLiteral("No he podido leer lo que había pasado antes")));
        QVERIFY(!panel.findChild<QWidget *>(QStringLiteral("vacio"))->isVisible());
        QVERIFY(panel.grab().save(Capturas::ruta(QStringLiteral("avisos-anterior-ilegible.png"))));
        // What is done now is shown below it.
        diario().empezar(QStringLiteral("Copia de seguridad"));
        // The warning stays after a new entry arrives; the entry replaces neither it nor what it
        // says about the earlier log.
        QVERIFY(aviso->isVisible());
        QVERIFY(panel.lista()->isVisible());
        QVERIFY(panel.grab().save(Capturas::ruta(QStringLiteral("avisos-anterior-ilegible-con-una.png"))));
    }

    void vaciar()
    {
        llenar(1, 1);
        // The third row, so the log holds one running, one failed and one finished entry. Clearing
        // must remove all three, the running one included.
        diario().terminar(diario().empezar(QStringLiteral("Bien")), true, QStringLiteral("Hecho"), std::nullopt);
        auto *boton = new BotonAvisos(diario(), *m);
        auto marco = enVentana(boton);
        QVERIFY(marco);
        boton->ponerAbierto(true);
        // Taken after opening, and still the same panel after the log is cleared, as the check on
        // the active popup confirms.
        PanelAvisos *panel = boton->panel();
        QCOMPARE(panel->lista()->model()->rowCount(), 3);
        auto *vaciar = panel->findChild<QPushButton *>(QStringLiteral("vaciar"));
        QVERIFY(vaciar->isVisible());
        QCOMPARE(vaciar->font(), Letra::pequena());

        // At once, without asking; the popover stays open on its empty state.
        QTest::mouseClick(vaciar, Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY(diario().lista().isEmpty());
        QFile f(diario().ruta());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Clearing writes an empty JSON array instead of leaving the old entries on disk, so they
        // do not come back when the log is next read.
        QCOMPARE(f.readAll(), QByteArray("[]"));
        QVERIFY(boton->abierto());
        QCOMPARE(QApplication::activePopupWidget(), panel);
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("vacio"))->isVisible());
        QVERIFY(!panel->lista()->isVisible());
        QVERIFY(!vaciar->isVisible());
        QCOMPARE(boton->insignia(), QString());
    }

    void enlaceAbrir()
    {
        const auto escritorio = EscritorioFalso::instalar();
        // A failed check returns from the test early, so the fake is taken out by a guard and not
        // by a last line. The guard is declared after escritorio and therefore runs before that is
        // released.
        auto restaurar = qScopeGuard([] { Escritorio::poner(nullptr); });
        const QString carpeta = banco->home() + QStringLiteral("/Brezal/iPhone/Informes");
        diario().terminar(diario().empezar(QStringLiteral("Sin carpeta")), true, QStringLiteral("Hecho"), std::nullopt);
        diario().terminar(diario().empezar(QStringLiteral("Con carpeta")), true, QStringLiteral("Hecho"), carpeta);
        diario().empezar(QStringLiteral("En marcha"));

        PanelAvisos panel(diario(), *m);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, kEsperaMaxima));
        QListView *vista = panel.lista();
        auto *modelo = vista->model();
        QCOMPARE(modelo->rowCount(), 3);
        // Rows run from newest to oldest, the reverse of the order in which the entries were
        // started above.
        const QModelIndex enMarcha = modelo->index(0, 0);
        const QModelIndex conCarpeta = modelo->index(1, 0);
        const QModelIndex sinCarpeta = modelo->index(2, 0);
        // A run still going has no duration; the ended ones have.
        QVERIFY(!enMarcha.data(ModeloAvisos::Duracion).isValid());
        QCOMPARE(conCarpeta.data(ModeloAvisos::Duracion).toString(), QStringLiteral("menos de un minuto"));
        // An empty rectangle means the row has no link. An ended run without a folder has none,
        // and neither has one still going.
        QVERIFY(panel.delegado()->zonaAbrir(vista->visualRect(sinCarpeta), sinCarpeta).isEmpty());
        QVERIFY(panel.delegado()->zonaAbrir(vista->visualRect(enMarcha), enMarcha).isEmpty());

        // visualRect() is in viewport coordinates and so is the returned area, which is why its
        // points can be clicked on the viewport without any conversion.
        const QRect enlace = panel.delegado()->zonaAbrir(vista->visualRect(conCarpeta), conCarpeta);
        QVERIFY(!enlace.isEmpty());
        QVERIFY(vista->visualRect(conCarpeta).contains(enlace));
        // A click beside the link does nothing; on it, the folder is shown.
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, enlace.bottomRight() + QPoint(30, 0));
        QVERIFY(escritorio->pedidos.isEmpty());
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, enlace.center());
        // Comparing the whole list also proves that one click makes exactly one request.
        QCOMPARE(escritorio->pedidos, QStringList{QStringLiteral("mostrar ") + carpeta});
        // The test itself never creates this folder, yet it must exist once the link has been
        // clicked.
        QVERIFY(QFileInfo(carpeta).isDir());
    }

    void coloresPorEstado()
    {
        // Whatever its title says, this entry is the oldest and stays running. The one started
        // after it is the one that ends up cancelled, once further entries follow it.
        const QUuid cancelada = diario().empezar(QStringLiteral("Cancelada"));
        Q_UNUSED(cancelada)
        diario().empezar(QStringLiteral("Otra que deja la anterior cancelada"));
        fallo(QStringLiteral("Mal"));
        diario().terminar(diario().empezar(QStringLiteral("Bien")), true, QStringLiteral("Hecho"), std::nullopt);
        diario().empezar(QStringLiteral("En marcha"));
        // Newest first: en marcha, bien, mal, the cancelled one, and the
        // oldest, which stays running as the oldest entry of the log.
        QList<Actividad::Estado> estados;
        for (const Actividad &a : diario().lista())
            estados << a.estado;
        QCOMPARE(estados, (QList<Actividad::Estado>{Actividad::Estado::enMarcha, Actividad::Estado::bien,
                                                     Actividad::Estado::mal, Actividad::Estado::cancelada,
                                                     Actividad::Estado::enMarcha}));

        PanelAvisos panel(diario(), *m);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, kEsperaMaxima));
        const QImage imagen = panel.grab().toImage();
        // The grey is see-through: it shows as its mix with the background.
        const QColor fondo = panel.palette().color(QPalette::Window);
        const QColor gris = Colores::textoSecundario();
        const qreal a = gris.alphaF();
        // Ordinary alpha blending per channel: a grey of 0 with alpha 0.6 over a background of 1
        // gives 0 × 0.6 + 1 × 0.4 = 0.4.
        const QColor grisSobreFondo = QColor::fromRgbF(float(gris.redF() * a + fondo.redF() * (1 - a)),
                                                       float(gris.greenF() * a + fondo.greenF() * (1 - a)),
                                                       float(gris.blueF() * a + fondo.blueF() * (1 - a)));
        // In the same order as the first four rows checked above: running, finished well, failed
        // and cancelled. The fifth row repeats the running state and is not looked at.
        const QList<QColor> colores = {Colores::acento(), Colores::verde(), Colores::naranja(), grisSobreFondo};
        // The cells are in viewport coordinates and the image covers the whole panel, so each cell
        // is moved by the viewport's position in the panel.
        const QPoint origen = panel.lista()->viewport()->mapTo(&panel, QPoint(0, 0));
        for (int fila = 0; fila < colores.size(); ++fila) {
            const QRect celda = panel.lista()->visualRect(panel.lista()->model()->index(fila, 0)).translated(origen);
            // Where the row's symbol is expected: a cell at (0, 100) gives x 18 to 37 and y 110 to
            // 131. These offsets must follow the delegate if it draws the symbol elsewhere.
            const QRect icono(celda.left() + 18, celda.top() + 10, 20, 22);
            QVERIFY2(cuantosParecidos(imagen, icono, colores[fila]) > 15, qPrintable(QString::number(fila)));
            // The other state colours stay out of this symbol.
            for (int otro = 0; otro < 3; ++otro)
                if (otro != fila)
                    QVERIFY2(cuantosParecidos(imagen, icono, colores[otro]) < 3, qPrintable(QString::number(fila)));
        }
    }

    void listaLarga()
    {
        // Five entries more than the log keeps, so the row count below shows that it stops at its
        // maximum, while the list stops growing at its own height limit and scrolls.
        for (int i = 0; i < Diario::kMaximo + 5; ++i)
            diario().terminar(diario().empezar(QStringLiteral("Ronda %1").arg(i)), true, QStringLiteral("Hecho"),
                              std::nullopt);
        PanelAvisos panel(diario(), *m);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, kEsperaMaxima));
        QCOMPARE(panel.lista()->model()->rowCount(), Diario::kMaximo);
        QCOMPARE(panel.lista()->height(), PanelAvisos::altoMaximoLista);
        QVERIFY(panel.lista()->verticalScrollBar()->maximum() > 0);

        // A short log takes only the height of its rows.
        diario().borrarTodo();
        diario().terminar(diario().empezar(QStringLiteral("Una")), true, QStringLiteral("Hecho"), std::nullopt);
        QApplication::processEvents();
        const int fila = panel.lista()->sizeHintForRow(0);
        // Keeps the comparison below from passing on a row with no real height: sizeHintForRow()
        // gives -1 when there is no such row.
        QVERIFY(fila > 40);
        QCOMPARE(panel.lista()->height(), fila);
    }

    // The status line of a running entry changes while the popover is open.
    void sigueAlDiario()
    {
        const QUuid id = diario().empezar(QStringLiteral("Copia de seguridad completa"));
        PanelAvisos panel(diario(), *m);
        panel.show();
        auto *modelo = panel.lista()->model();
        // Tells the two kinds of change apart: a new status line must arrive as one dataChanged
        // with no reset, while a new entry resets the model once.
        QSignalSpy cambios(modelo, &QAbstractItemModel::dataChanged);
        QSignalSpy reinicios(modelo, &QAbstractItemModel::modelReset);
        diario().actualizar(id, QStringLiteral("42% de la copia"));
        QCOMPARE(cambios.size(), 1);
        QCOMPARE(reinicios.size(), 0);
        QCOMPARE(modelo->index(0, 0).data(ModeloAvisos::Detalle).toString(), QStringLiteral("42% de la copia"));
        // A line that wraps makes its row taller.
        const int antes = panel.lista()->visualRect(modelo->index(0, 0)).height();
        // Long enough to wrap at the panel's fixed width, unlike the short status before it.
        // Events are processed afterwards so the list can lay out its rows again before the height
        // is measured.
        diario().actualizar(id, QStringLiteral("Recibiendo los ficheros de la copia de seguridad del iPhone; con "
                                               "muchas fotos y mensajes esto tarda, déjalo conectado"));
        QApplication::processEvents();
        QVERIFY(panel.lista()->visualRect(modelo->index(0, 0)).height() > antes);
        diario().empezar(QStringLiteral("Otra"));
        QCOMPARE(reinicios.size(), 1);
        QCOMPARE(modelo->rowCount(), 2);
    }

    // Renders the bells and the popover into /tmp for a person to look at.
    void capturas()
    {
        QWidget campanas;
        campanas.setAutoFillBackground(true);
        auto *fila = new QHBoxLayout(&campanas);
        fila->setSpacing(30);
        fila->setContentsMargins(20, 14, 20, 14);
        // Each bell is drawn from the log as it stood when it was grabbed.
        QList<QPixmap> estados;
        auto grabar = [&] {
            // Never shown and in no layout, so it has to be given its size by hand. It is gone
            // when the lambda returns, and only the pixmap is kept.
            BotonAvisos b(diario(), *m);
            b.resize(b.sizeHint());
            estados << b.grab();
        };
        // Three pictures: an empty log, one run going, and that run together with a failure.
        grabar();
        diario().empezar(QStringLiteral("Copia de seguridad completa"));
        grabar();
        fallo(QStringLiteral("Copiando fotos al ordenador"));
        grabar();
        for (const QPixmap &p : estados) {
            auto *l = new QLabel;
            l->setPixmap(p);
            fila->addWidget(l);
        }
        fila->addStretch();
        campanas.show();
        QVERIFY(campanas.grab().save(Capturas::ruta(QStringLiteral("avisos-campanas.png"))));

        diario().borrarTodo();
        // A fixed clock gives the entries the same dates and times in the picture on every run. It
        // moves forward between starts and ends, so the ended entries also have a duration to
        // show.
        banco->ponerHora(QDateTime(QDate(2026, 12, 12), QTime(18, 40)));
        // Never ended, but being the oldest entry it stays running, as in coloresPorEstado().
        const QUuid cancelada = diario().empezar(QStringLiteral("Buscando fotos repetidas"));
        Q_UNUSED(cancelada)
        banco->ponerHora(QDateTime(QDate(2026, 12, 13), QTime(9, 5)));
        const QUuid copia = diario().empezar(QStringLiteral("Copia de seguridad completa"));
        banco->avanzar(3900);
        diario().terminar(copia, true, QStringLiteral("Copia de seguridad terminada."),
                          banco->home() + QStringLiteral("/Brezal/iPhone de Ana/Copias de seguridad"));
        banco->ponerHora(QDateTime(QDate(2026, 12, 14), QTime(10, 15)));
        const QUuid fotos = diario().empezar(QStringLiteral("Copiando fotos al ordenador"));
        banco->avanzar(300);
        // A long message on purpose, to show in the picture how a row with several lines looks.
        diario().terminar(fotos, false,
                          QStringLiteral("El iPhone se bloqueó a mitad de la copia y dejó de contestar; "
                                         "desbloquéalo y vuelve a intentarlo, las fotos ya copiadas no se repiten."),
                          std::nullopt);
        banco->ponerHora(QDateTime(QDate(2026, 12, 14), QTime(11, 58)));
        // Left running with a status line, so the newest row shows a run in progress.
        const QUuid mvt = diario().empezar(QStringLiteral("Buscando programas espía"));
        diario().actualizar(mvt, QStringLiteral("Revisando 12.400 ficheros de la copia"));

        auto *boton = new BotonAvisos(diario(), *m);
        auto marco = enVentana(boton);
        QVERIFY(marco);
        boton->ponerAbierto(true);
        QApplication::processEvents();
        // The popover is a window of its own, so it is grabbed directly; a grab of marco would not
        // contain it.
        QVERIFY(boton->panel()->grab().save(Capturas::ruta(QStringLiteral("avisos-globo.png"))));
    }
};

// Supplies main() with a QApplication and runs the test slots. The include after it is needed
// because the Q_OBJECT class is defined in a source file, so its generated code has to be compiled
// here.
QTEST_MAIN(PruebaAvisos)
#include "tst_avisos.moc"
