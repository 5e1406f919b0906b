/*
 * Exercises VistaMisDatos, the sheet that lists, opens, marks, copies and deletes the data kept on
 * the computer, with the engine, desktop, file chooser and password check replaced by scripted
 * doubles. Before each test, init installs the doubles, writes a small data folder and scripts the
 * engine's inventory. The test then builds the sheet, waits for its reading to end and compares
 * labels, marks, recorded engine calls and files on disk. A test that needs other engine answers
 * replaces the script before the reading that should see them. The doubles are installed
 * process-wide, so cleanup has to take them out again before the next test.
 */
#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"
#include "ElegidorFalso.h"
#include "EscritorioFalso.h"
#include "EsperaDelModelo.h"
#include "Esperas.h"

#include "backupdata/CopiarDatos.h"
#include "backupdata/vistas/VistaMedios.h"
#include "backupdata/vistas/VistaMisDatos.h"
#include "backupdata/vistas/VistaTexto.h"
#include "ui/vistas/paginas/VistaResumen.h"
#include "core/Formato.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "core/Motor.h"
#include "platform/Entorno.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Builds one inventory entry in the shape the engine reports it. The path is passed on as given,
// so a caller can describe a part outside the data folder or sizes that have nothing to do with
// the file on disk.
QJsonObject parte(const QString &ruta, const QString &nombre, qint64 bytes, int cuantos, const QString &unidad,
                  const QString &explicacion)
{
    // These last two values are fixed, even for the Mensajes and Grabadora folders. The tests
    // still expect those folders to open and copy as folders.
    return {{"ruta", ruta}, {"nombre", nombre}, {"explicacion", explicacion}, {"bytes", bytes}, {"cuantos", cuantos},
            {"unidad", unidad}, {"ficheros", 1}, {"es_carpeta", false}};
}

// Wraps the parts in the engine's inventory message. The total is passed separately and need not
// equal the sum of the parts, which lets a test tell which of the two figures a label uses.
QString linea(const QJsonArray &partes, qint64 total)
{
    // Compact output has no line breaks, so the whole message stays on the single line that a
    // scripted step emits; indented JSON would spread it over several.
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"tipo", "inventario_datos"}, {"partes", partes},
                                                       {"bytes_total", total}})
                                 .toJson(QJsonDocument::Compact));
}

// Finds a button of the box by its exact text, so a changed caption makes the lookup return null.
QPushButton *boton(QMessageBox *d, const QString &texto)
{
    for (QAbstractButton *b : d->buttons())
        if (b->text() == texto)
            return qobject_cast<QPushButton *>(b);
    // Null also results when the button with that text is not a QPushButton, since the cast above
    // fails for it.
    return nullptr;
}

} // namespace

// One fixture for every test: the members are rebuilt by init and released by cleanup, so no test
// sees the marks, calls or files of another.
class PruebaVistaMisDatos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Shared with the installed authenticator, so a test can choose the outcome beforehand and
    // read afterwards which passwords arrived.
    std::shared_ptr<AutenticadorGuionado> autenticador;
    // Keeps the list of requests made to the desktop; the tests compare it to tell what was opened
    // or shown outside the sheet.
    std::shared_ptr<EscritorioFalso> escritorio;
    // Its guardarEn is the destination the next save question gets as an answer, and an empty one
    // stands for a person who cancels. It also records the questions asked.
    std::shared_ptr<ElegidorFalso> elegidor;
    std::unique_ptr<Modelo> m;
    std::unique_ptr<Cerradura> cerradura;
    // The model's data folder, known only once init has created the model. Paths the sheet hands
    // back are compared through real(), not by joining onto this string.
    QString datos;

    // The standard inventory of five parts. The order matters, because tests pick parts by
    // position: 0 is Mensajes and 3 is Notas. The sizes add up to 7,004,500 bytes, deliberately
    // distinct from the 8,504,500 that init gives as the engine's total.
    QJsonArray partes() const
    {
        return {parte(datos + "/Mensajes", "Mensajes", 2'000'000, 3, "chats", "Tus SMS e iMessage"),
                parte(datos + "/Grabadora", "Grabaciones de voz", 5'000'000, 2, "grabaciones", "Notas de voz"),
                parte(datos + "/Contactos.csv", "Contactos", 1'000, 12, "contactos", "Nombre y teléfonos"),
                parte(datos + "/Notas.txt", "Notas", 500, 4, "notas", "Lo que escribiste"),
                parte(datos + "/Mis conversaciones.html", "Conversaciones en una página", 3'000, 1, "página",
                      "Ábrela en el navegador")};
    }

    // The engine's answers: the inventory given and a deletion that reports its end.
    void motor(const QJsonArray &inventario, qint64 total)
    {
        // Each answer is chosen by the subcommand its arguments contain. Calling this again in
        // mid-test changes what the next reading returns, which is how a test simulates parts
        // disappearing. The deletion always reports 2 removed and 7,000,000 bytes freed, whatever
        // was marked.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"inventario-datos"}},
                                                {"pasos", QJsonArray{QJsonObject{{"linea", linea(inventario, total)}}}}},
                                    QJsonObject{{"prefijo", QJsonArray{"borrar-datos"}},
                                                {"pasos", QJsonArray{QJsonObject{
                                                    {"json", QJsonObject{{"tipo", "fin"}, {"borradas", 2},
                                                                         {"liberado", 7'000'000}}}}}}}});
    }

    // Lists the recorded engine calls that carry the subcommand, each cut so that it starts there.
    // Whatever precedes it on the command line is dropped, so the expected lists hold only the
    // subcommand and its own arguments. Calls without it are left out, so an empty result means it
    // was never run.
    QList<QStringList> llamadasA(const QString &subcomando) const
    {
        QList<QStringList> r;
        for (const QJsonObject &l : banco->llamadas(QStringLiteral("motor"))) {
            QStringList argv = textos(l.value("argv").toArray());
            const qsizetype i = argv.indexOf(subcomando);
            if (i >= 0)
                r << argv.mid(i);
        }
        return r;
    }

    // The names in the order the sheet holds them, so comparing the result checks order as well as
    // content.
    QStringList nombres(const VistaMisDatos &v) const
    {
        QStringList r;
        for (const ParteDeDatos &p : v.partes())
            r << p.nombre;
        return r;
    }

    // The sheet identifies parts by canonical path, so marks and deletion arguments must be
    // compared in that form; a temporary folder reached through a symbolic link would otherwise
    // not match. QFileInfo gives an empty string for a file that does not exist, so the file must
    // be on disk.
    QString real(const QString &nombre) const { return QFileInfo(datos + "/" + nombre).canonicalFilePath(); }

    // Searches the top-level windows for a message box that is on screen. Hidden ones are skipped
    // because a closed box can outlive its closing. Callers poll it, since the box may appear only
    // after the event loop has run.
    static QMessageBox *caja()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QMessageBox *>(w); d && d->isVisible())
                return d;
        return nullptr;
    }

    // At both window sizes, into the folder BREZAL_CAPTURAS names, else the test's own.
    void capturar(QWidget &w, const char *nombre)
    {
        // The variable's value wins when it is set; the second argument is only the default.
        const QString carpeta = qEnvironmentVariable("BREZAL_CAPTURAS", banco->raiz());
        // The width ends up in the file name, so the two sizes do not overwrite each other:
        // "misdatos-vacia" gives misdatos-vacia-940.png and misdatos-vacia-1400.png. Events are
        // processed after each resize so the layout has settled before the grab.
        for (const QSize t : {QSize(940, 700), QSize(1400, 1000)}) {
            w.resize(t);
            QCoreApplication::processEvents();
            QVERIFY(w.grab().save(QStringLiteral("%1/%2-%3.png").arg(carpeta, nombre).arg(t.width())));
        }
    }

    // Unlike capturar, takes a single picture and shows the widget itself, so callers may pass a
    // sheet that was never shown.
    void guardarPng(QWidget &w, const char *nombre)
    {
        w.resize(880, 660);
        w.show();
        QCoreApplication::processEvents();
        QVERIFY(w.grab().save(Capturas::ruta(nombre)));
    }

private Q_SLOTS:
    // Runs once, before the first test, so every sheet is built with the application's theme
    // already applied.
    void initTestCase() { Tema::aplicar(*qApp); }

    // Runs before each test and, for the data-driven ones, before each row. The doubles go in
    // before the model is created, because the model starts searching straight away and must find
    // them in place.
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        Llavero::ponerAlmacen(std::make_shared<AlmacenEnMemoria>());
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        // Answers the password request at once with "buena", so no dialog waits for typing.
        // Whether that password is accepted is decided separately, by the scripted authenticator.
        Cerradura::ponerPedirContrasena(
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("buena"); });
        escritorio = EscritorioFalso::instalar();
        elegidor = ElegidorFalso::instalar();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo")});
        banco->instalarPythonPipx();
        // No iPhone is connected, which the test of the empty sheet relies on when it presses the
        // extraction button.
        banco->conectarIPhones({});
        m = std::make_unique<Modelo>();
        // Waits out the model's first search, so that it cannot overlap with what the test does
        // next.
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        datos = m->carpetaDatos();
        // The files are real because the viewers and the copy read them, while the sizes shown
        // come from the scripted inventory. Grabadora holds one recording although the inventory
        // counts two.
        banco->escribirFichero(datos + "/Mensajes/Ana.txt", "[01/01/2024 10:00] YO: hola\n");
        banco->escribirFichero(datos + "/Grabadora/nota.m4a", "audio");
        banco->escribirFichero(datos + "/Contactos.csv", "Nombre;Teléfono\n");
        banco->escribirFichero(datos + "/Notas.txt", "── nota\n");
        banco->escribirFichero(datos + "/Mis conversaciones.html", "<html></html>");
        motor(partes(), 8'504'500);
        // Drops the calls recorded during set-up, so a test that counts engine calls starts from
        // zero.
        banco->olvidarLlamadas();
    }

    // Takes things down in reverse dependency: windows first, then the lock, then the model, then
    // the installed doubles, and the bench with its files last.
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w))
                d->close();
        // Work still under way could use the doubles or the files, so the model must be idle
        // before any of them is removed.
        if (m)
            QVERIFY(EsperaDelModelo::enCalma(*m));
        // The lock goes before the model, the reverse of the order in which init made them.
        cerradura.reset();
        m.reset();
        // These setters hold process-wide state. Putting null back stops the next test from
        // inheriting a double, with its recorded requests, from this one.
        Escritorio::poner(nullptr);
        Elegidor::poner(nullptr);
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // The sheet starts reading, then lists every part the engine reported
    // inside the data folder; a part outside it never shows.
    void lista()
    {
        QJsonArray conIntrusa = partes();
        // The intruder borrows the name of a genuine part, so only its path can rule it out.
        conIntrusa.append(parte(banco->home() + "/.bashrc", "Notas", 1, 1, "x", "fuera"));
        // The file is really written, so its absence from the list can be put down to its location
        // and not to a missing file.
        banco->escribirFichero(banco->home() + "/.bashrc", "x");
        motor(conIntrusa, 8'504'500);
        VistaMisDatos v(*m, *cerradura, {});
        auto *resumen = v.findChild<QLabel *>("resumen");
        // Reading begins in the constructor and cannot have ended yet, because the event loop has
        // not run since.
        QVERIFY(v.mirando());
        QCOMPARE(resumen->text(), QStringLiteral("Mirando qué hay…"));
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        QCOMPARE(nombres(v), (QStringList{"Mensajes", "Grabaciones de voz", "Contactos", "Notas",
                                          "Conversaciones en una página"}));
        // The size is the total the engine reported, not the 7,004,500 bytes the listed parts add
        // up to.
        QCOMPARE(resumen->text(), QStringLiteral("5 tipos de datos · ") + Formato::tamano(8'504'500)
                                      + QStringLiteral(" en el ordenador"));
        QCOMPARE(v.findChildren<QCheckBox *>("marca").size(), 5);
        // One reading means exactly one engine call; a second one would make this list longer and
        // fail the comparison.
        QCOMPARE(llamadasA("inventario-datos"), (QList<QStringList>{{"inventario-datos", "x", datos}}));
        // Nothing is marked yet, so there is nothing to delete.
        QVERIFY(!v.findChild<QPushButton *>("borrar")->isEnabled());
        v.marcar(real("Notas.txt"), true);
        guardarPng(v, "misdatos.png");
    }

    // Each row gives a part's name and path with the viewer and title expected for it. No files
    // are written for these paths, so the choice has to follow from the name and path alone.
    void aperturas_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<int>("visor");
        QTest::addColumn<QString>("titulo");
        using V = VistaMisDatos::Visor;
        // The title does not always come from the same place. "/d/WhatsApp/Chats" is titled
        // WhatsApp, after the parent folder, "/d/Grabadora" takes its own folder name instead of
        // "Grabaciones de voz", and the .html page takes its file name without the extension.
        QTest::newRow("contactos csv") << "Contactos" << "/d/Contactos.csv" << int(V::tabla) << "Contactos";
        QTest::newRow("notas txt") << "Notas" << "/d/Notas.txt" << int(V::texto) << "Notas";
        // An upper-case extension on another part is expected in the text viewer, not the table.
        QTest::newRow("CSV en mayúsculas") << "Llamadas" << "/d/Llamadas.CSV" << int(V::texto) << "Llamadas";
        QTest::newRow("mensajes") << "Mensajes" << "/d/Mensajes" << int(V::conversaciones) << "Mensajes";
        QTest::newRow("whatsapp") << "Chats de WhatsApp" << "/d/WhatsApp/Chats" << int(V::conversaciones) << "WhatsApp";
        QTest::newRow("whatsapp business") << "Chats de WhatsApp Business" << "/d/WhatsApp Business/Chats"
                                           << int(V::conversaciones) << "WhatsApp Business";
        QTest::newRow("grabaciones") << "Grabaciones de voz" << "/d/Grabadora" << int(V::medios) << "Grabadora";
        QTest::newRow("buzón") << "Buzón de voz" << "/d/Buzón de voz" << int(V::medios) << "Buzón de voz";
        QTest::newRow("fotos de whatsapp") << "Fotos y audios de WhatsApp" << "/d/WhatsApp/Fotos y audios"
                                           << int(V::medios) << "Fotos y audios";
        QTest::newRow("página") << "Conversaciones en una página" << "/d/Mis conversaciones.html" << int(V::escritorio)
                                << "Mis conversaciones";
        QTest::newRow("safari") << "Safari - marcadores" << "/d/Safari - marcadores.txt" << int(V::texto)
                                << "Safari - marcadores";
    }

    // Calls the static function directly, so no sheet, engine reading or window takes part.
    void aperturas()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, ruta);
        QFETCH(int, visor);
        QFETCH(QString, titulo);
        ParteDeDatos p;
        p.nombre = nombre;
        p.ruta = ruta;
        const auto a = VistaMisDatos::aperturaDe(p);
        QCOMPARE(int(a.visor), visor);
        QCOMPARE(a.ruta, ruta);
        QCOMPARE(a.titulo, titulo);
    }

    // A click on a row opens it: texts and tables in their viewers, the
    // page in the desktop's browser only when it is an .html file, media in
    // the browser sheet.
    void abrirDesdeLaFila()
    {
        VistaMisDatos v(*m, *cerradura, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        // Presses the middle of the row whose accessible name matches and returns false if there
        // is none, so a missing row fails at the calling line. The centre keeps the click off the
        // controls at the row's ends.
        auto pulsar = [&v](const QString &nombre) {
            for (QWidget *f : v.findChildren<QWidget *>("parte"))
                if (f->accessibleName() == nombre) {
                    QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(f->width() / 2, f->height() / 2));
                    return true;
                }
            return false;
        };
        QVERIFY(pulsar("Notas"));
        QDialog *visor = nullptr;
        // The pointer is assigned inside the condition, so every retry looks again; a lookup made
        // once could run before the dialog exists.
        QTRY_VERIFY((visor = v.findChild<QDialog *>()) && visor->isVisible());
        QVERIFY(visor->findChild<VistaTexto *>());
        visor->close();
        // Waits until the dialog is destroyed, not just closed. Otherwise the search for the next
        // dialog further down could find this one again.
        QTRY_VERIFY(!v.findChild<QDialog *>());
        QVERIFY(escritorio->pedidos.isEmpty());

        QVERIFY(pulsar("Conversaciones en una página"));
        // Comparing the whole list also shows that opening the notes before it sent nothing to the
        // desktop.
        QCOMPARE(escritorio->pedidos, (QStringList{"abrir " + QUrl::fromLocalFile(real("Mis conversaciones.html")).toString()}));
        // Carries the page's name but points to a .txt file. The count staying at one shows that
        // the name alone does not send a file to the browser.
        ParteDeDatos falsa;
        falsa.nombre = QStringLiteral("Conversaciones en una página");
        falsa.ruta = real("Notas.txt");
        v.abrir(falsa);
        QCOMPARE(escritorio->pedidos.size(), 1);

        QVERIFY(pulsar("Grabaciones de voz"));
        QDialog *hoja = nullptr;
        QTRY_VERIFY((hoja = v.findChild<QDialog *>()) && hoja->isVisible());
        auto *medios = hoja->findChild<VistaMedios *>();
        QVERIFY(medios);
        QTRY_VERIFY(!medios->cargando());
        // One, from the single file on disk, and not the two the inventory claims: the media sheet
        // reads the folder itself.
        QCOMPARE(medios->modelo().medios().size(), 1);
    }

    // Marks follow the list: "Ninguna" clears them, and a part a new reading
    // no longer lists loses its mark.
    void marcas()
    {
        // The same button marks and clears: its caption says which, and its effect depends on
        // whether everything is already marked.
        VistaMisDatos v(*m, *cerradura, {});
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        auto *marcar = v.findChild<QPushButton *>("marcar");
        auto *texto = v.findChild<QLabel *>("marcas");
        auto *borrar = v.findChild<QPushButton *>("borrar");
        QCOMPARE(marcar->text(), QStringLiteral("Marcar todas"));
        marcar->click();
        QCOMPARE(v.marcadas().size(), 5);
        QCOMPARE(marcar->text(), QStringLiteral("Ninguna"));
        // The marked size is the sum of the parts, 2,000,000 + 5,000,000 + 1,000 + 500 + 3,000 =
        // 7,004,500, and not the engine's total of 8,504,500.
        QCOMPARE(texto->text(), QStringLiteral("5 marcados · ") + Formato::tamano(7'004'500));
        QVERIFY(borrar->isEnabled());
        marcar->click();
        QVERIFY(v.marcadas().isEmpty());
        QCOMPARE(texto->text(), QString());
        QVERIFY(!borrar->isEnabled());

        v.marcar(real("Notas.txt"), true);
        v.marcar(real("Contactos.csv"), true);
        // 500 for the notes plus 1,000 for the contacts.
        QCOMPARE(v.pesoMarcado(), 1'500);
        QJsonArray menos = partes();
        menos.removeAt(3);   // Notas
        // The new total is the old one less the 500 bytes of the notes.
        motor(menos, 8'504'000);
        v.mirar();
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        // Contactos is still listed and keeps its mark through the new reading, so the marks are
        // trimmed and not reset.
        QCOMPARE(v.marcadas(), QSet<QString>{real("Contactos.csv")});
        // With one of four marked, the button completes the selection instead of clearing it.
        marcar->click();
        QCOMPARE(v.marcadas().size(), 4);
    }

    // A refused password deletes nothing and says nothing; the marks stay.
    void borrarRehusado()
    {
        // The outcome is set by hand, so even the password "buena" is refused in this test.
        autenticador->resultado = Autenticador::Resultado::Rechazada;
        VistaMisDatos v(*m, *cerradura, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        v.marcar(real("Notas.txt"), true);
        v.findChild<QPushButton *>("borrar")->click();
        QMessageBox *pregunta = nullptr;
        QTRY_VERIFY((pregunta = caja()));
        QCOMPARE(pregunta->text(), QStringLiteral("¿Borrar del ordenador lo marcado?"));
        // The size as the part's row reads it, never "0 MB" for something that is there.
        QCOMPARE(pregunta->informativeText(),
                 QStringLiteral("Se borran del ORDENADOR 1 tipo de datos (menos de 0,1 MB).\n\nEsto NO toca el iPhone. "
                                "Puedes volver a sacarlos de la copia cuando quieras."));
        boton(pregunta, QStringLiteral("Borrar del ordenador"))->click();
        // Proves that the refusal path was really taken: the password reached the authenticator,
        // so the deletion did not stop at an earlier step.
        QTRY_VERIFY(autenticador->recibidas() == QStringList{"buena"});
        // An absence cannot be waited for, so a deletion started by mistake gets a moment to show
        // up in the recorded calls.
        QTest::qWait(300);
        QVERIFY(llamadasA("borrar-datos").isEmpty());
        QCOMPARE(v.marcadas(), QSet<QString>{real("Notas.txt")});
        QVERIFY(!v.mensaje());
    }

    // Granted while another task runs: nothing is deleted, the marks stay,
    // and the sheet says why instead of nothing happening.
    void borrarConOtraTareaEnMarcha()
    {
        VistaMisDatos v(*m, *cerradura, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        v.marcar(real("Notas.txt"), true);
        // Replaces the script with a single command that hangs, which keeps a task running for as
        // long as the test needs. It comes after the first reading, because the new script has no
        // inventory answer.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"colgado"}},
                                                {"pasos", QJsonArray{QJsonObject{{"colgar", true}}}}}});
        QVERIFY(m->tarea().lanzarMotorPublico({QStringLiteral("colgado")}, QStringLiteral("Otra cosa"), false, {},
                                              m->tarea().cierreComun()));
        // Asks for the deletion directly instead of through the button, so the test does not
        // depend on that button's state while a task runs.
        v.pedirBorrar();
        QMessageBox *pregunta = nullptr;
        QTRY_VERIFY((pregunta = caja()));
        boton(pregunta, QStringLiteral("Borrar del ordenador"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(v.mensaje().has_value(), 15000);
        QCOMPARE(*v.mensaje(), Tarea::kYaHayAlgo);
        QVERIFY(llamadasA("borrar-datos").isEmpty());
        QCOMPARE(v.marcadas(), QSet<QString>{real("Notas.txt")});
        // The hung command would not end by itself, and cleanup waits for the model to be idle.
        m->tarea().cancelar();
    }

    // Granted: the engine gets the marked paths, the summary shows, the
    // marks go and the list is read again.
    void borrarConcedido()
    {
        VistaMisDatos v(*m, *cerradura, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        v.marcar(real("Notas.txt"), true);
        v.marcar(real("Mensajes"), true);
        QJsonArray menos = partes();
        // The higher index goes first. Removing Mensajes at 0 first would shift Notas to 2, and
        // removeAt(3) would then take the conversations page.
        menos.removeAt(3);
        menos.removeAt(0);
        // Must be in place before the deletion is confirmed, because the reading that follows it
        // takes this answer.
        motor(menos, 8'000'000);
        v.pedirBorrar();
        QMessageBox *pregunta = nullptr;
        QTRY_VERIFY((pregunta = caja()));
        boton(pregunta, QStringLiteral("Borrar del ordenador"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(v.mensaje().has_value(), 15000);
        // The amount is what the engine said it freed, 7,000,000 bytes, and not the 2,000,500
        // bytes of the two marked parts.
        QCOMPARE(*v.mensaje(), QStringLiteral("Borrados del ordenador. Has recuperado ") + Formato::tamano(7'000'000)
                                   + QStringLiteral("."));
        // Mensajes comes first although Notas was marked first, so the order of marking does not
        // reach the engine.
        QCOMPARE(llamadasA("borrar-datos"),
                 (QList<QStringList>{{"borrar-datos", "x", real("Mensajes"), real("Notas.txt")}}));
        QVERIFY(v.marcadas().isEmpty());
        // Both conditions are needed: right after the deletion the sheet may not have begun
        // reading, and mirando() alone would then be satisfied with the old list.
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando() && v.partes().size() == 3, 15000);
        QCOMPARE(nombres(v), (QStringList{"Grabaciones de voz", "Contactos", "Conversaciones en una página"}));
        // The summary is also shown in a message box with the same text.
        QTRY_VERIFY(caja() && caja()->text() == *v.mensaje());
    }

    // With no interpreter the sheet leaves its reading state and says why.
    void sinMotor()
    {
        // Removes the interpreter before the sheet exists, since the sheet looks for the engine as
        // soon as it is built. The lookup is then forgotten so that an earlier result does not
        // hide the removal.
        QFile::remove(Entorno::venvsPipx() + QStringLiteral("/pymobiledevice3/bin/python3"));
        Motor::olvidar();
        VistaMisDatos v(*m, *cerradura, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 5000);
        QCOMPARE(v.fallo(), QStringLiteral("No encuentro el motor del iPhone dentro de la app."));
        auto *fallo = v.findChild<QLabel *>("fallo");
        QVERIFY(fallo->isVisible());
        QCOMPARE(fallo->text(), *v.fallo());
        guardarPng(v, "misdatos-sin-motor.png");
    }

    // An engine that says nothing is no word that nothing was extracted: the
    // sheet says it could not look, offers to look again, and does not keep
    // running the engine by itself.
    void motorMudo()
    {
        // The command is recognised but has no steps, so it ends without a line of output. That
        // differs from an inventory with no parts, which is a valid answer.
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"prefijo", QJsonArray{"inventario-datos"}},
                                                                         {"pasos", QJsonArray{}}}});
        VistaMisDatos v(*m, *cerradura, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        QCOMPARE(v.fallo(), InventarioDatos::kSinRespuesta);
        QCOMPARE(v.findChild<QLabel *>("resumen")->text(), QStringLiteral("No sé qué hay: no he podido mirarlo"));
        auto *fallo = v.findChild<QLabel *>("fallo");
        QVERIFY(fallo->isVisible());
        QCOMPARE(fallo->text(), InventarioDatos::kSinRespuesta);
        // Offering extraction would suggest that the folder is known to be empty, so the button
        // stays hidden in this state.
        QVERIFY(!v.findChild<QPushButton *>("sacar")->isVisible());
        for (const QLabel *l : v.findChildren<QLabel *>())
            QVERIFY2(!l->isVisible() || !l->text().contains(QStringLiteral("Todavía no has sacado")), qPrintable(l->text()));
        capturar(v, "misdatos-motor-mudo");
        // Twice the re-reading interval, long enough for an automatic reading to appear if the
        // timer were active. An empty but answered inventory does get such readings.
        QTest::qWait(VistaMisDatos::kMsRelectura * 2);
        QCOMPARE(llamadasA("inventario-datos").size(), 1);

        // Asked again, with an engine that now answers.
        motor(partes(), 8'504'500);
        v.findChild<QPushButton *>("otraVez")->click();
        QTRY_COMPARE_WITH_TIMEOUT(v.partes().size(), 5, 15000);
        QVERIFY(!v.fallo());
        // The label is the same object as before the retry: a successful reading hides it.
        QVERIFY(!fallo->isVisible());
    }

    // The hint of the empty sheet names only buttons the sheet has.
    void pistaConBotonesDeVerdad()
    {
        motor({}, 0);
        VistaMisDatos v(*m, *cerradura, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        const QLabel *pista = v.findChild<QLabel *>("explicacion");
        QVERIFY(pista->isVisible());
        // Only visible buttons count, so a hint that names a hidden one fails.
        QStringList botones;
        for (const QPushButton *b : v.findChildren<QPushButton *>())
            if (b->isVisible())
                botones << b->text();
        // Captures the text between « and », the marks the hint puts around button names.
        const QRegularExpression nombrado(QStringLiteral("«([^»]+)»"));
        int nombrados = 0;
        for (auto it = nombrado.globalMatch(pista->text()); it.hasNext(); ++nombrados) {
            const QString boton = it.next().captured(1);
            QVERIFY2(botones.contains(boton), qPrintable(boton + " no está en " + botones.join(", ")));
        }
        // Without this, a hint that names no button would pass the loop without checking anything.
        QVERIFY(nombrados > 0);
        capturar(v, "misdatos-vacia");
    }

    // The folder's size reads as the statistics page reads the same bytes.
    void tamanoComoEnNumeros_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("texto");
        // Sizes are decimal and round to a tenth: 69,632 bytes are 0.07 MB, shown as 0,1 MB.
        QTest::newRow("68 KB") << qint64(69'632) << "0,1 MB";
        QTest::newRow("unos pocos bytes") << qint64(30'000) << "menos de 0,1 MB";
        // 40 KB never reads vaguer than 50 KB beside it.
        QTest::newRow("40 KB") << qint64(40'000) << "menos de 0,1 MB";
        // The boundary: 0.05 MB rounds up to 0,1, while the 0.04 MB of the row above would round
        // to zero and so gets the "menos de" wording.
        QTest::newRow("50 KB") << qint64(50'000) << "0,1 MB";
        // One and a half times 2 to the 30th, which reads 1,61 and not 1,5 because a GB is counted
        // as a thousand million bytes.
        QTest::newRow("gigas") << qint64(1'610'612'736) << "1,61 GB";
    }

    // Feeds the same bytes to both places: the sheet through a scripted inventory with one part,
    // and the statistics page through its summary structure.
    void tamanoComoEnNumeros()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, texto);
        motor(QJsonArray{parte(datos + "/Notas.txt", "Notas", bytes, 4, "notas", "Lo que escribiste")}, bytes);
        VistaMisDatos v(*m, *cerradura, {});
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        QCOMPARE(v.findChild<QLabel *>("resumen")->text(), "1 tipo de datos · " + texto + " en el ordenador");
        // Everything except the folder's size is zero. The figure is taken as the last one, and
        // its caption is checked first so that a new figure added after it does not go unnoticed.
        const QList<Cifra> cifras = VistaResumen::cifras(ResumenDatos(0, 0, 0, 0, 0, 0, 0, bytes, {}));
        QCOMPARE(cifras.last().etiqueta, QStringLiteral("copiado en el ordenador"));
        QCOMPARE(cifras.last().valor, texto);
    }

    // A row's count agrees with its number in our words, whatever number
    // the engine's unit came in.
    void cuentaDeLaFila()
    {
        // The units disagree with the counts on purpose: a plural with 1 and a singular with 2, so
        // copying the engine's word would be wrong in both rows.
        motor(QJsonArray{parte(datos + "/Grabadora", "Grabaciones de voz", 10, 1, "grabaciones", "Notas de voz"),
                         parte(datos + "/Mis conversaciones.html", "Conversaciones en una página", 10, 2, "página", "")},
              20);
        VistaMisDatos v(*m, *cerradura, {});
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando() && v.partes().size() == 2, kEsperaMaxima);
        // Collects the text of all the labels, so the check does not depend on which label of the
        // row holds the count.
        QStringList textos;
        for (const QLabel *l : v.findChildren<QLabel *>())
            textos << l->text();
        QVERIFY2(textos.contains(QStringLiteral("1 grabación")), qPrintable(textos.join(QLatin1Char('|'))));
        QVERIFY2(textos.contains(QStringLiteral("2 páginas")), qPrintable(textos.join(QLatin1Char('|'))));
        QVERIFY(!textos.contains(QStringLiteral("1 grabaciones")));
        v.show();
        capturar(v, "misdatos-cuentas");
    }

    // Empty: the timer reads again; "Sacar mis datos ahora" with no iPhone
    // and no backup does nothing.
    void vacia()
    {
        motor({}, 0);
        VistaMisDatos v(*m, *cerradura, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        // The test itself asks for no second reading, so a second recorded call can only come from
        // the sheet's timer.
        QTRY_VERIFY_WITH_TIMEOUT(llamadasA("inventario-datos").size() >= 2, 10000);
        v.findChild<QPushButton *>("sacar")->click();
        QVERIFY(!m->tarea().enMarcha());
        QVERIFY(llamadasA("extraer").isEmpty());
        guardarPng(v, "misdatos-vacia.png");
    }

    // A copy goes where the person says, over what was there; never over the part itself.
    // From the keyboard: Space marks the row in focus and unmarks it, Return
    // opens it.
    void tecladoEnLasFilas()
    {
        VistaMisDatos v(*m, *cerradura, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        QWidget *notas = nullptr;
        for (QWidget *f : v.findChildren<QWidget *>("parte"))
            if (f->accessibleName() == QStringLiteral("Notas"))
                notas = f;
        QVERIFY(notas);
        // StrongFocus lets the row be reached with Tab as well as by a click; without it the keys
        // below would be out of reach for a keyboard user.
        QCOMPARE(notas->focusPolicy(), Qt::StrongFocus);
        QCheckBox *caja = nullptr;
        for (auto *c : notas->findChildren<QCheckBox *>("marca"))
            caja = c;
        QVERIFY(caja);

        QTest::keyClick(notas, Qt::Key_Space);
        // The mark is checked twice, in the sheet's own set and in the row's checkbox, because the
        // two must not drift apart.
        QCOMPARE(v.marcadas(), QSet<QString>{real("Notas.txt")});
        QVERIFY(caja->isChecked());
        QTest::keyClick(notas, Qt::Key_Space);
        QVERIFY(v.marcadas().isEmpty());
        QVERIFY(!caja->isChecked());

        // A widget holds the focus only in an active window. The key events are sent straight to
        // the row, so this is for the pictures, which should show the row in focus.
        QApplication::setActiveWindow(&v);
        notas->setFocus();
        for (const QSize tam : {QSize(940, 700), QSize(1400, 1000)}) {
            v.resize(tam);
            QCoreApplication::processEvents();
            QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("misdatos-teclado-%1.png").arg(tam.width()))));
        }
        QTest::keyClick(notas, Qt::Key_Return);
        QDialog *visor = nullptr;
        QTRY_VERIFY((visor = v.findChild<QDialog *>()) && visor->isVisible());
        QVERIFY(visor->findChild<VistaTexto *>());
    }

    // Copying a whole part says how far it has gone while it runs, lets no
    // second copy start meanwhile, and says when it has ended.
    void copiaConAvance()
    {
        // Twelve chats on top of the Ana.txt written by init make the 13 files that the progress
        // text counts.
        for (int i = 0; i < 12; ++i)
            banco->escribirFichero(datos + QStringLiteral("/Mensajes/Chat %1.txt").arg(i), "[01/01/2024 10:00] YO: hola\n");
        // Held after the fifth file until the test has seen the progress.
        QSemaphore enPausa;
        // The two semaphores form a handshake: the copy signals enPausa when it has reached the
        // fifth file, then waits on seguir until the test lets it go on. The wait is limited to 60
        // seconds, so a failed test cannot hold the copy for ever.
        QSemaphore seguir;
        CopiarDatos::ponerTrasCadaFichero([&](int hechos) {
            if (hechos == 5) {
                enPausa.release();
                seguir.tryAcquire(1, 60000);
            }
        });
        // A failed check returns from the test at once, so the release sits in a destructor. It
        // lets a held copy continue and removes the hook, whose lambda refers to these local
        // semaphores. Being declared after them, it is destroyed before them. After a normal run
        // the extra permit is simply left unused.
        struct Soltar
        {
            QSemaphore &s;
            ~Soltar()
            {
                s.release(1);
                CopiarDatos::ponerTrasCadaFichero({});
            }
        } soltar{seguir};

        VistaMisDatos v(*m, *cerradura, {});
        v.show();
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        auto *linea = v.findChild<QLabel *>("copia");
        QVERIFY(linea);
        QVERIFY(!linea->isVisible());
        const QString destino = banco->raiz() + "/fuera/Mensajes";
        QVERIFY(QDir().mkpath(banco->raiz() + "/fuera"));
        elegidor->guardarEn = destino;
        // Returns while the copy is still under way; the progress checks below could not be made
        // otherwise.
        v.guardarCopia(v.partes().at(0));
        // This blocks the test's thread without running its event loop, so the copy has to reach
        // the fifth file on another thread.
        QVERIFY(enPausa.tryAcquire(1, 30000));
        // The label is updated through the event loop, which runs again only while this line
        // polls.
        QTRY_COMPARE(linea->text(), QStringLiteral("Copiando 5 de 13…"));
        QVERIFY(linea->isVisible());
        QVERIFY(v.copiando());
        for (auto *g : v.findChildren<QToolButton *>("guardar"))
            QVERIFY(!g->isEnabled());
        // A second copy asked for meanwhile is not started.
        v.guardarCopia(v.partes().at(3));
        // Still one question: the second request is turned away before the person is asked for a
        // destination.
        QCOMPARE(elegidor->preguntas.size(), 1);
        for (const QSize tam : {QSize(940, 700), QSize(1400, 1000)}) {
            v.resize(tam);
            QCoreApplication::processEvents();
            QVERIFY(v.grab().save(Capturas::ruta(QStringLiteral("misdatos-copiando-%1.png").arg(tam.width()))));
        }

        seguir.release();
        QTRY_VERIFY_WITH_TIMEOUT(v.mensaje().has_value(), 30000);
        QCOMPARE(*v.mensaje(), QStringLiteral("Copia guardada en Mensajes."));
        QVERIFY(!v.copiando());
        QVERIFY(!linea->isVisible());
        for (auto *g : v.findChildren<QToolButton *>("guardar"))
            QVERIFY(g->isEnabled());
        // The 12 added chats and Ana.txt all arrived, including the eight files copied after the
        // pause.
        QCOMPARE(QDir(destino).entryList(QDir::Files).size(), 13);
    }

    // Three cases in a row on the same part: a destination that already exists, the part's own
    // file as destination, and a cancelled question.
    void guardarCopia()
    {
        VistaMisDatos v(*m, *cerradura, {});
        QTRY_VERIFY_WITH_TIMEOUT(!v.mirando(), 15000);
        const ParteDeDatos notas = v.partes().at(3);
        const QString destino = banco->raiz() + "/fuera/Notas.txt";
        // Old content at the destination, so the byte comparison further down shows a full
        // replacement.
        banco->escribirFichero(destino, "vieja");
        elegidor->guardarEn = destino;
        v.guardarCopia(notas);
        QTRY_VERIFY(v.mensaje().has_value());
        QCOMPARE(*v.mensaje(), QStringLiteral("Copia guardada en Notas.txt."));
        // The recorded question holds the prompt, the button's caption and the suggested name,
        // which is the part's file name.
        QCOMPARE(elegidor->preguntas, (QStringList{"guardar ¿Dónde quieres guardar una copia de Notas?|Guardar|Notas.txt"}));
        QFile f(destino);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("── nota\n"));
        QVERIFY(escritorio->pedidos.contains("mostrar " + destino));

        // Clears the first result; otherwise the wait for a message below would be satisfied by
        // the old one.
        v.ponerMensaje(std::nullopt);
        elegidor->guardarEn = notas.ruta;
        v.guardarCopia(notas);
        QTRY_VERIFY(v.mensaje().has_value());
        QVERIFY(v.mensaje()->startsWith(QStringLiteral("No se pudo guardar: ")));
        // The refusal must come before the destination is emptied, since here the destination is
        // the only copy of the notes.
        QVERIFY(QFileInfo(notas.ruta).size() > 0);

        v.ponerMensaje(std::nullopt);
        elegidor->guardarEn.reset();
        v.guardarCopia(notas);
        // A cancelled question leaves nothing to wait for, so a stray message gets a short while
        // to appear.
        QTest::qWait(100);
        QVERIFY(!v.mensaje());
    }
};

// Supplies a main with a QApplication, which widgets need, and runs the private slots as tests.
// The .moc include that follows is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(PruebaVistaMisDatos)
#include "tst_vistamisdatos.moc"
