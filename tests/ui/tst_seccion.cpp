/*
 * Pins down the fixed catalogue of sidebar sections and the list model that presents it. The table
 * checks each section's place, title, group, icon, shortcut and needs against Seccion; further
 * tests check the order of the groups, the run of shortcut digits and the lookup by title.
 * ListaSecciones is then compared with the same order, with headings as rows of their own, and
 * with the lock that depends on whether there is a backup. The tests share no state: those that
 * need a list build their own.
 */
#include "ui/ListaSecciones.h"
#include "ui/Seccion.h"
#include "ui/Simbolos.h"

#include <QKeySequence>
#include <QtTest>

namespace {

// The heading of the sidebar group that lists `s`.
QString grupoDe(Seccion s)
{
    // Collects the matches instead of stopping at the first, so a section that is listed twice or
    // not at all is noticed.
    QStringList encontrados;
    for (const Seccion::Grupo &g : Seccion::grupos())
        if (g.secciones.contains(s))
            encontrados << g.titulo;
    // A count other than one returns a text such as "<0 grupos>" or "<2 grupos>", which equals no
    // heading and tells in the failure message what went wrong.
    return encontrados.size() == 1 ? encontrados.first() : QStringLiteral("<%1 grupos>").arg(encontrados.size());
}

// Keeps the order of the list, so comparing the result checks the order as well as the content.
QStringList titulos(const QList<Seccion> &lista)
{
    QStringList t;
    for (Seccion s : lista)
        t << s.titulo();
    return t;
}

} // namespace

class PruebaSeccion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabla_data()
    {
        QTest::addColumn<int>("posicion");
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("grupo");
        QTest::addColumn<QString>("icono");
        QTest::addColumn<QString>("atajo");
        QTest::addColumn<bool>("iphone");
        QTest::addColumn<bool>("copia");

        // Titles and groups are decoded as UTF-8 because some carry accents, as in "Contraseñas"
        // or "MÁS"; icons and shortcuts are plain ASCII. In this table a section needs the phone,
        // a backup or neither, but not both.
        struct Fila { Seccion::Caso caso; const char *titulo; const char *grupo; const char *icono; const char *atajo; bool iphone; bool copia; };
        const Fila filas[] = {
            {Seccion::resumen, "Resumen", "", "iphone.gen3", "1", true, false},
            {Seccion::fotos, "Fotos", "FOTOS", "photo.on.rectangle.angled", "2", false, false},
            {Seccion::buscarFotos, "Buscar fotos", "FOTOS", "sparkle.magnifyingglass", "3", false, false},
            {Seccion::copias, "Copias y datos", "COPIAS Y DATOS", "externaldrive.badge.timemachine", "5", false, false},
            {Seccion::buscarTodo, "Buscar en todo", "COPIAS Y DATOS", "text.magnifyingglass", "6", false, false},
            {Seccion::personas, "Personas", "FOTOS", "person.2.crop.square.stack", "4", false, false},
            {Seccion::numeros, "En números", "COPIAS Y DATOS", "chart.bar.xaxis", "7", false, false},
            {Seccion::apps, "Apps", "APPS Y ESPACIO", "square.grid.2x2", "8", true, false},
            {Seccion::contactos, "Contactos", "CONTACTOS Y SEGURIDAD", "person.crop.circle", "9", false, true},
            {Seccion::claves, "Contraseñas", "CONTACTOS Y SEGURIDAD", "key.fill", "", false, true},
            {Seccion::seguridad, "Seguridad", "CONTACTOS Y SEGURIDAD", "lock.shield", "", true, false},
            {Seccion::familia, "Familia", "CONTACTOS Y SEGURIDAD", "figure.2.and.child.holdinghands", "", true, false},
            {Seccion::espacio, "Espacio", "APPS Y ESPACIO", "internaldrive", "", true, false},
            {Seccion::pantalla, "Pantalla", "MÁS", "apps.iphone", "", true, false},
            {Seccion::control, "Terminal", "MÁS", "slider.horizontal.3", "", true, false},
            {Seccion::limpieza, "Limpieza", "APPS Y ESPACIO", "trash", "", false, false},
            {Seccion::ajustes, "Ajustes", "MÁS", "gearshape", "", false, false},
            {Seccion::ayuda, "Ayuda y legal", "MÁS", "questionmark.circle", "", false, false},
            {Seccion::actualizar, "Actualizar", "MÁS", "arrow.triangle.2.circlepath", "", false, false},
        };
        int posicion = 0;
        for (const Fila &f : filas) {
            // The position is simply the count of rows so far, from 0 to 18, so a row put in the
            // middle shifts the ones after it.
            QTest::newRow(f.titulo) << posicion++ << int(f.caso) << QString::fromUtf8(f.titulo)
                                    << QString::fromUtf8(f.grupo) << QString::fromLatin1(f.icono)
                                    << QString::fromLatin1(f.atajo) << f.iphone << f.copia;
        }
    }

    void tabla()
    {
        QFETCH(int, posicion);
        QFETCH(int, caso);
        QFETCH(QString, titulo);
        QFETCH(QString, grupo);
        QFETCH(QString, icono);
        QFETCH(QString, atajo);
        QFETCH(bool, iphone);
        QFETCH(bool, copia);

        // The case travels as an int, a type that test columns accept without registration, and is
        // turned back here.
        const Seccion s(static_cast<Seccion::Caso>(caso));
        // The table has 19 rows with different positions, so together with the next check this
        // proves that the list holds these sections and no others. It also keeps at() within
        // range.
        QCOMPARE(Seccion::todas().size(), 19);
        QCOMPARE(Seccion::todas().at(posicion), s);
        QCOMPARE(s.titulo(), titulo);
        QCOMPARE(grupoDe(s), grupo);
        QCOMPARE(s.icono(), icono);
        // A name can agree with the table and still be missing from the symbols, so it is looked
        // up there too.
        QVERIFY2(Simbolos::conocido(icono), qPrintable(icono));
        // A section with no shortcut gives an empty optional; it is mapped to a null QString,
        // which compares equal to the empty text in the table.
        QCOMPARE(s.atajo() ? QString(*s.atajo()) : QString(), atajo);
        QCOMPARE(s.necesitaElIPhone(), iphone);
        QCOMPARE(s.necesitaCopia(), copia);
        // The way back from the title must lead to the same section, which also requires the
        // titles to be unique.
        QCOMPARE(Seccion::desdeTitulo(titulo), std::optional<Seccion>(s));
    }

    void grupos()
    {
        const QList<Seccion::Grupo> &g = Seccion::grupos();
        QStringList encabezados;
        for (const auto &grupo : g)
            encabezados << grupo.titulo;
        // Six headings, the first without text, so at(0) to at(5) below are within range. The
        // extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(encabezados, (QStringList{QString(), QStringLiteral("FOTOS"), QStringLiteral("COPIAS Y DATOS"),
                                           QStringLiteral("APPS Y ESPACIO"), QStringLiteral("CONTACTOS Y SEGURIDAD"),
                                           QStringLiteral("MÁS")}));
        // Sidebar order within a group is not declaration order.
        QCOMPARE(titulos(g.at(0).secciones), QStringList{QStringLiteral("Resumen")});
        QCOMPARE(titulos(g.at(1).secciones),
                 (QStringList{QStringLiteral("Fotos"), QStringLiteral("Buscar fotos"), QStringLiteral("Personas")}));
        QCOMPARE(titulos(g.at(2).secciones), (QStringList{QStringLiteral("Copias y datos"),
                                                          QStringLiteral("Buscar en todo"), QStringLiteral("En números")}));
        QCOMPARE(titulos(g.at(3).secciones),
                 (QStringList{QStringLiteral("Apps"), QStringLiteral("Espacio"), QStringLiteral("Limpieza")}));
        QCOMPARE(titulos(g.at(4).secciones), (QStringList{QStringLiteral("Contactos"), QStringLiteral("Contraseñas"),
                                                          QStringLiteral("Seguridad"), QStringLiteral("Familia")}));
        QCOMPARE(titulos(g.at(5).secciones),
                 (QStringList{QStringLiteral("Pantalla"), QStringLiteral("Terminal"), QStringLiteral("Actualizar"),
                              QStringLiteral("Ajustes"), QStringLiteral("Ayuda y legal")}));
    }

    // Read down the sidebar, the shortcut hints count 1 to 9 with no step back.
    void atajosEnElOrdenDeLaBarra()
    {
        // Sections with no shortcut add nothing. FOTOS gives 2, 3, 4 and COPIAS Y DATOS gives 5,
        // 6, 7, so one comparison catches a digit that is missing, repeated or out of place.
        QString digitos;
        for (const auto &grupo : Seccion::grupos())
            for (Seccion s : grupo.secciones)
                if (s.atajo())
                    digitos += *s.atajo();
        QCOMPARE(digitos, QStringLiteral("123456789"));
    }

    // The lookup takes the exact title only: case, accents and surrounding spaces count. The name
    // of a case in the code is no title, so "control" finds nothing while "Terminal" finds it.
    void desdeTitulo_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("caso");   // -1: none
        QTest::newRow("Terminal es control") << QStringLiteral("Terminal") << int(Seccion::control);
        QTest::newRow("nombre del caso") << QStringLiteral("control") << -1;
        QTest::newRow("caso en minúsculas") << QStringLiteral("resumen") << -1;
        QTest::newRow("otras mayúsculas") << QStringLiteral("RESUMEN") << -1;
        QTest::newRow("sin tilde") << QStringLiteral("En numeros") << -1;
        QTest::newRow("con tilde") << QStringLiteral("En números") << int(Seccion::numeros);
        QTest::newRow("eñe") << QStringLiteral("Contraseñas") << int(Seccion::claves);
        QTest::newRow("con espacio") << QStringLiteral(" Fotos") << -1;
        QTest::newRow("vacío") << QString() << -1;
        // A heading is not a section, even when it differs from the title "Fotos" only in its
        // capitals.
        QTest::newRow("encabezado") << QStringLiteral("FOTOS") << -1;
    }

    void desdeTitulo()
    {
        QFETCH(QString, texto);
        QFETCH(int, caso);
        const auto s = Seccion::desdeTitulo(texto);
        // The -1 is handled before any cast, so it is not turned into a case that does not exist.
        if (caso < 0)
            QVERIFY(!s);
        else
            QCOMPARE(s, std::optional<Seccion>(static_cast<Seccion::Caso>(caso)));
    }

    // The sidebar's rows, top to bottom, as the window lists them.
    void filasDeLaBarra()
    {
        // 24 rows are expected: 19 sections and 5 headings, since the first group adds no heading
        // row.
        ListaSecciones lista;
        QStringList textos;
        QList<bool> encabezados;
        for (int i = 0; i < lista.rowCount(); ++i) {
            textos << lista.index(i).data().toString();
            encabezados << lista.index(i).data(ListaSecciones::RolEncabezado).toBool();
        }
        QCOMPARE(textos, (QStringList{
                             QStringLiteral("Resumen"),
                             QStringLiteral("FOTOS"), QStringLiteral("Fotos"), QStringLiteral("Buscar fotos"), QStringLiteral("Personas"),
                             QStringLiteral("COPIAS Y DATOS"), QStringLiteral("Copias y datos"), QStringLiteral("Buscar en todo"), QStringLiteral("En números"),
                             QStringLiteral("APPS Y ESPACIO"), QStringLiteral("Apps"), QStringLiteral("Espacio"), QStringLiteral("Limpieza"),
                             QStringLiteral("CONTACTOS Y SEGURIDAD"), QStringLiteral("Contactos"), QStringLiteral("Contraseñas"), QStringLiteral("Seguridad"), QStringLiteral("Familia"),
                             QStringLiteral("MÁS"), QStringLiteral("Pantalla"), QStringLiteral("Terminal"), QStringLiteral("Actualizar"), QStringLiteral("Ajustes"), QStringLiteral("Ayuda y legal")}));
        // A heading can be neither selected nor resolved to a section. For the other rows,
        // seccionEn() and indiceDe() must undo each other, so that a section leads back to the
        // very row it came from.
        for (int i = 0; i < lista.rowCount(); ++i) {
            const QModelIndex ind = lista.index(i);
            QCOMPARE(bool(lista.flags(ind) & Qt::ItemIsSelectable), !encabezados.at(i));
            QCOMPARE(lista.seccionEn(ind).has_value(), !encabezados.at(i));
            if (const auto s = lista.seccionEn(ind))
                QCOMPARE(lista.indiceDe(*s), ind);
        }
    }

    void filaBloqueadaSinCopia_data()
    {
        QTest::addColumn<int>("caso");
        QTest::addColumn<bool>("hayCopia");
        QTest::addColumn<bool>("bloqueada");
        QTest::addColumn<QString>("atajo");
        // The expected text is made by QKeySequence and not written out, because the native form
        // of a shortcut differs between platforms.
        const QString nueve = QKeySequence(Qt::CTRL | Qt::Key_9).toString(QKeySequence::NativeText);
        QTest::newRow("contactos sin copia")
            << int(Seccion::contactos) << false << true << nueve;
        QTest::newRow("contactos con copia") << int(Seccion::contactos) << true << false << nueve;
        // A row is locked when its section needs a backup and there is none. This section has no
        // shortcut, so its text stays empty in both states, while that of "Contactos" stays on the
        // row even when locked.
        QTest::newRow("claves sin copia") << int(Seccion::claves) << false << true << QString();
        QTest::newRow("claves con copia: nada al final") << int(Seccion::claves) << true << false << QString();
        QTest::newRow("fotos sin copia no se bloquea") << int(Seccion::fotos) << false << false
                                                        << QKeySequence(Qt::CTRL | Qt::Key_2).toString(QKeySequence::NativeText);
        QTest::newRow("resumen") << int(Seccion::resumen) << false << false
                                 << QKeySequence(Qt::CTRL | Qt::Key_1).toString(QKeySequence::NativeText);
        QTest::newRow("actualizar, sin atajo") << int(Seccion::actualizar) << false << false << QString();
    }

    void filaBloqueadaSinCopia()
    {
        QFETCH(int, caso);
        QFETCH(bool, hayCopia);
        QFETCH(bool, bloqueada);
        QFETCH(QString, atajo);

        ListaSecciones lista;
        // A backup appearing or going tells the view which rows to redraw.
        QSignalSpy cambios(&lista, &QAbstractItemModel::dataChanged);
        lista.ponerHayCopia(true);
        lista.ponerHayCopia(hayCopia);
        // Two sections need a backup, so a real change reports two rows. The list starts without
        // one: setting true gives 2, repeating true adds none, and going to false adds 2 more, 4
        // in all.
        QCOMPARE(cambios.size(), hayCopia ? 2 : 4);

        const QModelIndex ind = lista.indiceDe(static_cast<Seccion::Caso>(caso));
        QCOMPARE(ind.data(ListaSecciones::RolBloqueada).toBool(), bloqueada);
        // The tooltip gives the reason for the lock and is empty on a row that is open.
        QCOMPARE(ind.data(Qt::ToolTipRole).toString(),
                 bloqueada ? QStringLiteral("Necesita una copia de seguridad") : QString());
        QCOMPARE(ind.data(ListaSecciones::RolAtajo).toString(), atajo);
        // A locked row stays selectable.
        QVERIFY(lista.flags(ind) & Qt::ItemIsSelectable);
    }
};

// As the class lives in this source, its moc output is included below it; without that the test
// would not link.
QTEST_MAIN(PruebaSeccion)
#include "tst_seccion.moc"
