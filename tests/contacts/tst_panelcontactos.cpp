/*
 * Tests the contacts page against a made-up home folder, backup and unpacking engine. A case
 * writes SQLite fixtures, either straight into "Mis datos" or where the fake engine copies them
 * from, shows the page, waits with leido() for the background reading, and then checks the page's
 * data, its widgets by object name and the requests that the fakes recorded. init() and cleanup()
 * renew the bench and the global fakes around each case. The cases that write to an address book
 * are skipped unless a test one is announced.
 */
#include "Capturas.h"
#include "Banco.h"
#include "CopiaDePrueba.h"
#include "ElegidorFalso.h"
#include "EscritorioFalso.h"

#include "contacts/CambiosAgenda.h"
#include "contacts/Contactos.h"
#include "contacts/ModeloListaContactos.h"
#include "contacts/vistas/DelegadoContacto.h"
#include "contacts/vistas/FichaContacto.h"
#include "contacts/vistas/PanelContactos.h"
#include "contacts/vistas/VistaNuevoContacto.h"
#include "core/Modelo.h"
#include "platform/AgendaEscritorio.h"
#include "platform/Entorno.h"
#include "tasks/Diario.h"
#include "ui/vistas/Tema.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

namespace {

// One value for both the backup folder's name and the engine's argument, which
// desempaquetaSinDejarCopia() compares.
const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// Gives an SQL blob literal, X'…', that goes straight into an INSERT. PNG loses nothing, so a test
// can compare the colour it reads back exactly.
QString png(QColor color, QSize tam = {40, 20})
{
    QImage imagen(tam, QImage::Format_RGB32);
    imagen.fill(color);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    imagen.save(&b, "PNG");
    return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
}

} // namespace

// The address-book service answers from another process, slowly on a busy machine.
constexpr int kEspera = 20000;

// The contacts page and its card: reading the backup's contacts, search,
// export and the changes to the desktop address book (the real service of
// scripts/con-agenda for the cases that need it).
class PruebaPanelContactos : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // The fakes are global while installed; these pointers let a case set their answers beforehand
    // and read afterwards what they were asked.
    std::shared_ptr<EscritorioFalso> escritorio;
    std::shared_ptr<ElegidorFalso> elegidor;
    // Filled by the callback that pagina() gives to the page. init() empties it, so its size
    // counts the notices of one case.
    QStringList avisos;

    QString brezal() const { return banco->home() + QStringLiteral("/Brezal"); }
    QString copia() const { return brezal() + QStringLiteral("/iPhone/Copias de seguridad/") + kUdid; }
    QString misDatos() const { return brezal() + QStringLiteral("/iPhone/Mis datos"); }
    // Where the fake engine copies from. It lies outside brezal(), so contacts placed here reach
    // the page only through the engine.
    QString desempaquetada() const { return banco->raiz() + QStringLiteral("/desempaquetada"); }

    static QStringList filas()
    {
        // Four people who differ in what they have: Ana two phones, a mail and a note; the second
        // only a company; the third nothing; Bea a company and a mail with capitals. In
        // ABMultiValue the second value is the person's id, and the third is 3 for a phone and 4
        // for a mail: (4, 4, 4, 1, …) is Bea's mail.
        return {"INSERT INTO ABPerson VALUES (1, 'Ana', 'López', NULL, 'Nota secreta')",
                "INSERT INTO ABPerson VALUES (2, NULL, NULL, 'Café Central', NULL)",
                "INSERT INTO ABPerson VALUES (3, NULL, NULL, NULL, NULL)",
                "INSERT INTO ABPerson VALUES (4, 'Bea', 'Díaz', 'Acme Sur', NULL)",
                "INSERT INTO ABMultiValue VALUES (1, 1, 3, 1, '+34 612 345 678')",
                "INSERT INTO ABMultiValue VALUES (2, 1, 3, 1, '91 111 22 33')",
                "INSERT INTO ABMultiValue VALUES (3, 1, 4, 1, 'ana@correo.es')",
                "INSERT INTO ABMultiValue VALUES (4, 4, 4, 1, 'BEA@Trabajo.es')"};
    }

    // An unpacked address book, with a photo for Ana and bytes that are no
    // picture for Bea.
    void agendaEn(const QString &carpeta)
    {
        // The same layout serves both uses: under misDatos() the page reads it directly, under
        // desempaquetada() the engine copies it.
        QVERIFY(CopiaDePrueba::crear(carpeta + QStringLiteral("/HomeDomain/Library/AddressBook/AddressBook.sqlitedb"),
                                     CopiaDePrueba::kAgenda + filas()));
        // Ana's thumbnail is red and her full-size picture green, so the colour of the photo read
        // tells which of the two was used.
        QVERIFY(CopiaDePrueba::crear(
            carpeta + QStringLiteral("/HomeDomain/Library/AddressBook/AddressBookImages.sqlitedb"),
            CopiaDePrueba::kFotosAgenda
                + QStringList{QStringLiteral("INSERT INTO ABThumbnailImage VALUES (1, 0, %1)").arg(png(Qt::red)),
                              QStringLiteral("INSERT INTO ABFullSizeImage VALUES (1, 0, %1)").arg(png(Qt::green)),
                              "INSERT INTO ABFullSizeImage VALUES (4, 0, X'00010203')"}));
    }

    // Manifest.db alone is enough in these cases for the folder to count as a backup.
    void hayCopia() { QVERIFY(CopiaDePrueba::fichero(copia() + QStringLiteral("/Manifest.db"))); }

    std::unique_ptr<PanelContactos> pagina(Modelo &m)
    {
        // Returned without being shown: showing it is what starts the reading, so a case can still
        // finish its fixtures or attach a spy.
        auto p = std::make_unique<PanelContactos>(m, [this](const QString &t) { avisos << t; });
        p->resize(940, 640);
        return p;
    }

    // The page shown over the fixture contacts in "Mis datos", read.
    std::unique_ptr<PanelContactos> paginaLeida(Modelo &m)
    {
        agendaEn(misDatos());
        hayCopia();
        auto p = pagina(m);
        p->show();
        // Null when the reading does not end in time, so a caller must check the result before
        // using it. Callers declare the Modelo before the page, which is therefore destroyed
        // first.
        return leido(*p) ? std::move(p) : nullptr;
    }

    static bool leido(PanelContactos &p)
    {
        // Looks only at cargando(), so it must come after the show() or leer() that starts a
        // reading; before that there may be nothing to wait for.
        return esperar([&] { return !p.datos().cargando(); });
    }

    // What unpacking left behind, on disk or in the runtime folder.
    QStringList carpetasTemporales() const
    {
        // Both places are searched, so that a leftover shows up whichever of them a reading used.
        // The cases expect an empty list after a reading, also after one that failed.
        QStringList r;
        for (const QString &donde : {Entorno::temporalEnDisco(), Entorno::temporalPrivado()})
            r << QDir(donde).entryList({QStringLiteral("contactos-*")}, QDir::Dirs | QDir::Hidden);
        return r;
    }

    // The engine unpacks the fixture's address book wherever it is told to.
    void motorDesempaqueta()
    {
        // Arguments count from 0: in "extraer, udid, backup, destination" number 3 is the
        // destination, so the fixture lands in the folder that the page chose.
        const QJsonObject desempaquetar{{QStringLiteral("copiar"), desempaquetada()}, {QStringLiteral("a_argumento"), 3}};
        // The prefix limits this step to calls that begin with extraer.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{QStringLiteral("prefijo"), QJsonArray{QStringLiteral("extraer")}},
                                                {QStringLiteral("pasos"), QJsonArray{desempaquetar}}}});
    }

    // The page shown over a backup with nothing in "Mis datos", read: the
    // engine has unpacked the fixture.
    std::unique_ptr<PanelContactos> paginaDesempaquetada(Modelo &m)
    {
        // The fixture goes to desempaquetada() and misDatos() stays empty, which forces the page
        // to go through the engine.
        hayCopia();
        banco->instalarPythonPipx();
        agendaEn(desempaquetada());
        motorDesempaqueta();
        auto p = pagina(m);
        p->show();
        return leido(*p) ? std::move(p) : nullptr;
    }

    // The bench is new for each case, so this counts the unpackings of the current case only.
    int desempaquetados() const { return banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")).size(); }

    static QStringList nombres(const QList<Contacto> &lista)
    {
        // comoSeLlama() gives the name as shown, so the company or "Sin nombre" appears where a
        // contact has no name of a person.
        QStringList r;
        for (const Contacto &c : lista)
            r << c.comoSeLlama();
        return r;
    }

    // Returns after the click, so QFAIL is reached only when no button has exactly this text. A
    // failure here leaves this helper and not its caller, which goes on but is marked as failed.
    static void pulsar(QMessageBox *caja, const QString &texto)
    {
        QVERIFY(caja);
        for (QAbstractButton *b : caja->buttons()) {
            if (b->text() == texto) {
                b->click();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("sin botón ") + texto));
    }

    static QPushButton *orden(PanelContactos &p, const QString &titulo)
    {
        // Null when the card has no such command at the moment, for instance with nobody chosen;
        // callers use the result directly, so a contact must be on the card.
        return p.findChild<QPushButton *>(QStringLiteral("orden-") + titulo);
    }

    // Chooses the second row, Bea Díaz, as a click would.
    static QListView *elegirLaSegunda(PanelContactos &p)
    {
        // Row 1 is Bea only in the whole list: with a search in place the same row would be
        // someone else, or not exist.
        auto *lista = p.findChild<QListView *>(QStringLiteral("lista"));
        lista->setCurrentIndex(lista->model()->index(1, 0));
        return lista;
    }

    // vaciarAgenda() deletes every contact it finds, so the two cases that call it skip when this
    // variable is not set.
    static bool conAgenda() { return qEnvironmentVariableIsSet("BREZAL_AGENDA_DE_PRUEBA"); }

    static void vaciarAgenda()
    {
        // The empty text finds all contacts. borrar() gives back a value only on failure, hence
        // the negation.
        for (const ContactoAgenda &c : AgendaEscritorio::buscar(QString()))
            QVERIFY(!AgendaEscritorio::borrar(c));
    }

private Q_SLOTS:
    // The theme is applied to the application and not to a page, so once before the first case is
    // enough.
    void initTestCase() { Tema::aplicar(*qApp); }

    void init()
    {
        // The bench comes first: the fake programs below are installed into it.
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        // idevice_id and ideviceinfo are the libimobiledevice commands that list and describe
        // phones. With fakes in their place and an empty list of phones, an iPhone plugged into
        // the machine does not change the result.
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), QStringLiteral("motor")});
        banco->conectarIPhones({});
        escritorio = EscritorioFalso::instalar();
        elegidor = ElegidorFalso::instalar();
        avisos.clear();
    }

    void cleanup()
    {
        // Qt Test calls this after a failed case too, so a fake does not stay for the next one.
        // The bench was made first and goes last.
        Elegidor::poner(nullptr);
        Escritorio::poner(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // --- Reading ------------------------------------------------------------

    void sinCopiaNoLee()
    {
        Modelo m;
        auto p = pagina(m);
        QSignalSpy cambios(&p->datos(), &Contactos::cambiado);
        p->show();
        // Tested with no wait: without a backup the page has its answer when show() returns, with
        // one change signal and no reading left running.
        QVERIFY(p->yaMire());
        QCOMPARE(p->datos().motivo(), std::optional<QString>(QStringLiteral("No hay ninguna copia de seguridad.")));
        QVERIFY(!p->datos().cargando());
        QCOMPARE(cambios.size(), 1);
        QVERIFY(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")).isEmpty());
        // The page keeps the widgets of its other states hidden, such as the leer button checked
        // below, so only visible labels count.
        const QStringList textos = [&] {
            QStringList r;
            for (QLabel *l : p->findChildren<QLabel *>())
                if (l->isVisible())
                    r << l->text();
            return r;
        }();
        QVERIFY(textos.contains(QStringLiteral("Tus contactos salen de la copia de seguridad")));
        QVERIFY(!p->findChild<QPushButton *>(QStringLiteral("leer"))->isVisible());
        QVERIFY(p->grab().save(Capturas::ruta(QStringLiteral("brezal-contactos-sin-copia.png"))));
    }

    void leeDeMisDatosSinMotor()
    {
        hayCopia();
        banco->instalarPythonPipx();
        agendaEn(misDatos());
        Modelo m;
        auto p = pagina(m);
        p->show();
        // Tested before the event loop turns: the reading runs in the background, and show()
        // returns while it is still going on. This also proves that the wait on the next line has
        // something to wait for.
        QVERIFY(p->datos().cargando());
        QVERIFY(leido(*p));
        QVERIFY(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")).isEmpty());
        // Ordered by the name shown and not by id: the ids come out as 1, 4, 2, 3.
        QCOMPARE(nombres(p->datos().lista()),
                 (QStringList{"Ana López", "Bea Díaz", "Café Central", "Sin nombre"}));
        // The full-size picture wins; bytes that are no picture give none.
        QCOMPARE(p->datos().fotos().keys(), QList<qint64>{1});
        QCOMPARE(p->datos().fotos().value(1).pixelColor(0, 0), QColor(Qt::green));
        // The first contact of the list is chosen without a click.
        QCOMPARE(p->elegido()->id, 1);
        // The unpacked copy the person already had stays where it was.
        QVERIFY(QFile::exists(misDatos() + QStringLiteral("/HomeDomain/Library/AddressBook/AddressBook.sqlitedb")));
        // Showing it again starts no second read.
        p->hide();
        p->show();
        QVERIFY(!p->datos().cargando());
    }

    void desempaquetaSinDejarCopia()
    {
        Modelo m;
        auto p = paginaDesempaquetada(m);
        QVERIFY(p);
        QCOMPARE(p->datos().lista().size(), 4);
        QCOMPARE(p->datos().fotos().keys(), QList<qint64>{1});
        // Looking at the calls themselves, and not only at the contacts, shows which folder the
        // engine was given, so that its removal can be checked.
        const auto llamadas = banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer"));
        QCOMPARE(llamadas.size(), 1);
        const QStringList argv = textos(llamadas.first().value(QStringLiteral("argv")).toArray());
        // The fourth argument is tested apart: its full name is not known beforehand, only the
        // parent folder and the prefix.
        QCOMPARE(argv.mid(0, 3), (QStringList{QStringLiteral("extraer"), kUdid, copia()}));
        // On disk: a whole backup does not fit the small runtime folder.
        QVERIFY2(argv.value(3).startsWith(Entorno::temporalEnDisco() + QStringLiteral("/contactos-")),
                 qPrintable(argv.value(3)));
        // Nothing unpacked is left: neither the private folder nor a copy in "Mis datos".
        QVERIFY(carpetasTemporales().isEmpty());
        QVERIFY(!QFileInfo::exists(argv.value(3)));
        QVERIFY(!QFileInfo::exists(misDatos() + QStringLiteral("/HomeDomain")));
    }

    // Unpacking a backup takes minutes: the same backup read again (the
    // page made anew, its button) gives the same contacts without the
    // engine; a new backup is unpacked again.
    void unaCopiaSinCambiosNoSeDesempaquetaDosVeces()
    {
        Modelo m;
        auto p = paginaDesempaquetada(m);
        QVERIFY(p);
        QCOMPARE(desempaquetados(), 1);

        // A second page with a reading of its own: the contacts unpacked for the first must serve
        // it too, so they cannot be kept in the page alone.
        auto otra = pagina(m);
        otra->show();
        QVERIFY(leido(*otra));
        QCOMPARE(nombres(otra->datos().lista()), nombres(p->datos().lista()));
        QCOMPARE(otra->datos().fotos().keys(), QList<qint64>{1});
        otra->leer();
        QVERIFY(leido(*otra));
        QCOMPARE(desempaquetados(), 1);
        QVERIFY(carpetasTemporales().isEmpty());

        // Other bytes in Manifest.db make this a new backup, so the count must go from 1 to 2.
        banco->escribirFichero(copia() + QStringLiteral("/Manifest.db"), "una copia más nueva");
        otra->leer();
        QVERIFY(leido(*otra));
        QCOMPARE(desempaquetados(), 2);
        QCOMPARE(otra->datos().lista().size(), 4);
        QVERIFY(carpetasTemporales().isEmpty());
    }

    // A photo is kept at twice the card's disc at most, whatever the backup
    // stored: full-size photos would hold megabytes each.
    void fotosAlTamanoDelDisco_data()
    {
        QTest::addColumn<QSize>("guardada");
        QTest::addColumn<QSize>("esperada");
        // The limit is on the shorter side, and the longer one follows in proportion: 1536 x 768
        // is twice as wide as high and becomes 2 * lado by lado.
        const int lado = 2 * Contactos::ladoMayor;
        QTest::newRow("cuadrada y grande") << QSize(1536, 1536) << QSize(lado, lado);
        QTest::newRow("apaisada") << QSize(1536, 768) << QSize(2 * lado, lado);
        QTest::newRow("vertical") << QSize(600, 1200) << QSize(lado, 2 * lado);
        // Pictures are only made smaller: a shorter side at or under the limit leaves the size as
        // it was stored.
        QTest::newRow("pequeña, tal cual") << QSize(40, 20) << QSize(40, 20);
        QTest::newRow("lado corto ya pequeño") << QSize(400, lado) << QSize(400, lado);
    }

    void fotosAlTamanoDelDisco()
    {
        QFETCH(QSize, guardada);
        QFETCH(QSize, esperada);
        const QString agenda = misDatos() + QStringLiteral("/HomeDomain/Library/AddressBook");
        QVERIFY(CopiaDePrueba::crear(agenda + QStringLiteral("/AddressBook.sqlitedb"), CopiaDePrueba::kAgenda + filas()));
        QVERIFY(CopiaDePrueba::crear(
            agenda + QStringLiteral("/AddressBookImages.sqlitedb"),
            CopiaDePrueba::kFotosAgenda
                + QStringList{QStringLiteral("INSERT INTO ABFullSizeImage VALUES (1, 0, %1)").arg(png(Qt::green, guardada))}));
        // Called directly, with no page and no event loop, so the result is complete on return.
        const Contactos::Lectura r = Contactos::leer(misDatos(), kUdid, copia());
        QCOMPARE(r.fotos.keys(), QList<qint64>{1});
        QCOMPARE(r.fotos.value(1).size(), esperada);
        // The size alone would also be right for a blank picture; the colour at the centre shows
        // that the photo itself was scaled.
        QCOMPARE(r.fotos.value(1).pixelColor(esperada.width() / 2, esperada.height() / 2), QColor(Qt::green));
    }

    // A backup unpacked without an address book has no contacts; an engine
    // that unpacked nothing says nothing of them; an address book that cannot
    // be read says so, not that there are no contacts.
    void nadaEncontrado_data()
    {
        QTest::addColumn<bool>("desempaqueta");
        QTest::addColumn<QStringList>("agenda");   // empty: none unpacked; one "x": a file that is no database
        QTest::addColumn<QString>("motivo");
        QTest::newRow("copia sin agenda") << true << QStringList() << QStringLiteral("No he encontrado contactos en la copia.");
        QTest::newRow("motor mudo") << false << QStringList() << Contactos::kSinRespuesta;
        QTest::newRow("agenda dañada")
            << true << QStringList{QStringLiteral("x")}
            << QStringLiteral("No he podido leer la agenda de la copia: está dañada o no es una base de datos.");
        // This is a valid database, so opening it works and the first query fails. The reason
        // carries SQLite's own message in brackets and so names the table that was missed.
        QTest::newRow("agenda sin sus tablas")
            << true << QStringList{QStringLiteral("CREATE TABLE otra (a)")}
            << QStringLiteral("No he podido leer la agenda de la copia: no tiene la forma que espero (no such table: ABPerson).");
    }

    void nadaEncontrado()
    {
        QFETCH(bool, desempaqueta);
        QFETCH(QStringList, agenda);
        QFETCH(QString, motivo);
        hayCopia();
        banco->instalarPythonPipx();
        if (desempaqueta) {
            const QString libreta = desempaquetada() + QStringLiteral("/HomeDomain/Library/AddressBook/AddressBook.sqlitedb");
            // Made for the row without an address book too: the engine needs a folder to copy, or
            // that row would be the same as the mute engine.
            QDir().mkpath(desempaquetada() + QStringLiteral("/HomeDomain"));
            // These bytes do not start with SQLite's header. The file exists, so the page must not
            // take it for a backup without an address book.
            if (agenda == QStringList{QStringLiteral("x")})
                QVERIFY(CopiaDePrueba::fichero(libreta, QByteArray(4096, 'x')));
            else if (!agenda.isEmpty())
                QVERIFY(CopiaDePrueba::crear(libreta, agenda));
            // The mute row does not get here: its engine has no script, is called once all the
            // same, and leaves nothing behind.
            motorDesempaqueta();
        }
        Modelo m;
        auto p = pagina(m);
        p->show();
        QVERIFY(leido(*p));
        QCOMPARE(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("extraer")).size(), 1);
        QCOMPARE(p->datos().motivo(), std::optional<QString>(motivo));
        QVERIFY(carpetasTemporales().isEmpty());
        auto *leer = p->findChild<QPushButton *>(QStringLiteral("leer"));
        // The backup's age, which the page needs to offer a reading, is read
        // apart from the contacts and may come after them.
        QTRY_VERIFY(leer->isVisible());
        QCOMPARE(p->findChild<QLabel *>(QStringLiteral("motivo"))->text(), motivo);
        if (!agenda.isEmpty()) {
            for (const QSize tam : {QSize(940, 700), QSize(1400, 1000)}) {
                p->resize(tam);
                // Lets the new size reach the layout before the picture is taken.
                QCoreApplication::processEvents();
                // Blanks in the row's name become hyphens: "agenda dañada" at 940 gives
                // brezal-contactos-agenda-dañada-940.png, so the rows do not overwrite each
                // other's pictures.
                QVERIFY(p->grab().save(Capturas::ruta(QStringLiteral("brezal-contactos-%1-%2.png")
                                                          .arg(QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-'))
                                                          .arg(tam.width()))));
            }
        }
        // The button reads again; this time the contacts are there.
        agendaEn(misDatos());
        // Same page and same backup: the failure before must not have been kept as the answer.
        leer->click();
        QVERIFY(leido(*p));
        QCOMPARE(p->datos().lista().size(), 4);
        QCOMPARE(p->elegido()->id, 1);
    }

    // A backup larger than the room left is not unpacked: the page says how
    // much is needed instead of finding nothing.
    void sinSitioNoDesempaqueta()
    {
        hayCopia();
        banco->instalarPythonPipx();
        agendaEn(desempaquetada());
        motorDesempaqueta();
        // The engine is ready and its fixture is good, so zero calls further down can only mean
        // that the room was checked before starting it.
        QVERIFY(CopiaDePrueba::mayorQueElSitioLibre(copia() + QStringLiteral("/00/grande")));
        Modelo m;
        auto p = pagina(m);
        p->show();
        QVERIFY(leido(*p));
        QCOMPARE(desempaquetados(), 0);
        QVERIFY(p->datos().lista().isEmpty());
        const QString motivo = p->datos().motivo().value_or(QString());
        // Only the start is compared, because the amount after it depends on the free room of the
        // machine.
        QVERIFY2(motivo.startsWith(QStringLiteral("No hay sitio en el disco para abrir la copia: hacen falta ")),
                 qPrintable(motivo));
        QCOMPARE(p->findChild<QLabel *>(QStringLiteral("motivo"))->text(), motivo);
        QVERIFY(carpetasTemporales().isEmpty());
        for (const QSize tam : {QSize(940, 700), QSize(1400, 1000)}) {
            p->resize(tam);
            QVERIFY(QTest::qWaitForWindowExposed(p.get()));
            // Gives the resized page time to settle for the picture; no check depends on it.
            QTest::qWait(100);
            QVERIFY(p->grab().save(Capturas::ruta(QStringLiteral("brezal-contactos-sin-sitio-%1.png").arg(tam.width()))));
        }
    }

    // --- Search and card ----------------------------------------------------

    void buscar_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("hallados");
        const QStringList todos{"Ana López", "Bea Díaz", "Café Central", "Sin nombre"};
        QTest::newRow("vacío") << "" << todos;
        // Each of the four names shown contains a blank, so this finds them all.
        QTest::newRow("un blanco, también el de «Sin nombre»") << " " << todos;
        // Numbers are matched as they are written: "12 3" is inside "+34 612 345 678", and "123"
        // in the next row is not.
        QTest::newRow("número con sus blancos") << "12 3" << QStringList{"Ana López"};
        QTest::newRow("número sin sus blancos") << "123" << QStringList{};
        QTest::newRow("mayúsculas") << "CAFÉ" << QStringList{"Café Central"};
        // Case is ignored but accents are not: CAFÉ finds the contact and cafe does not.
        QTest::newRow("sin acento no") << "cafe" << QStringList{};
        QTest::newRow("solo la empresa") << "acme" << QStringList{"Bea Díaz"};
        QTest::newRow("correo sin mayúsculas") << "bea@trabajo" << QStringList{"Bea Díaz"};
        QTest::newRow("sin nombre") << "sin nombre" << QStringList{"Sin nombre"};
        // Ana's note is "Nota secreta" and her card shows it, yet the search must not find her by
        // it.
        QTest::newRow("la nota nunca") << "secreta" << QStringList{};
    }

    void buscar()
    {
        QFETCH(QString, texto);
        QFETCH(QStringList, hallados);
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);
        // Typed into the field and not passed to buscar(), so the connection between them is
        // tested too. The filtered contacts, the number shown and the rows of the list must then
        // agree.
        p->findChild<QLineEdit *>(QStringLiteral("buscar"))->setText(texto);
        QCOMPARE(nombres(p->filtrados()), hallados);
        QCOMPARE(p->findChild<QLabel *>(QStringLiteral("cuenta"))->text(), QString::number(hallados.size()));
        QCOMPARE(p->findChild<QListView *>(QStringLiteral("lista"))->model()->rowCount(), hallados.size());
    }

    void laBusquedaNoCambiaElElegido()
    {
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);
        auto *lista = elegirLaSegunda(*p);
        QCOMPARE(p->elegido()->comoSeLlama(), QStringLiteral("Bea Díaz"));
        p->buscar(QStringLiteral("Ana"));
        QCOMPARE(p->elegido()->comoSeLlama(), QStringLiteral("Bea Díaz"));
        // The search hides Bea's row, so the list has nothing to mark, while the card still keeps
        // her.
        QVERIFY(lista->selectionModel()->selectedRows().isEmpty());
        p->buscar(QString());
        // With the search gone her row is marked again, without another click.
        QCOMPARE(lista->selectionModel()->selectedRows().value(0).row(), 1);
        QCOMPARE(p->findChild<FichaContacto *>()->contacto()->id, 4);
    }

    void ficha()
    {
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);
        auto *ficha = p->findChild<FichaContacto *>();
        QCOMPARE(ficha->findChild<QLabel *>(QStringLiteral("nombre"))->text(), QStringLiteral("Ana López"));
        QStringList valores;
        // The whole list is compared, so this fixes the order on the card as well: phones, then
        // mail, then note.
        for (QLabel *l : ficha->findChildren<QLabel *>(QStringLiteral("valor")))
            valores << l->text();
        QCOMPARE(valores, (QStringList{"+34 612 345 678", "91 111 22 33", "ana@correo.es", "Nota secreta"}));
        // The quick actions act on the first number; each row on its own.
        auto *llamar = ficha->findChild<QToolButton *>(QStringLiteral("accion-Llamar"));
        llamar->click();
        // The button at 1 belongs to the second phone: sms:911112233 in the list below shows that
        // a row uses its own number and not the first.
        ficha->findChildren<QToolButton *>(QStringLiteral("mini-message.fill")).at(1)->click();
        ficha->findChild<QToolButton *>(QStringLiteral("mini-paperplane.fill"))->click();
        QCOMPARE(escritorio->pedidos, (QStringList{"abrir tel:+34612345678", "abrir sms:911112233",
                                                   "abrir mailto:ana@correo.es"}));
        QVERIFY(p->grab().save(Capturas::ruta(QStringLiteral("brezal-contactos.png"))));

        // A contact without numbers has no quick actions.
        p->elegir(p->datos().lista().at(2));
        // Tested straight after elegir(), so the old button must already be gone from the card:
        // findChild() would also find a hidden one.
        QVERIFY(!ficha->findChild<QToolButton *>(QStringLiteral("accion-Llamar")));
        QCOMPARE(ficha->findChild<QLabel *>(QStringLiteral("nombre"))->text(), QStringLiteral("Café Central"));
        p->elegir(std::nullopt);
        QVERIFY(!ficha->contacto());
    }

    void sinPrograma_data()
    {
        // boton is the object name of what is pressed and orden the word passed to
        // textoSinPrograma(). The mail row presses a button beside its value, the other two a
        // quick action.
        QTest::addColumn<QString>("esquema");
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("orden");
        QTest::newRow("llamar") << "tel" << "accion-Llamar" << "Llamar";
        QTest::newRow("mensaje") << "sms" << "accion-Mensaje" << "Mensaje";
        QTest::newRow("correo") << "mailto" << "mini-paperplane.fill" << "Escribir";
    }

    // The usual desktop has nothing for tel: or sms: addresses: the command
    // says so rather than only beeping, and the card stays as it was.
    void sinPrograma()
    {
        QFETCH(QString, esquema);
        QFETCH(QString, boton);
        QFETCH(QString, orden);
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);
        p->show();
        escritorio->sinPrograma = {esquema};
        p->findChild<FichaContacto *>()->findChild<QToolButton *>(boton)->click();
        QMessageBox *alerta = nullptr;
        // The inner brackets make the assignment one expression, which the macro repeats until the
        // box is there.
        QTRY_VERIFY((alerta = p->findChild<QMessageBox *>()));
        QCOMPARE(alerta->text(), FichaContacto::textoSinPrograma(orden));
        QVERIFY(alerta->text().startsWith(QStringLiteral("Este ordenador no tiene")));
        // A request that no program takes leaves nothing in the fake's list.
        QVERIFY(escritorio->pedidos.isEmpty());
        alerta->accept();
    }

    // The card fits the width the page gets in the window's smallest size
    // and in a large one: nothing reaches past its right edge, so nothing is
    // cut and it never scrolls sideways.
    void fichaCabeEnSuAncho_data()
    {
        // These are sizes of the page and not of the window: 940 - 640 and 1400 - 1100 both leave
        // 300 for the rest of it.
        QTest::addColumn<QSize>("pagina");
        QTest::newRow("ventana de 940") << QSize(640, 620);
        QTest::newRow("ventana de 1400") << QSize(1100, 920);
    }

    void fichaCabeEnSuAncho()
    {
        QFETCH(QSize, pagina);
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);
        p->resize(pagina);
        auto *ficha = p->findChild<FichaContacto *>();
        auto *area = ficha->findChild<QScrollArea *>();
        QVERIFY(area);
        QTRY_VERIFY_WITH_TIMEOUT(area->widget() && area->widget()->isVisible(), kEspera);
        // Layout requests wait as posted events. Sending them now makes the sizes measured below
        // final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget *contenido = area->widget();
        // The viewport is the area's visible part, without its frame and any scroll bar that takes
        // room, so this is the width that the card really has.
        const int ancho = area->viewport()->width();
        QVERIFY2(contenido->width() <= ancho, qPrintable(QStringLiteral("%1 > %2").arg(contenido->width()).arg(ancho)));
        QVERIFY(!area->horizontalScrollBar()->isVisible());
        for (QWidget *w : contenido->findChildren<QWidget *>()) {
            // A hidden widget may keep a place from before the last layout and would fail for
            // nothing. isVisibleTo() asks about the card only, not about the window.
            if (!w->isVisibleTo(contenido))
                continue;
            const QRect r(w->mapTo(contenido, QPoint(0, 0)), w->size());
            // QRect::right() is left + width - 1: with ancho at 640, a widget from 0 that is 640
            // wide ends at 639 and still passes.
            QVERIFY2(r.left() >= 0 && r.right() < ancho,
                     qPrintable(w->objectName() + QLatin1Char(' ') + QString::number(r.right())));
            // Nor past its own box: a widget outside its parent is cut off.
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()),
                     qPrintable(w->objectName() + QLatin1Char(' ') + w->metaObject()->className()));
        }
        // A button can lie inside the card and still cut its own text; its size hint is the width
        // that the text needs.
        for (const QString &t : {QStringLiteral("Editar"), QStringLiteral("Borrar"), QStringLiteral("Al ordenador"),
                                 QStringLiteral("Exportar")})
            QVERIFY2(orden(*p, t)->width() >= orden(*p, t)->sizeHint().width(), qPrintable(t));
        QVERIFY(p->grab().save(Capturas::ruta(QStringLiteral("brezal-contactos-%1.png").arg(pagina.width()))));
    }

    void iniciales_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("apellidos");
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<QStringList>("telefonos");
        QTest::addColumn<QString>("iniciales");
        // One capital from the first name and one from the surname. Without either, the rows below
        // take the company's letter, the first character of the phone or the S of "Sin nombre".
        QTest::newRow("nombre y apellido") << "ana" << "López" << "" << QStringList{} << "AL";
        QTest::newRow("solo apellido") << "" << "García" << "" << QStringList{} << "G";
        QTest::newRow("empresa") << "" << "" << "acme" << QStringList{} << "A";
        QTest::newRow("teléfono") << "" << "" << "" << QStringList{"+34 600"} << "+";
        QTest::newRow("nada") << "" << "" << "" << QStringList{} << "S";
        // An initial is a whole letter as read and not one code unit: e with the combining accent
        // U+0301 stays together.
        QTest::newRow("acento combinado") << QStringLiteral("e\u0301va") << "" << "" << QStringList{}
                                          << QStringLiteral("E\u0301");
        // The capital of ß is the two letters SS, and both are kept.
        QTest::newRow("ß mayúscula entera") << QStringLiteral("ßara") << "" << "" << QStringList{} << "SS";
    }

    void iniciales()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, apellidos);
        QFETCH(QString, empresa);
        QFETCH(QStringList, telefonos);
        QFETCH(QString, iniciales);
        QCOMPARE(Contactos::iniciales(Contacto(1, nombre, apellidos, empresa, telefonos, {}, {})), iniciales);
    }

    // Names come from the backup: a tooltip shows them as they are, never as
    // markup (a tooltip takes anything that looks like markup as markup).
    void nombreEnLaAyuda_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::newRow("etiquetas") << QStringLiteral("<b>Ana</b> <img src=\"x\">");
        QTest::newRow("entidad") << QStringLiteral("Luis &amp; Eva");
        QTest::newRow("menor que") << QStringLiteral("a < b > c");
        QTest::newRow("sencillo") << QStringLiteral("Ana López");
    }

    void nombreEnLaAyuda()
    {
        QFETCH(QString, nombre);
        ModeloListaContactos modelo;
        modelo.ponerLista({Contacto(1, nombre, QString(), QString(), {}, {}, {})});
        const QString ayuda = modelo.data(modelo.index(0), Qt::ToolTipRole).toString();
        QString visto = ayuda;
        // Decides as a tooltip does. Text that Qt takes for markup is rendered and read back,
        // other text is compared as it is; either way the tags in the name must come out as typed
        // characters.
        if (Qt::mightBeRichText(ayuda)) {
            QTextDocument d;
            d.setHtml(ayuda);
            visto = d.toPlainText();
        }
        QCOMPARE(visto, nombre);
        // The row's own text carries the bare name, without the escapes that the tooltip may need.
        QCOMPARE(modelo.data(modelo.index(0), Qt::DisplayRole).toString(), nombre);
    }

    // The chosen row is painted in the selection colour, the accent itself:
    // the initials and their disc must still stand out on it.
    void inicialesSobreLaSeleccion()
    {
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);
        // Bea Díaz: her photo bytes are no picture, so her disc has initials.
        auto *lista = elegirLaSegunda(*p);
        QCOMPARE(p->elegido()->comoSeLlama(), QStringLiteral("Bea Díaz"));
        const QRect fila = lista->visualRect(lista->model()->index(1, 0));
        const QImage imagen = lista->viewport()->grab().toImage();
        const QColor seleccion = lista->palette().color(QPalette::Highlight);
        const int lado = DelegadoContacto::ladoFoto;
        // Where the disc is expected in the row: 8 pixels in from the left edge and centred on its
        // height. A change to the delegate's margins must be followed here.
        const QRect disco(fila.left() + 8, fila.center().y() - lado / 2, lado, lado);
        int distintos = 0;
        for (int y = disco.top(); y <= disco.bottom(); ++y) {
            for (int x = disco.left(); x <= disco.right(); ++x) {
                // The picture can have more pixels than the widget has units on a dense screen: at
                // a scale of 2, x = 10 reads column 20.
                const QColor c = imagen.pixelColor(x * imagen.width() / lista->viewport()->width(),
                                                   y * imagen.height() / lista->viewport()->height());
                // The differences of the three channels add up to between 0 and 765; above 150 the
                // pixel counts as apart from the selection colour.
                if (std::abs(c.red() - seleccion.red()) + std::abs(c.green() - seleccion.green())
                        + std::abs(c.blue() - seleccion.blue())
                    > 150)
                    ++distintos;
            }
        }
        // The two letters cover far more than a few edge pixels.
        QVERIFY2(distintos > 40, qPrintable(QString::number(distintos)));
        QVERIFY(imagen.save(Capturas::ruta(QStringLiteral("brezal-contactos-lista-elegida.png"))));
    }

    // --- Export -------------------------------------------------------------

    void exportarTodos_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::newRow("vCard") << false;
        QTest::newRow("hoja") << true;
    }

    void exportarTodos()
    {
        QFETCH(bool, csv);
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);
        // The search leaves one contact in the list, yet the notice below must say 4: exporting
        // takes them all.
        p->buscar(QStringLiteral("Ana"));
        const QString destino = banco->raiz() + (csv ? QStringLiteral("/fuera/todos.csv") : QStringLiteral("/fuera/todos.vcf"));
        elegidor->guardarEn = destino;
        p->exportar(csv);
        QTRY_COMPARE_WITH_TIMEOUT(avisos, QStringList{QStringLiteral("Guardados 4 contactos.")}, kEspera);
        QCOMPARE(elegidor->preguntas.size(), 1);
        // The fake records its question with the proposed name after the last bar, so this checks
        // the extension offered.
        QVERIFY2(elegidor->preguntas.first().endsWith(csv ? QStringLiteral("|Mis contactos.csv")
                                                          : QStringLiteral("|Mis contactos.vcf")),
                 qPrintable(elegidor->preguntas.first()));
        QFile f(destino);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray texto = f.readAll();
        for (const char *nombre : {"Ana", "Bea", "Café Central"})
            QVERIFY2(texto.contains(nombre), nombre);
        QCOMPARE(escritorio->pedidos, QStringList{QStringLiteral("mostrar ") + destino});

        // Cancelled: nothing written, nothing said.
        avisos.clear();
        escritorio->pedidos.clear();
        elegidor->guardarEn.reset();
        p->exportar(csv);
        // When all goes well nothing happens, so there is no event to wait for; this gives a wrong
        // notice the time to arrive.
        QTest::qWait(50);
        QVERIFY(avisos.isEmpty());
        QVERIFY(escritorio->pedidos.isEmpty());

        // A place that cannot be written.
        QVERIFY(CopiaDePrueba::fichero(banco->raiz() + QStringLiteral("/un-fichero")));
        // A file stands where a folder would be needed, which fails for every user, while missing
        // permissions would not stop root.
        elegidor->guardarEn = banco->raiz() + QStringLiteral("/un-fichero/dentro.vcf");
        p->exportar(csv);
        QTRY_COMPARE_WITH_TIMEOUT(avisos, QStringList{QStringLiteral("No se pudo guardar.")}, kEspera);
        QVERIFY(escritorio->pedidos.isEmpty());
    }

    void exportarUnoProponeUnNombreSeguro()
    {
        hayCopia();
        // The address book lies straight in misDatos() here, without the folders of HomeDomain,
        // and the page must find it there as well.
        QVERIFY(CopiaDePrueba::crear(misDatos() + QStringLiteral("/AddressBook.sqlitedb"),
                                     CopiaDePrueba::kAgenda
                                         + QStringList{"INSERT INTO ABPerson VALUES (1, '../../.x', 'a/b', NULL, NULL)"}));
        Modelo m;
        auto p = pagina(m);
        p->show();
        QVERIFY(leido(*p));
        elegidor->guardarEn = banco->raiz() + QStringLiteral("/uno.vcf");
        orden(*p, QStringLiteral("Exportar"))->click();
        // The desktop is asked to show the file after it is saved, so this one wait also covers
        // the question and the file checked below.
        QTRY_COMPARE_WITH_TIMEOUT(escritorio->pedidos, QStringList{QStringLiteral("mostrar ") + banco->raiz() + QStringLiteral("/uno.vcf")}, kEspera);
        const QString pregunta = elegidor->preguntas.value(0);
        const QString propuesto = pregunta.mid(pregunta.lastIndexOf(QLatin1Char('|')) + 1);
        // With each / turned into - the name is "..-..-.x a-b". Without its leading dots it
        // becomes "-..-.x a-b", which neither climbs out of the folder nor makes a hidden file.
        QCOMPARE(propuesto, QStringLiteral("-..-.x a-b.vcf"));
        QVERIFY(QFile::exists(banco->raiz() + QStringLiteral("/uno.vcf")));
    }

    // --- The desktop address book -------------------------------------------

    void borrarYCopiar()
    {
        if (!conAgenda())
            QSKIP("Sin agenda de pruebas: se corre con scripts/test (scripts/con-agenda)");
        // The sizes compared further on count from an empty address book.
        vaciarAgenda();
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);

        // Not in the address book yet: nothing to delete, and no question.
        orden(*p, QStringLiteral("Borrar"))->click();
        // Answers arrive later, and in this case avisos only grows: each step waits for the next
        // size and then reads the last notice.
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 1, kEspera);
        QVERIFY2(avisos.last().startsWith(QStringLiteral("Ana López no estaba en la agenda del ordenador")),
                 qPrintable(avisos.last()));
        QVERIFY(!p->confirmacionBorrar());

        // "Al ordenador" twice: two contacts, two notices.
        orden(*p, QStringLiteral("Al ordenador"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 2, kEspera);
        orden(*p, QStringLiteral("Al ordenador"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 3, kEspera);
        QCOMPARE(avisos.last(), QStringLiteral("Ana López guardado en los Contactos del ordenador."));
        QCOMPARE(AgendaEscritorio::buscar(QStringLiteral("Ana")).size(), 2);

        // Two could be her: nothing is deleted.
        orden(*p, QStringLiteral("Borrar"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 4, kEspera);
        QCOMPARE(avisos.last(), CambiosAgenda::textoVarios(2));
        QVERIFY(!p->confirmacionBorrar());
        QCOMPARE(AgendaEscritorio::buscar(QStringLiteral("Ana")).size(), 2);

        // One: the question shows it; "No borrar" leaves it.
        QVERIFY(!AgendaEscritorio::borrar(AgendaEscritorio::buscar(QStringLiteral("Ana")).first()));
        orden(*p, QStringLiteral("Borrar"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(p->confirmacionBorrar(), kEspera);
        QCOMPARE(p->confirmacionBorrar()->text(), QStringLiteral("¿Borrar a Ana López?"));
        // The text ends with the card found on the desktop, its phones and mail included, so the
        // person sees what would be deleted.
        QVERIFY(p->confirmacionBorrar()->informativeText().endsWith(
            QStringLiteral("En la agenda del ordenador:\nAna López\n+34 612 345 678\n91 111 22 33\nana@correo.es")));
        pulsar(p->confirmacionBorrar(), QStringLiteral("No borrar"));
        // Saying no gives no notice, so the closing of the box is all there is to wait for.
        QTRY_VERIFY_WITH_TIMEOUT(!p->confirmacionBorrar(), kEspera);
        QCOMPARE(AgendaEscritorio::buscar(QStringLiteral("Ana")).size(), 1);
        QCOMPARE(avisos.size(), 4);

        orden(*p, QStringLiteral("Borrar"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(p->confirmacionBorrar(), kEspera);
        pulsar(p->confirmacionBorrar(), QStringLiteral("Borrar de la agenda del ordenador"));
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 5, kEspera);
        QCOMPARE(avisos.last(), QStringLiteral("Ana López borrado de la agenda del ordenador."));
        QVERIFY(AgendaEscritorio::buscar(QStringLiteral("Ana")).isEmpty());
        // The backup's contact stays on the card.
        QCOMPARE(p->elegido()->id, 1);

        // No service: the permission text, nothing else.
        AgendaEscritorio::ponerServicio(QStringLiteral("org.gnome.evolution.dataserver.NoEsta"));
        orden(*p, QStringLiteral("Borrar"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 6, kEspera);
        orden(*p, QStringLiteral("Al ordenador"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 7, kEspera);
        // The empty name goes back to the usual service, which vaciarAgenda() below needs.
        AgendaEscritorio::ponerServicio(QString());
        // mid(5) leaves the sixth and seventh notices, the two given without the service.
        QCOMPARE(avisos.mid(5), (QStringList{CambiosAgenda::textoSinPermiso(), CambiosAgenda::textoSinPermiso()}));
        vaciarAgenda();
    }

    // The notice after an edit says what reached the desktop address book: a
    // card created when it had none, nothing when the form matched the card
    // found, the card changed after the question.
    void editarDiceLoQueHizo()
    {
        if (!conAgenda())
            QSKIP("Sin agenda de pruebas: se corre con scripts/test (scripts/con-agenda)");
        vaciarAgenda();
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);
        // The edit sheet of the card's contact, with the name typed and saved.
        QPointer<VistaNuevoContacto> vista;
        // vista is a QPointer, so it turns null if the sheet is destroyed, and the later test of
        // vista && … does not follow a dead address. A check that fails in here leaves only the
        // lambda.
        const auto guardar = [&](const QString &nombre) {
            orden(*p, QStringLiteral("Editar"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(p->hojaEditar(), kEspera);
            vista = p->hojaEditar()->findChild<VistaNuevoContacto *>();
            vista->findChild<QLineEdit *>(QStringLiteral("nombre"))->setText(nombre);
            vista->findChild<QPushButton *>(QStringLiteral("guardar"))->click();
        };
        // Before any edit the card says nothing of the desktop.
        QVERIFY(!p->findChild<QLabel *>(QStringLiteral("enAgenda")));
        // The name is the one the contact already has: the card is created because the address
        // book is empty, not because the form changed.
        guardar(QStringLiteral("Ana"));
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 1, kEspera);
        QCOMPARE(avisos.last(), QStringLiteral("No estaba en la agenda del ordenador: lo he creado allí. La copia de "
                                               "seguridad no cambia: la lista de aquí lo sigue mostrando como estaba."));
        // Searched by surname, which stays the same through the case, while the first name goes
        // from Ana to Anita.
        QCOMPARE(AgendaEscritorio::buscar(QStringLiteral("López")).size(), 1);

        // The same form again. Its card now exists and is equal, so the notice comes with no
        // question to answer.
        guardar(QStringLiteral("Ana"));
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 2, kEspera);
        QCOMPARE(avisos.last(), QStringLiteral("La agenda del ordenador ya tenía este contacto así: no he cambiado nada."));

        guardar(QStringLiteral("Anita"));
        // This time the form differs from the card found, so the view asks and writes nothing
        // until "Cambiar" is pressed.
        QTRY_VERIFY_WITH_TIMEOUT(vista && vista->confirmacion(), kEspera);
        for (QAbstractButton *b : vista->confirmacion()->buttons())
            if (b->text() == QStringLiteral("Cambiar"))
                b->click();
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 3, kEspera);
        QCOMPARE(avisos.last(), QStringLiteral("Contacto actualizado en la agenda del ordenador. La copia de "
                                               "seguridad no cambia: la lista de aquí lo sigue mostrando como estaba."));
        QCOMPARE(AgendaEscritorio::buscar(QStringLiteral("López")).first().nombre, QStringLiteral("Anita"));
        // The list still shows the backup; the card says how the desktop's
        // copy is called now.
        QCOMPARE(p->elegido()->nombre, QStringLiteral("Ana"));
        QLabel *dondeEsta = nullptr;
        // Missing before the first edit, as checked above. It is waited for because the notice may
        // come before it.
        QTRY_VERIFY_WITH_TIMEOUT((dondeEsta = p->findChild<QLabel *>(QStringLiteral("enAgenda"))), kEspera);
        QCOMPARE(dondeEsta->text(), FichaContacto::textoEnAgenda(QStringLiteral("Anita López")));
        QVERIFY(dondeEsta->text().contains(QStringLiteral("«Anita López»")));
        vaciarAgenda();
    }

    // While the address book answers after "Borrar", the card says so and
    // holds back the commands that change the book; the answer ends it.
    void borrarEsperaALaAgenda()
    {
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);
        auto *ficha = p->findChild<FichaContacto *>();
        // A service that is not there answers without a real address book, so this case can run on
        // any machine.
        AgendaEscritorio::ponerServicio(QStringLiteral("org.gnome.evolution.dataserver.NoEsta"));
        orden(*p, QStringLiteral("Borrar"))->click();
        // Before the worker's answer can arrive: the wait shows at once.
        QCOMPARE(ficha->espera(), QStringLiteral("Buscando a Ana López en la agenda del ordenador…"));
        QVERIFY(ficha->findChild<QWidget *>(QStringLiteral("espera"))->isVisible());
        for (const QString &t : {QStringLiteral("Borrar"), QStringLiteral("Editar"), QStringLiteral("Al ordenador")})
            QVERIFY2(!orden(*p, t)->isEnabled(), qPrintable(t));
        // Exporting writes a file and leaves the address book alone, so it need not wait.
        QVERIFY(orden(*p, QStringLiteral("Exportar"))->isEnabled());
        QVERIFY(p->grab().save(Capturas::ruta(QStringLiteral("brezal-contactos-borrando.png"))));
        // The answer is handled by the time its notice is here, so the card can be tested from
        // this point with no further wait.
        QTRY_COMPARE_WITH_TIMEOUT(avisos.size(), 1, kEspera);
        AgendaEscritorio::ponerServicio(QString());
        QVERIFY(ficha->espera().isEmpty());
        QVERIFY(!ficha->findChild<QWidget *>(QStringLiteral("espera"))->isVisible());
        QVERIFY(orden(*p, QStringLiteral("Borrar"))->isEnabled());
        QCOMPARE(avisos.first(), CambiosAgenda::textoSinPermiso());
    }

    // The application writes to this computer's address book; how a change
    // may travel on to the iPhone is not its business, and nothing it says
    // may promise it.
    void textosDeLaAgenda()
    {
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);
        QStringList textos;
        // Takes in hidden labels as well, since they may be shown later. A sheet has to be passed
        // here while it is open, before "cancelar" takes it away.
        const auto recoger = [&](QWidget *w) {
            for (QLabel *l : w->findChildren<QLabel *>())
                textos << l->text();
        };
        recoger(p.get());
        QVERIFY(textos.contains(FichaContacto::textoAgenda()));
        QVERIFY(FichaContacto::textoAgenda().contains(QStringLiteral("agenda de este ordenador")));
        p->findChild<QPushButton *>(QStringLiteral("nuevo"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(p->hojaNueva(), kEspera);
        recoger(p->hojaNueva());
        QVERIFY(textos.contains(QStringLiteral("Se crea en la agenda de este ordenador.")));
        p->hojaNueva()->findChild<QPushButton *>(QStringLiteral("cancelar"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!p->hojaNueva(), kEspera);
        orden(*p, QStringLiteral("Editar"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(p->hojaEditar(), kEspera);
        recoger(p->hojaEditar());
        p->hojaEditar()->findChild<QPushButton *>(QStringLiteral("cancelar"))->click();
        for (const QString &t : std::as_const(textos)) {
            // Whole phrases and not the word iPhone alone, which a text about the backup may well
            // contain.
            for (const QString &promesa : {QStringLiteral("iCloud"), QStringLiteral("Apple"), QStringLiteral("al iPhone"),
                                           QStringLiteral("del iPhone en un rato"), QStringLiteral("en el iPhone")})
                QVERIFY2(!t.contains(promesa), qPrintable(t));
        }
    }

    void hojas()
    {
        Modelo m;
        auto p = paginaLeida(m);
        QVERIFY(p);
        p->findChild<QPushButton *>(QStringLiteral("nuevo"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(p->hojaNueva(), kEspera);
        p->hojaNueva()->findChild<QPushButton *>(QStringLiteral("cancelar"))->click();
        // A sheet goes away through the event loop, so its end is waited for and not tested at
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(!p->hojaNueva(), kEspera);
        orden(*p, QStringLiteral("Editar"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(p->hojaEditar(), kEspera);
        auto *nombre = p->hojaEditar()->findChild<QLineEdit *>(QStringLiteral("nombre"));
        // The form takes the first name by itself, not the "Ana López" that the list shows.
        QCOMPARE(nombre->text(), QStringLiteral("Ana"));
        QVERIFY(p->hojaEditar()->grab().save(Capturas::ruta(QStringLiteral("brezal-contactos-editar.png"))));
        p->hojaEditar()->findChild<QPushButton *>(QStringLiteral("cancelar"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!p->hojaEditar(), kEspera);
        // Closing without saving says nothing.
        QVERIFY(avisos.isEmpty());
    }
};

// Widgets need a QApplication, which this main creates before initTestCase() uses it as qApp.
QTEST_MAIN(PruebaPanelContactos)
#include "tst_panelcontactos.moc"
