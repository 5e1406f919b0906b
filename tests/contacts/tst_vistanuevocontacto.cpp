/*
 * Drives the contact sheet as a person would, filling named fields and pressing buttons or Return,
 * and then compares what the address-book service holds. abrir() builds a sheet whose closing
 * callback appends to cierres: true after a save, false after a cancel, nothing while the sheet
 * stays open. Saving goes on after the click returns, so the tests wait on cierres, guardando() or
 * confirmacion() before they look at the result. Cards stay in the service from one test to the
 * next, which is why init() empties it first.
 */
#include "Capturas.h"
#include "contacts/CambiosAgenda.h"
#include "contacts/vistas/VistaNuevoContacto.h"
#include "platform/AgendaEscritorio.h"
#include "ui/vistas/Tema.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// The address-book service answers from another process, slowly on a busy machine.
constexpr int kEspera = 20000;

// The new and edit sheet against the real address-book service that
// scripts/test starts on a private bus (scripts/con-agenda).
class PruebaVistaNuevoContacto : public QObject
{
    Q_OBJECT

    std::unique_ptr<VistaNuevoContacto> hoja;
    // One entry for each call of the closing callback, so comparing with a one-element list also
    // catches a sheet that reports twice. Empty means that the sheet has not closed.
    QList<bool> cierres;

    // Takes nullopt for a new contact or a backup contact to edit. A test may call it twice:
    // cierres is emptied first, so the second wait for {true} cannot be met by the result of the
    // earlier sheet.
    void abrir(std::optional<Contacto> original)
    {
        cierres.clear();
        hoja = std::make_unique<VistaNuevoContacto>(std::move(original), [this](bool g) { cierres << g; });
        hoja->show();
    }

    // findChild() gives null for an unknown name and the callers use the pointer unchecked, so the
    // object names set in the sheet and the ones written here have to change together.
    QLineEdit *campo(const char *nombre) const { return hoja->findChild<QLineEdit *>(QString::fromLatin1(nombre)); }
    QPushButton *boton(const char *nombre) const
    {
        return hoja->findChild<QPushButton *>(QString::fromLatin1(nombre));
    }

    // A backup contact with no company. Tests that need one call the constructor themselves.
    static Contacto deLaCopia(const QString &nombre, const QString &apellidos, const QStringList &telefonos,
                              const QStringList &correos = {})
    {
        return Contacto(7, nombre, apellidos, QString(), telefonos, correos, QString());
    }

    // Compares the whole label, accents and any mnemonic ampersand included. QFAIL leaves only
    // this helper: the calling test goes on with its next line, already marked as failed.
    static void pulsar(QMessageBox *caja, const QString &texto)
    {
        for (QAbstractButton *b : caja->buttons()) {
            if (b->text() == texto) {
                b->click();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("sin botón ") + texto));
    }

    // Relies on a search for the empty text listing the cards to remove. borrar(), like guardar(),
    // returns something that tests true on failure, hence the negation.
    static void vaciar()
    {
        for (const ContactoAgenda &c : AgendaEscritorio::buscar(QString()))
            QVERIFY(!AgendaEscritorio::borrar(c));
    }

private Q_SLOTS:
    // A skip here skips the whole class, init() included. That matters because init() deletes the
    // cards it finds: without the variable, it would do so in whatever address book the session
    // offers.
    void initTestCase()
    {
        Tema::aplicar(*qApp);
        if (!qEnvironmentVariableIsSet("BREZAL_AGENDA_DE_PRUEBA"))
            QSKIP("Sin agenda de pruebas: se corre con scripts/test (scripts/con-agenda)");
    }

    void init() { vaciar(); }
    // Runs after failed tests too, so the sheet and its callback are gone before the next init()
    // touches the service.
    void cleanup() { hoja.reset(); }

    // valido() fills in a phone and a mail for each row, so the false rows show that neither makes
    // a contact worth saving. The blank row mixes a tab, spaces and a no-break space (U+00A0),
    // which must count as blank as well.
    void valido_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("apellidos");
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<bool>("valido");
        QTest::newRow("vacío, aunque haya teléfono y correo") << "" << "" << "" << false;
        QTest::newRow("solo blancos y tabuladores") << " \t" << "  " << "\u00a0" << false;
        QTest::newRow("nombre") << "Ana" << "" << "" << true;
        QTest::newRow("solo apellidos") << "" << "López" << "" << true;
        QTest::newRow("solo empresa") << "" << "" << "Acme" << true;
    }

    void valido()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, apellidos);
        QFETCH(QString, empresa);
        QFETCH(bool, valido);
        abrir(std::nullopt);
        campo("telefono")->setText(QStringLiteral("600 111 222"));
        campo("correo")->setText(QStringLiteral("ana@correo.es"));
        campo("nombre")->setText(nombre);
        campo("apellidos")->setText(apellidos);
        campo("empresa")->setText(empresa);
        // The same rule is checked in three places: the form's own answer, the state of the
        // button, and Return, which could reach the save without passing through the button.
        QCOMPARE(hoja->valido(), valido);
        QCOMPARE(boton("guardar")->isEnabled(), valido);
        // Return does nothing on a form that cannot be saved.
        QTest::keyClick(campo("nombre"), Qt::Key_Return);
        // Read before the event loop runs again, so a save that started is still under way. The
        // valid rows then wait for its end, so that it does not run on into the next row.
        QCOMPARE(hoja->guardando(), valido);
        if (valido)
            QTRY_COMPARE_WITH_TIMEOUT(cierres, QList<bool>{true}, kEspera);
    }

    // Return is pressed in the phone field here, not in the name field as in valido().
    void crearConReturn()
    {
        abrir(std::nullopt);
        campo("nombre")->setText(QStringLiteral("Ana"));
        campo("apellidos")->setText(QStringLiteral("López"));
        campo("telefono")->setText(QStringLiteral("+34 600 111 222"));
        QTest::keyClick(campo("telefono"), Qt::Key_Return);
        // These three checks must come before any wait: they describe the sheet while the save is
        // in flight, when the disabled button keeps a second click from saving twice.
        QVERIFY(hoja->guardando());
        QVERIFY(!boton("guardar")->isEnabled());
        QCOMPARE(boton("guardar")->text(), QStringLiteral("Guardando…"));
        QTRY_COMPARE_WITH_TIMEOUT(cierres, QList<bool>{true}, kEspera);
        const auto hay = AgendaEscritorio::buscar(QStringLiteral("Ana"));
        QCOMPARE(hay.size(), 1);
        QCOMPARE(hay.first().telefonos, QStringList{QStringLiteral("+34 600 111 222")});
        // The mail field was left empty, and that must store no mail at all instead of one empty
        // mail.
        QVERIFY(hay.first().correos.isEmpty());
    }

    void cancelarNoEscribe()
    {
        abrir(std::nullopt);
        campo("nombre")->setText(QStringLiteral("Ana"));
        boton("cancelar")->click();
        // Compared without waiting, since cancelling has nothing to ask the service and must close
        // within the click.
        QCOMPARE(cierres, QList<bool>{false});
        QVERIFY(AgendaEscritorio::buscar(QString()).isEmpty());
    }

    void editarMuestraElPrimero()
    {
        abrir(deLaCopia(QStringLiteral("Bea"), QStringLiteral("Díaz"),
                        {QStringLiteral("611"), QStringLiteral("622"), QStringLiteral("633")},
                        {QStringLiteral("bea@uno.es"), QStringLiteral("bea@dos.es")}));
        QCOMPARE(campo("nombre")->text(), QStringLiteral("Bea"));
        QCOMPARE(campo("apellidos")->text(), QStringLiteral("Díaz"));
        QCOMPARE(campo("telefono")->text(), QStringLiteral("611"));
        QCOMPARE(campo("correo")->text(), QStringLiteral("bea@uno.es"));
    }

    // init() left no card that could match, so an edit ends up creating one. A question would
    // leave cierres empty and make the wait run out.
    void editarSinCopiaEnLaAgendaLaCrea()
    {
        abrir(deLaCopia(QString(), QStringLiteral("Díaz"), {QStringLiteral("699 000 000")}));
        campo("nombre")->setText(QStringLiteral("Bea"));
        boton("guardar")->click();
        QTRY_COMPARE_WITH_TIMEOUT(cierres, QList<bool>{true}, kEspera);
        QCOMPARE(AgendaEscritorio::buscar(QStringLiteral("Bea")).size(), 1);
        // The sheet object outlives its closing, so its outcome can still be read here.
        QCOMPARE(hoja->hecho(), VistaNuevoContacto::Hecho::creada);
    }

    void editarPreguntaYGuardaLoDemas()
    {
        // Found through a number alone: the backup contact has no first name.
        QVERIFY(!AgendaEscritorio::guardar(QStringLiteral("Beatriz"), QStringLiteral("Díaz"), QString(),
                                       {QStringLiteral("93 444 55 66"), QStringLiteral("611-22-33-44")},
                                       {QStringLiteral("bea@trabajo.es")}));
        abrir(deLaCopia(QString(), QStringLiteral("Díaz"), {QStringLiteral("611223344")}));
        campo("nombre")->setText(QStringLiteral("Bea"));
        campo("telefono")->setText(QStringLiteral("+34 611 22 33 44"));
        campo("correo")->setText(QStringLiteral("bea@casa.es"));
        boton("guardar")->click();
        // The box appears only after the service has been searched, so confirmacion() is null for
        // a while after the click.
        QTRY_VERIFY_WITH_TIMEOUT(hoja->confirmacion(), kEspera);
        // The desktop contact about to change is shown, numbers included.
        const QString texto = hoja->confirmacion()->informativeText();
        QVERIFY2(texto.contains(QStringLiteral("Beatriz Díaz")) && texto.contains(QStringLiteral("93 444 55 66"))
                     && texto.contains(QStringLiteral("611-22-33-44")),
                 qPrintable(texto));
        pulsar(hoja->confirmacion(), QStringLiteral("Cambiar"));
        QTRY_COMPARE_WITH_TIMEOUT(cierres, QList<bool>{true}, kEspera);
        QCOMPARE(hoja->hecho(), VistaNuevoContacto::Hecho::cambiada);
        const auto hay = AgendaEscritorio::buscar(QStringLiteral("Díaz"));
        QCOMPARE(hay.size(), 1);
        QCOMPARE(hay.first().nombre, QStringLiteral("Bea"));
        // 611223344 from the backup matches 611-22-33-44 on the card despite the dashes, so that
        // entry is replaced in its place by the new spelling, while 93 444 55 66 stays first and
        // untouched.
        QCOMPARE(hay.first().telefonos, (QStringList{QStringLiteral("93 444 55 66"), QStringLiteral("+34 611 22 33 44")}));
        // The backup contact had no mail to replace, so the typed one is added after the card's
        // own.
        QCOMPARE(hay.first().correos, (QStringList{QStringLiteral("bea@trabajo.es"), QStringLiteral("bea@casa.es")}));
    }

    // Only what the person changed in the form reaches the desktop card: the
    // card's own name, company and spelling of an untouched number stay, and
    // the question names the card by its full name and says what changes.
    void editarEscribeSoloLoCambiado()
    {
        QVERIFY(!AgendaEscritorio::guardar(QStringLiteral("Carmen María"), QStringLiteral("Ruiz"), QStringLiteral("Clínica Sur"),
                                       {QStringLiteral("+34 600 123 456")}, {QStringLiteral("carmen@casa.es")}));
        // Differs from the card in first name, company and spacing of the number. None of these is
        // edited below, so none may be written.
        abrir(Contacto(7, QStringLiteral("Carmen"), QStringLiteral("Ruiz"), QStringLiteral("Clínica"),
                       {QStringLiteral("+34600123456")}, {QStringLiteral("carmen@casa.es")}, QString()));
        campo("correo")->setText(QStringLiteral("carmen@nuevo.es"));
        boton("guardar")->click();
        QTRY_VERIFY_WITH_TIMEOUT(hoja->confirmacion(), kEspera);
        const QString texto = hoja->confirmacion()->informativeText();
        QVERIFY2(texto.startsWith(QStringLiteral("Carmen María Ruiz (Clínica Sur)\n")), qPrintable(texto));
        QVERIFY2(texto.endsWith(QStringLiteral("\n\nSe cambia el correo; lo demás se queda como está.")), qPrintable(texto));
        pulsar(hoja->confirmacion(), QStringLiteral("Cambiar"));
        QTRY_COMPARE_WITH_TIMEOUT(cierres, QList<bool>{true}, kEspera);
        const auto hay = AgendaEscritorio::buscar(QStringLiteral("Ruiz"));
        QCOMPARE(hay.size(), 1);
        QCOMPARE(hay.first().completo, QStringLiteral("Carmen María Ruiz"));
        QCOMPARE(hay.first().nombre, QStringLiteral("Carmen María"));
        QCOMPARE(hay.first().empresa, QStringLiteral("Clínica Sur"));
        QCOMPARE(hay.first().telefonos, QStringList{QStringLiteral("+34 600 123 456")});
        // Here the backup's mail is also on the card, so the new one takes its place instead of
        // being added.
        QCOMPARE(hay.first().correos, QStringList{QStringLiteral("carmen@nuevo.es")});

        // Saved again as the backup has it: nothing to change, nothing asked.
        abrir(Contacto(7, QStringLiteral("Carmen"), QStringLiteral("Ruiz"), QString(), {QStringLiteral("+34600123456")},
                       {}, QString()));
        boton("guardar")->click();
        QTRY_COMPARE_WITH_TIMEOUT(cierres, QList<bool>{true}, kEspera);
        QVERIFY(!hoja->confirmacion());
        // The backup now lacks the company and the mail that the card has. Those gaps were not
        // typed by anyone, so the card must come out equal to the copy read before.
        QCOMPARE(AgendaEscritorio::buscar(QStringLiteral("Ruiz")), hay);
    }

    void editarRehusadoNoCambiaNada()
    {
        QVERIFY(!AgendaEscritorio::guardar(QStringLiteral("Bea"), QStringLiteral("Díaz"), QString(), {}, {}));
        abrir(deLaCopia(QStringLiteral("Bea"), QStringLiteral("Díaz"), {}));
        campo("apellidos")->setText(QStringLiteral("Otro"));
        boton("guardar")->click();
        QTRY_VERIFY_WITH_TIMEOUT(hoja->confirmacion(), kEspera);
        // Refusing ends the save but not the sheet: guardando() falls back to false, the button
        // works again and no closing is reported.
        hoja->confirmacion()->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!hoja->guardando(), kEspera);
        QVERIFY(boton("guardar")->isEnabled());
        QVERIFY(cierres.isEmpty());
        QCOMPARE(AgendaEscritorio::buscar(QStringLiteral("Díaz")).size(), 1);
    }

    // The backup contact matches one card by name and the other by the number 611. With two
    // candidates the sheet asks nothing, writes nothing, shows the reason and keeps the typed
    // surname for another try.
    void dosParecidosNoCambiaNinguno()
    {
        QVERIFY(!AgendaEscritorio::guardar(QStringLiteral("Bea"), QStringLiteral("Díaz"), QString(), {}, {}));
        QVERIFY(!AgendaEscritorio::guardar(QStringLiteral("Otra"), QString(), QString(), {QStringLiteral("611")}, {}));
        abrir(deLaCopia(QStringLiteral("Bea"), QStringLiteral("Díaz"), {QStringLiteral("611")}));
        campo("apellidos")->setText(QStringLiteral("Cambiada"));
        boton("guardar")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!hoja->guardando(), kEspera);
        QVERIFY(!hoja->confirmacion());
        QCOMPARE(hoja->fallo(), std::optional<QString>(CambiosAgenda::textoVarios(2)));
        QVERIFY(hoja->findChild<QLabel *>(QStringLiteral("fallo"))->isVisible());
        QVERIFY(cierres.isEmpty());
        QVERIFY(AgendaEscritorio::buscar(QStringLiteral("Cambiada")).isEmpty());
        QCOMPARE(campo("apellidos")->text(), QStringLiteral("Cambiada"));
    }

    void sinServicio()
    {
        AgendaEscritorio::ponerServicio(QStringLiteral("org.gnome.evolution.dataserver.NoEsta"));
        abrir(std::nullopt);
        campo("nombre")->setText(QStringLiteral("Ana"));
        boton("guardar")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!hoja->guardando(), kEspera);
        // Put back before the comparisons, because a failed one leaves the function at once and
        // the service name, which is not part of the sheet, would carry over to the next init().
        AgendaEscritorio::ponerServicio(QString());
        QCOMPARE(hoja->fallo(), std::optional<QString>(CambiosAgenda::textoSinPermiso()));
        QVERIFY(boton("guardar")->isEnabled());
        QVERIFY(cierres.isEmpty());
        QCOMPARE(campo("nombre")->text(), QStringLiteral("Ana"));
    }

    // Makes a picture of the sheet with its failure message showing. The only check is that the
    // image could be saved.
    void verla()
    {
        abrir(deLaCopia(QStringLiteral("Ana"), QStringLiteral("López"), {QStringLiteral("+34 600 111 222")},
                        {QStringLiteral("ana@correo.es")}));
        AgendaEscritorio::ponerServicio(QStringLiteral("org.gnome.evolution.dataserver.NoEsta"));
        boton("guardar")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!hoja->guardando(), kEspera);
        AgendaEscritorio::ponerServicio(QString());
        // The message appeared after the sheet was first laid out, so the size is worked out again
        // before the picture is taken.
        hoja->adjustSize();
        QVERIFY(hoja->grab().save(Capturas::ruta(QStringLiteral("brezal-hoja-contacto.png"))));
    }
};

QTEST_MAIN(PruebaVistaNuevoContacto)
#include "tst_vistanuevocontacto.moc"
