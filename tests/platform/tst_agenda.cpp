// The address book's own library, to set up and inspect cards beyond what the
// application writes; before Qt, as in the layer itself.
#include <libebook/libebook.h>

#include "platform/AgendaEscritorio.h"

#include <QtTest>

#include <algorithm>

// Against the real address-book service that scripts/test starts on a private
// bus with a throwaway home (scripts/con-agenda).
class PruebaAgenda : public QObject
{
    Q_OBJECT

    EBookClient *cliente = nullptr;

    // A card written straight to the book, with fields the application never
    // shows, so that an update can be seen to keep them.
    QString crearCompleto()
    {
        // The order of the TEL and EMAIL lines counts: actualizarGuardaLoQueNoSeMuestra reads them
        // back by position, work, mobile and home for the phones, work and home for the mail.
        // Adding or moving one here means changing those indexes.
        const char *vcard =
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Marta Ruiz\r\nN:Ruiz;Marta;;;\r\nORG:Viejo;Ventas\r\n"
            "TEL;TYPE=WORK:91 111 22 33\r\nTEL;TYPE=CELL:+34 600 111 222\r\nTEL;TYPE=HOME:93 444 55 66\r\n"
            "EMAIL;TYPE=WORK:marta@trabajo.es\r\nEMAIL;TYPE=HOME:marta@casa.es\r\n"
            "NOTE:Llamar por la tarde\r\nBDAY:1980-04-02\r\nEND:VCARD";
        return anadir(vcard);
    }

    // Adds the card as it is written; its uid, empty on failure.
    QString anadir(const char *vcard)
    {
        // This reference belongs to the function and is dropped right after the add below, whether
        // that succeeded or not.
        EContact *c = e_contact_new_from_vcard(vcard);
        gchar *uid = nullptr;
        GError *error = nullptr;
        // On success the book hands back a newly allocated uid, which is the key tarjeta needs
        // later to read the same card; on failure it stays null and error is set instead.
        const bool bien = e_book_client_add_contact_sync(cliente, c, E_BOOK_OPERATION_FLAG_NONE, &uid, nullptr, &error);
        g_object_unref(c);
        if (!bien)
            qWarning() << error->message;
        g_clear_error(&error);
        // A null uid turns into an empty QString, which is how a failed add reaches the caller;
        // g_free accepts the null as well, so both outcomes share these lines.
        const QString r = QString::fromUtf8(uid);
        g_free(uid);
        return r;
    }

    // A card with every property a desktop address book keeps, written
    // straight to the book: a name in five parts, a filing name of its own
    // style, numbers spelled with blanks, addresses, dates, a photo,
    // categories, extensions the application never reads.
    QString crearConTodo()
    {
        // The doubled backslashes leave one in the card, where it is vCard escaping: a comma, a
        // semicolon or a line break inside a value. The rows of actualizarSoloLoCambiado_data
        // repeat several of these lines word for word, so an edit here must be made there too. The
        // mobile number is the exception: it reads back with an X-EVOLUTION-E164 parameter that is
        // not written here.
        const char *vcard =
            "BEGIN:VCARD\r\nVERSION:3.0\r\n"
            "FN:Dra. Carmen María Ruiz Jr.\r\nN:Ruiz;Carmen;María;Dra.;Jr.\r\n"
            "X-EVOLUTION-FILE-AS:Ruiz\\, Carmen\r\nNICKNAME:Menchu\r\n"
            "ORG:Clínica Sur;Pediatría;Planta 2\r\nTITLE:Jefa de servicio\r\nROLE:Pediatra\r\n"
            "TEL;TYPE=CELL:+34 600 123 456\r\nTEL;TYPE=WORK,VOICE:91 111 22 33\r\n"
            "TEL;TYPE=HOME;TYPE=FAX:(93) 444-55-66\r\n"
            "EMAIL;TYPE=WORK:carmen@clinica.es\r\nEMAIL;TYPE=HOME:carmen@casa.es\r\n"
            "ADR;TYPE=HOME:;Piso 3;Calle Mayor 1;Madrid;Madrid;28013;España\r\n"
            "ADR;TYPE=WORK:;;Av. del Sur 9;Sevilla;;41001;España\r\n"
            "LABEL;TYPE=HOME:Calle Mayor 1\\nPiso 3\\n28013 Madrid\r\n"
            "URL:https://clinica.example/carmen\r\nBDAY:1980-04-02\r\n"
            "X-EVOLUTION-ANNIVERSARY:2005-06-18\r\nX-EVOLUTION-SPOUSE:Luis\r\n"
            "X-EVOLUTION-MANAGER:Pedro\r\nX-EVOLUTION-ASSISTANT:Lola\r\n"
            "NOTE:Llamar por la tarde\\, después de las 5\\; nunca antes\r\n"
            "CATEGORIES:Trabajo,Médicos\r\nX-JABBER;TYPE=HOME:carmen@jabber.example\r\n"
            "X-SKYPE:carmen.ruiz\r\nGEO:40.4168;-3.7038\r\nTZ:+01:00\r\n"
            "CALURI:https://clinica.example/cal\r\nFBURL:https://clinica.example/libre\r\n"
            "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\r\n"
            "X-MOZILLA-HTML:TRUE\r\nX-PROPIO;X-PARAM=uno:algo\\, raro\r\n"
            "END:VCARD";
        return anadir(vcard);
    }

    // Every property line of a card, unfolded, sorted, without REV (the
    // book stamps each change).
    static QStringList propiedades(const QString &tarjeta)
    {
        QStringList r;
        // A long vCard line is folded as a line break followed by a blank, so the folds go first:
        // "NOTE:ab\r\n cd" becomes "NOTE:abcd". Splitting first would leave " cd" as a property of
        // its own. The parameter is copied because replace changes the string it is called on.
        const QStringList todas = QString(tarjeta).replace(QStringLiteral("\r\n "), QString()).split(QStringLiteral("\r\n"));
        for (const QString &l : todas) {
            if (!l.startsWith(QStringLiteral("REV:")))
                r << l;
        }
        // Callers compare whole lists, so sorting makes the place of a property in the card
        // irrelevant. Repeated lines stay, and a property written twice still shows as a
        // difference.
        r.sort();
        return r;
    }

    // The card as the book keeps it now, in vCard 3.0.
    QString tarjeta(const QString &uid)
    {
        EContact *c = nullptr;
        GError *error = nullptr;
        // A card that cannot be read gives an empty text and no warning. The borrar test counts on
        // this to see that a deleted card is gone.
        if (!e_book_client_get_contact_sync(cliente, uid.toUtf8().constData(), &c, nullptr, &error)) {
            g_clear_error(&error);
            return {};
        }
        // The text is a fresh allocation, copied into the QString and then given back with g_free;
        // the contact is released apart with g_object_unref.
        gchar *texto = e_vcard_to_string(E_VCARD(c), EVC_FORMAT_VCARD_30);
        const QString r = QString::fromUtf8(texto);
        g_free(texto);
        g_object_unref(c);
        return r;
    }

    // The lines of a card that start with `campo`, parameters included.
    static QStringList lineas(const QString &tarjeta, const QString &campo)
    {
        QStringList r;
        // Same unfolding as in propiedades, but the order of the card is kept, so that tests can
        // tell the first number from the second.
        const QStringList todas = QString(tarjeta).replace(QStringLiteral("\r\n "), QString()).split(QStringLiteral("\r\n"));
        for (const QString &l : todas) {
            // The name must be followed by its parameters or its value. Asking for "N" thus takes
            // "N:Ruiz;Marta;;;" and leaves "NOTE:Llamar por la tarde" alone, which a bare prefix
            // would also match.
            if (l.startsWith(campo + QLatin1Char(';')) || l.startsWith(campo + QLatin1Char(':')))
                r << l;
        }
        return r;
    }

    // Deletes every card that a search for the empty text finds. It goes through AgendaEscritorio
    // and not through cliente, so it acts on whichever book that layer is talking to; initTestCase
    // must have let the run go on before it is called.
    static void vaciar()
    {
        // borrar answers with an error text, or with nothing when it went well, hence the
        // negation. A failed QVERIFY leaves this function at once, with the remaining cards still
        // in the book.
        for (const ContactoAgenda &c : AgendaEscritorio::buscar(QString()))
            QVERIFY(!AgendaEscritorio::borrar(c));
    }

    // The one card a search should give. With none it returns a default-made contact, with several
    // the first, and only warns: the QtTest checks leave by a bare return, which a function with a
    // result cannot use. The failure then shows in what the caller compares.
    static ContactoAgenda unico(const QString &texto)
    {
        const auto r = AgendaEscritorio::buscar(texto);
        if (r.size() != 1)
            qWarning() << texto << "da" << r.size();
        return r.value(0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // init empties the book before each case, so nothing may run against a person's own cards.
        // A skip in initTestCase keeps the test functions from running at all; only the presence
        // of the variable is looked at, not its value.
        if (!qEnvironmentVariableIsSet("BREZAL_AGENDA_DE_PRUEBA"))
            QSKIP("Sin agenda de pruebas: se corre con scripts/test (scripts/con-agenda)");
        QVERIFY(AgendaEscritorio::pedirPermiso());
        GError *error = nullptr;
        ESourceRegistry *registro = e_source_registry_new_sync(nullptr, &error);
        QVERIFY(registro);
        // This must be the same book AgendaEscritorio writes to: crearYBuscar saves through that
        // layer and then reads the card by its uid through cliente.
        ESource *libreta = e_source_registry_ref_source(registro, "system-address-book");
        QVERIFY(libreta);
        // The timeout of -1 means not to wait for the backend to be connected. The client is kept
        // for the whole run and released in cleanupTestCase, while the source and the registry
        // were needed only to open it.
        cliente = E_BOOK_CLIENT(e_book_client_connect_sync(libreta, guint32(-1), nullptr, &error));
        g_object_unref(libreta);
        g_object_unref(registro);
        QVERIFY(cliente);
    }

    // QtTest calls this before each test function and again before each data row, so every row
    // starts from an empty book. The exact counts in the tests rest on that.
    void init() { vaciar(); }

    void cleanupTestCase()
    {
        // cliente is still null when initTestCase skipped or stopped before connecting. Nothing
        // may be emptied then, since the book that answers may not be the test one.
        if (cliente) {
            vaciar();
            g_object_unref(cliente);
        }
    }

    void crearYBuscar()
    {
        // guardar returns an error text or nothing, so a negated result means saved. The second
        // phone is empty on purpose, and the TEL count further down shows that it leaves no line.
        QVERIFY(!AgendaEscritorio::guardar(QStringLiteral("Ana"), QStringLiteral("López"), QStringLiteral("Café Central"),
                                       {QStringLiteral("+34 600 111 222"), QString()}, {QStringLiteral("ana@correo.es")}));
        // A card with a first name and nothing else must be accepted too; it is the second of the
        // two that the search for the empty text counts at the end.
        QVERIFY(!AgendaEscritorio::guardar(QStringLiteral("Luis"), QString(), QString(), {}, {}));

        // The lower-case text finds "López", so the search ignores case, accented letters
        // included, as "CAFÉ" for "Café Central" shows again below.
        const ContactoAgenda ana = unico(QStringLiteral("lópez"));
        QCOMPARE(ana.nombre, QStringLiteral("Ana"));
        QCOMPARE(ana.apellidos, QStringLiteral("López"));
        QCOMPARE(ana.empresa, QStringLiteral("Café Central"));
        QCOMPARE(ana.telefonos, QStringList{QStringLiteral("+34 600 111 222")});
        QCOMPARE(ana.correos, QStringList{QStringLiteral("ana@correo.es")});
        // The empty phone text writes nothing; the rest are mobile and home.
        const QString t = tarjeta(ana.uid);
        QCOMPARE(lineas(t, QStringLiteral("TEL")).size(), 1);
        QVERIFY2(lineas(t, QStringLiteral("TEL")).first().contains(QStringLiteral("CELL")), qPrintable(t));
        QVERIFY2(lineas(t, QStringLiteral("EMAIL")).first().contains(QStringLiteral("HOME")), qPrintable(t));
        QCOMPARE(lineas(t, QStringLiteral("FN")), QStringList{QStringLiteral("FN:Ana López")});

        QCOMPARE(AgendaEscritorio::buscar(QStringLiteral("CAFÉ")).size(), 1);
        // Neither field holds this text alone: it matches only across the first name and the
        // surname together.
        QCOMPARE(AgendaEscritorio::buscar(QStringLiteral("ana lópez")).size(), 1);
        QCOMPARE(AgendaEscritorio::buscar(QStringLiteral("nadie")).size(), 0);
        QCOMPARE(AgendaEscritorio::buscar(QString()).size(), 2);
    }

    void encontrarParecido_data()
    {
        // The rows are read against the two cards that encontrarParecido saves: Ana López with 600
        // 000 001, and Bea Díaz with 912-34-56-78. A card is alike when name and surname are both
        // exactly equal, or when one phone has the same digits.
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("apellidos");
        QTest::addColumn<QStringList>("telefonos");
        QTest::addColumn<QStringList>("hallados");

        const QStringList nada;
        QTest::newRow("mismo nombre exacto") << "Ana" << "López" << nada << QStringList{"Ana"};
        QTest::newRow("mayúsculas cuentan") << "ana" << "lópez" << nada << nada;
        QTest::newRow("acentos cuentan") << "Ana" << "Lopez" << nada << nada;
        QTest::newRow("apellido de otro") << "Ana" << "Gómez" << nada << nada;
        // Bea's surname is Díaz too, but with an empty first name the names are not compared, and
        // there is no number to go by.
        QTest::newRow("sin nombre solo por teléfono") << "" << "Díaz" << nada << nada;
        // The brackets, the blank and the dash drop out: "(912) 345-678" and the stored
        // "912-34-56-78" both become 912345678.
        QTest::newRow("sin nombre, por sus cifras") << "" << "Otro" << QStringList{"(912) 345-678"} << QStringList{"Bea"};
        // The empty text and "abc" have no digits at all and must match nothing; only the third
        // number finds Bea.
        QTest::newRow("blancos y guiones no cuentan")
            << "Nadie" << "" << QStringList{"", "abc", "912 345 678"} << QStringList{"Bea"};
        // The country prefix counts as digits: 34912345678 is not 912345678, so the same
        // subscriber written both ways is not recognised.
        QTest::newRow("prefijo cambia las cifras") << "Nadie" << "" << QStringList{"+34 912 345 678"} << nada;
        // One card comes by its name and the other by its number: the two ways of matching add up,
        // and each card is listed once.
        QTest::newRow("dos parecidos") << "Ana" << "López" << QStringList{"912345678"} << QStringList{"Ana", "Bea"};
    }

    void encontrarParecido()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, apellidos);
        QFETCH(QStringList, telefonos);
        QFETCH(QStringList, hallados);
        QVERIFY(!AgendaEscritorio::guardar(QStringLiteral("Ana"), QStringLiteral("López"), QString(),
                                       {QStringLiteral("600 000 001")}, {}));
        QVERIFY(!AgendaEscritorio::guardar(QStringLiteral("Bea"), QStringLiteral("Díaz"), QString(),
                                       {QStringLiteral("912-34-56-78")}, {}));
        QStringList r;
        for (const ContactoAgenda &c : AgendaEscritorio::encontrarParecido(nombre, apellidos, telefonos))
            r << c.nombre;
        // The expected names are in alphabetical order; sorting here leaves the order in which the
        // cards are found out of the check.
        r.sort();
        QCOMPARE(r, hallados);
    }

    void actualizarGuardaLoQueNoSeMuestra()
    {
        const QString uid = crearCompleto();
        QVERIFY(!uid.isEmpty());
        // No phones are passed, so the card can only be found by its name.
        const auto parecidos = AgendaEscritorio::encontrarParecido(QStringLiteral("Marta"), QStringLiteral("Ruiz"), {});
        QCOMPARE(parecidos.size(), 1);
        QCOMPARE(parecidos.first().uid, uid);

        // Each inner pair is the value before and the value after. The old number is found by its
        // digits, though it is spelled with dashes here and with blanks in the card, and the old
        // address is found although its case differs.
        QVERIFY(!AgendaEscritorio::actualizar(parecidos.first(), QStringLiteral("Marta"), QStringLiteral("Ruiz Sanz"),
                                          QStringLiteral("Nuevo"),
                                          {{QStringLiteral("+34 600-111-222"), QStringLiteral("+34 611 999 888")}},
                                          {{QStringLiteral("MARTA@casa.es"), QStringLiteral("marta@nueva.es")}}));
        const QString t = tarjeta(uid);
        const QStringList tel = lineas(t, QStringLiteral("TEL"));
        QCOMPARE(tel.size(), 3);
        QVERIFY2(tel.at(0).contains(QStringLiteral("WORK")) && tel.at(0).endsWith(QStringLiteral(":91 111 22 33")),
                 qPrintable(t));
        // The new number takes the place of the old one, in second position and still of type
        // CELL, instead of being added at the end; the work and home numbers around it keep their
        // spelling.
        QVERIFY2(tel.at(1).contains(QStringLiteral("CELL")) && tel.at(1).endsWith(QStringLiteral(":+34 611 999 888")),
                 qPrintable(t));
        QVERIFY2(tel.at(2).endsWith(QStringLiteral(":93 444 55 66")), qPrintable(t));
        QCOMPARE(lineas(t, QStringLiteral("EMAIL")).size(), 2);
        QVERIFY2(lineas(t, QStringLiteral("EMAIL")).at(1).endsWith(QStringLiteral(":marta@nueva.es")), qPrintable(t));
        QCOMPARE(lineas(t, QStringLiteral("NOTE")), QStringList{QStringLiteral("NOTE:Llamar por la tarde")});
        QCOMPARE(lineas(t, QStringLiteral("BDAY")).size(), 1);
        // The company changes; the department beside it stays.
        QCOMPARE(lineas(t, QStringLiteral("ORG")), QStringList{QStringLiteral("ORG:Nuevo;Ventas")});
        QCOMPARE(lineas(t, QStringLiteral("FN")), QStringList{QStringLiteral("FN:Marta Ruiz Sanz")});
        // In N the surname comes first and the given name second. The three empty parts after them
        // must survive the change of surname.
        QCOMPARE(lineas(t, QStringLiteral("N")), QStringList{QStringLiteral("N:Ruiz Sanz;Marta;;;")});
    }

    // Only the changed property differs afterwards, byte for byte; the rest
    // of a card with every field stays exactly as the book had it. A name or
    // field passed as the card already has it, or a number whose before and
    // after are the same text, writes nothing.
    void actualizarSoloLoCambiado_data()
    {
        // The first three columns are variants so that a row can say "not passed": an invalid one
        // becomes an empty optional in the test. The lists for phone and mail hold a before and an
        // after, or nothing when that argument is left out.
        QTest::addColumn<QVariant>("nombre");
        QTest::addColumn<QVariant>("apellidos");
        QTest::addColumn<QVariant>("empresa");
        QTest::addColumn<QStringList>("telefono");
        QTest::addColumn<QStringList>("correo");
        QTest::addColumn<QStringList>("antes");
        QTest::addColumn<QStringList>("despues");

        const QVariant igual;
        const QStringList nada;
        QTest::newRow("solo el correo, con los mismos nombres")
            << QVariant(QStringLiteral("Carmen")) << QVariant(QStringLiteral("Ruiz"))
            << QVariant(QStringLiteral("Clínica Sur")) << QStringList{"+34600123456", "+34600123456"}
            << QStringList{"carmen@casa.es", "carmen@nuevo.es"} << QStringList{"EMAIL;TYPE=HOME:carmen@casa.es"}
            << QStringList{"EMAIL;TYPE=HOME:carmen@nuevo.es"};
        QTest::newRow("nada cambia") << igual << igual << igual << nada << nada << nada << nada;
        // The card has "+34 600 123 456" and the row passes the digits without blanks, before and
        // after alike. The stored spelling must stay, blanks included.
        QTest::newRow("el mismo número en otra forma no se toca")
            << igual << igual << igual << QStringList{"+34600123456", "+34600123456"} << nada << nada << nada;
        // The whole TEL line is swapped because the number appears twice in it: as the value, and
        // without its prefix in the X-EVOLUTION-E164 parameter, which must follow the new number.
        QTest::newRow("solo el teléfono")
            << igual << igual << igual << QStringList{"+34600123456", "+34 611 222 333"} << nada
            << QStringList{"TEL;X-EVOLUTION-E164=600123456,\"+34\";TYPE=CELL:+34 600 123 456"}
            << QStringList{"TEL;X-EVOLUTION-E164=611222333,\"+34\";TYPE=CELL:+34 611 222 333"};
        QTest::newRow("solo la empresa")
            << igual << igual << QVariant(QStringLiteral("Clínica Norte")) << nada << nada
            << QStringList{"ORG:Clínica Sur;Pediatría;Planta 2"} << QStringList{"ORG:Clínica Norte;Pediatría;Planta 2"};
        // The first name is held in three properties, and in each only "Carmen" gives way to
        // "Carmela": the title, the middle name and the suffix stay in FN and N, and the filing
        // name keeps its surname-first form.
        QTest::newRow("el nombre: lo demás del nombre se queda")
            << QVariant(QStringLiteral("Carmela")) << QVariant(QStringLiteral("Ruiz")) << igual << nada << nada
            << QStringList{"FN:Dra. Carmen María Ruiz Jr.", "N:Ruiz;Carmen;María;Dra.;Jr.",
                           "X-EVOLUTION-FILE-AS:Ruiz\\, Carmen"}
            << QStringList{"FN:Dra. Carmela María Ruiz Jr.", "N:Ruiz;Carmela;María;Dra.;Jr.",
                           "X-EVOLUTION-FILE-AS:Ruiz\\, Carmela"};
    }

    void actualizarSoloLoCambiado()
    {
        QFETCH(QVariant, nombre);
        QFETCH(QVariant, apellidos);
        QFETCH(QVariant, empresa);
        QFETCH(QStringList, telefono);
        QFETCH(QStringList, correo);
        QFETCH(QStringList, antes);
        QFETCH(QStringList, despues);
        const auto opcional = [](const QVariant &v) {
            return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        const QString uid = crearConTodo();
        QVERIFY(!uid.isEmpty());
        // The starting point is read back from the book, not taken from the literal in
        // crearConTodo, so whatever the book adds or respells on saving is in both lists and does
        // not count as a change.
        const QStringList inicio = propiedades(tarjeta(uid));
        // A line that is not in the card would make the removeOne below do nothing, and the
        // mismatch would then look like a mistake of actualizar. This stops earlier and prints the
        // card.
        for (const QString &l : antes)
            QVERIFY2(inicio.contains(l), qPrintable(inicio.join(QLatin1Char('\n'))));

        const auto parecidos = AgendaEscritorio::encontrarParecido(QStringLiteral("Carmen"), QStringLiteral("Ruiz"), {});
        QCOMPARE(parecidos.size(), 1);
        QList<AgendaEscritorio::Cambio> telefonos, correos;
        if (!telefono.isEmpty())
            telefonos << AgendaEscritorio::Cambio{telefono.at(0), telefono.at(1)};
        if (!correo.isEmpty())
            correos << AgendaEscritorio::Cambio{correo.at(0), correo.at(1)};
        QVERIFY(!AgendaEscritorio::actualizar(parecidos.first(), opcional(nombre), opcional(apellidos), opcional(empresa),
                                          telefonos, correos));

        // The expected card is the starting one with the old lines out and the new ones in, sorted
        // again as propiedades sorts. For the company row, one ORG line leaves, another enters and
        // the rest must be equal.
        QStringList esperado = inicio;
        for (const QString &l : antes)
            esperado.removeOne(l);
        esperado << despues;
        esperado.sort();
        QCOMPARE(propiedades(tarjeta(uid)), esperado);
    }

    void actualizarQuitaYAnade()
    {
        const QString uid = crearCompleto();
        const ContactoAgenda marta = unico(QStringLiteral("Marta"));
        // An emptied field removes the number it showed; a number that matched
        // nothing is added beside the others, once.
        QVERIFY(!AgendaEscritorio::actualizar(marta, marta.nombre, marta.apellidos, QString(),
                                          {{QStringLiteral("+34 600 111 222"), QString()}},
                                          {{QStringLiteral("otra@correo.es"), QStringLiteral("marta@casa.es")},
                                           {QString(), QStringLiteral("nueva@correo.es")}}));
        const ContactoAgenda ahora = unico(QStringLiteral("Marta"));
        QCOMPARE(ahora.telefonos, (QStringList{QStringLiteral("91 111 22 33"), QStringLiteral("93 444 55 66")}));
        QCOMPARE(ahora.correos, (QStringList{QStringLiteral("marta@trabajo.es"), QStringLiteral("marta@casa.es"),
                                             QStringLiteral("nueva@correo.es")}));
        QVERIFY(ahora.empresa.isEmpty());
        // The same uid shows that the card was changed in place, not deleted and made anew.
        QCOMPARE(ahora.uid, uid);
    }

    void borrar()
    {
        QVERIFY(!AgendaEscritorio::guardar(QStringLiteral("Ana"), QStringLiteral("López"), QString(), {}, {}));
        const ContactoAgenda ana = unico(QStringLiteral("Ana"));
        QVERIFY(!AgendaEscritorio::borrar(ana));
        QVERIFY(AgendaEscritorio::buscar(QString()).isEmpty());
        QVERIFY(tarjeta(ana.uid).isEmpty());
        // Gone already: the book says so, and the text is shown as it comes.
        const auto otraVez = AgendaEscritorio::borrar(ana);
        QVERIFY(otraVez && !otraVez->isEmpty());
        const auto cambio = AgendaEscritorio::actualizar(ana, QStringLiteral("Ana"), QString(), QString(), {}, {});
        // The wording is pinned here, while for the second borrar above it is enough that some
        // text comes back.
        QCOMPARE(cambio, std::optional<QString>(QStringLiteral("No se pudo preparar el cambio.")));
    }

    void sinServicio()
    {
        // From here until the name is put back, the layer asks for a service that is not there.
        // The results are only stored meanwhile: a failed check returns at once and would leave
        // the wrong name set for the cases that follow.
        AgendaEscritorio::ponerServicio(QStringLiteral("org.gnome.evolution.dataserver.NoEsta"));
        const auto fallo = AgendaEscritorio::guardar(QStringLiteral("Ana"), QString(), QString(), {}, {});
        const bool permiso = AgendaEscritorio::pedirPermiso();
        const auto hallados = AgendaEscritorio::buscar(QString());
        AgendaEscritorio::ponerServicio(QString());
        QVERIFY(!permiso);
        QCOMPARE(fallo, std::optional<QString>(QStringLiteral("La agenda del ordenador no responde.")));
        // Without the service a search gives an empty list, the same as an empty book does; only
        // guardar and pedirPermiso tell the two apart.
        QVERIFY(hallados.isEmpty());
        // The empty text has brought back the usual service, as the next line confirms, and the
        // failed guardar has left no card behind.
        QVERIFY(AgendaEscritorio::buscar(QString()).isEmpty());
        QVERIFY(AgendaEscritorio::pedirPermiso());
    }

    void cifras_data()
    {
        QTest::addColumn<QString>("telefono");
        QTest::addColumn<QString>("cifras");
        QTest::newRow("internacional") << "+34 600-111.222" << "34600111222";
        QTest::newRow("sin cifras") << "+ (abc)" << "";
        // Digits of other scripts count as digits and are kept as they are, not turned into 0 to
        // 9.
        QTest::newRow("arábigo oriental") << QStringLiteral("٠١٢") << QStringLiteral("٠١٢");
    }

    void cifras()
    {
        QFETCH(QString, telefono);
        QFETCH(QString, cifras);
        QCOMPARE(AgendaEscritorio::digitos(telefono), cifras);
    }
};

// A core application is enough: nothing here opens a window, so the test needs no display.
QTEST_GUILESS_MAIN(PruebaAgenda)
#include "tst_agenda.moc"
