/*
 * Checks how the passwords in an iPhone backup are read, shown, copied, stored and exported, first
 * through a bare Tarea and then through the VistaContrasenas page. init() puts fakes behind the
 * engine, the prompt, the keyring, the file chooser and the desktop, and a scenario given to Banco
 * tells the fake engine what to print and how to exit. Most page cases build a Modelo, wait for
 * its search, build a Cerradura, create a backup folder and call paginaConClaves(). Results arrive
 * through the event loop, so the checks that follow an action usually wait with QTRY macros.
 * cleanup() takes the objects apart and removes the fakes, which are installed globally.
 */
#include "Capturas.h"
#include "AlmacenEnMemoria.h"
#include "AutenticadorGuionado.h"
#include "Banco.h"
#include "CorridaDePrueba.h"
#include "ElegidorFalso.h"
#include "EscritorioFalso.h"
#include "EsperaDelModelo.h"

#include "backupdata/passwords/ListaClaves.h"
#include "backupdata/passwords/vistas/VistaContrasenas.h"
#include "core/Llavero.h"
#include "core/Modelo.h"
#include "platform/AlmacenLibsecret.h"
#include "platform/Autenticador.h"
#include "platform/Portapapeles.h"
#include "tasks/Diario.h"
#include "tasks/Tarea.h"
#include "ui/Cerradura.h"
#include "ui/vistas/Tema.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QtTest>

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <memory>

namespace {

using C = CorridaDePrueba;
using Tipo = Tarea::ResultadoClaves::Tipo;

// Longer than 20 characters: the backups folder names the backup with it.
const QString kUdid = QStringLiteral("00008110-000A1B2C3D4E5F60");
// Holds a semicolon and spaces, so the cases that expect it in BACKUP_PASSWORD also show that
// these characters arrive unchanged.
const QString kClave = QStringLiteral("cl4ve;de la copia");

// One record in the shape the engine sends. An empty user or password goes as an empty string, not
// as a missing key; avisos_data() covers the missing keys.
QJsonObject registro(const QString &donde, const QString &tipo, const QString &usuario, const QString &clave)
{
    return {{"donde", donde}, {"tipo", tipo}, {"usuario", usuario}, {"clave", clave}};
}

// The order fixes the row numbers used by the page cases: 0 Casa, 1 banco.es, 2 Mail, 3
// Auriculares, 4 Oficina. The values matter too: row 0 has 20 characters and masks to 12 dots, row
// 1 needs quoting in the CSV, row 3 has an empty password and a kind that counts as an app, and
// row 4 masks to a single dot.
QJsonObject lasCinco()
{
    return {{"tipo", "contrasenas"},
            {"lista", QJsonArray{registro("Casa", "wifi", "", "veinte-caracteres-xx"),
                                 registro("banco.es", "internet", "ana", "a;b\"c"),
                                 registro("Mail", "app", "ana@correo.es", "123"),
                                 registro("Auriculares", "bluetooth", "", ""),
                                 registro("Oficina", "wifi", "", "o")}}};
}

// Flattens a result into one string, so that a whole series of callbacks can be compared as a
// QStringList. The record A, internet, u, 1 gives "listas: internet/A/u/1/globe/Web", and an empty
// list gives "listas: " with nothing behind it.
QString resumen(const Tarea::ResultadoClaves &r)
{
    if (r.tipo == Tipo::fallo)
        return QStringLiteral("fallo: ") + r.motivo;
    if (r.tipo == Tipo::copiaSinCifrar)
        return QStringLiteral("sin cifrar");
    QStringList partes;
    for (const ClaveGuardada &c : r.claves)
        partes << QStringList{c.tipo, c.donde, c.usuario, c.clave, c.icono(), c.comoSeLlama()}.join(QLatin1Char('/'));
    return QStringLiteral("listas: ") + partes.join(QStringLiteral(" | "));
}

// The keyring cases write to the desktop's Secret Service, so they run only
// against the throwaway keyring that scripts/con-llavero starts.
const char *motivoSinLlavero()
{
    // The variable only has to exist; an empty value counts as set. A null return means the case
    // may run, anything else is the text for QSKIP.
    if (qEnvironmentVariableIsSet("BREZAL_LLAVERO_DE_PRUEBA"))
        return nullptr;
    return "Sin el llavero de pruebas: esta prueba corre con scripts/test";
}

// The label and secret of the one item of the keyring with these attributes.
QStringList itemDelLlavero(const QString &servicio, const QString &cuenta)
{
    // Built once, on the first call. The struct starts zeroed, so the entry after the two
    // attributes has a null name, which is how libsecret finds the end of the list.
    static const SecretSchema porAtributos = [] {
        SecretSchema s {};
        s.name = "pruebas.contrasenas";
        // Without this flag the search would also compare the schema name, and an item stored
        // under another schema would not be found.
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    GError *error = nullptr;
    // SECRET_SEARCH_ALL returns every match instead of one, which lets the caller notice
    // duplicates. The temporaries of toUtf8() live until the end of this full expression, so their
    // pointers hold during the call, and the last nullptr ends the variable list of attributes.
    GList *items = secret_password_search_sync(&porAtributos, SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK
                                                                                | SECRET_SEARCH_LOAD_SECRETS),
                                               nullptr, &error, "service", servicio.toUtf8().constData(), "account",
                                               cuenta.toUtf8().constData(), nullptr);
    // A failed search gives a single string, which cannot equal the label and secret pair that the
    // callers expect.
    if (error) {
        g_error_free(error);
        return {QStringLiteral("error")};
    }
    // Two strings for each item, label and then secret: one item gives 2 and a duplicate would
    // give 4.
    QStringList r;
    for (GList *i = items; i; i = i->next) {
        auto *item = SECRET_RETRIEVABLE(i->data);
        // The label is a copy that belongs to the caller, hence the g_free once it has been
        // converted.
        gchar *etiqueta = secret_retrievable_get_label(item);
        r << QString::fromUtf8(etiqueta);
        g_free(etiqueta);
        GError *e = nullptr;
        SecretValue *v = secret_retrievable_retrieve_secret_sync(item, nullptr, &e);
        if (e)
            g_error_free(e);
        // With no secret only the label is added, so the comparison in the caller fails instead of
        // this function crashing on a null value.
        if (v) {
            r << QString::fromUtf8(secret_value_get_text(v));
            secret_value_unref(v);
        }
    }
    // The search hands over both the list and a reference on each item, so both are released here.
    g_list_free_full(items, g_object_unref);
    return r;
}

} // namespace

// Qt Test runs each private slot as a case, with init() and cleanup() around it; a slot with a
// twin ending in _data runs once for each row, with both around every row. The functions above the
// slots are plain helpers. The members keep hold of the fakes, so that a case can change their
// next answer halfway and read what they were asked.
class PruebaContrasenas : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Shared with Autenticador through ponerActual(), so changing its resultado here affects the
    // next confirmation.
    std::shared_ptr<AutenticadorGuionado> autenticador;
    std::shared_ptr<AlmacenEnMemoria> almacen;
    std::shared_ptr<ElegidorFalso> elegidor;
    std::shared_ptr<EscritorioFalso> escritorio;
    // Stays null in the cases that use a bare Tarea. A page takes the model and the lock by
    // reference, so both have to outlive it: the pages are locals of the cases and are gone before
    // cleanup() runs.
    std::unique_ptr<Modelo> m;
    std::unique_ptr<Cerradura> cerradura;
    // What the next prompt answers: a text, or nullopt when the person closes it.
    std::optional<QString> respuesta;
    // The reason given to each prompt, in order, so its size is also the number of times the owner
    // was asked.
    QStringList motivos;

    // The page with the five records read through the fake engine.
    std::unique_ptr<VistaContrasenas> paginaConClaves()
    {
        // Expects m, cerradura and a backup folder under carpetaCopias() to exist already; without
        // the folder leer() ends in "fallo", as sinCopiaNiIPhone() shows. The scenario sets no
        // condition on the environment, so the records come back whatever password is passed.
        banco->escenario(QStringLiteral("motor"), QJsonArray{QJsonObject{{"prefijo", QJsonArray{"contrasenas"}},
                                                                         {"pasos", QJsonArray{C::aviso(lasCinco())}}}});
        auto p = std::make_unique<VistaContrasenas>(*m, *cerradura);
        p->resize(940 - 260, 700);
        p->leer();
        // On failure the QTRY macros leave with a bare return, which does not compile in a
        // function that returns a value. The lambda takes that return: a timeout is recorded as a
        // failure and the page is still handed back.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(p->estado(), QStringLiteral("listas"), 15000); }();
        return p;
    }

    // The page's messages are top-level QMessageBox windows. Closing them is what empties
    // mensaje(), and the cases wait for that before they expect another message.
    void cerrarAlertas()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QMessageBox *>(w))
                d->close();
    }

private Q_SLOTS:
    // Runs once, before any case creates a widget, so all the pages and their captures share the
    // theme.
    void initTestCase() { Tema::aplicar(*qApp); }

    // Leaves everything on the accepting side: a case that does not touch respuesta or the
    // authenticator gets its permission. The cases about refusal change them afterwards.
    void init()
    {
        banco = std::make_unique<Banco>();
        Diario::reiniciarParaPruebas();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        autenticador = std::make_shared<AutenticadorGuionado>();
        Autenticador::ponerActual(autenticador);
        respuesta = QStringLiteral("buena");
        motivos.clear();
        // A coroutine, since the lock awaits the answer. It reads respuesta when it runs, not when
        // it is installed, so a case can change the answer between two prompts. The reason comes
        // by value, which gives the coroutine frame its own copy.
        Cerradura::ponerPedirContrasena([this](QString motivo) -> QCoro::Task<std::optional<QString>> {
            motivos << motivo;
            co_return respuesta;
        });
        elegidor = ElegidorFalso::instalar();
        escritorio = EscritorioFalso::instalar();
        banco->instalarFalsos({QStringLiteral("idevice_id"), QStringLiteral("ideviceinfo"), QStringLiteral("motor")});
    }

    void cleanup()
    {
        cerrarAlertas();
        // The cases on a bare Tarea have no model to wait for. The others must come to rest before
        // the model is destroyed below.
        if (m)
            QVERIFY(EsperaDelModelo::enCalma(*m));
        // The lock goes before the model, the reverse of how the cases create them.
        cerradura.reset();
        m.reset();
        // From here on the global settings are undone. They are static, so a value left behind
        // would reach the next case: the clipboard delay, for instance, is changed by copiar() and
        // tecladoEnLasFilas().
        Portapapeles::ponerPlazoMs(0);
        Elegidor::poner(nullptr);
        Escritorio::poner(nullptr);
        Cerradura::ponerPedirContrasena(nullptr);
        Autenticador::ponerActual(nullptr);
        Llavero::ponerAlmacen(nullptr);
        Diario::reiniciarParaPruebas();
        banco.reset();
    }

    // --- The reading ----------------------------------------------------------

    // The password reaches the engine in its environment, and only there: the
    // engine's scenario answers with the records only when BACKUP_PASSWORD
    // holds it.
    void argumentosYEntorno_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::newRow("con contraseña") << kClave;
        // A null password still has to reach the engine as a variable that is set but empty; the
        // case looks for it in secretos_vacios.
        QTest::newRow("sin contraseña") << QString();
    }

    void argumentosYEntorno()
    {
        QFETCH(QString, clave);
        const QString copias = banco->raiz() + QStringLiteral("/Copias de seguridad");
        // The first entry asks for both the arguments and the exact password. The second has no
        // conditions and takes whatever call is left: it reports an error and exits with 1, so a
        // missing or altered password makes terminadaBien() false.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"contrasenas"}},
                                                {"entorno", QJsonObject{{"BACKUP_PASSWORD", clave}}},
                                                {"pasos", QJsonArray{C::aviso(lasCinco())}}},
                                    QJsonObject{{"pasos", QJsonArray{C::aviso({{"tipo", "error"}})}}, {"estado", 1}}});
        Tarea t;
        QStringList recibidos;
        // True means the reading was started. Its result comes later through the callback, while
        // the wait below turns the event loop.
        QVERIFY(t.leerContrasenas(copias, kUdid, clave,
                                  [&](const Tarea::ResultadoClaves &r) { recibidos << resumen(r); }));
        QCOMPARE(t.titulo(), QStringLiteral("Abriendo tus contraseñas"));
        QTRY_VERIFY_WITH_TIMEOUT(!t.enMarcha(), 15000);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(recibidos.size(), 1);
        QVERIFY2(recibidos.first().startsWith(QStringLiteral("listas: wifi/Casa")), qPrintable(recibidos.first()));
        QCOMPARE(t.detalle(), QStringLiteral("5 contraseñas"));

        const QList<QJsonObject> llamadas = banco->llamadasA(QStringLiteral("motor"), QStringLiteral("contrasenas"));
        QCOMPARE(llamadas.size(), 1);
        const QJsonObject l = llamadas.first();
        // Compared from "contrasenas" on, because what precedes it in argv is not the concern of
        // this case. The function receives the parent folder and the udid and joins them: the last
        // argument is the folder of this one backup.
        QCOMPARE(textos(l.value("argv").toArray()).mid(textos(l.value("argv").toArray()).indexOf("contrasenas")),
                 (QStringList{"contrasenas", kUdid, copias + QLatin1Char('/') + kUdid}));
        // Every text contains the empty string, so in the row without a password these checks
        // would fail for no reason; the first half of the condition skips them.
        for (const QString &a : textos(l.value("argv").toArray()))
            QVERIFY(clave.isEmpty() || !a.contains(clave));
        // The variable is listed here in both rows, and in secretos_vacios just in the row without
        // a password.
        QVERIFY(textos(l.value("secretos").toArray()).contains(QStringLiteral("BACKUP_PASSWORD")));
        QCOMPARE(textos(l.value("secretos_vacios").toArray()).contains(QStringLiteral("BACKUP_PASSWORD")),
                 clave.isEmpty());
        // isNull() is true for a JSON null and false for a missing key, so this also requires that
        // the fake recorded CONFIRMADO, as not set.
        QVERIFY(l.value("entorno").toObject().value("CONFIRMADO").isNull());
        // Neither the task's log nor the activity log hold the password.
        for (const QString &linea : t.registro())
            QVERIFY(clave.isEmpty() || !linea.contains(clave));
    }

    // The task's log is read without the owner's authentication: what the
    // engine says around the list reaches it, but no line that may carry a
    // password does.
    void elRegistroNoLlevaSecretos_data()
    {
        QTest::addColumn<QString>("linea");
        // Whether the line may appear in the task's log. It is false in every row: the rows differ
        // in why a line might have slipped through.
        QTest::addColumn<bool>("apuntada");
        QTest::newRow("error que cita la clave de la copia")
            << QStringLiteral("ValueError: bad backup password '") + kClave + QStringLiteral("'") << false;
        QTest::newRow("la clave con espacios alrededor") << QStringLiteral("clave:  ") + kClave.trimmed() << false;
        // Cut before its closing brackets, so it is not valid JSON and cannot be taken for a
        // notice. It must not fall back to being logged as ordinary text.
        QTest::newRow("aviso a medias con la clave de un sitio")
            << QStringLiteral("{\"tipo\": \"contrasenas\", \"lista\": [{\"donde\": \"banco.es\", \"clave\": \"Sup3r-s3creta\"")
            << false;
        QTest::newRow("aviso a medias tras espacios") << QStringLiteral("  {\"clave\": \"Sup3r-s3creta\"") << false;
        // The case reads with kClave, which this line does not contain. Comparing with the known
        // password would not stop it, yet it must stay out; the same goes for the next two rows.
        QTest::newRow("la clave de la copia en bytes de Python")
            << QStringLiteral("ValueError: wrong password b'contrase\\xc3\\xb1a'") << false;
        QTest::newRow("la clave de la copia escapada") << QStringLiteral("password='contrase\\xf1a'") << false;
        QTest::newRow("la clave de un sitio en una línea corriente")
            << QStringLiteral("banco.es  ana@correo.es  Sup3r-s3creta") << false;
        // When a notice is spread over several lines, none of them is a whole notice by itself.
        // This row and the next are two such pieces.
        QTest::newRow("línea de dentro de un aviso en varias líneas")
            << QStringLiteral("    \"clave\": \"Sup3r-s3creta\",") << false;
        QTest::newRow("cierre de un aviso en varias líneas") << QStringLiteral("}") << false;
        // Nothing the engine prints by itself is kept, however harmless it looks.
        QTest::newRow("línea corriente del motor") << QStringLiteral("Leyendo el llavero de la copia") << false;
    }

    void elRegistroNoLlevaSecretos()
    {
        QFETCH(QString, linea);
        QFETCH(bool, apuntada);
        Tarea t;
        // The stray line comes before a complete notice and an exit status of 0, so the reading
        // must still end well: dropping a line is not an error.
        const C c = C::jugar(*banco, t, QJsonArray{C::linea(linea), C::aviso(lasCinco())}, 0, [&] {
            return t.leerContrasenas(banco->raiz(), kUdid, kClave, [](const Tarea::ResultadoClaves &) {});
        });
        QVERIFY(c.acabo);
        QCOMPARE(t.terminadaBien(), std::optional<bool>(true));
        QCOMPARE(t.registro().contains(linea), apuntada);
        // The check above compares whole lines. This one also finds a password quoted inside some
        // other line of the log.
        for (const QString &l : t.registro()) {
            QVERIFY2(!l.contains(kClave) && !l.contains(QStringLiteral("Sup3r-s3creta")), qPrintable(l));
        }
    }

    // A password with a letter outside ASCII, as a traceback of the engine
    // prints it: escaped as bytes or as text. No line of it reaches the log,
    // the reason shown on the page does not quote it, and the log says in
    // our own words that the reading failed.
    void laClaveEscapada_data()
    {
        QTest::addColumn<QString>("linea");
        QTest::newRow("bytes") << QStringLiteral("ValueError: wrong password b'contrase\\xc3\\xb1a'");
        QTest::newRow("texto") << QStringLiteral("  password='contrase\\xf1a'");
        QTest::newRow("unicode") << QStringLiteral("password: \"contrase\\u00f1a\"");
    }

    void laClaveEscapada()
    {
        QFETCH(QString, linea);
        const QString clave = QStringLiteral("contraseña");
        QVERIFY(Tarea::llevaLaClave(linea, clave));
        // A path with backslashes can hold valid escapes by accident, here \x41 and \n. Undoing
        // them must not turn the line into a match.
        QVERIFY(!Tarea::llevaLaClave(QStringLiteral("ruta C:\\x41\\nada"), clave));
        Tarea t;
        QStringList recibidos;
        // The password comes both as a loose line and as the reason of the error notice, which
        // take different ways: the log and the callback.
        const C c = C::jugar(*banco, t,
                             QJsonArray{C::linea(QStringLiteral("Traceback (most recent call last):")), C::linea(linea),
                                        C::aviso({{"tipo", "error"}, {"motivo", linea}})},
                             1, [&] {
                                 return t.leerContrasenas(banco->raiz(), kUdid, clave,
                                                          [&](const Tarea::ResultadoClaves &r) { recibidos << r.motivo; });
                             });
        QVERIFY(c.acabo);
        // The reason quoted the password, so the general text takes its place. A reason without it
        // passes unchanged, as the row "error con motivo" of avisos_data() shows.
        QCOMPARE(recibidos, QStringList{QStringLiteral("no se pudo")});
        // The whole log is this one line: even the harmless Traceback header is left out. The code
        // it mentions is the exit status 1 of the scenario.
        QCOMPARE(t.registro(), QStringList{QStringLiteral("El motor no pudo leer las contraseñas (terminó con el código 1). "
                                                          "Lo que escribió no se muestra: puede llevar contraseñas.")});
    }

    void avisos_data()
    {
        // Each row gives what the engine prints, its exit status, one summary for each callback in
        // order, the final detail and whether the task ended well.
        QTest::addColumn<QJsonArray>("pasos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QStringList>("resultados");
        QTest::addColumn<QString>("detalle");
        QTest::addColumn<bool>("bien");

        QTest::newRow("lista vacía") << QJsonArray{C::aviso({{"tipo", "contrasenas"}, {"lista", QJsonArray{}}})} << 0
                                     << QStringList{"listas: "} << "0 contraseñas" << true;
        // Two of the four survive. The first has no place and the second has a number for it, so
        // both are dropped. The third has no kind and becomes an app, and its numeric password
        // becomes empty. The fourth keeps "WIFI" as written but is shown as an app, because kinds
        // are compared with their case.
        QTest::newRow("elementos sin sitio, sin tipo, WIFI en mayúsculas")
            << QJsonArray{C::aviso({{"tipo", "contrasenas"},
                                    {"lista", QJsonArray{QJsonObject{{"tipo", "wifi"}, {"clave", "x"}},
                                                         QJsonObject{{"donde", 7}, {"tipo", "wifi"}},
                                                         QJsonObject{{"donde", "Juego"}, {"clave", 5}},
                                                         QJsonObject{{"donde", "Bar"}, {"tipo", "WIFI"}, {"usuario", "yo"}}}}})}
            << 0 << QStringList{"listas: app/Juego///app.badge/App | WIFI/Bar/yo//app.badge/App"} << "2 contraseñas"
            << true;
        // One element that is not an object empties the whole list: the valid record A is not
        // delivered either. The reading still counts as finished well, with 0.
        QTest::newRow("lista que no es de objetos")
            << QJsonArray{C::aviso({{"tipo", "contrasenas"}, {"lista", QJsonArray{registro("A", "wifi", "", "1"), 3}}})}
            << 0 << QStringList{"listas: "} << "0 contraseñas" << true;
        // Each list notice gives its own callback, and notices of other types give none, not even
        // "fallo". The detail speaks of the last list: 1, not the sum of 2, and in the singular.
        QTest::newRow("dos lecturas, y avisos ajenos")
            << QJsonArray{C::aviso({{"tipo", "progreso"}, {"hechos", 1}}),
                          C::aviso({{"tipo", "contrasenas"}, {"lista", QJsonArray{registro("A", "internet", "u", "1")}}}),
                          C::aviso({{"tipo", "fin"}}), C::aviso({{"tipo", "fallo"}}),
                          C::aviso({{"tipo", "contrasenas"}, {"lista", QJsonArray{registro("B", "wifi", "", "2")}}})}
            << 0 << QStringList{"listas: internet/A/u/1/globe/Web", "listas: wifi/B//2/wifi/Red wifi"}
            << "1 contraseña" << true;
        // A reason that is not a text is treated as if there were none.
        QTest::newRow("error sin motivo") << QJsonArray{C::aviso({{"tipo", "error"}, {"motivo", 3}})} << 1
                                          << QStringList{"fallo: no se pudo"} << "No se pudo" << false;
        QTest::newRow("error con motivo")
            << QJsonArray{C::aviso({{"tipo", "error"}, {"motivo", "La contraseña de la copia no es esa"}})} << 1
            << QStringList{"fallo: La contraseña de la copia no es esa"} << "No se pudo" << false;
        // The type of a notice is compared exactly, so the second one is ignored and there is one
        // result. A backup without encryption is a valid answer, not a failure.
        QTest::newRow("sin cifrar") << QJsonArray{C::aviso({{"tipo", "sin_cifrar"}}), C::aviso({{"tipo", "Sin_cifrar"}})}
                                    << 0 << QStringList{"sin cifrar"} << "La copia no está cifrada" << true;
        // Without any notice the callback is not called at all, so the caller learns of the end
        // through the detail and terminadaBien().
        QTest::newRow("se cae sin decir nada") << QJsonArray{C::linea("Traceback")} << 1 << QStringList{}
                                               << Tarea::kSinRespuesta << false;
        // The same notice with its data in a file must give the same result as one with the data
        // inline.
        QTest::newRow("los datos en un fichero")
            << QJsonArray{C::conFichero("contrasenas", {{"lista", QJsonArray{registro("C", "app", "", "3")}}})} << 0
            << QStringList{"listas: app/C//3/app.badge/App"} << "1 contraseña" << true;
    }

    void avisos()
    {
        QFETCH(QJsonArray, pasos);
        QFETCH(int, estado);
        QFETCH(QStringList, resultados);
        QFETCH(QString, detalle);
        QFETCH(bool, bien);

        Tarea t;
        QStringList recibidos;
        const C c = C::jugar(*banco, t, pasos, estado, [&] {
            return t.leerContrasenas(banco->raiz(), kUdid, kClave,
                                     [&](const Tarea::ResultadoClaves &r) { recibidos << resumen(r); });
        });
        QVERIFY(c.empezo);
        QVERIFY(c.acabo);
        QCOMPARE(recibidos, resultados);
        QCOMPARE(c.detalle, detalle);
        QCOMPARE(c.bien, std::optional<bool>(bien));
        QVERIFY(!c.confirmado);
    }

    // --- The page ---------------------------------------------------------------

    void sinCopiaNiIPhone()
    {
        // No backup folder is created here. The page fails inside leer() itself, so the checks
        // need no wait, and the engine is not started.
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        VistaContrasenas p(*m, *cerradura);
        p.leer();
        QCOMPARE(p.estado(), QStringLiteral("fallo"));
        QCOMPARE(p.fallo(), QStringLiteral("No encuentro ninguna copia de seguridad."));
        QVERIFY(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("contrasenas")).isEmpty());
    }

    // With no iPhone connected the page reads the backup that lies in the
    // backups folder, with the password stored for it.
    void leeLaCopiaQueHay()
    {
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        // An empty folder named after the udid is enough for the page to find a backup, since the
        // fake engine does not open it.
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        // The keyring entry has a fixed service and the udid as account. The scenario answers when
        // BACKUP_PASSWORD is kClave, so reaching "sincifrar" shows that the stored password was
        // found and passed on.
        almacen->poner(QStringLiteral("es.brezal.copia"), kUdid, kClave.toUtf8());
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"entorno", QJsonObject{{"BACKUP_PASSWORD", kClave}}},
                                                {"pasos", QJsonArray{C::aviso({{"tipo", "sin_cifrar"}})}}}});
        VistaContrasenas p(*m, *cerradura);
        p.leer();
        QTRY_COMPARE_WITH_TIMEOUT(p.estado(), QStringLiteral("sincifrar"), 15000);
        const QStringList argv = textos(
            banco->llamadasA(QStringLiteral("motor"), QStringLiteral("contrasenas")).first().value("argv").toArray());
        QCOMPARE(argv.last(), m->carpetaCopias() + QLatin1Char('/') + kUdid);
    }

    // While another task runs, the reading is refused: the page says so
    // instead of staying on its button, and the engine is not asked.
    void conOtraTareaEnMarchaLoDice()
    {
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        // This call hangs until it is cancelled, which keeps the model's task busy for as long as
        // the case needs.
        banco->escenario(QStringLiteral("motor"),
                         QJsonArray{QJsonObject{{"prefijo", QJsonArray{"colgado"}},
                                                {"pasos", QJsonArray{QJsonObject{{"colgar", true}}}}}});
        // Started on the model's own task, the same one the page reads with; a separate Tarea
        // would not stand in its way.
        QVERIFY(m->tarea().lanzarMotorPublico({QStringLiteral("colgado")}, QStringLiteral("Otra cosa"), false, {},
                                              m->tarea().cierreComun()));
        VistaContrasenas p(*m, *cerradura);
        p.leer();
        QTRY_COMPARE_WITH_TIMEOUT(p.estado(), QStringLiteral("fallo"), 15000);
        QCOMPARE(p.fallo(), Tarea::kYaHayAlgo);
        QVERIFY(banco->llamadasA(QStringLiteral("motor"), QStringLiteral("contrasenas")).isEmpty());
        // The refusal must leave the running task alone. It is then cancelled, as otherwise
        // cleanup() would wait for a model that does not come to rest.
        QVERIFY(m->tarea().enMarcha());
        m->tarea().cancelar();
    }

    // Kinds the engine names otherwise are apps everywhere: listed as "App",
    // counted on the apps card and shown under the apps filter.
    void filtrosYCuentas()
    {
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        auto p = paginaConClaves();
        ListaClaves &l = p->lista();
        // Wi-Fi, web and app, in this order: Casa and Oficina, banco.es, Mail and Auriculares. The
        // last one arrives as "bluetooth" and counts as an app.
        QCOMPARE((QList<int>{l.cuantasWifi(), l.cuantasWeb(), l.cuantasApp()}), (QList<int>{2, 1, 2}));
        // lista() gives the rows that pass the filter and the search, in the order the records
        // arrived.
        auto donde = [&l] {
            QStringList r;
            for (const ClaveGuardada &c : l.lista())
                r << c.donde;
            return r;
        };
        l.ponerFiltro(QStringLiteral("app"));
        QCOMPARE(donde(), (QStringList{"Mail", "Auriculares"}));
        l.ponerFiltro(QStringLiteral("wifi"));
        QCOMPARE(donde(), (QStringList{"Casa", "Oficina"}));
        // The search adds to the filter, which is still "wifi" here: of Casa and Oficina only the
        // first stays.
        l.ponerBusqueda(QStringLiteral("CASA"));
        QCOMPARE(donde(), QStringList{"Casa"});
        l.ponerFiltro(QStringLiteral("todo"));
        l.ponerBusqueda(QStringLiteral("ANA"));   // by user, whatever the case
        QCOMPARE(donde(), (QStringList{"banco.es", "Mail"}));
        // The counts stay those of every record.
        QCOMPARE((QList<int>{l.cuantasWifi(), l.cuantasWeb(), l.cuantasApp()}), (QList<int>{2, 1, 2}));
    }

    // The mask has one dot for each letter up to 12, so 3 letters give 3 dots and 20 give 12. The
    // exact length of a long password is not shown.
    void mascara_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<int>("puntos");
        QTest::newRow("veinte") << QString(20, QLatin1Char('x')) << 12;
        QTest::newRow("tres") << QStringLiteral("abc") << 3;
        QTest::newRow("vacía") << QString() << 0;
        // An n followed by a combining tilde, and then an a: three QChar values but two letters
        // for the reader, so two dots.
        QTest::newRow("letras compuestas") << QStringLiteral("n\u0303a") << 2;
    }

    void mascara()
    {
        QFETCH(QString, clave);
        QFETCH(int, puntos);
        QCOMPARE(ListaClaves::enmascarada(clave), QString(puntos, QChar(0x2022)));
    }

    // Until the owner confirms, nothing is shown in clear, copied, stored or
    // written; once confirmed, not asked again until the window locks.
    void sinPermisoNadaEnClaro()
    {
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        auto p = paginaConClaves();
        // A known text in the clipboard, to tell later that copying without permission did not
        // replace it.
        QGuiApplication::clipboard()->setText(QStringLiteral("lo de antes"));
        const QString csv = banco->raiz() + QStringLiteral("/claves.csv");
        elegidor->guardarEn = csv;

        respuesta = std::nullopt;   // the person closes the prompt
        p->alternar(0);
        p->verOcultarTodas();
        p->copiar(1);
        p->guardarEnLlavero(1);
        p->exportar();
        // Five actions, five prompts: a closed prompt grants nothing to the next action.
        QTRY_COMPARE(motivos.size(), 5);
        // The other way to be refused: a password is typed, but the authenticator rejects it.
        autenticador->resultado = Autenticador::Resultado::Rechazada;
        respuesta = QStringLiteral("mala");
        p->alternar(0);
        QTRY_COMPARE(motivos.size(), 6);
        // A refusal leaves nothing to wait for. The pause gives a wrong reveal or copy the time to
        // happen before the checks that nothing did.
        QTest::qWait(100);
        QVERIFY(p->lista().visibles().isEmpty());
        QCOMPARE(p->lista().data(p->lista().index(0), ListaClaves::RolClave).toString(), QString(12, QChar(0x2022)));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("lo de antes"));
        QCOMPARE(almacen->cuantos(), qsizetype(0));
        QVERIFY(!QFileInfo::exists(csv));
        QVERIFY(!p->mensaje());
        // The chooser was not even opened, so exportar() asks for permission before it asks for a
        // destination.
        QVERIFY(elegidor->preguntas.isEmpty());

        autenticador->resultado = Autenticador::Resultado::Aceptada;
        respuesta = QStringLiteral("buena");
        p->alternar(0);
        // visibles() holds the ids of the records, not row numbers, so a reveal stays with its
        // record when the filter changes the rows.
        QTRY_VERIFY(p->lista().visibles().contains(p->lista().lista().at(0).id));
        QCOMPARE(p->lista().data(p->lista().index(0), ListaClaves::RolClave).toString(),
                 QStringLiteral("veinte-caracteres-xx"));
        p->alternar(1);
        QTRY_COMPARE(p->lista().visibles().size(), 2);
        // Five closed prompts, one rejected and one accepted make 7. The reveal of row 1 added
        // none, since the permission still holds.
        QCOMPARE(motivos.size(), 7);
        QCOMPARE(motivos.last(), VistaContrasenas::kMotivo);

        // Locking hides everything and the next reveal asks again.
        Q_EMIT cerradura->cerrada();
        // The signal is emitted by hand and the page hides everything within the emission, hence
        // no wait.
        QVERIFY(p->lista().visibles().isEmpty());
        p->alternar(0);
        QTRY_COMPARE(motivos.size(), 8);
    }

    // "Ver todas" reveals only what the filter and search show; "Ocultar todas"
    // hides everything.
    void verYOcultarTodas()
    {
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        auto p = paginaConClaves();
        // "cas" within the Wi-Fi records leaves a single row, Casa, so revealing all must reveal
        // one record.
        p->lista().ponerBusqueda(QStringLiteral("cas"));
        p->lista().ponerFiltro(QStringLiteral("wifi"));
        p->verOcultarTodas();
        QTRY_COMPARE(p->lista().visibles().size(), 1);
        p->lista().ponerBusqueda(QString());
        p->lista().ponerFiltro(QStringLiteral("todo"));
        // Back to the full list, row 4 is Oficina with a password of one letter. It is still a
        // single dot: it was not on show when the rest was revealed.
        QCOMPARE(p->lista().data(p->lista().index(4), ListaClaves::RolClave).toString(), QString(QChar(0x2022)));
        // With one record already visible, the same call hides instead of revealing the others.
        // Hiding is done at once, without asking, so there is no wait.
        p->verOcultarTodas();
        QVERIFY(p->lista().visibles().isEmpty());
    }

    void copiar()
    {
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        auto p = paginaConClaves();
        // Milliseconds until the page empties the clipboard by itself, kept short so the case can
        // see it happen.
        Portapapeles::ponerPlazoMs(300);
        QClipboard *portapapeles = QGuiApplication::clipboard();

        p->copiar(1);
        QTRY_COMPARE(portapapeles->text(), QStringLiteral("a;b\"c"));
        // This format is how password managers tell KDE's clipboard history not to keep the text.
        QCOMPARE(portapapeles->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        QCOMPARE(p->mensaje(), std::optional<QString>(QStringLiteral("Contraseña copiada. Pégala donde la necesites.")));
        QTRY_COMPARE(portapapeles->text(), QString());

        // What the person copies meanwhile stays.
        p->copiar(2);
        QTRY_COMPARE(portapapeles->text(), QStringLiteral("123"));
        portapapeles->setText(QStringLiteral("mío"));
        // Twice the delay, so by now the clearing would have taken place. It must leave alone a
        // text that the page did not put there.
        QTest::qWait(600);
        QCOMPARE(portapapeles->text(), QStringLiteral("mío"));

        // An empty password copies the empty text.
        p->copiar(3);
        // The text alone would not tell an empty password from a clipboard that was cleared; the
        // hint shows that the page wrote it.
        QTRY_VERIFY(portapapeles->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));
        QCOMPARE(portapapeles->text(), QString());
    }

    // From the keyboard: Left and Right pick a button of the current row,
    // Space or Return presses it.
    void tecladoEnLasFilas()
    {
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        auto p = paginaConClaves();
        p->show();
        // Long enough that the clipboard is not emptied before its text is compared.
        Portapapeles::ponerPlazoMs(5000);
        auto *vista = p->findChild<QListView *>();
        QVERIFY(vista);
        // Row 1 has a user and a password with special characters. Its buttons are, from left to
        // right, reveal, copy and store, and the first one starts as the chosen one.
        vista->setCurrentIndex(p->lista().index(1));
        const ClaveGuardada c = p->lista().lista().at(1);

        QTest::keyClick(vista, Qt::Key_Space);
        QTRY_COMPARE(p->lista().visibles(), QSet<QUuid>{c.id});
        // The same button again hides the password, this time pressed with Return.
        QTest::keyClick(vista, Qt::Key_Return);
        QTRY_VERIFY(p->lista().visibles().isEmpty());

        QTest::keyClick(vista, Qt::Key_Right);
        QTest::keyClick(vista, Qt::Key_Return);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), c.clave);
        QTRY_COMPARE(p->mensaje(), std::optional<QString>(QStringLiteral("Contraseña copiada. Pégala donde la necesites.")));
        cerrarAlertas();
        // The message has to be gone before the next key, so that the next one to appear is the
        // result of that key.
        QTRY_VERIFY(!p->mensaje());

        // Past the last button it stays on it.
        QTest::keyClick(vista, Qt::Key_Right);
        QTest::keyClick(vista, Qt::Key_Right);
        QTest::keyClick(vista, Qt::Key_Space);
        QTRY_COMPARE(p->mensaje(), std::optional<QString>(QStringLiteral("Guardada en el llavero del sistema.")));
        // The service is the place and the account is the user or, when there is none, the place
        // again.
        QCOMPARE(almacen->valor(c.donde, c.usuario.isEmpty() ? c.donde : c.usuario), c.clave.toUtf8());
        cerrarAlertas();

        // From the third button two steps reach the first and the third step stays there, so
        // Return reveals the row.
        QTest::keyClick(vista, Qt::Key_Left);
        QTest::keyClick(vista, Qt::Key_Left);
        QTest::keyClick(vista, Qt::Key_Left);
        QTest::keyClick(vista, Qt::Key_Return);
        QTRY_COMPARE(p->lista().visibles(), QSet<QUuid>{c.id});

        // Where the keyboard is shows on the row and its button.
        QApplication::setActiveWindow(p.get());
        vista->setFocus();
        // Moves to the copy button, so that the captures show the mark away from its starting
        // place.
        QTest::keyClick(vista, Qt::Key_Right);
        const QString carpeta = Capturas::carpeta();
        for (const QSize tam : {QSize(940, 700), QSize(1400, 1000)}) {
            p->resize(tam);
            // Lets the resize and the new layout take effect before the page is drawn.
            QCoreApplication::processEvents();
            QVERIFY(p->grab().save(carpeta + QStringLiteral("/contrasenas-teclado-%1.png").arg(tam.width())));
        }
    }

    void guardarEnElLlavero_data()
    {
        QTest::addColumn<int>("fila");
        QTest::addColumn<QString>("cuenta");
        QTest::newRow("sin usuario: la cuenta es el sitio") << 0 << "Casa";
        QTest::newRow("con usuario") << 1 << "ana";
    }

    void guardarEnElLlavero()
    {
        QFETCH(int, fila);
        QFETCH(QString, cuenta);
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        auto p = paginaConClaves();
        const ClaveGuardada c = p->lista().lista().at(fila);
        p->guardarEnLlavero(fila);
        QTRY_COMPARE(p->mensaje(), std::optional<QString>(QStringLiteral("Guardada en el llavero del sistema.")));
        QCOMPARE(almacen->valor(c.donde, cuenta), c.clave.toUtf8());

        cerrarAlertas();
        QTRY_VERIFY(!p->mensaje());
        // From here the store refuses to save. The message must quote the reason the store gives,
        // taken from the fake itself.
        almacen->rechazaGuardar = true;
        p->guardarEnLlavero(fila);
        QTRY_COMPARE(p->mensaje(),
                     std::optional<QString>(QStringLiteral("No se pudo guardar en el llavero del sistema. El llavero "
                                                           "del sistema ha contestado: «")
                                            + almacen->motivoDelRechazo + QStringLiteral("».")));
    }

    // The real Secret Service: one item with the place as service, the
    // account, the label and the password.
    void guardarEnElLlaveroDeVerdad()
    {
        if (const char *motivo = motivoSinLlavero())
            QSKIP(motivo);
        // Removes the store in memory that init() installed, which sends the page to the real one.
        Llavero::ponerAlmacen(nullptr);
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        auto p = paginaConClaves();
        p->guardarEnLlavero(0);
        QTRY_COMPARE_WITH_TIMEOUT(p->mensaje(), std::optional<QString>(QStringLiteral("Guardada en el llavero del sistema.")),
                                  10000);
        // Row 0 has no user, so "Casa" is both service and account. The label adds where the
        // password came from.
        QCOMPARE(itemDelLlavero(QStringLiteral("Casa"), QStringLiteral("Casa")),
                 (QStringList{"Casa (del iPhone)", "veinte-caracteres-xx"}));
        // Storing it again replaces it.
        cerrarAlertas();
        QTRY_VERIFY(!p->mensaje());
        p->guardarEnLlavero(0);
        // Any message will do here: what counts is the check below, where 2 strings mean one item
        // and a second copy would give 4.
        QTRY_VERIFY_WITH_TIMEOUT(p->mensaje().has_value(), 10000);
        QCOMPARE(itemDelLlavero(QStringLiteral("Casa"), QStringLiteral("Casa")).size(), 2);
        // Removes the item, so that it does not stay in the keyring after the case.
        AlmacenLibsecret().borrar(QStringLiteral("Casa"), QStringLiteral("Casa"));
    }

    void exportar_data()
    {
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("mensaje");

        // The literal is split before the last a because a hexadecimal escape takes every hex
        // digit that follows: \xb1a would be read as one number.
        const QByteArray cabecera("Tipo;D\xc3\xb3nde;Usuario;Contrase\xc3\xb1" "a\n");
        // The password a;b"c is written as "a;b""c": quoted because of the semicolon, with its own
        // quote doubled. The kinds come out with the names shown on the page, so "bluetooth" is
        // App.
        QTest::newRow("todas")
            << "todo"
            << cabecera + "Red wifi;Casa;;veinte-caracteres-xx\nWeb;banco.es;ana;\"a;b\"\"c\"\n"
                          "App;Mail;ana@correo.es;123\nApp;Auriculares;;\nRed wifi;Oficina;;o\n"
            << "Guardadas 5 contraseñas. El archivo solo lo puedes abrir tú.";
        // Only the rows that pass the filter are exported, and the message counts those.
        QTest::newRow("solo las webs") << "internet" << cabecera + "Web;banco.es;ana;\"a;b\"\"c\"\n"
                                       << "Guardada 1 contraseña. El archivo solo lo puedes abrir tú.";
    }

    // Written with mode 0600 whatever the umask, and the file shown.
    void exportar()
    {
        QFETCH(QString, filtro);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, mensaje);
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        auto p = paginaConClaves();
        p->lista().ponerFiltro(filtro);
        // The case does not create the folder "nueva", so the export has to do it.
        const QString ruta = banco->raiz() + QStringLiteral("/nueva/Mis contraseñas del iPhone.csv");
        elegidor->guardarEn = ruta;
        // With the mask at 0 the system takes no permission away, so a 0600 file can only come
        // from the export asking for it. The mask belongs to the whole process and is put back as
        // soon as the message appears.
        const mode_t antes = ::umask(0);
        p->exportar();
        QTRY_VERIFY_WITH_TIMEOUT(p->mensaje().has_value(), 10000);
        ::umask(antes);
        QCOMPARE(*p->mensaje(), mensaje);
        QCOMPARE(elegidor->preguntas,
                 QStringList{"guardar Este archivo lleva tus contraseñas EN CLARO. Guárdalo en sitio seguro.|Guardar|"
                             "Mis contraseñas del iPhone.csv"});
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(ruta).constData(), &info), 0);
        // Keeps the nine permission bits and leaves out the file type, which st_mode also carries.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        // The listing includes hidden files, so a temporary file left behind by the writing would
        // show up here.
        QCOMPARE(QDir(QFileInfo(ruta).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(ruta).fileName()});
        QCOMPARE(escritorio->pedidos, QStringList{QStringLiteral("mostrar ") + ruta});
    }

    // The file is read back by password managers: every value comes back
    // exactly as it was, also one a spreadsheet would take as a formula
    // (a ";", a quote or a line break is quoted, as any CSV reader expects).
    void exportarExacto()
    {
        // Each record is kind, place, user and password. The leading =, @, + and - and the tab
        // stay as they are and bring no quotes. -x;y is quoted for its semicolon, and the last
        // password for its quotes, which are doubled, and its line break.
        const QList<ClaveGuardada> claves{{"internet", "=cmd|' /C calc'!A0", "@usuario", "+34-600"},
                                          {"wifi", "Casa-2", "a=b", "-x;y"},
                                          {"app", "app.ejemplo", "\tyo", "=\"1\"\n@2"}};
        QCOMPARE(ListaClaves::textoCSV(claves),
                 QByteArray("Tipo;D\xc3\xb3nde;Usuario;Contrase\xc3\xb1" "a\n"
                            "Web;=cmd|' /C calc'!A0;@usuario;+34-600\n"
                            "Red wifi;Casa-2;a=b;\"-x;y\"\n"
                            "App;app.ejemplo;\tyo;\"=\"\"1\"\"\n@2\"\n"));
    }

    void exportarFalla()
    {
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        auto p = paginaConClaves();
        QVERIFY(QDir().mkpath(banco->raiz() + QStringLiteral("/soy una carpeta")));
        // A folder already has this name, so no file can be written there. Unlike missing
        // permissions, this also fails for root.
        elegidor->guardarEn = banco->raiz() + QStringLiteral("/soy una carpeta");
        p->exportar();
        QTRY_VERIFY_WITH_TIMEOUT(p->mensaje().has_value(), 10000);
        QVERIFY2(p->mensaje()->startsWith(QStringLiteral("No se pudo guardar: ")), qPrintable(*p->mensaje()));
        // The reason comes after the prefix and its wording is not fixed here; it just must not be
        // empty.
        QVERIFY(p->mensaje()->size() > QStringLiteral("No se pudo guardar: ").size());
        // The desktop is asked to show the file only after it has been written.
        QVERIFY(escritorio->pedidos.isEmpty());
    }

    // --- Look -------------------------------------------------------------------

    void dibujar()
    {
        m = std::make_unique<Modelo>();
        QVERIFY(EsperaDelModelo::trasBusqueda(*m));
        cerradura = std::make_unique<Cerradura>();
        QVERIFY(QDir().mkpath(m->carpetaCopias() + QLatin1Char('/') + kUdid));
        auto p = paginaConClaves();
        p->resize(660, 640);
        p->show();
        const QString carpeta = Capturas::carpeta();
        QVERIFY(p->grab().save(carpeta + QStringLiteral("/contrasenas-ocultas.png")));
        // The first of these reveals asks for permission, which init() leaves granted; the wait
        // below covers both.
        p->alternar(1);
        p->alternar(2);
        QTRY_COMPARE(p->lista().visibles().size(), 2);
        QVERIFY(p->grab().save(carpeta + QStringLiteral("/contrasenas-vistas.png")));
        // A page that has not been told to read, to capture how it looks at the start.
        VistaContrasenas empezar(*m, *cerradura);
        empezar.resize(660, 400);
        QVERIFY(empezar.grab().save(carpeta + QStringLiteral("/contrasenas-empezar.png")));
    }
};

// Provides main() with a QApplication, which the widgets need. The class with Q_OBJECT is declared
// in a .cpp, so the moc output has to be included after it.
QTEST_MAIN(PruebaContrasenas)
#include "tst_contrasenas.moc"
