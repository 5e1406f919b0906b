/*
 * Tests where the Telegram configuration comes from, which values are accepted, which address is
 * built from them and what sending a message reports back. Secrets live in an AlmacenEnMemoria
 * plugged into Llavero, settings files are written under the bench's home, and requests go to a
 * local HTTP server or to a socket that stays silent. The store and the base address must be set
 * before a message is sent. The helper enviar records each callback in a shared Respuesta, on
 * which the tests then wait with the event loop running.
 */
#include "AlmacenEnMemoria.h"
#include "Banco.h"
#include "NoFichero.h"

#include "core/Llavero.h"
#include "tasks/Telegram.h"

#include <QDir>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// Lets this optional travel through QVariant, which test columns and QFETCH rely on. The macro has
// to stand outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(std::optional<Telegram::Config>)

namespace {

const QString kToken = QStringLiteral("123456:AAE-secreto_del_bot");
// Service and account under which the tests write to the store directly. They must equal the ones
// Telegram uses; guardarYLeerCadaVez confirms it by saving through Telegram and reading the entry
// back with them.
const QString kCuenta = QStringLiteral("es.tordo.zurano.telegram");
const QString kServicio = QStringLiteral("es.brezal.copia");

// Returns the optional and not the bare Config, so that it has the exact type of the column and of
// configuracion().
std::optional<Telegram::Config> config(const QString &token, const QString &chat)
{
    return Telegram::Config{token, chat};
}

// What one call of `enviar` handed back, and whether it came before `enviar` returned.
struct Respuesta
{
    // A counter and not a flag, so that a callback delivered twice is noticed.
    int veces = 0;
    bool devuelto = false;
    bool alMomento = false;
    std::optional<QString> error;
};

// The callback holds its own reference to the record, so an answer that arrives after the test has
// given up still writes to live memory.
std::shared_ptr<Respuesta> enviar(const QString &texto)
{
    auto r = std::make_shared<Respuesta>();
    Telegram::enviar(texto, [r](const std::optional<QString> &error) {
        ++r->veces;
        // The flag devuelto is set only after Telegram::enviar has returned; if it is still false
        // here, the callback ran inside that call.
        r->alMomento = !r->devuelto;
        r->error = error;
    });
    r->devuelto = true;
    return r;
}

} // namespace

class PruebaTelegram : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> banco;
    // Shared with Llavero, so a test can plant, read or refuse values in the same store that
    // Telegram is using.
    std::shared_ptr<AlmacenEnMemoria> almacen;

    // A Bot API of our own on the loopback interface; answers every request
    // with `estado` and `cuerpo` and keeps what it was sent.
    struct Servidor
    {
        QHttpServer http;
        quint16 puerto = 0;
        int estado = 200;
        QByteArray cuerpo = "{\"ok\":true}";
        // The three lists grow together, one entry per request, so equal indexes belong to the
        // same request.
        QList<QUrl> rutas;
        QList<QByteArray> tipos;
        QList<QByteArray> recibidos;

        Servidor()
        {
            // No route is registered, so every request ends in this handler, whatever its path. It
            // captures this, so a Servidor must stay where it was built. Status and body are read
            // on each request and can be set after construction.
            http.setMissingHandler([this](const QHttpServerRequest &p, QHttpServerResponder &&r) {
                rutas << p.url();
                tipos << p.value("Content-Type");
                recibidos << p.body();
                r.write(cuerpo, "application/json", QHttpServerResponder::StatusCode(estado));
            });
            // Without a port the system picks a free one, so parallel runs do not collide. A
            // result of 0 means that listening failed.
            puerto = http.listen(QHostAddress::LocalHost);
        }
        QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(puerto); }
    };

    // Must be called before the address is needed. Without this setting, direccion() falls back to
    // the public Bot API, so the tests that really send always call it.
    void ponerBase(const QString &base) { QSettings().setValue(QStringLiteral("direccionTelegram"), base); }

    // A QVERIFY that fails here leaves only this helper; the calling test is marked as failed but
    // goes on.
    void configurarEnLlavero(const QString &chat = QStringLiteral("-100200300"))
    {
        QVERIFY(Telegram::guardar(kToken, chat));
    }

private Q_SLOTS:
    void init()
    {
        banco = std::make_unique<Banco>();
        almacen = std::make_shared<AlmacenEnMemoria>();
        Llavero::ponerAlmacen(almacen);
        // Tests that leave the deadline at 0 still receive their answers, so 0 does not mean an
        // immediate expiry.
        Telegram::ponerPlazo(0);
    }

    void cleanup()
    {
        // Unplugs the store and undoes the short deadline that sinRespuestaNiConexion sets, so
        // neither leaks into what runs next.
        Llavero::ponerAlmacen(nullptr);
        Telegram::ponerPlazo(0);
        banco.reset();
    }

    void delLlavero_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<std::optional<Telegram::Config>>("esperada");
        QTest::newRow("token y chat") << QStringLiteral("1:a|42") << config("1:a", "42");
        // Bars at the front are skipped, so the token starts at the first character that is not a
        // bar.
        QTest::newRow("barras delante") << QStringLiteral("||1:a|42") << config("1:a", "42");
        // Only a well-formed token and chat make a configuration.
        QTest::newRow("segunda barra en el chat") << QStringLiteral("1:a|42|x") << std::optional<Telegram::Config>();
        // A pattern closed with $ would also match just before a final line break. This row and
        // the next one demand a match of the whole text.
        QTest::newRow("salto de línea tras el token") << QStringLiteral("1:a\n|42") << std::optional<Telegram::Config>();
        QTest::newRow("salto de línea tras el chat") << QStringLiteral("1:a|42\n") << std::optional<Telegram::Config>();
        QTest::newRow("token raro") << QStringLiteral("1:a/b|42") << std::optional<Telegram::Config>();
        QTest::newRow("sin barra") << QStringLiteral("1:a") << std::optional<Telegram::Config>();
        QTest::newRow("nada tras la barra") << QStringLiteral("1:a|") << std::optional<Telegram::Config>();
        QTest::newRow("solo barras") << QStringLiteral("|||") << std::optional<Telegram::Config>();
        // Blanks are not trimmed from the stored value, unlike the indentation and line ends of a
        // settings file.
        QTest::newRow("con blancos") << QStringLiteral(" 1:a | 42 ") << std::optional<Telegram::Config>();
    }

    void delLlavero()
    {
        QFETCH(QString, valor);
        QFETCH(std::optional<Telegram::Config>, esperada);
        // Written straight to the store, because guardar is not the way to plant malformed values.
        almacen->poner(kServicio, kCuenta, valor.toUtf8());
        QCOMPARE(Telegram::configuracion(), esperada);
        QCOMPARE(Telegram::configurado(), esperada.has_value());
    }

    // A stored value that cannot be used counts as absent and does not block the search, so the
    // file's token and chat are found.
    void llaveroMalFormadoDejaPasarLosFicheros()
    {
        almacen->poner(kServicio, kCuenta, "sin-barra");
        banco->escribirFichero(banco->home() + QStringLiteral("/.telegram.env"),
                               "TELEGRAM_BOT_TOKEN=9:z\nTELEGRAM_CHAT_ID=7\n");
        QCOMPARE(Telegram::configuracion(), config("9:z", "7"));
    }

    // The configuration is read anew on each call: it appears as soon as it is saved, without any
    // reset. A refused save passes on the store's reason and leaves the earlier value in force.
    void guardarYLeerCadaVez()
    {
        QVERIFY(!Telegram::configurado());
        QVERIFY(Telegram::guardar(QStringLiteral("5:b"), QStringLiteral("@mi_canal")));
        // Fixes the stored form, token and chat joined by a bar, which values saved earlier depend
        // on.
        QCOMPARE(almacen->valor(kServicio, kCuenta), QByteArray("5:b|@mi_canal"));
        QCOMPARE(Telegram::configuracion(), config("5:b", "@mi_canal"));
        almacen->rechazaGuardar = true;
        const Llavero::Guardado rechazado = Telegram::guardar(QStringLiteral("6:c"), QStringLiteral("1"));
        QVERIFY(!rechazado);
        QCOMPARE(rechazado.error, almacen->motivoDelRechazo);
        QCOMPARE(Telegram::configuracion(), config("5:b", "@mi_canal"));
    }

    void ficheroEnv_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<std::optional<Telegram::Config>>("esperada");
        QTest::newRow("simple") << QByteArray("TELEGRAM_BOT_TOKEN=1:a\nTELEGRAM_CHAT_ID=42\n") << config("1:a", "42");
        QTest::newRow("comillas dobles") << QByteArray("TELEGRAM_BOT_TOKEN=\"1:a\"\nTELEGRAM_CHAT_ID=\"42\"") << config("1:a", "42");
        QTest::newRow("sangrado, apostrofes, negativo")
            << QByteArray("TELEGRAM_BOT_TOKEN=1:a\n   TELEGRAM_CHAT_ID='-100123'\n") << config("1:a", "-100123");
        // The space makes the name differ from the expected key, so no token is found.
        QTest::newRow("espacio antes del igual") << QByteArray("TELEGRAM_BOT_TOKEN =1:a\nTELEGRAM_CHAT_ID=42\n")
                                                 << std::optional<Telegram::Config>();
        QTest::newRow("token vacio") << QByteArray("TELEGRAM_BOT_TOKEN=\nTELEGRAM_CHAT_ID=42\n") << std::optional<Telegram::Config>();
        // An empty assignment does not close the matter: a later one with a value still counts.
        QTest::newRow("vacio y luego valor") << QByteArray("TELEGRAM_BOT_TOKEN=\nTELEGRAM_CHAT_ID=42\nTELEGRAM_BOT_TOKEN=2:b\n")
                                             << config("2:b", "42");
        QTest::newRow("la ultima gana") << QByteArray("TELEGRAM_BOT_TOKEN=1:a\nTELEGRAM_BOT_TOKEN=2:b\nTELEGRAM_CHAT_ID=42")
                                        << config("2:b", "42");
        // Neither line sets the token: "export" is not understood as a prefix, and the other line
        // is commented out. The chat alone makes no configuration.
        QTest::newRow("export y comentarios") << QByteArray("export TELEGRAM_BOT_TOKEN=1:a\n#TELEGRAM_BOT_TOKEN=1:a\nTELEGRAM_CHAT_ID=42\n")
                                              << std::optional<Telegram::Config>();
        // The carriage return must not stay on the value, where it would make both token and chat
        // invalid.
        QTest::newRow("fin de linea CRLF") << QByteArray("TELEGRAM_BOT_TOKEN=1:a\r\nTELEGRAM_CHAT_ID=42\r\n") << config("1:a", "42");
        QTest::newRow("tabuladores") << QByteArray("\tTELEGRAM_BOT_TOKEN=1:a\t\nTELEGRAM_CHAT_ID=42") << config("1:a", "42");
        // The value is not cut at its second equals sign; a cut would leave "1:a" and wrongly give
        // a valid token.
        QTest::newRow("igual dentro del valor") << QByteArray("TELEGRAM_BOT_TOKEN=1:a=b\nTELEGRAM_CHAT_ID=42") << std::optional<Telegram::Config>();
        QTest::newRow("no es UTF-8") << QByteArray("TELEGRAM_BOT_TOKEN=1:a\xff\nTELEGRAM_CHAT_ID=42") << std::optional<Telegram::Config>();
    }

    void ficheroEnv()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(std::optional<Telegram::Config>, esperada);
        banco->escribirFichero(banco->home() + QStringLiteral("/.config/zurano/telegram.env"), contenido);
        QCOMPARE(Telegram::configuracion(), esperada);
    }

    // A settings file that is there and cannot be read is said, never taken
    // as no settings; a later file that can be read still counts.
    void ficheroQueNoSeLee_data() { NoFichero::filasQueNoSeLeen(); }

    void ficheroQueNoSeLee()
    {
        QFETCH(NoFichero::Clase, que);
        if (NoFichero::seLeeIgual(que))
            QSKIP("root reads a file without read permission");
        const QString ruta = banco->home() + QStringLiteral("/.config/zurano/telegram.env");
        // The content would be a valid configuration with chat 11, so if it were read after all,
        // the check on l.config would show it.
        QVERIFY(NoFichero::poner(ruta, que, "TELEGRAM_BOT_TOKEN=1:a\nTELEGRAM_CHAT_ID=11\n"));
        Telegram::Lectura l = Telegram::leer();
        QVERIFY(!l.config);
        // The path is reported with "~" in place of the home folder.
        QCOMPARE(l.ilegible, QStringLiteral("~/.config/zurano/telegram.env"));
        banco->escribirFichero(banco->home() + QStringLiteral("/proyectos/.env"),
                               "TELEGRAM_BOT_TOKEN=2:b\nTELEGRAM_CHAT_ID=22\n");
        l = Telegram::leer();
        QCOMPARE(l.config, config("2:b", "22"));
        // Once a later file supplies the configuration, the unreadable one is no longer mentioned.
        QCOMPARE(l.ilegible, QString());
    }

    // Files are added mostly from the lowest priority upwards, so each new winner proves its
    // place: telegram.env in .config/zurano, then proyectos/.env, proyectos/scripts/.env,
    // Desktop/SIRENA/.env and finally .telegram.env. The first two start with half a configuration
    // each; these halves are not joined, nor do they stop the search, and 4:d is found behind
    // them.
    void ordenDeLosFicheros()
    {
        const QString h = banco->home();
        // Values never carry over from one file to the next.
        banco->escribirFichero(h + QStringLiteral("/.config/zurano/telegram.env"), "TELEGRAM_BOT_TOKEN=1:a\n");
        banco->escribirFichero(h + QStringLiteral("/proyectos/.env"), "TELEGRAM_CHAT_ID=42\n");
        QVERIFY(!Telegram::configurado());
        banco->escribirFichero(h + QStringLiteral("/Desktop/SIRENA/.env"), "TELEGRAM_BOT_TOKEN=4:d\nTELEGRAM_CHAT_ID=44\n");
        banco->escribirFichero(h + QStringLiteral("/.telegram.env"), "TELEGRAM_BOT_TOKEN=5:e\nTELEGRAM_CHAT_ID=55\n");
        QCOMPARE(Telegram::configuracion(), config("4:d", "44"));
        banco->escribirFichero(h + QStringLiteral("/proyectos/scripts/.env"), "TELEGRAM_BOT_TOKEN=3:c\nTELEGRAM_CHAT_ID=33\n");
        QCOMPARE(Telegram::configuracion(), config("3:c", "33"));
        banco->escribirFichero(h + QStringLiteral("/proyectos/.env"), "TELEGRAM_BOT_TOKEN=2:b\nTELEGRAM_CHAT_ID=22\n");
        QCOMPARE(Telegram::configuracion(), config("2:b", "22"));
        banco->escribirFichero(h + QStringLiteral("/.config/zurano/telegram.env"), "TELEGRAM_BOT_TOKEN=1:a\nTELEGRAM_CHAT_ID=11\n");
        QCOMPARE(Telegram::configuracion(), config("1:a", "11"));
        // The secret store comes before every file.
        configurarEnLlavero(QStringLiteral("99"));
        QCOMPARE(Telegram::configuracion(), config(kToken, "99"));
    }

    void validos_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("chat");
        QTest::addColumn<bool>("tokenBien");
        QTest::addColumn<bool>("chatBien");
        QTest::newRow("corrientes") << kToken << QStringLiteral("42") << true << true;
        QTest::newRow("grupo") << kToken << QStringLiteral("-1001234567890") << true << true;
        QTest::newRow("canal") << kToken << QStringLiteral("@mi_canal") << true << true;
        QTest::newRow("token sin numero") << QStringLiteral(":abc") << QStringLiteral("42") << false << true;
        QTest::newRow("token sin dos puntos") << QStringLiteral("123abc") << QStringLiteral("42") << false << true;
        // The token becomes part of the URL path, so a slash or a question mark inside it would
        // change which address is called.
        QTest::newRow("token con barra") << QStringLiteral("1:a/../../x") << QStringLiteral("42") << false << true;
        QTest::newRow("token con espacio") << QStringLiteral("1:a b") << QStringLiteral("42") << false << true;
        QTest::newRow("token con interrogacion") << QStringLiteral("1:a?x=1") << QStringLiteral("42") << false << true;
        QTest::newRow("chat con letras") << kToken << QStringLiteral("42abc") << true << false;
        QTest::newRow("chat vacio") << kToken << QString() << true << false;
        QTest::newRow("chat dos menos") << kToken << QStringLiteral("--42") << true << false;
        // The bar is the separator of the stored form and therefore cannot be part of a chat.
        QTest::newRow("chat con barra") << kToken << QStringLiteral("42|x") << true << false;
    }

    void validos()
    {
        QFETCH(QString, token);
        QFETCH(QString, chat);
        QFETCH(bool, tokenBien);
        QFETCH(bool, chatBien);
        QCOMPARE(Telegram::tokenValido(token), tokenBien);
        QCOMPARE(Telegram::chatValido(chat), chatBien);
        // An address exists only when both parts are valid, even though the chat does not appear
        // in it.
        QCOMPARE(Telegram::direccion({token, chat}).has_value(), tokenBien && chatBien);
    }

    void direccion_data()
    {
        QTest::addColumn<QString>("base");   // empty: not set
        QTest::addColumn<QString>("esperada");   // empty: none
        QTest::newRow("por defecto") << QString() << QStringLiteral("https://api.telegram.org/bot") + kToken + QStringLiteral("/sendMessage");
        // The final slash of the base is not doubled, and a path already in the base is kept in
        // front of the bot part.
        QTest::newRow("con barra final") << QStringLiteral("https://api.ejemplo.es/telegram/")
                                         << QStringLiteral("https://api.ejemplo.es/telegram/bot") + kToken + QStringLiteral("/sendMessage");
        QTest::newRow("http local") << QStringLiteral("http://127.0.0.1:8081")
                                    << QStringLiteral("http://127.0.0.1:8081/bot") + kToken + QStringLiteral("/sendMessage");
        QTest::newRow("http localhost") << QStringLiteral("http://localhost")
                                        << QStringLiteral("http://localhost/bot") + kToken + QStringLiteral("/sendMessage");
        // Plain http is accepted for the local machine only, as the address carries the token and
        // would show it on the way.
        QTest::newRow("http fuera de la maquina") << QStringLiteral("http://api.telegram.org") << QString();
        QTest::newRow("otro esquema") << QStringLiteral("ftp://api.telegram.org") << QString();
        QTest::newRow("sin servidor") << QStringLiteral("https://") << QString();
        // A base with a query or a user is refused outright instead of being stripped and used.
        QTest::newRow("con consulta") << QStringLiteral("https://api.telegram.org/?a=1") << QString();
        QTest::newRow("con usuario") << QStringLiteral("https://yo@api.telegram.org") << QString();
        QTest::newRow("basura") << QStringLiteral("no es una direccion") << QString();
    }

    void direccion()
    {
        QFETCH(QString, base);
        QFETCH(QString, esperada);
        // With an empty base the setting is left untouched, so the row tests a setting that does
        // not exist and not one that is empty.
        if (!base.isEmpty())
            ponerBase(base);
        const auto url = Telegram::direccion({kToken, QStringLiteral("42")});
        QCOMPARE(url ? url->toString() : QString(), esperada);
    }

    // The secret store is asked on a worker, so even a refusal comes back a
    // moment later, once, and without touching the network.
    void sinConfiguracionNoSaleNada_data()
    {
        QTest::addColumn<QString>("valor");   // empty: nothing stored
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("error");
        const QString sinBot = QStringLiteral("No hay Telegram configurado.");
        QTest::newRow("nada guardado") << QString() << QString() << sinBot;
        // A malformed token or chat gives the same phrase as nothing stored, since neither makes a
        // configuration.
        QTest::newRow("token raro") << QStringLiteral("1:a/b|42") << QString() << sinBot;
        QTest::newRow("chat raro") << kToken + QStringLiteral("|42 43") << QString() << sinBot;
        // Token and chat are fine here but the base is refused, which is why the message differs
        // from the rows above.
        QTest::newRow("http fuera") << kToken + QStringLiteral("|42") << QStringLiteral("http://api.telegram.org")
                                    << QStringLiteral("La configuración de Telegram no vale.");
    }

    void sinConfiguracionNoSaleNada()
    {
        QFETCH(QString, valor);
        QFETCH(QString, base);
        QFETCH(QString, error);
        if (!valor.isEmpty())
            almacen->poner(kServicio, kCuenta, valor.toUtf8());
        if (!base.isEmpty())
            ponerBase(base);
        const auto r = enviar(QStringLiteral("hola"));
        QTRY_COMPARE_WITH_TIMEOUT(r->veces, 1, 5000);
        QCOMPARE(r->error, std::optional<QString>(error));
        // Leaves time for a second callback, which the repeated count would reveal.
        QTest::qWait(50);
        QCOMPARE(r->veces, 1);
    }

    void enviadoBien()
    {
        Servidor s;
        QVERIFY(s.puerto != 0);
        ponerBase(s.base());
        configurarEnLlavero(QStringLiteral("-100200300"));
        const auto r = enviar(QStringLiteral("La copia de seguridad de tu iPhone ha terminado."));
        // The event loop has not run yet, so a callback delivered through it cannot have arrived;
        // a count of 1 here would mean a synchronous call.
        QCOMPARE(r->veces, 0);
        QTRY_COMPARE_WITH_TIMEOUT(r->veces, 1, 10000);
        QVERIFY(!r->alMomento);
        QCOMPARE(r->error, std::nullopt);
        QCOMPARE(s.rutas.size(), 1);
        QCOMPARE(s.rutas[0].path(), QStringLiteral("/bot") + kToken + QStringLiteral("/sendMessage"));
        QCOMPARE(s.tipos[0], QByteArray("application/json"));
        const QJsonObject cuerpo = QJsonDocument::fromJson(s.recibidos[0]).object();
        // Exactly two fields, so anything added to the message body has to be added here too.
        QCOMPARE(cuerpo.size(), 2);
        // The chat goes as a string even when it is a number.
        QVERIFY(cuerpo.value(QStringLiteral("chat_id")).isString());
        QCOMPARE(cuerpo.value(QStringLiteral("chat_id")).toString(), QStringLiteral("-100200300"));
        QCOMPARE(cuerpo.value(QStringLiteral("text")).toString(), QStringLiteral("La copia de seguridad de tu iPhone ha terminado."));
    }

    void estadoQueNoEs200_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("esperado");
        // The text before the filler has 58 characters, so the whole body has 58 + 200 + 2 = 260.
        // The error may quote only the first 120: those 58 and 62 times "x".
        const QByteArray largo = QByteArray("{\"ok\":false,\"error_code\":401,\"description\":\"Unauthorized: ")
                                 + QByteArray(200, 'x') + "\"}";
        QTest::newRow("401 largo") << 401 << largo
                                   << QStringLiteral("Telegram devolvió 401. ") + QString::fromUtf8(largo.left(120));
        QTest::newRow("400 sin cuerpo") << 400 << QByteArray() << QStringLiteral("Telegram devolvió 400. ");
        // A body that is not valid UTF-8 is left out entirely, and the message ends after the
        // status.
        QTest::newRow("500 no UTF-8") << 500 << QByteArray("\xff\xfe") << QStringLiteral("Telegram devolvió 500. ");
        // A server may echo the request path, so the token is replaced by an ellipsis before the
        // body is quoted. The "/bot" in front of it stays.
        QTest::newRow("el servidor repite el token")
            << 404 << (QByteArray("no existe /bot") + kToken.toUtf8() + "/sendMessage")
            << QStringLiteral("Telegram devolvió 404. no existe /bot…/sendMessage");
    }

    void estadoQueNoEs200()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, esperado);
        Servidor s;
        s.estado = estado;
        s.cuerpo = cuerpo;
        ponerBase(s.base());
        configurarEnLlavero();
        const auto r = enviar(QStringLiteral("hola"));
        QTRY_COMPARE_WITH_TIMEOUT(r->veces, 1, 10000);
        QCOMPARE(r->error, std::optional<QString>(esperado));
        // Checked for every row, since the error text is meant to be shown and the token must not
        // appear in it.
        QVERIFY(!r->error->contains(kToken));
    }

    void sinRespuestaNiConexion_data()
    {
        QTest::addColumn<bool>("escucha");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("no contesta") << true << QStringLiteral("Telegram no ha contestado a tiempo.");
        QTest::newRow("puerto cerrado") << false << QStringLiteral("Telegram ha cortado la conexión.");
    }

    void sinRespuestaNiConexion()
    {
        QFETCH(bool, escucha);
        QFETCH(QString, esperado);
        // A server that takes the connection and never says a word.
        QTcpServer mudo;
        // Listens in both rows, as this is how a free port number is obtained; the closed row then
        // shuts the server so that nobody answers there.
        QVERIFY(mudo.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> aceptados;
        // Accepted sockets are kept but never read or answered, so the sender has to run into its
        // deadline. They belong to the server and are destroyed with it.
        connect(&mudo, &QTcpServer::newConnection, this, [&] { aceptados << mudo.nextPendingConnection(); });
        // Read before close(), because a server that is not listening reports port 0.
        const quint16 puerto = mudo.serverPort();
        if (!escucha)
            mudo.close();
        ponerBase(QStringLiteral("http://127.0.0.1:%1").arg(puerto));
        configurarEnLlavero();
        // Shortens the wait to 300 ms, far below the 10 seconds the test allows for the callback.
        Telegram::ponerPlazo(300);
        const auto r = enviar(QStringLiteral("hola"));
        QTRY_COMPARE_WITH_TIMEOUT(r->veces, 1, 10000);
        QCOMPARE(r->error, std::optional<QString>(esperado));
        // Qt's own description would name the address, token included.
        QVERIFY(!r->error->contains(kToken));
        QVERIFY(!r->error->contains(QStringLiteral("127.0.0.1")));
    }
};

// The QCoreApplication it creates supplies the event loop that the network replies and QTRY waits
// depend on.
QTEST_GUILESS_MAIN(PruebaTelegram)
#include "tst_telegram.moc"
